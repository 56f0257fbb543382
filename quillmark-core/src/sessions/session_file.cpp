/*
 * Reads and writes session files and recovery snapshots as JSON. Writing is spelled out by hand:
 * write_session_object emits the outer object, and write_session_bytes sends it through a size
 * limit into an atomic file that replaces the target on commit. Reading loads a bounded regular
 * file into memory and parses it through the RecordFields tables, which tie keys to members. The
 * keys thus stand twice, in the tables and in the writers' string literals, and the two must be
 * changed together. SessionKind picks what differs between the two kinds, namely the write options
 * and the superseded list.
 */
#include "quillmark/sessions/session_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <tuple>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/text/encoding_names.hpp"

namespace quillmark::json {

template <>
struct RecordFields<UntitledDocumentMetadata> {
    static constexpr std::string_view name = "UntitledDocumentMetadata";
    static constexpr auto fields = std::tuple{
        field("fallback_name", &UntitledDocumentMetadata::fallback_name),
        field("custom_name", &UntitledDocumentMetadata::custom_name),
        field("created_at_unix_seconds", &UntitledDocumentMetadata::created_at_unix_seconds),
    };
};

// The required fields are ones write_document puts out every time. Fields such as monitoring and
// tab_color are left out when unset, so they have to stay optional here or the program couldn't
// read its own files.
template <>
struct RecordFields<SessionDocumentData> {
    static constexpr std::string_view name = "SessionDocumentData";
    static constexpr std::size_t positional_minimum = 5;
    static constexpr auto fields = std::tuple{
        field("path", &SessionDocumentData::path),
        field("text", &SessionDocumentData::text).make_required(),
        field("encoding", &SessionDocumentData::encoding).make_required(),
        field("line_ending", &SessionDocumentData::line_ending).make_required(),
        field("dirty", &SessionDocumentData::dirty).make_required(),
        field("monitoring", &SessionDocumentData::monitoring),
        field("tab_color", &SessionDocumentData::tab_color),
        field("language_override", &SessionDocumentData::language_override),
        field("untitled", &SessionDocumentData::untitled),
    };
};

// The layout as the file spells it: one flat record of both views.
struct SplitLayoutRecord {
    std::optional<SplitOrientation> orientation;
    SplitPane active_pane = SplitPane::primary;
    std::vector<std::size_t> primary_tabs;
    std::vector<std::size_t> secondary_tabs;
    std::vector<std::size_t> primary_pinned;
    std::vector<std::size_t> secondary_pinned;
    std::optional<std::size_t> primary_active;
    std::optional<std::size_t> secondary_active;
    // Not required in the table, so a layout without this key keeps 50.
    std::uint8_t divider_percent = 50;
};

template <>
struct RecordFields<SplitLayoutRecord> {
    static constexpr std::string_view name = "SavedSplitLayout";
    static constexpr std::size_t positional_minimum = 8;
    static constexpr auto fields = std::tuple{
        field("orientation", &SplitLayoutRecord::orientation),
        field("active_pane", &SplitLayoutRecord::active_pane).make_required(),
        field("primary_tabs", &SplitLayoutRecord::primary_tabs).make_required(),
        field("secondary_tabs", &SplitLayoutRecord::secondary_tabs).make_required(),
        field("primary_pinned", &SplitLayoutRecord::primary_pinned),
        field("secondary_pinned", &SplitLayoutRecord::secondary_pinned),
        field("primary_active", &SplitLayoutRecord::primary_active),
        field("secondary_active", &SplitLayoutRecord::secondary_active),
        field("divider_percent", &SplitLayoutRecord::divider_percent),
    };
};

// Stands in for the default reader because the file's flat record and SavedSplitLayout have
// different shapes. A null clears the layout, and take_scalar has to consume it, since peek only
// looks at the token.
inline void read_split_layout(JsonReader& reader, std::optional<SavedSplitLayout>& layout) {
    if (reader.peek() == Token::null) {
        reader.take_scalar();
        layout.reset();
        return;
    }
    SplitLayoutRecord record;
    read_value(reader, record);
    // Filled in even if reading the record failed; parse_session_record checks the reader at the
    // end and then throws the whole session away.
    SavedSplitLayout& saved = layout.emplace();
    saved.orientation = record.orientation;
    saved.active_pane = record.active_pane;
    saved.divider_percent = record.divider_percent;
    // Index 0 is the primary view and 1 the secondary, the same order write_layout uses. The
    // braces follow member order: active, tabs, pinned.
    saved.views[0] =
        SavedSplitView{record.primary_active, std::move(record.primary_tabs), std::move(record.primary_pinned)};
    saved.views[1] =
        SavedSplitView{record.secondary_active, std::move(record.secondary_tabs), std::move(record.secondary_pinned)};
}

// A stamp describes a snapshot file by name, size and modification time in nanoseconds. All three
// are required, so an entry with one missing makes the session invalid instead of giving a
// half-filled stamp.
template <>
struct RecordFields<SnapshotFileStamp> {
    static constexpr std::string_view name = "SnapshotFileStamp";
    static constexpr auto fields = std::tuple{
        field("name", &SnapshotFileStamp::name).make_required(),
        field("size", &SnapshotFileStamp::size).make_required(),
        field("modified_unix_ns", &SnapshotFileStamp::modified_unix_ns).make_required(),
    };
};

template <SessionKind Kind>
struct RecordFields<SessionRecord<Kind>> {
    using Session = SessionRecord<Kind>;
    static constexpr std::string_view name = Kind == SessionKind::saved ? "SavedSession" : "RecoverySession";
    static constexpr std::size_t positional_minimum = 3;
    static constexpr auto fields = [] {
        const auto shared = std::tuple{
            field("version", &Session::version).make_required(),
            field("documents", &Session::documents).make_required(),
            field("active_index", &Session::active_index),
            field("split_layout", &Session::split_layout).with_reader(read_split_layout),
        };
        // The two branches return tuples of different types, which works because if constexpr
        // drops the other branch. superseded comes last and is marked only_keyed, leaving the
        // shared entries in the same places for both kinds.
        if constexpr (Kind == SessionKind::saved) {
            return shared;
        } else {
            return std::tuple_cat(shared, std::tuple{field("superseded", &Session::superseded).only_keyed()});
        }
    }();
};

}  // namespace quillmark::json

