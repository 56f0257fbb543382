/*
 * Turns search hits into a portable archive, writes it as text, CSV or JSON, and reads the JSON
 * form back. On export the hits gain file fingerprints, the archive is validated, and one of three
 * writers sends it through a size-capped buffer to an atomic file writer, which commits last. On
 * import the file is read under a size limit, parsed strictly, validated by the same rules, and
 * each record is compared with the local disk. The resulting availability is counted in the view
 * and carried by the hits, and it makes a later export keep the stored fingerprint.
 */
#include "quillmark/search/search_results_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_reader.hpp"
#include "quillmark/json/json_writer.hpp"
#include "quillmark/preferences/session_extensions.hpp"

namespace quillmark {

namespace {

using Unexpected = std::unexpected<SearchResultsFileError>;

SearchResultsFileError file_error(SearchResultsFileError::Kind kind, std::string text) {
    return SearchResultsFileError{kind, std::move(text)};
}

// Spelled as JSON literals, because the JSON writer inserts these words unquoted; the text and CSV
// forms share them.
std::string_view bool_word(bool value) { return value ? "true" : "false"; }

std::string field_too_long(std::string_view words, std::size_t limit) {
    return fmt::format("Search Results {} exceeds the {}-byte limit", words, limit);
}

// Bridges two error types: the output reports plain text, the writers return a
// SearchResultsFileError. A failure of the size cap passes through here as well, so it also
// arrives with the io kind and its prefix.
std::expected<void, SearchResultsFileError> put(ResultsOutput& out, std::string_view bytes) {
    if (auto written = out.write(bytes); !written) return Unexpected(results_io_error(written.error()));
    return {};
}

// A record's path as this platform writes it: absolute, UTF-8, bounded, without NUL.
std::optional<PortableSearchPath> portable_path(const std::filesystem::path& path) {
    const std::string& text = path.native();
    // The empty test must come first, since front() on an empty string is undefined. A relative or
    // overlong path gives nullopt, and the record is then archived without a path but still with
    // its display path.
    if (text.empty() || text.front() != '/' || text.size() > results_archive_path_limit) return std::nullopt;
    // JSON text has to be valid Unicode while a Unix file name may hold other bytes, so such a
    // path is left out instead of being altered into the name of some other file.
    if (text.find('\0') != std::string::npos || !is_valid_utf8(text)) return std::nullopt;
    return PortableSearchPath{SearchPathStyle::unix, text};
}

}  // namespace

std::string_view search_path_style_name(SearchPathStyle style) {
    return style == SearchPathStyle::windows ? "windows" : "unix";
}

SearchResultsFileError results_io_error(std::string_view detail) {
    return file_error(SearchResultsFileError::Kind::io,
                      fmt::format("could not access the Search Results file: {}", detail));
}

// Size and modification time stand in for the file's content. The time stays empty when it lies
// before 1970 or does not fit 64 bits, and the size is then all that is recorded.
SearchResultFileFingerprint file_fingerprint(const struct stat& metadata) {
    SearchResultFileFingerprint fingerprint{static_cast<std::uint64_t>(metadata.st_size), std::nullopt};
    const auto seconds = metadata.st_mtim.tv_sec;
    const auto nanos = metadata.st_mtim.tv_nsec;
    if (seconds >= 0 && nanos >= 0) {
        const auto whole = static_cast<std::uint64_t>(seconds);
        constexpr std::uint64_t billion = 1'000'000'000;
        // Tests the bound by division so that the product below cannot wrap. With nanos at 0 the
        // largest accepted value is 18446744073 seconds. A normal time of 5 s and 7 ns passes and
        // becomes 5000000007.
        if (whole <= (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(nanos)) / billion) {
            fingerprint.modified_unix_nanos = whole * billion + static_cast<std::uint64_t>(nanos);
        }
    }
    return fingerprint;
}

// Follows symbolic links, so the fingerprint describes the target file. Any stat failure gives
// nullopt, without telling a missing file from an unreadable one.
std::optional<SearchResultFileFingerprint> read_file_fingerprint(const std::filesystem::path& path) {
    struct stat metadata {};
    if (::stat(path.c_str(), &metadata) != 0) return std::nullopt;
    return file_fingerprint(metadata);
}

bool is_windows_absolute_path(std::string_view path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The separator after the colon is required: "C:\a" is absolute, while "C:a" depends on the
    // drive's current folder and is not accepted.
    if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2])) return true;
    // Both prefixes are four characters long, so a bare prefix with nothing behind it is not a
    // path. Only the backslash spelling is matched here; forward slashes fall through to the UNC
    // test.
    if (path.starts_with(R"(\\?\)") || path.starts_with(R"(\\.\)")) return path.size() > 4;
    if (path.size() > 2 && separator(path[0]) && separator(path[1])) {
        // UNC: a server name, a separator and a share name.
        const std::string_view rest = path.substr(2);
        const std::size_t cut = rest.find_first_of("\\/");
        // For "\\server\share" the rest is "server\share" and cut is 6, with 's' following, so it
        // passes. "\\server" has no separator, "\\server\" has nothing after it, and "\\\share"
        // has an empty server name with cut at 0; all three fail.
        return cut != std::string_view::npos && cut > 0 && cut + 1 < rest.size() && !separator(rest[cut + 1]);
    }
    return false;
}

