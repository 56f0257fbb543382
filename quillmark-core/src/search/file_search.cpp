/*
 * Searches a folder tree, or a given list of paths, for a compiled query and gathers hits, skip
 * counts and warnings in one summary. Filter and exclusion texts are first compiled to glob sets;
 * the walk then goes depth first, decides what happens to each entry and hands the files to search
 * to a callback. File contents come from a batch read ahead, a block-wise pass or a whole-file
 * read, and are turned into text before the query runs over them. The run's tally is shared by
 * reference between the walk, the ignore rules and the searcher, so it has to outlive them. The
 * searcher's finish step has to come after the last file and before the summary is returned,
 * because some warning messages are filled in there.
 */
#include "quillmark/search/file_search.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include "quillmark/base/io_error.hpp"
#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/search/file_block_search.hpp"
#include "quillmark/text/document_text.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "search/file_batch_read.hpp"
#include "search/file_read.hpp"
#include "search/undecodable_messages.hpp"

namespace quillmark {

namespace fs = std::filesystem;

namespace {

// Leaves path and replacement_error at their defaults; the root error in walk_files sets its path
// itself.
FileSearchError error_of(FileSearchErrorKind kind, std::string pattern = {}, std::string reason = {}) {
    return FileSearchError{.kind = kind, .pattern = std::move(pattern), .reason = std::move(reason)};
}

// Pieces end at every comma, semicolon and white-space character, Unicode's included.
std::vector<std::string> split_filter_text(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Scalar scalar = decode_utf8_at(text, at);
        const char c = text[at];
        // Comma and semicolon are ASCII, so the byte test cannot hit the middle of a multi-byte
        // character. Ill-formed bytes are not treated as separators and stay in the piece.
        if (c == ',' || c == ';' || (scalar.well_formed && is_unicode_white_space(scalar.value))) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is emptied before the next piece
            // is collected.
            piece.clear();
        } else {
            piece.append(text.substr(at, scalar.length));
        }
        at += scalar.length;
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// Unlike the file filter, white space inside a piece is kept and trimmed at its ends alone, so a
// folder name may contain blanks: "my folder; build" gives "my folder" and "build".
std::vector<std::string> split_excluded_text(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. With a separator at the very
    // end, start equals the size once and yields an empty piece, which is dropped; empty text does
    // the same.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != ';' && text[end] != ',') ++end;
        const std::string_view piece = trim_unicode(text.substr(start, end - start));
        if (!piece.empty()) pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

// Both bounds are inclusive, and the length is counted in Unicode scalars, not bytes, so accented
// or Asian names use up no more of it than ASCII ones.
bool within_pattern_bounds(std::string_view text, std::size_t pieces) {
    return pieces <= file_pattern_max_pieces && utf8_scalar_count(text) <= file_pattern_max_chars;
}

// Lets patterns written with either separator match the walk's paths, which are joined with '/'.
// The price is that a backslash cannot act as an escape in a pattern.
std::string slash_separators(std::string_view pattern) {
    std::string out(pattern);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string forced_base_folder(std::string_view pattern) {
    // find_first_of gives npos for a pattern without wildcards; the min turns that into the whole
    // length.
    std::string_view base = pattern.substr(0, std::min(pattern.size(), pattern.find_first_of("*?[{")));
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return base.find('/') == std::string_view::npos ? std::string() : std::string(base);
}

std::string plain_display_text(const fs::path& path) { return utf8_lossy(path.native()); }

// Closes the descriptor on whichever return is taken. Create it after the open has been checked,
// and do not copy it, since a copy would close the same descriptor twice.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

}  // namespace

// A NUL in the head (the first `binary_sniff_bytes` bytes at most) marks a binary file, unless
// the file starts with a UTF-16 byte-order mark.
bool looks_binary(std::string_view head) {
    head = head.substr(0, binary_sniff_bytes);
    // UTF-16 stores a NUL byte with each ASCII character, so without the exemption marked UTF-16
    // text would be refused as binary. UTF-16 without a mark still counts as binary once such a
    // NUL lies in the head.
    return !head.starts_with("\xFF\xFE") && !head.starts_with("\xFE\xFF") && head.find('\0') != std::string_view::npos;
}

// Fills in the default limits and copies the preferences. Nothing is checked here: limits and
// patterns are validated by walk_files when the run starts.
FileSearchRequest new_file_search_request(const fs::path& root, std::string_view filter, bool include_subfolders,
                                          const FileSearchPreferences& preferences) {
    return FileSearchRequest{.root = root,
                             .file_filter = std::string(filter),
                             .excluded_folders = preferences.excluded_folders,
                             .max_file_bytes = file_search_default_max_file_bytes,
                             .max_results = file_search_default_max_results,
                             .include_subfolders = include_subfolders,
                             .respect_gitignore = preferences.respect_gitignore,
                             .skip_binary_files = preferences.skip_binary_files};
}

std::string file_search_error_text(const FileSearchError& error) {
    switch (error.kind) {
        case FileSearchErrorKind::root_not_directory:
            return fmt::format("search root is not a directory: {}", plain_display_text(error.path));
        case FileSearchErrorKind::invalid_file_filter:
            return fmt::format("invalid file filter {}: {}", error.pattern, error.reason);
        case FileSearchErrorKind::invalid_excluded_folder:
            return fmt::format("invalid excluded-folder pattern {}: {}", error.pattern, error.reason);
        case FileSearchErrorKind::pattern_bounds_exceeded:
            return "file filter or excluded-folder patterns exceed their configured bounds";
        case FileSearchErrorKind::invalid_limits:
            // The figures are written out in this text, while walk_files compares against
            // file_search_max_file_bytes_bound and file_search_max_results_bound. A change to
            // those constants has to be repeated here.
            return "file search limits must be nonzero and no greater than 128 MiB or 1,000,000 results";
        case FileSearchErrorKind::empty_forced_filter:
            return "a forced file filter must include a pattern after '+'";
        case FileSearchErrorKind::invalid_replacement:
            return fmt::format("invalid replacement: {}", fmt_search_error(error.replacement_error));
    }
    // Reached for a kind outside the cases above; the switch has no default.
    return {};
}

std::expected<CompiledFileFilter, FileSearchError> compile_file_filters(std::string_view text) {
    std::vector<std::string> pieces = split_filter_text(text);
    if (!within_pattern_bounds(text, pieces.size())) {
        return std::unexpected(error_of(FileSearchErrorKind::pattern_bounds_exceeded));
    }
    // A blank filter means all files. This comes after the bounds check, which is about what the
    // user typed.
    if (pieces.empty()) pieces.emplace_back("*");
    std::vector<std::string> include, forced;
    CompiledFileFilter filter;
    for (const auto& piece : pieces) {
        std::string_view pattern = piece;
        // front() is valid because split_filter_text does not return empty pieces.
        const bool is_forced = pattern.front() == '+';
        if (is_forced) {
            pattern.remove_prefix(1);
            if (pattern.empty()) return std::unexpected(error_of(FileSearchErrorKind::empty_forced_filter));
        }
        const std::string slashed = slash_separators(pattern);
        auto glob = build_file_glob(slashed);
        if (!glob) return std::unexpected(error_of(FileSearchErrorKind::invalid_file_filter, piece, glob.error()));
        // Forced globs belong in the include set too: classify_project_file and the walk test
        // include first, and a file that fails there is not asked about being forced.
        include.push_back(*glob);
        if (is_forced) {
            forced.push_back(*glob);
            filter.forced_bases.push_back(forced_base_folder(slashed));
        }
    }
    auto include_set = GlobSet::build(include);
    // When the include set failed, a default value stands in for the forced set, so the reason
    // reported below is that of the first failure.
    auto forced_set = include_set ? GlobSet::build(forced) : std::expected<GlobSet, std::string>{};
    if (!include_set || !forced_set) {
        const std::string reason = !include_set ? include_set.error() : forced_set.error();
        // The pieces have compiled one by one by now, so the whole text is named instead of a
        // single piece.
        return std::unexpected(error_of(FileSearchErrorKind::invalid_file_filter, std::string(text), reason));
    }
    filter.include = std::move(*include_set);
    filter.forced = std::move(*forced_set);
    return filter;
}

// Builds two sets from the same pieces: one matches the folders themselves, to prune them, the
// other the files beneath them. The second is needed when an excluded folder is entered for the
// sake of a forced pattern, because its other files must still be left out.
std::expected<FolderExclusions, FileSearchError> compile_folder_exclusions(std::string_view text) {
    const std::vector<std::string> pieces = split_excluded_text(text);
    if (!within_pattern_bounds(text, pieces.size())) {
        return std::unexpected(error_of(FileSearchErrorKind::pattern_bounds_exceeded));
    }
    std::vector<std::string> folders, contents;
    for (const auto& piece : pieces) {
        std::string pattern = slash_separators(piece);
        while (pattern.starts_with("./")) pattern.erase(0, 2);
        while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
        // A piece such as "./" or "/" has nothing left after the trimming and is passed over
        // without an error.
        if (pattern.empty()) continue;
        auto folder = build_file_glob(pattern);
        const std::string inside = pattern.find('/') == std::string::npos ? "**/" + pattern + "/**" : pattern + "/**";
        // If the first glob failed, its result is copied here so that no second one is built; the
        // reason is then taken from the folder glob.
        auto content = folder ? build_file_glob(inside) : folder;
        if (!folder || !content) {
            const std::string reason = !folder ? folder.error() : content.error();
            return std::unexpected(error_of(FileSearchErrorKind::invalid_excluded_folder, piece, reason));
        }
        folders.push_back(*folder);
        contents.push_back(*content);
    }
    auto folder_set = GlobSet::build(folders);
    auto content_set = folder_set ? GlobSet::build(contents) : std::expected<GlobSet, std::string>{};
    if (!folder_set || !content_set) {
        const std::string reason = !folder_set ? folder_set.error() : content_set.error();
        return std::unexpected(error_of(FileSearchErrorKind::invalid_excluded_folder, std::string(text), reason));
    }
    return FolderExclusions{std::move(*folder_set), std::move(*content_set)};
}

// One match is enough, on the bare name or on the whole path. The name can be empty for a path
// that ends in a separator, and is then not tried.
bool matches_name_or_path(const GlobSet& set, std::string_view relative_path, std::string_view file_name) {
    return (!file_name.empty() && set.matches_name(file_name)) || set.matches(relative_path);
}

// Classifies a path from a project list, matching it as it was given and not relative to a search
// root. The include test comes first, so forced is reported just for files that pass both.
ProjectFileClass classify_project_file(const CompiledFileFilter& filter, const fs::path& path) {
    const std::string whole = utf8_lossy(path.generic_string());
    const std::string name = utf8_lossy(path.filename().native());
    if (!matches_name_or_path(filter.include, whole, name)) return ProjectFileClass::not_matched;
    return matches_name_or_path(filter.forced, whole, name) ? ProjectFileClass::forced : ProjectFileClass::matched;
}

// Tells whether the walk must go into a folder it would otherwise prune. With the base
// "build/out", the folders "build" (on the way there), "build/out" and "build/out/logs" (below it)
// answer true, "build/outer" false. Without forced patterns the list is empty and the answer is
// false.
bool may_hold_forced_match(const CompiledFileFilter& filter, std::string_view folder) {
    return std::any_of(filter.forced_bases.begin(), filter.forced_bases.end(), [&](const std::string& base) {
        if (base.empty() || base == folder) return true;
        // The '/' test on the next character keeps the comparison to whole folder names, here and
        // in the line below; a plain prefix test would take "build/outer" for a folder inside
        // "build/out".
        if (base.size() > folder.size() && base.starts_with(folder) && base[folder.size()] == '/') return true;
        return folder.size() > base.size() && folder.starts_with(base) && folder[base.size()] == '/';
    });
}

// Joins the nonzero counts in table order, for example "2 binary files, 1 ignored directory", or
// gives "none".
std::string skipped_items_text(const FileSkipCounts& counts) {
    struct Label {
        std::uint64_t FileSkipCounts::*field;
        const char* singular;
        const char* plural;
    };
    // Each row ties a counter, through a pointer to member, to its two wordings. A counter added
    // to FileSkipCounts appears in the text once it has a row here.
    static constexpr Label labels[] = {
        {&FileSkipCounts::excluded_files, "excluded file", "excluded files"},
        {&FileSkipCounts::ignored_files, "ignored file", "ignored files"},
        {&FileSkipCounts::binary_files, "binary file", "binary files"},
        {&FileSkipCounts::oversized_files, "oversized file", "oversized files"},
        {&FileSkipCounts::io_error_files, "file with an I/O error", "files with I/O errors"},
        {&FileSkipCounts::undecodable_files, "undecodable file", "undecodable files"},
        {&FileSkipCounts::processing_error_files, "file with a processing error", "files with processing errors"},
        {&FileSkipCounts::traversal_errors, "traversal error", "traversal errors"},
        {&FileSkipCounts::excluded_folders, "excluded directory", "excluded directories"},
        {&FileSkipCounts::ignored_folders, "ignored directory", "ignored directories"},
    };
    std::string text;
    for (const auto& label : labels) {
        const std::uint64_t value = counts.*label.field;
        if (value == 0) continue;
        if (!text.empty()) text += ", ";
        text += fmt::format("{} {}", value, value == 1 ? label.singular : label.plural);
    }
    return text.empty() ? "none" : text;
}

// Warnings past the cap are dropped without notice; the skip counters are kept apart and go on
// counting. default_undecodable_test looks at the same cap to see whether a further message would
// still be kept.
void push_search_warning(FileRunTally& tally, fs::path path, std::string message) {
    if (tally.warnings.size() < file_search_max_warnings)
        tally.warnings.push_back({std::move(path), std::move(message)});
}

// Returns the file's bytes or the text of the reason. The limit is applied to the reported size
// first, to refuse a large file unread, and again to what was read, since a file can grow in
// between.
std::expected<std::string, std::string> read_gitignore_bounded(const fs::path& path) {
    const std::string limit_text = fmt::format("file exceeds the {}-byte limit", gitignore_max_bytes);
    // O_NONBLOCK keeps the open from waiting for a writer if the name has become a pipe since load
    // looked at it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(io_error_text(errno));
    const FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(io_error_text(errno));
    if (static_cast<std::uint64_t>(info.st_size) > gitignore_max_bytes) return std::unexpected(limit_text);
    // Asking for one byte more than the limit tells a file of exactly the limit, which is
    // accepted, from a longer one.
    auto bytes = read_at_most(fd, gitignore_max_bytes + 1, static_cast<std::size_t>(info.st_size));
    if (!bytes) return std::unexpected(io_error_text(bytes.error()));
    if (bytes->size() > gitignore_max_bytes) return std::unexpected(limit_text);
    return std::move(*bytes);
}

// Reads in stages so that a file can be given up early: size from the metadata, then the head,
// then growing steps, then the rest. ReadEnd::undecodable leaves just the part read so far in
// `bytes`, from which the caller has its message made; ReadEnd::whole means `bytes` is the
// complete file. On a refusal the content of `bytes` is not meant for use.
std::expected<ReadEnd, FileReadRefusal> read_file_at(int folder_fd, const char* name, std::uint64_t max_file_bytes,
                                                     bool binary_test, std::string& bytes,
                                                     const UndecodableTest& undecodable) {
    bytes.clear();
    const auto io = [](int error) {
        return std::unexpected(FileReadRefusal{FileReadRefusalKind::io, io_error_text(error)});
    };
    const auto oversized = [] { return std::unexpected(FileReadRefusal{FileReadRefusalKind::oversized, {}}); };
    // Opening first and reading the metadata from the open file saves a second path lookup per
    // file; when the open fails, the path's metadata decides between oversized and the open error,
    // so the outcome is the one of reading the metadata first.
    const int fd = ::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0) {
        // Saved at once because the fstatat below may overwrite errno.
        const int open_error = errno;
        if (::fstatat(folder_fd, name, &info, 0) != 0) return io(errno);
        if (static_cast<std::uint64_t>(info.st_size) > max_file_bytes) return oversized();
        return io(open_error);
    }
    // From here on the descriptor is closed on each return.
    const FileCloser closer{fd};
    if (::fstat(fd, &info) != 0) return io(errno);
    if (static_cast<std::uint64_t>(info.st_size) > max_file_bytes) return oversized();
    // A pipe or device would block or never end: only regular files are read.
    if (!S_ISREG(info.st_mode)) return std::unexpected(FileReadRefusal{FileReadRefusalKind::io, "not a regular file"});
    // The head alone first: a binary file is refused before the rest of it is read.
    const auto reported = static_cast<std::size_t>(info.st_size);
    // The sizes passed to read_more are totals for the buffer, not increments. The min covers a
    // small limit: with max_file_bytes at 100 the head is at most 101 bytes, and byte 101 is what
    // shows the file to be oversized.
    const auto head = static_cast<std::size_t>(std::min<std::uint64_t>(max_file_bytes + 1, binary_sniff_bytes));
    if (auto read = read_more(fd, bytes, head, reported); !read) return io(read.error());
    // Needed besides the metadata test, because a file may have grown or hold more than its
    // reported size.
    if (bytes.size() > max_file_bytes) return oversized();
    if (binary_test && looks_binary(bytes)) return std::unexpected(FileReadRefusal{FileReadRefusalKind::binary, {}});
    // Fewer bytes than asked for mean that the file has ended; a full head means there may be more
    // to read.
    if (bytes.size() == head) {
        // A NUL can get this far when the binary test is off or when the file starts with a UTF-16
        // mark. Files without one in the head go straight to the full read.
        if (undecodable && std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
            if (undecodable(bytes, info.st_size)) return ReadEnd::undecodable;
            // Asks again after each larger portion, so a file whose decoding is bound to fail need
            // not be read to its end.
            for (const std::size_t step : undecodable_read_steps) {
                // A step beyond the limit is left to the final read, which also settles whether
                // the file is oversized.
                if (step > max_file_bytes) break;
                if (auto read = read_more(fd, bytes, step, reported); !read) return io(read.error());
                if (bytes.size() < step) break;  // the whole file is held: the usual end decides
                if (undecodable(bytes, info.st_size)) return ReadEnd::undecodable;
            }
        }
        // One byte past the limit is requested once more, so that the size test below can see a
        // file that is too long.
        if (auto read = read_more(fd, bytes, static_cast<std::size_t>(max_file_bytes + 1), reported); !read) {
            return io(read.error());
        }
        if (bytes.size() > max_file_bytes) return oversized();
    }
    return ReadEnd::whole;
}

// The returned test refers to `tally`, which has to outlive it, and it sees the warning list as it
// stands at the time of the call.
UndecodableTest default_undecodable_test(const FileRunTally& tally) {
    return [&tally](std::string_view held, std::uint64_t file_size) {
        const bool kept = tally.warnings.size() < file_search_max_warnings;
        // While a further warning would be kept, the answer waits until the held bytes cover the
        // detection sample, or the whole file if that is shorter, because the message is made from
        // those bytes. Once the list is full there is no message to make, and the first certain
        // answer will do.
        if (kept && held.size() < std::min<std::uint64_t>(file_size, detection_sample_bytes)) return false;
        return detection_fails_certainly(held, file_size);
    };
}

std::expected<std::string, FileReadRefusal> read_file_for_search(const fs::path& path, std::uint64_t max_file_bytes,
                                                                 bool binary_test) {
    std::string bytes;
    // AT_FDCWD makes a relative path count from the working directory; an absolute one is used as
    // it stands.
    if (auto read = read_file_at(AT_FDCWD, path.c_str(), max_file_bytes, binary_test, bytes); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return bytes;
}

namespace {

// Well-formed UTF-8 without a byte-order mark, without the NUL bytes of UTF-16 lanes and without
// the ESC of ISO-2022-JP is what detection settles on: its text, in one pass, is `bytes` itself
// when they hold no CR, else `normalized`. Nothing when the document decoder must decide.
std::optional<std::string_view> plain_utf8_text(std::string_view bytes, std::string& normalized) {
    // A byte-order mark is left for the document decoder to deal with.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    const Utf8TextScan scan = scan_utf8_text(bytes, normalized);
    if (scan.first_invalid || scan.has_nul || scan.has_escape) return std::nullopt;
    // The result is a view into `bytes` or into `normalized`, so neither may be changed or
    // destroyed while the text is in use.
    return scan.normalized ? std::string_view(normalized) : bytes;
}

// target() finds a stored callable by its exact type, so this holds for the plain function pointer
// and not for a lambda that calls the same function. An unrecognised decoder merely turns the
// shortcuts off: files then go through the decoder one by one. The alias has to follow the
// signature of decode_search_file_bytes.
bool is_default_decoder(const FileTextDecoder& decode) {
    using Plain = std::expected<std::string, std::string> (*)(std::string &&);
    const Plain* target = decode.target<Plain>();
    return target != nullptr && *target == &decode_search_file_bytes;
}

// The per-file part of a Find run, with the buffers it reuses from file to file.
class FileSearcher {
public:
    // Query, summary and decoder are kept by reference and have to live as long as the searcher; a
    // temporary decoder would dangle.
    FileSearcher(const CompiledSearchQuery& query, std::uint64_t max_results, FileSearchSummary& summary,
                 const FileTextDecoder& decode)
        : query_(query),
          max_results_(max_results),
          summary_(summary),
          decode_(decode),
          plain_decoder_(is_default_decoder(decode)) {}

    // Raises the general skip count and one specific counter. Binary files are ordinary in a tree
    // and get no warning; the other two kinds do.
    void refused(LazyPath& path, const FileReadRefusal& refusal) {
        FileRunTally& tally = summary_.tally;
        ++tally.files_skipped;
        switch (refusal.kind) {
            case FileReadRefusalKind::binary:
                ++tally.skips.binary_files;
                break;
            case FileReadRefusalKind::oversized:
                ++tally.skips.oversized_files;
                push_search_warning(tally, path.get(), "file exceeds the configured size limit");
                break;
            case FileReadRefusalKind::io:
                ++tally.skips.io_error_files;
                push_search_warning(tally, path.get(), refusal.message);
                break;
        }
    }

    // Decodes the bytes read and collects the hits.
    void search(LazyPath& path, std::string_view bytes) {
        // `text` ends up viewing the input bytes, normalized_ or `decoded`. That is why `decoded`
        // is declared out here: it must last until the matches have been visited.
        std::optional<std::string_view> text;
        std::string decoded;
        if (plain_decoder_) text = plain_utf8_text(bytes, normalized_);
        // A failure that is already certain is settled without copying the bytes for the decoder,
        // and its message is left to messages_.
        if (!text && plain_decoder_ && detection_fails_certainly(bytes, bytes.size())) {
            undecodable(path, bytes);
            return;
        }
        if (!text) {
            // The decoder takes over a string of its own, so the bytes are copied and the caller's
            // buffer stays available for the next file.
            auto owned = decode_(std::string(bytes));
            if (!owned) {
                ++summary_.tally.files_skipped;
                ++summary_.tally.skips.undecodable_files;
                push_search_warning(summary_.tally, path.get(), owned.error());
                return;
            }
            decoded = std::move(*owned);
            text = decoded;
        }
        FileSearchHits& hits = summary_.hits;
        hits.start_file();
        visit_match_places(query_, *text, [&](const MatchPlace& place) {
            // The limit is noticed on the first match that no longer fits. With max_results at 3,
            // exactly three matches leave the flag unset and a fourth sets it. The hits belong to
            // the summary, so the limit covers the files together, not each by itself.
            if (hits.size() >= max_results_) {
                summary_.result_limit_reached = true;
                return false;
            }
            // The path is asked for when there is a hit to record, so files without one do not
            // need it here.
            hits.add(path.get(), place);
            return true;
        });
        // The running total over the files searched so far, which the progress report reads.
        summary_.matches = hits.size();
    }

    // Reads the file the usual way, then searches it.
    void read_and_search(LazyPath& path, int folder_fd, const char* name, std::uint64_t max_file_bytes,
                         bool binary_test) {
        // True means the file is finished. False leaves no trace of the block pass in the hits,
        // and the file is read again from its start.
        if (search_in_blocks(path, folder_fd, name, max_file_bytes)) return;
        const auto read = read_file_at(folder_fd, name, max_file_bytes, binary_test, bytes_, undecodable_test_);
        if (!read) {
            refused(path, read.error());
        } else if (*read == ReadEnd::undecodable) {
            undecodable(path, bytes_);
        } else {
            search(path, bytes_);
        }
    }

    // Fills in the messages still being made; the summary is complete afterwards.
    void finish() { messages_.fill(summary_.tally.warnings); }

private:
    // A file the read-ahead did not hold (a large one, mostly) is searched a block at a time
    // through one small buffer, whose copies stay in the processor's caches, where its text is its
    // own bytes; its hits count only once the whole file has been read so, and anything else (a
    // NUL, which the binary test would refuse, ESC, bytes that need decoding, a read that fails)
    // goes to the whole-file read, whose outcome is then the file's.
    bool search_in_blocks(LazyPath& path, int folder_fd, const char* name, std::uint64_t max_file_bytes) {
        // Blocks are searched as raw bytes, so a custom decoder, which might change the text,
        // rules this way out, as does a query without line_reach.
        if (!plain_decoder_ || !query_.line_reach) return false;
        FileSearchHits& hits = summary_.hits;
        hits.start_file();
        // Taken before the first hit of this file, so that going back removes this file's hits and
        // leaves those of earlier files.
        const FileSearchHits::Mark before = hits.mark();
        // Kept local until the pass has succeeded. Setting the summary's flag at once could end
        // the run because of a file whose hits are then withdrawn.
        bool over_limit = false;
        const auto end = visit_file_matches_in_blocks_at(folder_fd, name, query_, max_file_bytes,
                                                         [&](const MatchPlace& place) {
                                                             if (hits.size() < max_results_)
                                                                 hits.add(path.get(), place);
                                                             else
                                                                 over_limit = true;
                                                             // Goes on even past the result limit: the rest of
                                                             // the file may still hold something that sends it to
                                                             // the whole-file read, and then none of these hits
                                                             // count.
                                                             return true;
                                                         },
                                                         {.block_bytes = std::size_t{64} << 10});
        if (end != FileBlockSearchEnd::searched) {
            hits.back_to(before);
            return false;
        }
        if (over_limit) summary_.result_limit_reached = true;
        summary_.matches = hits.size();
        return true;
    }

    // Counts the file now but hands the warning to messages_, which completes it in finish(). A
    // failure reported by the decoder itself already has its text and is pushed directly in
    // search().
    void undecodable(LazyPath& path, std::string_view bytes) {
        ++summary_.tally.files_skipped;
        ++summary_.tally.skips.undecodable_files;
        messages_.push(summary_.tally, path.get(), bytes);
    }

    const CompiledSearchQuery& query_;
    std::uint64_t max_results_;
    FileSearchSummary& summary_;
    const FileTextDecoder& decode_;
    bool plain_decoder_;
    // Members are initialised in the order they are declared, so this one has to stay below
    // summary_ and plain_decoder_, which it reads. With a custom decoder the test is empty, since
    // detection says nothing about what that decoder accepts.
    UndecodableTest undecodable_test_ = plain_decoder_ ? default_undecodable_test(summary_.tally) : UndecodableTest();
    UndecodableMessages messages_;
    // Both buffers keep their capacity from file to file. normalized_ may also back the text being
    // searched, so it must not be touched while matches are visited.
    std::string bytes_;
    std::string normalized_;
};

}  // namespace

// The default decoder. Plain UTF-8 is returned with little work; the rest goes through encoding
// detection, whose error is passed on as text. Searchers recognise this function by its address
// and then use their shortcuts.
std::expected<std::string, std::string> decode_search_file_bytes(std::string&& bytes) {
    std::string normalized;
    if (const auto text = plain_utf8_text(bytes, normalized)) {
        // The address tells which of the two strings the view refers to. If it is the input, that
        // string is moved out and nothing is copied.
        if (text->data() == normalized.data()) return normalized;
        return std::move(bytes);
    }
    auto decoded = decode_owned_bytes_detecting_encoding(std::move(bytes));
    if (!decoded) return std::unexpected(decoded.error().message());
    return std::move(decoded->text);
}

// Searches a single path and adds to `summary`. The result limit is compared with the hits the
// summary already holds, so callers that pass the same summary again share one limit.
void search_file_for_matches(const fs::path& path, const CompiledSearchQuery& query, std::uint64_t max_file_bytes,
                             std::uint64_t max_results, bool binary_test, FileSearchSummary& summary,
                             const FileTextDecoder& decode) {
    // Counted before the read, so a file that is then refused appears among both the searched and
    // the skipped files.
    ++summary.tally.files_searched;
    FileSearcher searcher(query, max_results, summary, decode);
    LazyPath lazy(path);
    searcher.read_and_search(lazy, AT_FDCWD, path.c_str(), max_file_bytes, binary_test);
    searcher.finish();
}

namespace {

// One `.gitignore` per folder on the walk's path, loaded within the run's bounds.
class IgnoreStack {
public:
    // Entry number d of the stack belongs to the folder at depth d on the current path, the root
    // being 0. A null entry means that folder has no rules to apply.
    explicit IgnoreStack(FileRunTally& tally) : tally_(tally) {}

    // Keeps the entries 0 to depth - 1. The remembered verdicts have one slot per stack entry, so
    // a change in the stack makes them invalid.
    void cut_to(std::size_t depth) {
        if (entries_.size() > depth) {
            entries_.resize(depth);
            folder_known_ = false;
        }
    }
    // A folder without rules still takes a place; otherwise the entries below it would be matched
    // against the wrong part of the path.
    void push_empty() {
        entries_.push_back(nullptr);
        folder_known_ = false;
    }

    void push_folder(const fs::path& folder) {
        entries_.push_back(load(folder));
        folder_known_ = false;
    }

    // The deepest entry that answers decides; each entry answers for the path, then its parents.
    [[nodiscard]] bool ignores(std::string_view relative_path, bool is_folder) const {
        // For "a/b/c.txt" the offsets are 0, 2 and 4. Entry 1, the rules of folder "a", therefore
        // sees the path from offset 2 on, "b/c.txt".
        starts_.assign(1, 0);  // offset of each component
        for (std::size_t i = 0; i < relative_path.size(); ++i) {
            if (relative_path[i] == '/') starts_.push_back(i + 1);
        }
        const std::size_t slash = relative_path.rfind('/');
        const std::string_view folder = relative_path.substr(0, slash == std::string_view::npos ? 0 : slash);
        // Every entry of a folder has the same parents: their verdicts are kept for the folder.
        if (!folder_known_ || folder != folder_) {
            folder_.assign(folder);
            folder_known_ = true;
            parent_verdicts_.assign(entries_.size(), IgnoreVerdict::none);
            for (std::size_t depth = 0; depth < entries_.size() && depth < starts_.size(); ++depth) {
                const auto& rules = entries_[depth];
                if (!rules) continue;
                IgnoreVerdict& verdict = parent_verdicts_[depth];
                // Asks from the nearest parent upwards until one gets an answer. For "a/b/c.txt"
                // the root's rules are asked about "a/b", then "a"; the rules of "a" are asked
                // about "b" alone, since a .gitignore speaks for what lies below its folder.
                for (std::size_t parent = starts_.size() - 1; verdict == IgnoreVerdict::none && parent > depth;
                     --parent) {
                    verdict = rules->verdict(relative_path.substr(starts_[depth], starts_[parent] - 1 - starts_[depth]),
                                             true);
                }
            }
        }
        // Deeper rules outrank those above them, and within one entry the path's own verdict
        // outranks its parents'. A verdict other than none ends the search even when it is not
        // "ignored", so a folder's own file can take back what a higher one ignores.
        for (std::size_t depth = entries_.size(); depth-- > 0;) {
            const auto& rules = entries_[depth];
            if (!rules || depth >= starts_.size()) continue;
            const std::string_view below = relative_path.substr(starts_[depth]);
            IgnoreVerdict verdict = rules->verdict(below, is_folder);
            if (verdict == IgnoreVerdict::none) verdict = parent_verdicts_[depth];
            if (verdict != IgnoreVerdict::none) return verdict == IgnoreVerdict::ignored;
        }
        return false;
    }

private:
    // Returns null whenever there is nothing to apply: no file, a limit reached, a failed read or
    // no usable rule. Problems become warnings and the walk goes on without these rules.
    std::shared_ptr<const GitignoreRules> load(const fs::path& folder) {
        const fs::path candidate = folder / ".gitignore";
        std::error_code error;
        // Looks at the name itself without following a link, so a .gitignore that is a symbolic
        // link is left unread, as are folders and devices of that name.
        const auto status = fs::symlink_status(candidate, error);
        if (error) {
            if (error != std::errc::no_such_file_or_directory) push_search_warning(tally_, candidate, error.message());
            return nullptr;
        }
        if (status.type() != fs::file_type::regular) return nullptr;
        if (files_read_ >= gitignore_max_files) {
            // The limit may be met again in many later folders, so it is reported once per run.
            if (!limit_warned_) {
                push_search_warning(tally_, candidate,
                                    fmt::format("nested .gitignore limit of {} was reached", gitignore_max_files));
                limit_warned_ = true;
            }
            return nullptr;
        }
        // Counted before the read, so a file that turns out to be unreadable uses up a place too.
        ++files_read_;
        auto bytes = read_gitignore_bounded(candidate);
        if (!bytes) {
            push_search_warning(tally_, candidate, bytes.error());
            return nullptr;
        }
        if (const auto invalid = first_invalid_utf8(*bytes)) {
            push_search_warning(tally_, candidate,
                                fmt::format(".gitignore is not UTF-8: invalid UTF-8 at byte {}", *invalid));
            return nullptr;
        }
        std::vector<std::string_view> lines;
        std::string_view rest = *bytes;
        // Blank and comment lines are kept, which keeps the line numbers in the warnings right. A
        // newline at the end of the file adds no extra line: "a\r\nb\n" gives "a" and "b".
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // The CR is removed as part of a CR LF ending; on a last line without a newline it
            // stays in the rule.
            if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
            lines.push_back(line);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        // The limit covers the lines of the whole run, blank ones included. A file that would pass
        // it is left out entirely and adds nothing to the total, so a shorter one later may still
        // fit.
        if (lines_loaded_ + lines.size() > gitignore_max_lines) {
            push_search_warning(
                tally_, candidate,
                fmt::format("nested .gitignore rule limit of {} would be exceeded", gitignore_max_lines));
            return nullptr;
        }
        lines_loaded_ += lines.size();
        auto built = GitignoreRules::compile(lines);
        if (!built) {
            push_search_warning(tally_, candidate, fmt::format("invalid .gitignore: {}", built.error()));
            return nullptr;
        }
        // A bad rule costs a warning, while the remaining rules of the file stay in force.
        for (const auto& line_error : built->errors) {
            push_search_warning(
                tally_, candidate,
                fmt::format("invalid .gitignore rule on line {}: {}", line_error.line, line_error.reason));
        }
        // With null in place of an empty rule set, ignores() skips this depth.
        if (built->rules.empty()) return nullptr;
        return std::make_shared<const GitignoreRules>(std::move(built->rules));
    }

    FileRunTally& tally_;
    std::vector<std::shared_ptr<const GitignoreRules>> entries_;
    // The folder whose entries were asked about last, and the verdict each entry of the stack
    // gives that folder or the first of its parents it answers for.
    mutable std::string folder_;
    mutable bool folder_known_ = false;
    mutable std::vector<IgnoreVerdict> parent_verdicts_;
    // Kept as a member to reuse its memory. Because ignores() writes to these mutable fields
    // although it is const, one stack must not be asked from two threads at once.
    mutable std::vector<std::size_t> starts_;
    std::size_t files_read_ = 0;
    std::size_t lines_loaded_ = 0;
    bool limit_warned_ = false;
};

// The native bytes are used to open and name the file on disk, the text to match patterns; the two
// can differ when a name is not valid UTF-8.
struct FolderEntry {
    std::string native;  // the name's bytes
    std::string name;    // as text
    fs::file_type type = fs::file_type::unknown;
};

// An open folder of the walk, closed when its frame ends.
class FolderHandle {
public:
    explicit FolderHandle(int fd = -1) : fd_(fd) {}
    FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The old descriptor passes to the other handle and is closed when that one is destroyed.
    // Assigning a temporary FolderHandle() therefore closes the folder at the end of the
    // statement.
    FolderHandle& operator=(FolderHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Folders deeper than this are named by their paths, so a deep tree never runs out of descriptors.
constexpr std::size_t open_folder_depth = 64;

// One level of the walk, with `next` as the index of the entry to visit next. When the frame stack
// grows, the frames themselves move but the storage of `entries` does not, so a reference to a
// FolderEntry stays valid where one to a Frame does not.
struct Frame {
    fs::path folder;
    FolderHandle handle;   // the open folder its files are opened in, or none
    std::string relative;  // of the folder; empty for the root
    std::size_t depth = 0;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
};

std::string walk_error_text(const fs::path& path, const std::error_code& error) {
    return fmt::format("IO error for operation on {}: {}", plain_display_text(path), error.message());
}

// A failed listing or entry raises the skipped files count along with the traversal errors, even
// if it concerns a folder.
void traversal_error(FileRunTally& tally, const fs::path& path, const std::error_code& error) {
    ++tally.files_skipped;
    ++tally.skips.traversal_errors;
    push_search_warning(tally, path, walk_error_text(path, error));
}

struct Listing {
    FolderHandle handle;
    std::vector<FolderEntry> entries;
};

// The folder's entries in the order the file system lists them, without following links. The
// listing gives each entry's type, so no entry costs a system call of its own (or a path) unless
// the file system leaves its type open. The folder is opened in its parent when that is open.
std::optional<Listing> list_folder(const fs::path& folder, int parent_fd, const char* name, FileRunTally& tally,
                                   std::vector<char>& buffer) {
    const auto failed = [&](const fs::path& path, int code) {
        traversal_error(tally, path, std::error_code(code, std::generic_category()));
    };
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // The root comes with parent_fd -1 and no name and is opened by its path, as are folders whose
    // parent is no longer open. O_DIRECTORY makes the open fail if the name has meanwhile become
    // something else.
    Listing listing{FolderHandle(parent_fd >= 0 ? ::openat(parent_fd, name, flags) : ::open(folder.c_str(), flags)),
                    {}};
    const int fd = listing.handle.get();
    if (fd < 0) {
        failed(folder, errno);
        return std::nullopt;
    }
    while (true) {
        // One call returns a buffer full of records of varying length; 0 marks the end of the
        // folder.
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            failed(folder, errno);
            // The entries read before the failure are still returned and walked.
            break;
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* found = reinterpret_cast<const dirent64*>(buffer.data() + at);
            // Moves on before the record is looked at, so that the `continue` statements below
            // cannot bring the loop back to the same record.
            at += found->d_reclen;
            const std::string_view native(found->d_name);
            if (native == "." || native == "..") continue;
            unsigned char type = found->d_type;
            // Some file systems do not report types in the listing. The entry is then examined
            // without following links, so that a link is still recognised as one.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(fd, found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    failed(folder / native, errno);
                    continue;
                }
                // DT_FIFO stands for whatever is neither link, folder nor regular file; it becomes
                // file_type::unknown below, which the walk passes over.
                type = S_ISLNK(info.st_mode)   ? DT_LNK
                       : S_ISDIR(info.st_mode) ? DT_DIR
                       : S_ISREG(info.st_mode) ? DT_REG
                                               : DT_FIFO;
            }
            FolderEntry& entry = listing.entries.emplace_back();
            entry.type = type == DT_LNK   ? fs::file_type::symlink
                         : type == DT_DIR ? fs::file_type::directory
                         : type == DT_REG ? fs::file_type::regular
                                          : fs::file_type::unknown;
            entry.native = native;
            entry.name = utf8_lossy(entry.native);
        }
    }
    return listing;
}

// What the walk does with an entry; deciding has no effect of its own.
enum class EntryAction : std::uint8_t {
    pass,             // a link, a pipe or device, a file outside the filter, a folder not entered
    step,             // a file to search
    excluded_file,    // skipped and counted
    ignored_file,     // skipped and counted
    excluded_folder,  // pruned and counted
    ignored_folder,   // pruned and counted
    enter,            // a folder to walk
};

struct EntryDecision {
    EntryAction action = EntryAction::pass;
    bool binary_test = false;     // step
    bool read_gitignore = false;  // enter
};

// A file of the walk to search, valid until the step returns.
struct WalkedFile {
    const Frame* frame;
    const FolderEntry* entry;
    bool binary_test;
    [[nodiscard]] FolderFileRef ref() const {
        // Without an open folder the name is null, which walk_reading_ahead takes as the sign that
        // this file cannot be read in a batch.
        return frame->handle.get() >= 0 ? FolderFileRef{frame->handle.get(), entry->native.c_str()}
                                        : FolderFileRef{AT_FDCWD, nullptr};
    }
};

// The walk itself. `step(file, upcoming)` searches a file; `upcoming(out)` names the files the
// walk will step next without entering a folder, up to `out.size()`, without counting anything.
class SearchWalk {
public:
    SearchWalk(const FileSearchRequest& request, const CompiledFileFilter& filter, const FolderExclusions& exclusions,
               FileRunTally& tally)
        : request_(request), filter_(filter), exclusions_(exclusions), tally_(tally), ignores_(tally) {}

    // Walks depth first with its own stack of frames: a subfolder is finished before the entries
    // listed after it. If the root cannot be listed, no frame is added and the loop does not run;
    // the failure is in the tally. Progress is reported once more at the end, also after a stop or
    // a cancel.
    template <class Step>
    void run(const std::atomic<bool>& cancel, const Step& step, const WalkProgress& progress) {
        enter(request_.root, -1, nullptr, {}, 0, true);
        bool stopped = false;
        std::string relative;
        while (!frames_.empty() && !stopped) {
            Frame& frame = frames_.back();
            if (frame.next == frame.entries.size()) {
                frames_.pop_back();
                continue;
            }
            // Advanced before the entry is handled, because entering a folder may move the frames
            // and leave `frame` dangling.
            const std::size_t index = frame.next++;
            const FolderEntry& entry = frame.entries[index];
            // Serves as the number of ignore entries that apply here and as the depth of a folder
            // entered from here. For entries of the root it is 1: the root's own rules alone.
            const std::size_t depth = frame.depth + 1;
            // Tested between entries, so a file already being searched is finished first. Relaxed
            // order is enough, since no other data is passed along with the flag.
            if (cancel.load(std::memory_order_relaxed)) {
                tally_.cancelled = true;
                break;
            }
            // Has to come before decide(): after a return from folder "a" its rules are still on
            // the stack and would otherwise be applied to a sibling such as "b/x.txt".
            ignores_.cut_to(depth);
            relative_of(frame, entry, relative);
            const EntryDecision decision = decide(entry, relative);
            switch (decision.action) {
                case EntryAction::pass:
                    break;
                case EntryAction::excluded_file:
                case EntryAction::ignored_file:
                    ++tally_.files_skipped;
                    ++(decision.action == EntryAction::excluded_file ? tally_.skips.excluded_files
                                                                     : tally_.skips.ignored_files);
                    break;
                case EntryAction::excluded_folder:
                case EntryAction::ignored_folder:
                    ++tally_.folders_skipped;
                    ++(decision.action == EntryAction::excluded_folder ? tally_.skips.excluded_folders
                                                                       : tally_.skips.ignored_folders);
                    break;
                case EntryAction::enter:
                    // The frame may move when the new one is added: take what is needed first.
                    enter(frame.folder / entry.native, frame.handle.get(), entry.native.c_str(), relative, depth,
                          decision.read_gitignore);
                    break;
                case EntryAction::step: {
                    // Looks at the entries after the current one in the same frame. It is for use
                    // during the step, while this frame is on top and the ignore stack matches it.
                    const auto upcoming = [&, index](std::span<WalkedFile> out) {
                        return upcoming_files(frames_.back(), index + 1, out);
                    };
                    stopped = step(WalkedFile{&frame, &entry, decision.binary_test}, upcoming) == WalkStep::stop;
                    // files_searched is raised by the step, not by the walk, so the test has to
                    // come after it.
                    if (tally_.files_searched % file_search_progress_every == 0 && progress) progress();
                    break;
                }
            }
        }
        if (progress) progress();
    }

private:
    // Joins with '/' whatever the platform's separator, as the patterns expect; entries of the
    // root get their bare name.
    static void relative_of(const Frame& frame, const FolderEntry& entry, std::string& out) {
        out.assign(frame.relative);
        if (!out.empty()) out += '/';
        out += entry.name;
    }

    // Changes no counter, so upcoming_files can ask about an entry that run() will ask about again
    // later. Where an entry is both excluded and ignored, it is counted as excluded.
    [[nodiscard]] EntryDecision decide(const FolderEntry& entry, const std::string& relative) const {
        if (entry.type == fs::file_type::symlink) return {};
        if (entry.type == fs::file_type::directory) {
            const bool excluded = matches_name_or_path(exclusions_.folders, relative, entry.name);
            const bool ignored = !excluded && request_.respect_gitignore && ignores_.ignores(relative, true);
            if ((excluded || ignored) && !may_hold_forced_match(filter_, relative)) {
                return {excluded ? EntryAction::excluded_folder : EntryAction::ignored_folder};
            }
            // Comes after the pruning test, so excluded and ignored folders are counted even when
            // subfolders are not searched.
            if (!request_.include_subfolders) return {};
            // A folder entered just for forced files does not have its own .gitignore read.
            return {.action = EntryAction::enter, .read_gitignore = !(excluded || ignored)};
        }
        // Pipes, sockets and devices are no files to search.
        if (entry.type != fs::file_type::regular) return {};
        if (!matches_name_or_path(filter_.include, relative, entry.name)) return {};
        const bool forced = matches_name_or_path(filter_.forced, relative, entry.name);
        // This is where the contents set matters: in a folder entered for a forced pattern, the
        // files that are not forced are still left out.
        if (!forced && exclusions_.contents.matches(relative)) return {EntryAction::excluded_file};
        if (!forced && request_.respect_gitignore && ignores_.ignores(relative, false)) {
            return {EntryAction::ignored_file};
        }
        // A forced file is searched even if it looks binary.
        return {.action = EntryAction::step, .binary_test = request_.skip_binary_files && !forced};
    }

    std::size_t upcoming_files(const Frame& frame, std::size_t from, std::span<WalkedFile> out) const {
        std::size_t count = 0;
        std::string relative;
        for (std::size_t i = from; i < frame.entries.size() && count < out.size(); ++i) {
            const FolderEntry& entry = frame.entries[i];
            relative_of(frame, entry, relative);
            const EntryDecision decision = decide(entry, relative);
            // The walk would go through that whole folder before the entries after it, so files
            // beyond this point are not the next ones.
            if (decision.action == EntryAction::enter) break;
            if (decision.action == EntryAction::step) out[count++] = WalkedFile{&frame, &entry, decision.binary_test};
        }
        return count;
    }

    // Adds a frame for the folder. If the listing fails, neither a frame nor an ignore entry is
    // added, and the walk carries on with the parent.
    void enter(fs::path folder, int parent_fd, const char* name, std::string relative, std::size_t depth,
               bool read_gitignore) {
        auto listing = list_folder(folder, parent_fd, name, tally_, listing_buffer_);
        if (!listing) return;
        // Cutting to `depth` and pushing one entry puts this folder's rules at index `depth`,
        // which IgnoreStack relies on.
        ignores_.cut_to(depth);
        if (read_gitignore && request_.respect_gitignore) {
            ignores_.push_folder(folder);
        } else {
            ignores_.push_empty();
        }
        // Past the depth bound the folder's files are opened by path; its handle is let go.
        if (frames_.size() >= open_folder_depth) listing->handle = FolderHandle();
        // `folder` is moved away here, so its .gitignore has to be loaded above. A frame without a
        // handle passes -1 to its subfolders, which are then opened by path as well.
        frames_.push_back(Frame{std::move(folder), std::move(listing->handle), std::move(relative), depth,
                                std::move(listing->entries), 0});
    }

    const FileSearchRequest& request_;
    const CompiledFileFilter& filter_;
    const FolderExclusions& exclusions_;
    FileRunTally& tally_;
    IgnoreStack ignores_;
    std::vector<Frame> frames_;
    // One 64 KiB buffer serves all the listings in turn; list_folder copies the names out before
    // it returns.
    std::vector<char> listing_buffer_ = std::vector<char>(std::size_t{64} << 10);
};

// Checks the root and limits, then the run's own check, and compiles the filters, then walks.
template <class Step>
std::expected<void, FileSearchError> walk_files(const FileSearchRequest& request, const std::atomic<bool>& cancel,
                                                FileRunTally& tally, const Step& step, const WalkProgress& progress,
                                                const RunCheck& check = {}) {
    std::error_code error;
    // The error code overload does not throw; a missing or unreadable root gives false. This test
    // follows links, so the root itself may be a link to a folder, while links inside the tree are
    // passed over.
    if (!fs::is_directory(request.root, error)) {
        return std::unexpected(FileSearchError{.kind = FileSearchErrorKind::root_not_directory, .path = request.root});
    }
    if (request.max_file_bytes == 0 || request.max_file_bytes > file_search_max_file_bytes_bound ||
        request.max_results == 0 || request.max_results > file_search_max_results_bound) {
        return std::unexpected(error_of(FileSearchErrorKind::invalid_limits));
    }
    // The caller's check runs after root and limits but before the patterns are compiled, and that
    // fixes which error is reported when several apply.
    if (check) {
        if (auto checked = check(); !checked) return std::unexpected(std::move(checked.error()));
    }
    auto filter = compile_file_filters(request.file_filter);
    if (!filter) return std::unexpected(std::move(filter.error()));
    auto exclusions = compile_folder_exclusions(request.excluded_folders);
    if (!exclusions) return std::unexpected(std::move(exclusions.error()));
    // Once the walk has begun, it returns no error: failures on single files and folders end up in
    // the tally.
    SearchWalk(request, *filter, *exclusions, tally).run(cancel, step, progress);
    return {};
}

}  // namespace

std::expected<void, FileSearchError> walk_search_folder(const FileSearchRequest& request,
                                                        const std::atomic<bool>& cancel, FileRunTally& tally,
                                                        const FileStep& step, const WalkProgress& progress) {
    return walk_files(
        request, cancel, tally,
        [&](const WalkedFile& file, const auto&) {
            // Builds the full path for each file and makes no use of the files to come, so nothing
            // is read ahead. The callback itself has to raise files_searched if progress is to
            // follow it.
            return step(file.frame->folder / file.entry->native, file.binary_test);
        },
        progress);
}

// `word` is the noun for the matches: with "matches" the text reads like "120 files, 7 matches, 3
// skipped, 1 folders pruned".
std::string file_search_progress_text(const FileSearchProgress& progress, std::string_view word) {
    return fmt::format("{} files, {} {}, {} skipped, {} folders pruned", progress.files_searched, progress.matches,
                       word, progress.files_skipped, progress.folders_skipped);
}

namespace {

FileSearchProgress progress_of(const FileSearchSummary& summary) {
    return {summary.tally.files_searched, summary.matches, summary.tally.files_skipped, summary.tally.folders_skipped};
}

}  // namespace

std::expected<void, FileSearchError> walk_reading_ahead(const FileSearchRequest& request,
                                                        const std::atomic<bool>& cancel, FileRunTally& tally,
                                                        const WalkedFileStep& step, const WalkProgress& progress,
                                                        const RunCheck& check) {
    FileBatchReader reader;
    // Slot 0 is for the current file, so at most batch_files - 1 upcoming ones are asked for.
    std::array<WalkedFile, FileBatchReader::batch_files> ahead{};
    std::array<FolderFileRef, FileBatchReader::batch_files> refs{};
    return walk_files(
        request, cancel, tally,
        [&](const WalkedFile& file, const auto& upcoming) {
            LazyPath path(file.frame->folder, file.entry->native);
            WalkedFileRead read{path, file.ref(), file.binary_test, std::nullopt};
            // When the reader is inactive or the folder is not held open, `bytes` stays empty and
            // the step has to read the file itself.
            if (reader.active() && read.ref.name != nullptr) {
                // True for the first file of a batch; the files read along with it are then found
                // here without a new read.
                if (!reader.holds(read.ref)) {
                    // This file and the ones after it in its folder, read in one batch.
                    ahead[0] = file;
                    const std::size_t count = 1 + upcoming(std::span(ahead).subspan(1));
                    for (std::size_t i = 0; i < count; ++i) refs[i] = ahead[i].ref();
                    reader.read_ahead(std::span(refs).first(count));
                }
                // May give nothing, for example when the file did not fit; the step then reads it
                // the usual way. Bytes over the request's limit are dropped below for the same
                // reason: the usual read refuses such a file as oversized.
                read.bytes = reader.take(read.ref);
                // The read-ahead slot is smaller than the default limit, not than every limit.
                if (read.bytes && read.bytes->size() > request.max_file_bytes) read.bytes.reset();
            }
            return step(read);
        },
        progress, check);
}

std::expected<FileSearchSummary, FileSearchError> find_in_files(const FileSearchRequest& request,
                                                                const CompiledSearchQuery& query,
                                                                const std::atomic<bool>& cancel,
                                                                const FileSearchProgressSink& progress,
                                                                const FileTextDecoder& decode) {
    FileSearchSummary summary;
    // One searcher serves the whole run, so its buffers are reused and its pending messages
    // gathered until finish().
    FileSearcher searcher(query, request.max_results, summary, decode);
    auto walked = walk_reading_ahead(
        request, cancel, summary.tally,
        [&](WalkedFileRead& file) {
            ++summary.tally.files_searched;
            // A file read whole ahead is searched as the usual read would have left it: refused
            // when its head looks binary.
            if (file.bytes) {
                // Bytes read ahead have not been through read_file_at, so the binary test is made
                // up for here.
                if (file.binary_test && looks_binary(*file.bytes)) {
                    searcher.refused(file.path, FileReadRefusal{FileReadRefusalKind::binary, {}});
                } else {
                    searcher.search(file.path, *file.bytes);
                }
            } else {
                searcher.read_and_search(file.path, file.open_fd(), file.open_name(), request.max_file_bytes,
                                         file.binary_test);
            }
            // The flag is set by a match that no longer fitted, so a run with exactly the maximum
            // number of matches goes on to the end.
            return summary.result_limit_reached ? WalkStep::stop : WalkStep::go_on;
        },
        [&] {
            if (progress) progress(progress_of(summary));
        });
    // Comes before either return: it writes into the summary's warnings, which have to be complete
    // when the summary is handed out.
    searcher.finish();
    if (!walked) return std::unexpected(std::move(walked.error()));
    return summary;
}

// Searches listed files without a walk: the file filter applies, but folder exclusions and
// .gitignore rules do not. The size and result limits are the defaults, and the result limit holds
// for the whole list because the same summary is passed on each time.
std::expected<FileSearchSummary, FileSearchError> find_in_projects(
    std::vector<fs::path> paths, std::string_view file_filter, const CompiledSearchQuery& query,
    const std::atomic<bool>& cancel, const FileSearchProgressSink& progress, const FileTextDecoder& decode) {
    auto filter = compile_file_filters(file_filter);
    if (!filter) return std::unexpected(std::move(filter.error()));
    // std::unique removes neighbouring duplicates alone, so the paths are sorted first; this also
    // fixes the order of the results. A file listed by two projects is searched once if both spell
    // its path alike.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    FileSearchSummary summary;
    const auto report = [&] {
        if (progress) progress(progress_of(summary));
    };
    for (const auto& path : paths) {
        if (cancel.load(std::memory_order_relaxed)) {
            summary.tally.cancelled = true;
            break;
        }
        const ProjectFileClass kind = classify_project_file(*filter, path);
        if (kind == ProjectFileClass::not_matched) continue;
        // A forced file is searched without the binary test, as in the folder walk. A listed file
        // that no longer exists is counted as an I/O error and gets a warning.
        search_file_for_matches(path, query, file_search_default_max_file_bytes, file_search_default_max_results,
                                kind != ProjectFileClass::forced, summary, decode);
        if (summary.result_limit_reached) {
            report();
            break;
        }
        if (summary.tally.files_searched % file_search_progress_every == 0) report();
    }
    report();
    return summary;
}

// Gives, for example, "Find finished: 12 matches; skipped: 2 binary files; 0 reported issues". The
// last number is the length of the warning list, so it stops growing at file_search_max_warnings.
std::string file_search_finished_status(std::string_view kind, const FileSearchSummary& summary) {
    return fmt::format("{} finished: {} matches; skipped: {}; {} reported issues", kind, summary.matches,
                       skipped_items_text(summary.tally.skips), summary.tally.warnings.size());
}

}  // namespace quillmark
