// Opening, reloading and restoring files through the file I/O worker, and closing documents into
// the closed-document history. Every read in flight is recorded by request id with its path, its
// cancel flag and what to do with the answer; a reply is applied only while its record is still
// there, names the same path and passes its kind's staleness rules. Window thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "quillmark/files/closed_documents.hpp"
#include "quillmark/files/file_command_host.hpp"
#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/files/open_options.hpp"

namespace quillmark {

struct OpenOperation {
    OpenFileOptions options;
};
struct RestoreClosedOperation {
    std::optional<DocumentId> placeholder;
    ClosedDocumentRecord record;
    std::uint64_t sequence = 0;
};
struct ReloadOperation {
    std::optional<std::string> encoding_name;  // reopening with a chosen encoding
    DocumentId id = 0;
    std::uint64_t text_revision = 0;
};
struct ExternalUpdateOperation {
    std::optional<FileStamp> previous_stamp;
    std::optional<FileStamp> new_stamp;
    DocumentId id = 0;
    std::uint64_t text_revision = 0;
    MiscPreferences preferences;
    bool monitoring = false;
};

// A clean document of a session or recovery restore read again from its file; the restore keeps
// the document's stored data and checks `generation` against its own when the reply comes.
enum class StoredReadKind : std::uint8_t { session_restore, recovery_restore };
struct StoredDocumentRead {
    StoredReadKind kind = StoredReadKind::session_restore;
    std::uint64_t generation = 0;
};

using PendingFileOperation =
    std::variant<OpenOperation, RestoreClosedOperation, ReloadOperation, ExternalUpdateOperation, StoredDocumentRead>;

struct PendingFileEntry {
    PendingFileOperation operation;
    std::filesystem::path path;
    CancelFlag cancel;
    std::uint8_t encoding = detect_encoding_value;  // of the read, for a read of the same again
};

// The last open whose bytes could not be decoded, for the Encoding menu to retry.
struct PendingEncodingChoice {
    OpenOperation operation;
    std::filesystem::path path;
};

// An open that waits for room in the reader's queue.
struct WaitingOpen {
    std::filesystem::path path;
    OpenFileOptions options;
};

// Paths opened together. Each reports itself; the batch persists the recent files once, when
// its last open is done, and then brings the last document opened to the front.
struct OpenBatch {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::optional<DocumentId> last_opened;
    bool recent_files_changed = false;
};

// How many reads of waiting opens may stand in the reader's queue at once: the rest of its room
// (128) stays free for reloads, outside changes and single opens.
inline constexpr std::size_t waiting_open_window = 64;

// The file state of the main window.
struct FileOperations {
    FileIoWorkerHandle worker;
    std::map<std::uint64_t, PendingFileEntry> pending;  // by request id, so in submission order
    std::optional<PendingEncodingChoice> encoding_choice;
    ClosedDocumentHistory closed;
    // Files a running replacement in files or projects is writing: their change notices are ours.
    std::set<std::filesystem::path> files_being_written;
    // Documents whose files the watcher reported while their tabs were in the background and only
    // the active file is followed: each is looked at when its tab becomes active.
    std::set<DocumentId> background_changes;
    // Where the replies of restore reads go (the session restores); without it they are dropped.
    std::function<void(const StoredDocumentRead&, FileReadResult)> stored_read_replies;
    // Opens waiting for room in the reader's queue, in the order they were asked for; each reply
    // lets the next ones in.
    std::deque<WaitingOpen> waiting_opens;
    std::map<std::uint64_t, OpenBatch> open_batches;
    std::uint64_t next_open_batch = 1;

    // Whether an open (not a reload) of the path is being read or waits for its read.
    [[nodiscard]] bool is_opening(const std::filesystem::path& path) const;
    // Asks every read in flight to give up; the records stay until their replies come.
    void cancel_pending_file_operations();
};

[[nodiscard]] bool has_shortcut_extension(const std::filesystem::path& path);

// Sends the read and records the operation under its request id.
[[nodiscard]] std::expected<std::uint64_t, FileReadError> submit_file_read(FileOperations& files,
                                                                           const std::filesystem::path& path,
                                                                           std::uint8_t encoding,
                                                                           PendingFileOperation operation);

// One path of the Open dialog, the command line or a panel: shortcuts go to the inspector, the
// others are canonicalised and requested.
void open_path(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
               OpenFileOptions options);
// The paths in order as one batch ("Opening file i of n: …"), each waiting for room in the
// reader's queue rather than failing as busy.
void open_paths(FileCommandHost& host, FileOperations& files, const std::vector<std::filesystem::path>& paths);
// A new batch of `total` opens; its id goes into each open's options.
[[nodiscard]] std::uint64_t begin_open_batch(FileOperations& files, std::uint64_t total);
// Lets waiting opens into the reader's queue while it has room for them.
void admit_waiting_opens(FileCommandHost& host, FileOperations& files);
// Drops the opens still waiting ("Cancel Pending File Operations"); their batches count them as failed.
void cancel_waiting_opens(FileCommandHost& host, FileOperations& files);
// Activates a document that is already open, refuses a second read of a path being opened, else reads.
// A refusal (a second read, a read the worker did not take) comes back as the text the status bar
// shows, for callers that word the outcome their own way; the others may leave it to the status bar.
std::optional<std::string> request_open_file(FileCommandHost& host, FileOperations& files,
                                             const std::filesystem::path& path, OpenFileOptions options);

// Applies one reply of the worker.
void apply_file_io_result(FileCommandHost& host, FileOperations& files, const FileReadReplyCell& cell);
// Whether the reply answers an open of a batch with its file: such replies may be applied in runs
// whose views are brought up to date once a run instead of once a file. A failed one, which shows
// its box, is applied on its own.
[[nodiscard]] bool answers_batch_open(const FileOperations& files, const FileReadReplyCell& cell);

// The one road by which a document leaves the window; `remember` records it for Restore.
enum class Remember : std::uint8_t { no, yes };
CloseOutcome close_document_entry(FileCommandHost& host, FileOperations& files, DocumentId id, Remember remember);
// Close with the save question when the document has unsaved changes.
void close_document_with_prompt(FileCommandHost& host, FileOperations& files, DocumentId id);

// The rules of Close Multiple Tabs, relative to an anchor tab of one view.
enum class CloseTabsRule : std::uint8_t {
    all_but_this = 0,
    all_but_pinned = 1,
    to_the_left = 2,
    to_the_right = 3,
    unchanged = 4
};

// "Save changes to "name" before closing this tab?": yes saves, no discards, cancel stops.
[[nodiscard]] QuestionAnswer ask_save_changes(FileCommandHost& host, const std::string& name);
// Close Multiple Tabs: asks about the unsaved documents that would close, then closes the tabs.
void close_matching_tabs(FileCommandHost& host, FileOperations& files, SplitPane pane, DocumentId anchor,
                         CloseTabsRule rule);

void restore_last_closed_document(FileCommandHost& host, FileOperations& files);
// Places a restored document at its old tabs and finishes the restore.
void finish_restore_closed_document(FileCommandHost& host, FileOperations& files, std::uint64_t sequence, DocumentId id,
                                    const ClosedDocumentRecord& record, std::optional<DocumentId> placeholder);

}  // namespace quillmark