namespace quillmark {

std::string session_file_error_text(const SessionFileError& error) {
    switch (error.kind) {
        case SessionFileError::Kind::io:
            return "could not read or write the session file: " + error.message;
        case SessionFileError::Kind::invalid_json:
            return "session file contains invalid JSON: " + error.message;
        case SessionFileError::Kind::unsupported_version:
            return "session file version " + std::to_string(error.version) +
                   " is newer than this Quillmark build supports";
        case SessionFileError::Kind::too_large:
            // The limit is written out in the text, so a change to MAX_SESSION_FILE_BYTES needs a
            // change here too.
            return "session file is too large (" + std::to_string(error.byte_count) + " bytes; limit is 128 MiB)";
    }
    return {};
}

namespace {

// Enums are stored by name, not number. Reordering enumerators leaves existing files readable,
// while changing a name given by json::enum_name changes the file format.
template <json::NamedEnum E>
void write_name(JsonStream& out, E value) {
    out.string(json::enum_name(value));
}

void write_optional_index(JsonStream& out, const std::optional<std::size_t>& index) {
    if (index) {
        out.unsigned_number(*index);
    } else {
        out.raw("null");
    }
}

void write_optional_text(JsonStream& out, const std::optional<std::string>& text) {
    if (text) {
        out.string(*text);
    } else {
        out.raw("null");
    }
}

void write_index_list(JsonStream& out, const std::vector<std::size_t>& list) {
    out.raw("[");
    // The stream remembers a failure, so the loop just stops, and the error is picked up once in
    // write_session_object. An empty list gives [], and 0, 2, 5 gives [0,2,5].
    for (std::size_t i = 0; i < list.size() && out.ok(); ++i) {
        if (i > 0) out.raw(",");
        out.unsigned_number(list[i]);
    }
    out.raw("]");
}

// `rope`, when given, holds the text instead of `document.text`; it is streamed chunk by chunk.
void write_document(JsonStream& out, const SessionDocumentData& document, const Rope* rope = nullptr) {
    out.raw("{\"path\":");
    if (document.path) {
        const std::string& native = document.path->native();
        // A native path can hold arbitrary bytes, but a JSON string must be Unicode text. A path
        // that isn't valid UTF-8 fails the whole write, not just this document.
        if (!is_valid_utf8(native)) {
            out.fail("path contains invalid UTF-8 characters");
            return;
        }
        out.string(native);
    } else {
        out.raw("null");
    }
    out.raw(",\"text\":");
    if (rope != nullptr) {
        // The pieces between open and close form one JSON string, so a large text needn't be
        // joined in memory first. The callback returns nothing and can't end the walk, so after an
        // error it skips the remaining chunks.
        out.string_open();
        rope->for_each_chunk([&out](std::string_view chunk) {
            if (out.ok()) out.string_piece(chunk);
        });
        out.string_close();
    } else {
        out.string(document.text);
    }
    out.raw(",\"encoding\":");
    write_name(out, document.encoding);
    out.raw(",\"line_ending\":");
    write_name(out, document.line_ending);
    out.raw(document.dirty ? ",\"dirty\":true" : ",\"dirty\":false");
    if (document.monitoring) out.raw(",\"monitoring\":true");
    if (document.tab_color) {
        out.raw(",\"tab_color\":");
        write_name(out, *document.tab_color);
    }
    if (document.language_override) {
        out.raw(",\"language_override\":");
        out.string(*document.language_override);
    }
    // Metadata with nothing in it is left out, so it reads back as no metadata at all.
    if (document.untitled && has_untitled_metadata(*document.untitled)) {
        const UntitledDocumentMetadata& untitled = *document.untitled;
        out.raw(",\"untitled\":{\"fallback_name\":");
        write_optional_text(out, untitled.fallback_name);
        out.raw(",\"custom_name\":");
        write_optional_text(out, untitled.custom_name);
        out.raw(",\"created_at_unix_seconds\":");
        if (untitled.created_at_unix_seconds) {
            out.signed_number(*untitled.created_at_unix_seconds);
        } else {
            out.raw("null");
        }
        out.raw("}");
    }
    out.raw("}");
}

void write_layout(JsonStream& out, const SavedSplitLayout& layout) {
    const SavedSplitView& primary = layout.views[0];
    const SavedSplitView& secondary = layout.views[1];
    out.raw("{\"orientation\":");
    if (layout.orientation) {
        write_name(out, *layout.orientation);
    } else {
        out.raw("null");
    }
    out.raw(",\"active_pane\":");
    write_name(out, layout.active_pane);
    out.raw(",\"primary_tabs\":");
    write_index_list(out, primary.tabs);
    out.raw(",\"secondary_tabs\":");
    write_index_list(out, secondary.tabs);
    // Empty pinned lists are left out. The table doesn't require them, and the record's vectors
    // start empty, so the result after reading is the same.
    if (!primary.pinned.empty()) {
        out.raw(",\"primary_pinned\":");
        write_index_list(out, primary.pinned);
    }
    if (!secondary.pinned.empty()) {
        out.raw(",\"secondary_pinned\":");
        write_index_list(out, secondary.pinned);
    }
    out.raw(",\"primary_active\":");
    write_optional_index(out, primary.active);
    out.raw(",\"secondary_active\":");
    write_optional_index(out, secondary.active);
    out.raw(",\"divider_percent\":");
    out.unsigned_number(layout.divider_percent);
    out.raw("}");
}

// The atomic writer as a sink.
class AtomicFileSink final : public ByteSink {
public:
    // Borrows the writer, which must outlive the sink. Commit and abandon stay with
    // write_session_bytes.
    explicit AtomicFileSink(AtomicFileWriter& file) : file_(file) {}
    std::expected<void, SinkError> write(std::string_view bytes) override {
        if (auto done = file_.write(bytes); !done) {
            return std::unexpected(SinkError{done.error().code, std::move(done.error().message)});
        }
        return {};
    }

private:
    AtomicFileWriter& file_;
};

// A session file is where the user put it; a recovery snapshot holds unsaved work that only the
// user may read.
AtomicWriteOptions session_file_write(SessionKind kind) {
    if (kind == SessionKind::recovery) return private_file_write(SymlinkPolicy::follow);
    return AtomicWriteOptions{.symlinks = SymlinkPolicy::follow};
}

// Writes the JSON through `write` into a new file that replaces `path` when complete.
template <class Write>
std::expected<void, SessionFileError> write_session_bytes(const std::filesystem::path& path,
                                                          const AtomicWriteOptions& options, Write&& write) {
    // A bare file name such as a.json has an empty parent, and create_directories reports an error
    // for an empty path. Folders that already exist are no error.
    if (const auto folder = path.parent_path(); !folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return std::unexpected(SessionFileError::io(error.message()));
    }
    auto file = AtomicFileWriter::create(path, options);
    if (!file) return std::unexpected(SessionFileError::io(std::move(file.error().message)));
    AtomicFileSink sink(*file);
    // The limit sits between the JSON stream and the file, so it counts the bytes as they are
    // produced, escapes included, and needs no size estimate beforehand.
    SizeLimitedWriter limited(sink, MAX_SESSION_FILE_BYTES);
    if (auto written = write(limited); !written) {
        // Gives up the new file. Whatever stood at path before stays, since only commit replaces
        // it.
        file->abandon();
        // Tested first, because a write refused by the limit comes back through the stream as a
        // failed write and would otherwise be reported as an I/O error.
        if (limited.exceeded()) return std::unexpected(SessionFileError::too_large(limited.attempted()));
        if (written.error().kind == JsonStreamError::Kind::json) {
            return std::unexpected(SessionFileError::invalid_json(std::move(written.error().message)));
        }
        return std::unexpected(SessionFileError::io(std::move(written.error().sink.message)));
    }
    if (auto committed = file->commit(); !committed) {
        return std::unexpected(SessionFileError::io(std::move(committed.error().message)));
    }
    return {};
}

template <SessionKind Kind>
std::expected<SessionRecord<Kind>, SessionFileError> parse_session_record(std::string_view text) {
    // Every container counts against the nesting limit, skipped members included.
    json::JsonReader reader(text, json::default_depth_limit, json::SkippedNesting::counted);
    SessionRecord<Kind> session;
    json::read_value(reader, session);
    reader.finish();
    // Read errors stay in the reader, so one check after finish covers the steps above. The
    // version is compared only afterwards, so a newer file that also fails to parse is reported as
    // invalid JSON.
    if (!reader.ok()) return std::unexpected(SessionFileError::invalid_json(reader.error()));
    if (session.version > session_file_version) {
        return std::unexpected(SessionFileError::unsupported_version(session.version));
    }
    // With 3 documents, indexes 0 to 2 are kept and 3 is dropped. With no documents, any index is
    // dropped. A bad index costs only the selection, and the session still loads.
    if (session.active_index && *session.active_index >= session.documents.size()) session.active_index.reset();
    return session;
}

std::string system_error_text(int error) { return std::system_category().message(error); }

// The whole file, when it is a regular file of at most the limit. Non-blocking open keeps a FIFO
// in the file's place from holding the reader; at most limit + 1 bytes are ever read, so a file
// that grows while it is read is refused too.
std::expected<std::string, SessionFileError> read_limited_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from programs started by exec, and O_NOCTTY keeps a terminal
    // at this path from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(SessionFileError::io(system_error_text(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // fstat looks at the descriptor already open, so the type and size belong to the file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) return std::unexpected(SessionFileError::io(system_error_text(errno)));
    // Opening a directory read-only succeeds, so it has to be caught here. EISDIR gives it the
    // system's own wording.
    if (S_ISDIR(info.st_mode)) return std::unexpected(SessionFileError::io(system_error_text(EISDIR)));
    if (!S_ISREG(info.st_mode)) return std::unexpected(SessionFileError::io("not a regular file"));
    const auto length = static_cast<std::uint64_t>(info.st_size);
    if (length > MAX_SESSION_FILE_BYTES) return std::unexpected(SessionFileError::too_large(length));
    auto bytes = read_at_most(fd, MAX_SESSION_FILE_BYTES + 1, static_cast<std::size_t>(length));
    if (!bytes) return std::unexpected(SessionFileError::io(system_error_text(bytes.error())));
    // A file of exactly the limit passes. One that grew past it after fstat yields limit + 1
    // bytes, and that is the count reported, not its full size.
    if (bytes->size() > MAX_SESSION_FILE_BYTES) return std::unexpected(SessionFileError::too_large(bytes->size()));
    return std::move(*bytes);
}

template <SessionKind Kind>
std::expected<SessionRecord<Kind>, SessionFileError> read_session_record(const std::filesystem::path& path) {
    auto bytes = read_limited_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return parse_session_record<Kind>(*bytes);
}

}  // namespace