namespace {

// Folds A to Z only and compares other bytes as they are, so the result does not depend on the
// locale.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A name Windows maps to a device whatever folder it is in, also with an extension or trailing
// dots and blanks ("NUL.txt", "con ").
bool is_reserved_windows_name(std::string_view component) {
    // Cuts at the first dot, not the last, so "nul.tar.gz" is reduced to "nul". Blanks are removed
    // afterwards, which also handles "con .txt", where the cut leaves "con ".
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (const std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (equals_ignoring_ascii_case(base, name)) return true;
    }
    // Matches exactly three letters and one digit: "lpt1.log" has the base "lpt1" and is reserved,
    // "COM10" has five characters and is not.
    if (base.size() == 4 && base[3] >= '0' && base[3] <= '9') {
        return equals_ignoring_ascii_case(base.substr(0, 3), "COM") ||
               equals_ignoring_ascii_case(base.substr(0, 3), "LPT");
    }
    return false;
}

}  // namespace

// Judges a Windows path by its text alone, without touching a disk. After the checks on the whole
// path, the prefix decides between local and remote, then each component is examined; one bad
// component refuses the whole path. The form after the prefix matters because a drive colon is
// accepted only in a path that is not remote.
WindowsImportPath classify_windows_import_path(std::string_view path) {
    using W = WindowsImportPath;
    if (path.empty() || path.size() > results_archive_path_limit || path.find('\0') != std::string_view::npos) {
        return W::unsafe;
    }
    // Beyond this point the path is known to be absolute, so it is not empty and what follows a
    // long-path prefix is not empty either. The access to rest[0] further down relies on that.
    if (!is_windows_absolute_path(path)) return W::unsafe;
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    // A device path reaches devices, pipes and volumes rather than files.
    if (path.size() >= 4 && separator(path[0]) && separator(path[1]) && path[2] == '.' && separator(path[3])) {
        return W::unsafe;
    }
    // A path with this prefix is passed on by Windows without the usual normalisation, which is
    // why a "." component is treated differently below.
    const bool long_path = path.starts_with(R"(\\?\)");
    std::string_view rest = long_path ? path.substr(4) : path;
    bool remote = false;
    // "\\?\UNC\server\share" is the long spelling of "\\server\share". Removing "UNC\" leaves the
    // server name as the first component, as in the short form.
    if (long_path && rest.size() >= 4 && equals_ignoring_ascii_case(rest.substr(0, 3), "UNC") && separator(rest[3])) {
        remote = true;
        rest.remove_prefix(4);
    } else if (!long_path && separator(rest[0])) {
        remote = true;  // `\\server\share`
    }
    bool first = true;
    while (!rest.empty()) {
        // find_first_of gives npos for the last component, which min turns into the remaining
        // length. The step below is capped in the same way, so the loop ends with an empty rest.
        const std::size_t cut = std::min(rest.find_first_of("\\/"), rest.size());
        const std::string_view component = rest.substr(0, cut);
        rest.remove_prefix(std::min(cut + 1, rest.size()));
        // Doubled separators and the two leading ones of a UNC path produce empty components. They
        // are skipped before first is cleared, so they do not use up the place of the drive.
        if (component.empty()) continue;
        if (component == "..") return W::unsafe;
        // An ordinary path drops "." when Windows normalises it, so it can be ignored. Under the
        // long-path prefix it would be taken literally, so the path is refused.
        if (component == ".") {
            if (long_path) return W::unsafe;
            continue;
        }
        if (equals_ignoring_ascii_case(component, "GLOBALROOT") || is_reserved_windows_name(component)) {
            return W::unsafe;
        }
        // The drive's own colon is the only one allowed; any other names an alternate data stream.
        const bool drive = first && !remote && component.size() == 2 && component[1] == ':';
        if (!drive && component.find(':') != std::string_view::npos) return W::unsafe;
        first = false;
    }
    return remote ? W::remote : W::local;
}

// Builds one record per hit, in the same order, without changing the hits. The main choice is the
// fingerprint: it is taken from the hit, read from disk, or left empty, depending on the hit's
// target. Nothing is rejected here, so callers run validate_results_archive on the result before
// writing it.
SearchResultsArchive build_results_archive(std::string title, SearchResultsQuery query,
                                           const std::vector<SearchResultHit>& hits,
                                           const OpenDocumentFiles& documents) {
    SearchResultsArchive archive;
    archive.query = std::move(query);
    archive.title = std::move(title);
    archive.results.reserve(hits.size());
    // One metadata call per distinct path.
    std::map<std::string, std::optional<SearchResultFileFingerprint>> fingerprints;
    const auto fingerprint_of = [&](const std::filesystem::path& path) {
        // Normalising by text alone lets "/a/./b" and "/a/b" share one entry without a disk
        // access. The metadata call still uses the path as the first hit spelled it.
        const std::string key = path.lexically_normal().native();
        auto [at, inserted] = fingerprints.try_emplace(key);
        // A failed read is stored as well, since try_emplace has already created the entry with
        // nullopt. Many hits in one missing file therefore cost a single call.
        if (inserted) at->second = read_file_fingerprint(path);
        return at->second;
    };
    for (const SearchResultHit& hit : hits) {
        SearchResultRecord record{.display_path = hit.display_path,
                                  .line = hit.line,
                                  .column = hit.column,
                                  .byte_start = hit.byte_start,
                                  .byte_end = hit.byte_end,
                                  .match_text = hit.match_text,
                                  .context = hit.context};
        std::optional<std::filesystem::path> path;
        if (const auto* file = std::get_if<FileTarget>(&hit.target)) {
            path = file->path;
            // A set availability marks a hit that came from an import. Its stored fingerprint is
            // kept, even if empty, because reading the disk now would make a changed file look
            // current at the next import.
            record.fingerprint = hit.availability ? hit.fingerprint : fingerprint_of(file->path);
        } else if (const auto* document = std::get_if<DocumentTarget>(&hit.target)) {
            const auto open = documents.find(document->id);
            // A document that is no longer open, or has no path yet, is archived with its display
            // path and text but with neither path nor fingerprint.
            if (open != documents.end() && open->second.path) {
                path = open->second.path;
                // Unsaved edits mean that the hit describes the text in memory and not the file,
                // so a fingerprint of the file would vouch for the wrong content. The path is
                // still recorded.
                if (open->second.clean) record.fingerprint = fingerprint_of(*path);
            }
        } else {
            // The remaining target has no file behind it that could be read, so what the hit
            // already carries is passed on and the path stays empty.
            record.fingerprint = hit.fingerprint;
        }
        // portable_path may still refuse the path, for instance when it is not valid UTF-8. The
        // fingerprint chosen above then remains in a record without a path.
        if (path) record.path = portable_path(*path);
        archive.results.push_back(std::move(record));
    }
    return archive;
}

