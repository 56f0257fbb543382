/*
 * Builds the figures and texts of a document summary: counts for the whole text and its
 * selections, file times and display strings. Counting runs each piece of text through a byte
 * table and a small state machine, so chunk boundaries need no special handling. File details are
 * read only when the document has a path; otherwise fixed texts take their place. Line breaks are
 * counted from line feeds, with one more byte added for each when the ending is CR LF.
 */
#include "quillmark/panels/document_summary.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/panels/side_panel.hpp"
#include "quillmark/text/line_ending_label.hpp"

namespace quillmark {

namespace {

// What a byte does to the walk: starts a word character, separates words, breaks a line, or
// continues a multi-byte character (which the lead byte already counted).
enum class ByteKind : std::uint8_t { word, separator, line_break, carriage_return, continuation };

// Built at compile time, so the walk makes one lookup per byte. Bytes not matched below stay word,
// including letters, digits and the lead bytes of multi-byte characters; non-ASCII punctuation
// therefore counts as part of a word.
constexpr std::array<ByteKind, 256> byte_kinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (int b = 0; b < 256; ++b) {
        ByteKind kind = ByteKind::word;
        if (b >= 0x80 && b < 0xC0) {
            kind = ByteKind::continuation;
        } else if (b == '\n') {
            kind = ByteKind::line_break;
        } else if (b == '\r') {
            kind = ByteKind::carriage_return;
        } else if (b == '\t' || b == ' ' || (b >= 33 && b <= 34) || (b >= 36 && b <= 47) || (b >= 58 && b <= 64) ||
                   (b >= 91 && b <= 94) || b == 96 || (b >= 123 && b <= 126)) {
            // ASCII punctuation except "#" and "_", which belong to words.
            kind = ByteKind::separator;
        }
        kinds[static_cast<std::size_t>(b)] = kind;
    }
    return kinds;
}();

// The state lasts across calls to add, so a word split between two pieces counts once. Use a fresh
// Walk for each range. For "a b" and a line feed it ends with 3 characters, 4 code points, 2 words
// and 1 line feed.
struct Walk {
    std::uint64_t characters = 0;   // line breaks not counted
    std::uint64_t code_points = 0;  // every character, line breaks too
    std::uint64_t words = 0;
    std::uint64_t line_feeds = 0;
    bool in_word = false;