namespace {

void write_superseded(JsonStream& out, std::span<const SnapshotFileStamp> superseded) {
    out.raw(",\"superseded\":[");
    for (std::size_t i = 0; i < superseded.size() && out.ok(); ++i) {
        const SnapshotFileStamp& stamp = superseded[i];
        out.raw(i > 0 ? ",{\"name\":" : "{\"name\":");
        out.string(stamp.name);
        out.raw(",\"size\":");
        out.unsigned_number(stamp.size);
        out.raw(",\"modified_unix_ns\":");
        out.signed_number(stamp.modified_unix_ns);
        out.raw("}");
    }
    out.raw("]");
}

// The session object around the documents, each written by `write_one(out, index)`.
template <class WriteOne>
std::expected<void, JsonStreamError> write_session_object(ByteSink& sink, std::size_t count, WriteOne&& write_one,
                                                          std::optional<std::size_t> active_index,
                                                          const std::optional<SavedSplitLayout>& split_layout,
                                                          std::span<const SnapshotFileStamp> superseded = {}) {
    JsonStream out(sink);
    out.raw("{\"version\":");
    out.unsigned_number(session_file_version);
    out.raw(",\"documents\":[");
    for (std::size_t i = 0; i < count && out.ok(); ++i) {
        if (i > 0) out.raw(",");
        write_one(out, i);
    }
    // active_index is written even when null, so the optional keys after it can each begin with a
    // comma in whatever combination they appear.
    out.raw("],\"active_index\":");
    write_optional_index(out, active_index);
    if (split_layout) {
        out.raw(",\"split_layout\":");
        write_layout(out, *split_layout);
    }
    if (!superseded.empty()) write_superseded(out, superseded);
    out.raw("}");
    if (!out.ok()) return std::unexpected(out.error());
    return {};
}

}  // namespace