// Applied to archives about to be written and to archives just parsed, so both directions obey the
// same limits. Returns the first problem found, or nullopt if there is none. Whether a path is
// acceptable on this machine is not decided here but in check_imported_record.
std::optional<SearchResultsFileError> validate_results_archive(const SearchResultsArchive& archive) {
    using Kind = SearchResultsFileError::Kind;
    // Checked before everything else, so that an archive of another kind is reported as such and
    // not as one with a faulty field. The schema goes into the message as a JSON literal because
    // it may come from a file and hold any characters.
    if (archive.schema != results_archive_schema || archive.version != results_archive_version) {
        return file_error(Kind::unsupported_schema,
                          fmt::format("unsupported Search Results schema {} version {}",
                                      to_json_string_literal(archive.schema), archive.version));
    }
    const std::pair<std::string_view, std::string_view> texts[] = {
        {archive.query.text, "query text"}, {archive.query.scope, "query scope"}, {archive.title, "title"}};
    for (const auto& [text, words] : texts) {
        if (text.size() > results_archive_text_limit) {
            return file_error(Kind::field_too_long, field_too_long(words, results_archive_text_limit));
        }
    }
    if (archive.results.size() > results_archive_record_limit) {
        return file_error(Kind::too_many_records,
                          fmt::format("the Search Results snapshot has too many records ({}; limit {})",
                                      archive.results.size(), results_archive_record_limit));
    }
    for (std::size_t i = 0; i < archive.results.size(); ++i) {
        const SearchResultRecord& record = archive.results[i];
        // Sizes are counted in bytes, not characters. A record without a path counts as 0 and
        // passes.
        const std::tuple<std::size_t, std::size_t, std::string_view> fields[] = {
            {record.display_path.size(), results_archive_path_limit, "display path"},
            {record.path ? record.path->value.size() : 0, results_archive_path_limit, "path"},
            {record.match_text.size(), results_archive_match_limit, "match text"},
            {record.context.size(), results_archive_match_limit, "context"},
        };
        for (const auto& [size, limit, words] : fields) {
            if (size > limit) return file_error(Kind::field_too_long, field_too_long(words, limit));
        }
        // Lines and columns count from 1, so 0 cannot be a position. Equal start and end are
        // allowed, which permits a match of zero length. The index in the message counts from 0.
        if (record.line == 0 || record.column == 0 || record.byte_start > record.byte_end) {
            return file_error(Kind::invalid_byte_range,
                              fmt::format("Search Results record {} has an invalid byte range", i));
        }
    }
    return std::nullopt;
}

// Returns the text with its surrounding quotes, so callers must not add their own. The text export
// uses it too, which keeps a match containing a line break on one output line.
std::string to_json_string_literal(std::string_view text) {
    // The JSON writer escapes exactly as the archive's strings need.
    json::JsonWriter writer(json::Layout::compact);
    writer.string(text);
    return writer.take_text();
}

// Writes one row, header or data. Every field is quoted whether it needs it or not, so commas and
// line breaks inside a field stay part of it. A quote inside is doubled: the field a"b becomes
// "a""b". The fixed array size ties the data rows to the 15 header columns.
std::expected<void, SearchResultsFileError> write_results_csv(ResultsOutput& out,
                                                              const std::array<std::string_view, 15>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        row += '"';
        for (const char c : fields[i]) {
            if (c == '"') row += '"';
            row += c;
        }
        row += '"';
    }
    row += "\r\n";
    // The row goes out in a single write, so the size cap takes it whole or refuses it whole.
    return put(out, row);
}

namespace {

// A spreadsheet would run a cell that begins like a formula; such cells get a leading quote.
std::string guarded_cell(std::string_view text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        return "'" + std::string(text);
    }
    return std::string(text);
}

}  // namespace

