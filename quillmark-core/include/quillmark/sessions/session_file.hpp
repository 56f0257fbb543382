// Session files and recovery snapshots: one compact JSON object holding the open documents with
// their text and state, the active document and the split layout. The writer produces exact
// bytes and replaces the file atomically; the reader is strict and returns no partial session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/enum_names.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/sessions/json_stream.hpp"
#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

// The document tab colours 0 to 4.
enum class TabColor : std::uint8_t { color1, color2, color3, color4, color5 };

inline constexpr std::uint32_t session_file_version = 4;
inline constexpr std::uint64_t MAX_SESSION_FILE_BYTES = 134'217'728;  // 128 MiB, inclusive

// Whether the naming of an untitled document has anything to keep.
[[nodiscard]] inline bool has_untitled_metadata(const UntitledDocumentMetadata& untitled) {
    return untitled.fallback_name || untitled.custom_name || untitled.created_at_unix_seconds;
}

struct SessionDocumentData {
    std::optional<std::filesystem::path> path;  // none: untitled
    std::string text;                           // LF line breaks, as the editor holds it
    TextEncoding encoding = TextEncoding::utf8;
    LineEnding line_ending = LineEnding::lf;
    bool dirty = false;
    bool monitoring = false;  // only ever set for a clean document with a path
    std::optional<TabColor> tab_color;
    std::optional<std::string> language_override;
    std::optional<UntitledDocumentMetadata> untitled;

    friend bool operator==(const SessionDocumentData&, const SessionDocumentData&) = default;
};

// One snapshot file as discovery found it: its name in the snapshot folder, its size and its
// modification time. A later file that takes the same name differs in time or size.
struct SnapshotFileStamp {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified_unix_ns = 0;

    friend bool operator==(const SnapshotFileStamp&, const SnapshotFileStamp&) = default;
};

// A session file and a recovery snapshot hold the same members; only the record name that the
// reader's errors give differs. A recovery snapshot also names the snapshots of ended runs that
// it took the place of ("superseded", read from the keyed form only; absent means none): they
// stay on disk until it is written, and discovery offers it instead of them.
enum class SessionKind : std::uint8_t { saved, recovery };

template <SessionKind Kind>
struct SessionRecord {
    std::uint32_t version = session_file_version;
    std::vector<SessionDocumentData> documents;
    std::optional<std::size_t> active_index;
    std::optional<SavedSplitLayout> split_layout;  // indices into `documents`
    std::vector<SnapshotFileStamp> superseded;     // recovery snapshots only

    friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

using SavedSession = SessionRecord<SessionKind::saved>;
using RecoverySession = SessionRecord<SessionKind::recovery>;

struct SessionFileError {
    enum class Kind : std::uint8_t { io, invalid_json, unsupported_version, too_large };
    Kind kind = Kind::io;
    std::string message;           // io: the system error's text; invalid_json: the JSON error's text
    std::uint32_t version = 0;     // unsupported_version
    std::uint64_t byte_count = 0;  // too_large

    [[nodiscard]] static SessionFileError io(std::string message) { return {Kind::io, std::move(message), 0, 0}; }
    [[nodiscard]] static SessionFileError invalid_json(std::string message) {
        return {Kind::invalid_json, std::move(message), 0, 0};
    }
    [[nodiscard]] static SessionFileError unsupported_version(std::uint32_t version) {
        return {Kind::unsupported_version, {}, version, 0};
    }
    [[nodiscard]] static SessionFileError too_large(std::uint64_t bytes) { return {Kind::too_large, {}, 0, bytes}; }

    friend bool operator==(const SessionFileError&, const SessionFileError&) = default;
};

[[nodiscard]] std::string session_file_error_text(const SessionFileError& error);

// Writes one session, version 4, as compact JSON into `sink`. A path that is not UTF-8 stops the
// output with a JSON error.
[[nodiscard]] std::expected<void, JsonStreamError> write_session_json(
    ByteSink& sink, std::span<const SessionDocumentData> documents, std::optional<std::size_t> active_index,
    const std::optional<SavedSplitLayout>& split_layout);

// Replaces `path` atomically (missing folders are created); an output past the limit is refused
// with the size reached at the refused piece, and the old file stays.
[[nodiscard]] std::expected<void, SessionFileError> write_session_file(const std::filesystem::path& path,
                                                                       const SavedSession& session);
[[nodiscard]] std::expected<void, SessionFileError> write_session_file(const std::filesystem::path& path,
                                                                       const RecoverySession& session);

// A document of a recovery snapshot: its state, and its text as a rope snapshot shared with the
// editor, so that taking one costs nothing per byte. `data.text` is not used.
struct SnapshotDocument {
    SessionDocumentData data;
    Rope text;
};

// The session writer over rope texts: the same bytes as `write_session_json`, streamed chunk by
// chunk, followed by ","superseded":[…]" when `superseded` is not empty.
[[nodiscard]] std::expected<void, JsonStreamError> write_snapshot_json(
    ByteSink& sink, std::span<const SnapshotDocument> documents, std::optional<std::size_t> active_index,
    const std::optional<SavedSplitLayout>& split_layout, std::span<const SnapshotFileStamp> superseded = {});
[[nodiscard]] std::expected<void, SessionFileError> write_snapshot_file(
    const std::filesystem::path& path, std::span<const SnapshotDocument> documents,
    std::optional<std::size_t> active_index, const std::optional<SavedSplitLayout>& split_layout,
    std::span<const SnapshotFileStamp> superseded = {});

// Reads a regular file of at most the limit (never a FIFO or device, which could block).
[[nodiscard]] std::expected<SavedSession, SessionFileError> read_session_file(const std::filesystem::path& path);
[[nodiscard]] std::expected<RecoverySession, SessionFileError> read_recovery_session_file(
    const std::filesystem::path& path);
// The checks of the reader on text already in memory (the length limit is the caller's).
[[nodiscard]] std::expected<SavedSession, SessionFileError> parse_session_json(std::string_view text);
[[nodiscard]] std::expected<RecoverySession, SessionFileError> parse_recovery_session_json(std::string_view text);

}  // namespace quillmark

QUILLMARK_ENUM_NAMES(TabColor, "color1", "color2", "color3", "color4", "color5")
QUILLMARK_ENUM_NAMES(SplitOrientation, "side_by_side", "stacked")
QUILLMARK_ENUM_NAMES(SplitPane, "primary", "secondary")