// Takes the text from each document's own text member and passes no superseded list, so the output
// fits a saved session.
std::expected<void, JsonStreamError> write_session_json(ByteSink& sink, std::span<const SessionDocumentData> documents,
                                                        std::optional<std::size_t> active_index,
                                                        const std::optional<SavedSplitLayout>& split_layout) {
    return write_session_object(
        sink, documents.size(), [&](JsonStream& out, std::size_t i) { write_document(out, documents[i]); },
        active_index, split_layout);
}

// Gives write_document the rope beside the metadata, so data.text is ignored. The output has the
// shape of a recovery session and can be parsed by parse_recovery_session_json.
std::expected<void, JsonStreamError> write_snapshot_json(ByteSink& sink, std::span<const SnapshotDocument> documents,
                                                         std::optional<std::size_t> active_index,
                                                         const std::optional<SavedSplitLayout>& split_layout,
                                                         std::span<const SnapshotFileStamp> superseded) {
    return write_session_object(
        sink, documents.size(),
        [&](JsonStream& out, std::size_t i) { write_document(out, documents[i].data, &documents[i].text); },
        active_index, split_layout, superseded);
}

// Kind is deduced from the session argument and decides the write options, so a RecoverySession
// gets the private ones without the caller asking.
template <SessionKind Kind>
std::expected<void, SessionFileError> write_session_record(const std::filesystem::path& path,
                                                           const SessionRecord<Kind>& session) {
    // A session file never names superseded snapshots.
    std::span<const SnapshotFileStamp> superseded;
    if constexpr (Kind == SessionKind::recovery) superseded = session.superseded;
    return write_session_bytes(path, session_file_write(Kind), [&](ByteSink& sink) {
        return write_session_object(
            sink, session.documents.size(),
            [&](JsonStream& out, std::size_t i) { write_document(out, session.documents[i]); }, session.active_index,
            session.split_layout, superseded);
    });
}