std::expected<void, SearchResultsFileError> write_csv_export(const SearchResultsArchive& archive, ResultsOutput& out) {
    if (auto header = write_results_csv(
            out, {"query", "mode", "scope", "case_sensitive", "whole_word", "dot_matches_newline", "path", "path_style",
                  "display_path", "line", "column", "byte_start", "byte_end", "match_text", "context"});
        !header) {
        return header;
    }
    // The query is repeated in each row so that a row can be understood by itself. Its cells are
    // prepared once outside the loop; an archive without records yields the header alone.
    const SearchResultsQuery& query = archive.query;
    const std::string text = guarded_cell(query.text);
    const std::string scope = guarded_cell(query.scope);
    for (const SearchResultRecord& record : archive.results) {
        const std::string path = record.path ? guarded_cell(record.path->value) : std::string();
        const std::string display = guarded_cell(record.display_path);
        const std::string match = guarded_cell(record.match_text);
        const std::string context = guarded_cell(record.context);
        // The numbers need no guard: they are unsigned and therefore start with a digit. They are
        // held in named strings because the row consists of views, which must stay valid until it
        // is written.
        const std::string line = std::to_string(record.line);
        const std::string column = std::to_string(record.column);
        const std::string start = std::to_string(record.byte_start);
        const std::string end = std::to_string(record.byte_end);
        if (auto row =
                write_results_csv(out, {text, search_mode_name(query.mode), scope, bool_word(query.case_sensitive),
                                        bool_word(query.whole_word), bool_word(query.dot_matches_newline), path,
                                        record.path ? search_path_style_name(record.path->style) : std::string_view(),
                                        display, line, column, start, end, match, context});
            !row) {
            return row;
        }
    }
    return {};
}

// Writes a header of five lines and then five lines per record, for people to read. The import
// accepts only the JSON form.
std::expected<void, SearchResultsFileError> write_text_export(const SearchResultsArchive& archive, ResultsOutput& out) {
    const SearchResultsQuery& query = archive.query;
    std::string head = fmt::format(
        "{}\nQuery: {}\nMode: {}\nScope: {}\nOptions: case_sensitive={}, whole_word={}, dot_matches_newline={}\n",
        archive.title, to_json_string_literal(query.text), search_mode_name(query.mode),
        to_json_string_literal(query.scope), bool_word(query.case_sensitive), bool_word(query.whole_word),
        bool_word(query.dot_matches_newline));
    if (auto done = put(out, head); !done) return done;
    for (const SearchResultRecord& record : archive.results) {
        const std::string block = fmt::format(
            "Path: {}\nDisplay path: {}\nLocation: line {}, column {}, bytes {}..{}\n  Match: {}\n  Context: {}\n",
            to_json_string_literal(record.path ? std::string_view(record.path->value) : std::string_view()),
            to_json_string_literal(record.display_path), record.line, record.column, record.byte_start, record.byte_end,
            to_json_string_literal(record.match_text), to_json_string_literal(record.context));
        if (auto done = put(out, block); !done) return done;
    }
    return {};
}

// Lays the JSON out by hand with literal keys, which must match the key lists in ArchiveParser,
// since the parser refuses unknown and missing fields. Doubled braces in the formats stand for
// single ones in the output. All free text passes through to_json_string_literal.
std::expected<void, SearchResultsFileError> write_json_archive(const SearchResultsArchive& archive,
                                                               ResultsOutput& out) {
    const SearchResultsQuery& query = archive.query;
    std::string text = fmt::format(
        "{{\n  \"schema\": {},\n  \"version\": {},\n  \"query\": {{\n    \"text\": {},\n    \"mode\": \"{}\",\n"
        "    \"case_sensitive\": {},\n    \"whole_word\": {},\n    \"dot_matches_newline\": {},\n"
        "    \"scope\": {}\n  }},\n  \"title\": {},\n  \"results\": ",
        to_json_string_literal(archive.schema), archive.version, to_json_string_literal(query.text),
        search_mode_name(query.mode), bool_word(query.case_sensitive), bool_word(query.whole_word),
        bool_word(query.dot_matches_newline), to_json_string_literal(query.scope),
        to_json_string_literal(archive.title));
    // An empty list is closed at once; otherwise the closing bracket follows after the loop. The
    // two conditions have to agree.
    text += archive.results.empty() ? "[]" : "[\n";
    for (std::size_t i = 0; i < archive.results.size(); ++i) {
        const SearchResultRecord& record = archive.results[i];
        // A missing path is written as null and not left out; the parser would accept both.
        const std::string path =
            record.path
                ? fmt::format("{{\n        \"style\": \"{}\",\n        \"value\": {}\n      }}",
                              search_path_style_name(record.path->style), to_json_string_literal(record.path->value))
                : std::string("null");
        std::string fingerprint = "null";
        if (record.fingerprint) {
            // There are two levels of null: no fingerprint at all, or a fingerprint whose size is
            // known but whose time is not. read_record and read_fingerprint restore the same
            // distinction.
            const auto& nanos = record.fingerprint->modified_unix_nanos;
            fingerprint = fmt::format("{{\n        \"byte_len\": {},\n        \"modified_unix_nanos\": {}\n      }}",
                                      record.fingerprint->byte_len, nanos ? std::to_string(*nanos) : "null");
        }
        // The comma depends on the index and not on what text currently holds, because text may
        // have been emptied after the previous record. JSON permits no comma after the last
        // element.
        text += fmt::format(
            "    {{\n      \"path\": {},\n      \"display_path\": {},\n      \"line\": {},\n      \"column\": {},\n"
            "      \"byte_start\": {},\n      \"byte_end\": {},\n      \"match_text\": {},\n      \"context\": {},\n"
            "      \"fingerprint\": {}\n    }}{}\n",
            path, to_json_string_literal(record.display_path), record.line, record.column, record.byte_start,
            record.byte_end, to_json_string_literal(record.match_text), to_json_string_literal(record.context),
            fingerprint, i + 1 < archive.results.size() ? "," : "");
        // Streamed in pieces so no form is held whole.
        if (text.size() >= results_export_buffer_size) {
            if (auto done = put(out, text); !done) return done;
            text.clear();
        }
    }
    if (!archive.results.empty()) text += "  ]";
    text += "\n}";
    // Sends the tail that stayed below the buffer size, which for a small archive is the whole
    // document.
    return put(out, text);
}

