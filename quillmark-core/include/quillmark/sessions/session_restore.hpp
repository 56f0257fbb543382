// Session files and recovery snapshots meet the open documents here: building a session or a
// snapshot from the documents and the split, and the two restores, each a small state machine on
// the window thread that may wait for the file I/O worker between documents (a clean document with
// a path is read again from its file). A restore is identified by a generation; a read reply of
// an abandoned or older restore creates nothing. Also the recovery queue of start-up with its
// Restore and Discard commands. Window thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quillmark/files/file_dialogs.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/files/prepared_documents.hpp"
#include "quillmark/sessions/recovery_store.hpp"
#include "quillmark/sessions/session_file.hpp"

namespace quillmark {

// ---- Building sessions and snapshots

[[nodiscard]] FileDialogFilter session_file_filter(const std::vector<std::string>& session_extensions);
// The first session extension, or "qmsession".
[[nodiscard]] std::string default_session_extension(const std::vector<std::string>& session_extensions);

// The live split in index form: ids become their positions in `ids`, unknown ids are left out, the
// divider is clamped to 0.2 … 0.8 and given in per cent.
[[nodiscard]] SavedSplitLayout build_saved_split_layout(const SplitLayout& layout, std::span<const DocumentId> ids,
                                                        double divider_fraction);
// The divider a restore starts with: 0.5 without a layout, else its per cent clamped to 0.2 … 0.8.
[[nodiscard]] double restored_divider_fraction(const std::optional<SavedSplitLayout>& layout);

// One open document as a session stores it (its text copied); Monitoring only for a clean document
// with a path.
[[nodiscard]] SessionDocumentData session_document_data(const DocumentEntry& entry);
[[nodiscard]] SavedSession build_saved_session(const DocumentManager& manager, const SplitLayout& layout,
                                               double divider_fraction);

struct RecoverySnapshot {
    std::vector<SnapshotDocument> documents;  // texts shared with the documents, never copied
    std::optional<std::size_t> active_index;
    std::optional<SavedSplitLayout> split_layout;
    std::vector<SnapshotFileStamp> superseded;  // the restored snapshots still on disk
};
// Whether the open documents hold anything a snapshot must keep.
[[nodiscard]] bool documents_need_snapshot(const DocumentManager& manager);
// A path that is not UTF-8 cannot be written: such a document goes in as an untitled one named by
// its display path, so that the rest of the snapshot is still kept.
[[nodiscard]] RecoverySnapshot build_recovery_snapshot(const DocumentManager& manager, const SplitLayout& layout,
                                                       double divider_fraction);

// ---- Restores

enum class RestoreKind : std::uint8_t { session, recovery };

struct RestoreRun {
    RestoreKind kind = RestoreKind::session;
    std::deque<SessionDocumentData> queue;       // still to restore, in order
    std::optional<SessionDocumentData> reading;  // the document whose file is being read
    std::optional<std::size_t> active_index;
    std::optional<SavedSplitLayout> split_layout;
    std::filesystem::path session_path;            // session restores
    std::optional<RecoverySource> source;          // recovery restores
    std::vector<RecoverySource> superseded;        // recovery restores: what the source superseded
    std::vector<SessionDocumentData> open_before;  // recovery restores: the documents open before
    std::size_t total = 0;
    std::size_t unsaved = 0;  // recovery: snapshot documents with unsaved changes
    std::vector<DocumentId> created;
    // Blank documents the window made when the last tab went; closed once something is restored.
    std::vector<DocumentId> placeholders;
    std::size_t unavailable = 0;
    std::uint64_t generation = 0;
    CancelFlag cancel;
    MonitoringRestoreCounts tally;
};

struct SessionRestores {
    std::optional<RestoreRun> session;
    std::optional<RestoreRun> recovery;
    std::uint64_t session_generation = 0;
    std::uint64_t recovery_generation = 0;
    // Snapshots found at start, waiting for Restore or Discard, front first.
    std::deque<LoadedRecoverySnapshot> recovery_queue;
    // Sources restored and still on disk until the next good snapshot, which names them as
    // superseded. While a recovery restore runs no snapshot is posted.
    std::vector<RecoverySource> restored_sources;
};

// What the restores need besides the file commands' host.
struct SessionHost {
    FileCommandHost& host;
    FileOperations& files;
    SessionRestores& restores;
    std::function<void(bool)> set_recovery_pending;
    std::function<double()> divider_fraction;
    std::function<void(double)> set_divider_fraction;
    std::function<void()> snapshot_now;  // a recovery snapshot due at once
};

// What the recovery prompt counts: queued snapshots, and the front one's documents and unsaved ones.
struct RecoveryPromptCounts {
    std::size_t pending = 0;
    std::size_t documents = 0;
    std::size_t unsaved = 0;
    friend bool operator==(const RecoveryPromptCounts&, const RecoveryPromptCounts&) = default;
};
[[nodiscard]] RecoveryPromptCounts recovery_prompt_counts(const SessionRestores& restores);
[[nodiscard]] bool recovery_is_pending(const SessionRestores& restores);

// Every pending read is dropped and told to stop; later replies find nothing and are dropped.
void cancel_pending_file_reads(FileOperations& files);

// The refusal of Open or Save Session while recovery waits, or none.
[[nodiscard]] std::optional<std::string> session_command_refusal(const SessionRestores& restores);

// An opened session: asks "Replace open tabs?" when something is unsaved, then replaces every tab.
void apply_opened_session(SessionHost& session, SavedSession opened, const std::filesystem::path& path);
void continue_session_restore(SessionHost& session);

void restore_recovery_command(SessionHost& session);
void continue_recovery_restore(SessionHost& session);
void discard_recovery_command(SessionHost& session);

// The handler of restore reads (installed as `FileOperations::stored_read_replies`).
void apply_stored_document_read(SessionHost& session, const StoredDocumentRead& read, FileReadResult result);

}  // namespace quillmark