std::expected<void, SessionFileError> write_session_file(const std::filesystem::path& path,
                                                         const SavedSession& session) {
    return write_session_record(path, session);
}

std::expected<void, SessionFileError> write_session_file(const std::filesystem::path& path,
                                                         const RecoverySession& session) {
    return write_session_record(path, session);
}

// Same format as writing a RecoverySession, but from ropes, so the caller needn't build full text
// strings. The recovery options are fixed here, since no session type is given to choose them by.
std::expected<void, SessionFileError> write_snapshot_file(const std::filesystem::path& path,
                                                          std::span<const SnapshotDocument> documents,
                                                          std::optional<std::size_t> active_index,
                                                          const std::optional<SavedSplitLayout>& split_layout,
                                                          std::span<const SnapshotFileStamp> superseded) {
    return write_session_bytes(path, session_file_write(SessionKind::recovery), [&](ByteSink& sink) {
        return write_snapshot_json(sink, documents, active_index, split_layout, superseded);
    });
}

std::expected<SavedSession, SessionFileError> read_session_file(const std::filesystem::path& path) {
    return read_session_record<SessionKind::saved>(path);
}

// A snapshot has to be read this way for its superseded list to be filled; the table for saved
// sessions has no such key.
std::expected<RecoverySession, SessionFileError> read_recovery_session_file(const std::filesystem::path& path) {
    return read_session_record<SessionKind::recovery>(path);
}

// Applies the version and active_index rules but not the size limit, which belongs to reading from
// a file.
std::expected<SavedSession, SessionFileError> parse_session_json(std::string_view text) {
    return parse_session_record<SessionKind::saved>(text);
}

std::expected<RecoverySession, SessionFileError> parse_recovery_session_json(std::string_view text) {
    return parse_session_record<SessionKind::recovery>(text);
}

}  // namespace quillmark