namespace {

// The strict reader of the archive: every object's keys are known, none given twice, the
// required ones present.
class ArchiveParser {
public:
    explicit ArchiveParser(std::string_view bytes) : reader_(bytes) {}

    std::expected<SearchResultsArchive, std::string> parse() {
        SearchResultsArchive archive;
        // Empties whatever a newly made archive starts with, so the schema that is validated later
        // comes from the bytes that were read.
        archive.schema.clear();
        static constexpr std::string_view keys[] = {"schema", "version", "query", "title", "results"};
        // Bit i of the mask stands for keys[i], and the number handed to the callback is the same
        // index. Reordering a key list means changing the mask and the cases with it.
        read_object(keys, 0b11111, [&](std::size_t key) {
            switch (key) {
                case 0:
                    archive.schema = string();
                    break;
                case 1:
                    archive.version = number<std::uint32_t>("u32");
                    break;
                case 2:
                    read_query(archive.query);
                    break;
                case 3:
                    archive.title = string();
                    break;
                default:
                    read_records(archive.results);
            }
        });
        reader_.finish();
        // The reader keeps its error state, so the methods above need not return one: they yield
        // placeholder values, the loops stop on ok(), and the outcome is tested once here. A
        // partly filled archive is not handed out.
        if (!reader_.ok()) return std::unexpected(reader_.error());
        return archive;
    }

private:
    template <std::size_t N, class Member>
    void read_object(const std::string_view (&keys)[N], unsigned required, Member&& member) {
        if (reader_.peek() != json::Token::begin_object) {
            reader_.fail_invalid_type("map");
            return;
        }
        reader_.begin_object();
        unsigned seen = 0;
        std::string key;
        while (reader_.ok() && reader_.next_key(key)) {
            std::size_t index = N;
            for (std::size_t i = 0; i < N; ++i) {
                if (keys[i] == key) index = i;
            }
            if (index == N) {
                reader_.fail(fmt::format("unknown field `{}`", key));
                return;
            }
            if ((seen & (1U << index)) != 0) {
                reader_.fail(fmt::format("duplicate field `{}`", key));
                return;
            }
            seen |= 1U << index;
            member(index);
        }
        // If a value failed, later keys were not read. Returning here keeps that first error
        // instead of reporting the unread fields as missing.
        if (!reader_.ok()) return;
        for (std::size_t i = 0; i < N; ++i) {
            if ((required & (1U << i)) != 0 && (seen & (1U << i)) == 0) {
                reader_.fail(fmt::format("missing field `{}`", keys[i]));
                return;
            }
        }
    }
    // Looks at the token before taking it, as the other scalar readers do, so that a wrong type
    // becomes an error message. The empty result after a failure has no meaning; the reader's
    // state tells.
    std::string string() {
        if (reader_.peek() != json::Token::string) {
            reader_.fail_invalid_type("a string");
            return {};
        }
        return reader_.take_string();
    }
    bool boolean() {
        const json::Token token = reader_.peek();
        if (token != json::Token::literal_true && token != json::Token::literal_false) {
            reader_.fail_invalid_type("a boolean");
            return false;
        }
        reader_.take_scalar();
        return token == json::Token::literal_true;
    }
    template <class U>
    U number(std::string_view name) {
        if (reader_.peek() != json::Token::unsigned_number) {
            reader_.fail_invalid_type(name);
            return 0;
        }
        const std::uint64_t value = reader_.take_unsigned();
        // The range is checked before narrowing. For a 32-bit field 4294967296 would otherwise be
        // cut to 0; here it is refused. For 64-bit fields the test cannot fail.
        if (value > std::numeric_limits<U>::max()) {
            reader_.fail(fmt::format("invalid value: integer `{}`, expected {}", value, name));
            return 0;
        }
        return static_cast<U>(value);
    }
    // Consumes the token only if it is null. On false the reader has not moved, so the caller can
    // go on to read the actual value.
    bool null() {
        if (reader_.peek() != json::Token::null) return false;
        reader_.take_scalar();
        return true;
    }

    void read_query(SearchResultsQuery& query) {
        static constexpr std::string_view keys[] = {
            "text", "mode", "case_sensitive", "whole_word", "dot_matches_newline", "scope"};
        read_object(keys, 0b111111, [&](std::size_t key) {
            switch (key) {
                case 0:
                    query.text = string();
                    break;
                case 1: {
                    const std::string name = string();
                    const SearchMode modes[] = {SearchMode::normal, SearchMode::extended, SearchMode::regex};
                    bool found = false;
                    for (const SearchMode mode : modes) {
                        // Compares with the same function the writers use for the mode's name, so
                        // reading and writing agree on the spelling. The names in the message
                        // below are typed out and have to be kept in step.
                        if (search_mode_name(mode) == name) {
                            query.mode = mode;
                            found = true;
                        }
                    }
                    // If string() has already failed, name is empty and merely a consequence; the
                    // type error is then left as it is.
                    if (!found && reader_.ok()) {
                        reader_.fail(
                            fmt::format("unknown variant `{}`, expected one of `normal`, `extended`, `regex`", name));
                    }
                    break;
                }
                case 2:
                    query.case_sensitive = boolean();
                    break;
                case 3:
                    query.whole_word = boolean();
                    break;
                case 4:
                    query.dot_matches_newline = boolean();
                    break;
                default:
                    query.scope = string();
            }
        });
    }