    void add(std::string_view piece) {
        for (const char c : piece) {
            const ByteKind kind = byte_kinds[static_cast<unsigned char>(c)];
            if (kind != ByteKind::continuation) ++code_points;
            switch (kind) {
                case ByteKind::word:
                    ++characters;
                    // A word is counted at its first character, so one that runs to the end of the
                    // text needs no closing step.
                    if (!in_word) ++words;
                    in_word = true;
                    break;
                case ByteKind::separator:
                    ++characters;
                    in_word = false;
                    break;
                case ByteKind::line_break:
                    ++line_feeds;
                    in_word = false;
                    break;
                case ByteKind::carriage_return:
                    in_word = false;
                    break;
                case ByteKind::continuation:
                    break;
            }
        }
    }
};

void walk_range(const TextSource& text, std::size_t start, std::size_t end, Walk& walk) {
    text.for_each_chunk_from(start, [&](std::string_view piece, std::size_t offset) {
        if (offset >= end) return false;
        // Cuts the last piece at the end of the range; the test above keeps the subtraction from
        // wrapping.
        walk.add(piece.substr(0, end - offset));
        return offset + piece.size() < end;
    });
}

// Before 1970 the seconds are negative while the nanoseconds still count forward: -2 s and
// 500,000,000 ns give -1.5 s.
std::optional<std::int64_t> nanoseconds(const struct statx_timestamp& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

SummaryCounts count_document_summary(const TextSource& text, LineEnding ending,
                                     std::span<const SummaryRegion> regions) {
    SummaryCounts counts;
    const bool crlf = ending == LineEnding::cr_lf;
    std::size_t non_empty = 0;
    bool all_remembered = true;
    for (const SummaryRegion& region : regions) {
        // A bare caret selects nothing and must not affect the column test below.
        if (region.anchor == region.caret) continue;
        ++non_empty;
        all_remembered = all_remembered && region.remembered_x;
        // The caret may lie before the anchor, so the two are put in order first.
        const std::size_t start = std::min(region.anchor, region.caret);
        const std::size_t end = std::max(region.anchor, region.caret);
        // A range past the end or one that splits a character is left out of the totals, though it
        // has already been counted in non_empty.
        if (end > text.size() || !is_char_boundary(text, start) || !is_char_boundary(text, end)) continue;
        Walk walk;
        walk_range(text, start, end, walk);
        // A selection counts its line breaks as characters, each CR LF as two.
        const std::uint64_t carriage_returns = crlf ? walk.line_feeds : 0;
        counts.selected_characters += walk.code_points + carriage_returns;
        counts.selected_bytes += (end - start) + carriage_returns;
        ++counts.ranges;
    }
    // The rows of one column selection count as one range.
    if (non_empty >= 2 && all_remembered && counts.ranges > 0) counts.ranges = 1;

    // The document gets its own walk, as selections may cover only part of it.
    Walk walk;
    text.for_each_chunk([&walk](std::string_view piece) { walk.add(piece); });
    counts.characters = walk.characters;
    counts.words = walk.words;
    counts.lines = walk.line_feeds + 1;
    // For "ab", a line feed and "cd" with CR LF endings, this gives 5 + 1 = 6 bytes, with 4
    // characters, 2 words and 2 lines. Empty text counts as one line.
    counts.length_bytes = text.size() + (crlf ? walk.line_feeds : 0);
    return counts;
}

FileTimes read_file_times(const std::filesystem::path& path) {
    struct statx info {};
    // With no flags set, a symbolic link is followed and the times are those of its target. On
    // failure both times stay empty.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return {};
    FileTimes times;
    // A successful call may still lack a time, since not every file system records creation; the
    // returned mask says which fields were filled in.
    if ((info.stx_mask & STATX_BTIME) != 0) times.created = nanoseconds(info.stx_btime);
    if ((info.stx_mask & STATX_MTIME) != 0) times.modified = nanoseconds(info.stx_mtime);
    return times;
}

std::string summary_time_text(std::optional<std::int64_t> unix_nanoseconds) {
    if (!unix_nanoseconds) return "Unavailable";
    std::int64_t seconds = *unix_nanoseconds / 1'000'000'000;
    // Division truncates towards zero, so times before 1970 need rounding down: -1 ns gives 0 and
    // then -1, the second that contains it.
    if (*unix_nanoseconds % 1'000'000'000 < 0) --seconds;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Converts to the local time zone, and returns null when the year does not fit in the result.
    if (::localtime_r(&time, &local) == nullptr) return "Unavailable";
    std::array<char, 64> buffer{};
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M:%S", &local);
    // strftime returns 0 when the text does not fit, and the buffer contents are then unspecified.
    if (length == 0) return "Unavailable";
    return std::string(buffer.data(), length);
}

DocumentSummary summarize_document(const TextSource& text, LineEnding ending,
                                   const std::optional<std::filesystem::path>& path,
                                   std::span<const SummaryRegion> regions) {
    DocumentSummary summary;
    summary.counts = count_document_summary(text, ending, regions);
    summary.line_endings = line_ending_label(ending);
    if (!path) {
        summary.name = "Unsaved document";
        summary.location = "This document has not been saved yet.";
        summary.created = summary.modified = "Unavailable";
        return summary;
    }
    // File names on Linux may hold any bytes, so the name is made valid UTF-8 for display; the
    // times are still read through the original path.
    const std::string name = utf8_lossy(path->filename().string());
    // A path ending in a slash has an empty file name.
    summary.name = name.empty() ? "Unsaved document" : name;
    summary.location = display_path(*path);
    const FileTimes times = read_file_times(*path);
    summary.created = summary_time_text(times.created);
    summary.modified = summary_time_text(times.modified);
    return summary;
}

std::string summary_status_text(const SummaryCounts& counts) {
    return fmt::format("Summary \u2014 {} words, {} lines", format_thousands(counts.words),
                       format_thousands(counts.lines));
}

}  // namespace quillmark