    void read_records(std::vector<SearchResultRecord>& records) {
        if (reader_.peek() != json::Token::begin_array) {
            reader_.fail_invalid_type("a sequence");
            return;
        }
        reader_.begin_array();
        while (reader_.ok() && reader_.next_element()) {
            // The record is created in place and filled afterwards. If reading it fails, it stays
            // in the list half filled, which does no harm because parse() then returns the error
            // instead of the archive.
            records.emplace_back();
            read_record(records.back());
        }
    }

    void read_record(SearchResultRecord& record) {
        static constexpr std::string_view keys[] = {"path",     "display_path", "line",    "column",     "byte_start",
                                                    "byte_end", "match_text",   "context", "fingerprint"};
        // The mask requires bits 1 to 7, from display_path to context. Bits 0 and 8, path and
        // fingerprint, may be absent, and their cases below accept null with the same meaning.
        read_object(keys, 0b011111110, [&](std::size_t key) {
            switch (key) {
                case 0:
                    // emplace comes after the null test, so a null leaves the optional empty,
                    // while an object creates the value that read_path then fills.
                    if (!null()) read_path(record.path.emplace());
                    break;
                case 1:
                    record.display_path = string();
                    break;
                case 2:
                    record.line = number<std::uint64_t>("u64");
                    break;
                case 3:
                    record.column = number<std::uint64_t>("u64");
                    break;
                case 4:
                    record.byte_start = number<std::uint64_t>("u64");
                    break;
                case 5:
                    record.byte_end = number<std::uint64_t>("u64");
                    break;
                case 6:
                    record.match_text = string();
                    break;
                case 7:
                    record.context = string();
                    break;
                default:
                    if (!null()) read_fingerprint(record.fingerprint.emplace());
            }
        });
    }

    void read_path(PortableSearchPath& path) {
        static constexpr std::string_view keys[] = {"style", "value"};
        read_object(keys, 0b11, [&](std::size_t key) {
            if (key == 1) {
                path.value = string();
                return;
            }
            const std::string name = string();
            if (name == "unix") {
                path.style = SearchPathStyle::unix;
            } else if (name == "windows") {
                path.style = SearchPathStyle::windows;
            } else if (reader_.ok()) {
                reader_.fail(fmt::format("unknown variant `{}`, expected `unix` or `windows`", name));
            }
        });
    }

    void read_fingerprint(SearchResultFileFingerprint& fingerprint) {
        static constexpr std::string_view keys[] = {"byte_len", "modified_unix_nanos"};
        // Only byte_len is required. A time that is absent or null leaves the optional empty,
        // matching what file_fingerprint gives for a time it cannot express.
        read_object(keys, 0b01, [&](std::size_t key) {
            if (key == 0) {
                fingerprint.byte_len = number<std::uint64_t>("u64");
            } else if (!null()) {
                fingerprint.modified_unix_nanos = number<std::uint64_t>("u64");
            }
        });
    }

    json::JsonReader reader_;
};

}  // namespace

std::expected<SearchResultsArchive, SearchResultsFileError> parse_results_archive(std::string_view bytes) {
    const auto malformed = [](std::string_view detail) {
        return Unexpected(file_error(SearchResultsFileError::Kind::malformed_json,
                                     fmt::format("the Search Results JSON is malformed: {}", detail)));
    };
    // The reader would skip a byte-order mark; the archive never has one.
    if (bytes.starts_with("\xEF\xBB\xBF")) return malformed("a byte-order mark is not allowed at line 1 column 1");
    auto parsed = ArchiveParser(bytes).parse();
    if (!parsed) return malformed(parsed.error());
    return std::move(*parsed);
}

// Decides how far a record can be tied to a file on this machine. A returned path makes the hit
// openable; nullopt leaves it as text. The checks on the path's text precede stat, so a refused
// path causes no disk access.
ImportedRecordCheck check_imported_record(const SearchResultRecord& record) {
    using A = SearchResultAvailability;
    if (!record.path) return {std::nullopt, A::unverified};
    if (record.path->style != SearchPathStyle::unix) return {std::nullopt, A::unsupported_platform_path};
    const std::string& value = record.path->value;
    if (value.empty() || value.size() > results_archive_path_limit || value.find('\0') != std::string::npos) {
        return {std::nullopt, A::unsafe_path};
    }
    if (value.front() != '/') return {std::nullopt, A::unsafe_path};
    for (const auto& part : std::filesystem::path(value)) {
        // Compares whole components: "/a/../b" is refused, while "/a/..b" is an ordinary name and
        // passes.
        if (part == "..") return {std::nullopt, A::unsafe_path};
    }
    const std::filesystem::path local(value);
    struct stat metadata {};
    if (::stat(local.c_str(), &metadata) != 0) {
        // These two errors show that nothing exists at the path. Others, such as a denied
        // permission, prove nothing about the file, so its path is kept and the state is
        // unverified.
        if (errno == ENOENT || errno == ENOTDIR) return {std::nullopt, A::missing};
        return {local, A::unverified};
    }
    // Directories, pipes and devices count as missing, because a text match cannot refer to them.
    // stat has followed links, so a link to a regular file is accepted.
    if (!S_ISREG(metadata.st_mode)) return {std::nullopt, A::missing};
    if (!record.fingerprint) return {local, A::unverified};
    // Both parts of the fingerprint take part in the comparison, so a file saved again with the
    // same size but a new time counts as changed.
    return {local, file_fingerprint(metadata) == *record.fingerprint ? A::current : A::changed};
}

// Adds the extension only where there is none: "report" and "report." become "report.csv", while
// "report.v2" stays as it is. A path without a file name, or an extension that normalize_extension
// refuses, also returns the path unchanged.
std::filesystem::path add_missing_extension(const std::filesystem::path& path, std::string_view extension) {
    const auto normalized = normalize_extension(extension);
    if (!normalized) return path;
    const std::filesystem::path stem = path.stem();
    const std::string current = path.extension().string();
    if (stem.empty() || (!current.empty() && current != ".")) return path;
    std::filesystem::path out = path;
    out.replace_filename(stem.string() + "." + *normalized);
    return out;
}

// Chooses the format by the last extension, ignoring ASCII case: "OUT.CSV" gives csv. A file named
// just ".csv" has no extension by the rules of std::filesystem and gives nullopt.
std::optional<SearchResultsExportFormat> export_format_for(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == "txt") return SearchResultsExportFormat::text;
    if (extension == "csv") return SearchResultsExportFormat::csv;
    if (extension == "json") return SearchResultsExportFormat::json;
    return std::nullopt;
}

namespace {

// The export's output: an 8 KiB buffer before the atomic writer, counting every byte; a write
// that would pass the limit fails whole.
class CappedFileOutput final : public ResultsOutput {
public:
    // Keeps a reference to the file writer, which must therefore outlive this object. There is no
    // flush on destruction: the owner calls flush() itself, where a failure can still be reported.
    CappedFileOutput(AtomicFileWriter& file, std::uint64_t limit) : file_(file), limit_(limit) {
        buffer_.reserve(results_export_buffer_size);
    }
    std::expected<void, std::string> write(std::string_view bytes) override {
        // total_ does not exceed limit_, so the subtraction cannot wrap; adding bytes.size() to
        // total_ instead could. A refused write changes neither the total nor the buffer.
        if (bytes.size() > limit_ - total_) {
            return std::unexpected(fmt::format("Search Results export exceeds {} bytes", limit_));
        }
        total_ += bytes.size();
        // Empties the buffer before anything that would overfill it. With a size of 8192, 8000
        // bytes held and 300 arriving, the 8000 go out and the 300 start a new buffer.
        if (buffer_.size() + bytes.size() > results_export_buffer_size) {
            if (auto flushed = flush(); !flushed) return flushed;
        }
        // A large block skips the buffer. Order is kept, because a block of this size makes the
        // test above flush whatever was held.
        if (bytes.size() >= results_export_buffer_size) return pass(bytes);
        buffer_ += bytes;
        return {};
    }
    std::expected<void, std::string> flush() {
        if (buffer_.empty()) return {};
        auto done = pass(buffer_);
        // Cleared after a failure too, so the same bytes are not sent twice. The error itself is
        // returned and ends the export.
        buffer_.clear();
        return done;
    }

private:
    std::expected<void, std::string> pass(std::string_view bytes) {
        if (auto written = file_.write(bytes); !written) return std::unexpected(written.error().message);
        return {};
    }
    AtomicFileWriter& file_;
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
    std::string buffer_;
};

}  // namespace

// Builds and validates the archive before creating the output, so a refused archive does not touch
// the destination. Each later failure returns before commit, which is the step that completes the
// file.
std::expected<void, std::string> export_search_results_file(const SearchResultsExportRequest& request) {
    static const std::vector<SearchResultHit> no_hits;
    // A request without results is exported like an empty result list and gives a file with just
    // the query and title.
    const SearchResultsArchive archive = build_results_archive(
        request.title, request.query, request.results ? *request.results : no_hits, request.documents);
    if (auto refused = validate_results_archive(archive)) return std::unexpected(std::move(refused->text));
    auto file = AtomicFileWriter::create(request.destination, SymlinkPolicy::follow);
    if (!file) return std::unexpected(results_io_error(file.error().message).text);
    CappedFileOutput out(*file, request.size_limit);
    std::expected<void, SearchResultsFileError> written;
    switch (request.format) {
        case SearchResultsExportFormat::text:
            written = write_text_export(archive, out);
            break;
        case SearchResultsExportFormat::csv:
            written = write_csv_export(archive, out);
            break;
        case SearchResultsExportFormat::json:
            written = write_json_archive(archive, out);
            break;
    }
    // This text already carries the prefix from put(). The errors of flush and commit below reach
    // this function directly and are wrapped here.
    if (!written) return std::unexpected(std::move(written.error().text));
    // Must come before commit: the last bytes are usually still in the buffer and would be missing
    // from the finished file.
    if (auto flushed = out.flush(); !flushed) return std::unexpected(results_io_error(flushed.error()).text);
    if (auto committed = file->commit(); !committed) {
        return std::unexpected(results_io_error(committed.error().message).text);
    }
    return {};
}

// Reads the whole file, parses and validates it, then checks each record against the disk. A bad
// record of the archive fails the import, whereas a missing or changed file does not; that is
// noted in the entry's check.
std::expected<SearchResultsImport, std::string> import_search_results_file(const std::filesystem::path& path,
                                                                           std::uint64_t size_limit) {
    const auto io = [](int error) { return std::unexpected(results_io_error(std::strerror(error)).text); };
    const auto too_large = [size_limit](std::uint64_t size) {
        return std::unexpected(
            fmt::format("the Search Results file is too large ({} bytes; limit {})", size, size_limit));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return io(errno);
    // Closes the descriptor on every return below, including the error paths.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat metadata {};
    if (::fstat(fd, &metadata) != 0) return io(errno);
    const auto size = static_cast<std::uint64_t>(metadata.st_size);
    // Refuses by the reported size before allocating memory for it. The reported size may be
    // outdated by the time of reading, so the loop below counts the bytes again.
    if (size > size_limit) return too_large(size);
    // One byte past the limit tells a file that grew meanwhile.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    while (got <= size_limit) {
        // Doubles up to one byte past the limit. With a reported size of 10 and a limit of 100 the
        // buffer starts at 11 and can grow to 22, 44, 88 and 101. If 101 bytes arrive, the loop
        // ends and the file is refused. For an unchanged file the spare byte lets the next read
        // return 0 without growth.
        if (got == bytes.size()) bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, size_limit + 1));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            // A read interrupted by a signal has transferred nothing and is repeated at the same
            // position.
            if (errno == EINTR) continue;
            return io(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > size_limit) return too_large(got);
    // Cuts off the unused zero bytes, which the parser would otherwise see as content after the
    // document.
    bytes.resize(got);
    auto archive = parse_results_archive(bytes);
    if (!archive) return std::unexpected(std::move(archive.error().text));
    if (auto refused = validate_results_archive(*archive)) return std::unexpected(std::move(refused->text));
    SearchResultsImport imported{std::move(archive->query), std::move(archive->title), {}};
    imported.entries.reserve(archive->results.size());
    for (SearchResultRecord& record : archive->results) {
        // The check has to be made before the record is moved into the entry on the next line,
        // since it reads the record's path and fingerprint.
        ImportedRecordCheck check = check_imported_record(record);
        imported.entries.push_back({std::move(record), std::move(check)});
    }
    return imported;
}

// Takes the import by value so that its strings can be moved into the hits. Entries are counted by
// availability, then handed on to be grouped by path like other results.
ImportedResultsView imported_results_state(SearchResultsImport imported) {
    using A = SearchResultAvailability;
    ImportedResultsView view;
    std::vector<SearchResultHit> hits;
    hits.reserve(imported.entries.size());
    for (ImportedSearchResult& entry : imported.entries) {
        SearchResultRecord& record = entry.record;
        switch (entry.check.availability) {
            case A::current:
                break;
            case A::changed:
                ++view.changed;
                break;
            case A::missing:
                ++view.missing;
                break;
            // Gathers the unverified, unsupported and refused cases. Current files are not
            // counted, so the three counters may add up to less than the number of hits.
            default:
                ++view.unavailable;
        }
        // Without a local path the hit keeps just its display path as target. This copies the
        // display path and must stay ahead of the move a few lines below.
        SearchResultTarget target = entry.check.local_path ? SearchResultTarget(FileTarget{*entry.check.local_path})
                                                           : SearchResultTarget(UnresolvedTarget{record.display_path});
        hits.push_back(SearchResultHit{.fingerprint = record.fingerprint,
                                       .display_path = std::move(record.display_path),
                                       .match_text = std::move(record.match_text),
                                       .context = std::move(record.context),
                                       .target = std::move(target),
                                       .byte_start = record.byte_start,
                                       .byte_end = record.byte_end,
                                       .line = record.line,
                                       .column = record.column,
                                       .availability = entry.check.availability});
    }
    view.state = group_results_by_path(fmt::format("Imported Search Results \u2014 {}", imported.title),
                                       std::move(imported.query), std::move(hits));
    return view;
}

std::string imported_results_status(const ImportedResultsView& view) {
    return fmt::format(
        "Imported {} Search Results: {} changed, {} missing, {} unavailable; files open only when explicitly "
        "activated",
        view.state.results->size(), view.changed, view.missing, view.unavailable);
}

std::string search_results_copy_text(const SearchResultsState& state) {
    const auto trimmed = [](std::string_view text) {
        const auto first = text.find_first_not_of(" \t\r\n\f\v");
        // Blank text has no first character to start from, and substr with npos would throw, so it
        // is answered here. For "  foo();" followed by a line break, first is 2 and the last
        // position is 7, giving six characters.
        if (first == std::string_view::npos) return std::string_view();
        return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
    };
    std::string text = state.title;
    const std::vector<SearchResultHit>& hits = *state.results;
    for (const SearchResultGroup& group : state.groups) {
        text += fmt::format("\n{} ({} match{})", group.label, group.hits.size(), group.hits.size() == 1 ? "" : "es");
        for (const std::size_t index : group.hits) {
            // Groups hold indexes into the shared hit list, not the hits themselves. An index
            // outside the list is passed over instead of reading beyond its end.
            if (index >= hits.size()) continue;
            const SearchResultHit& hit = hits[index];
            // The context is trimmed so that source indentation does not disturb the alignment
            // under the group's label.
            text += fmt::format("\n  {}:{}  {}", hit.line, hit.column, trimmed(hit.context));
        }
    }
    return text;
}

}  // namespace quillmark
