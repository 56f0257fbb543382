#include "quillmark/search/file_block_search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/child_process.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/text/document_text.hpp"
#include "search/each_match.hpp"

namespace quillmark {

namespace {

// What is known of the lines kept for the next block: which of them a run may not cross, so
// that each line is looked at once however long a run of kept lines grows.
struct KeptLines {
    std::uint64_t checked_to = 0;         // the whole text's offset up to which lines were looked at
    std::vector<std::uint64_t> blocking;  // starts of the lines a run may not cross, in order
};

// Where the next block's text starts: before the last lines that a match still open at this
// block's end could reach back to. `text` ends with LF; its lines from `first` on are whole, and
// its first byte lies at `base` in the whole text.
std::size_t kept_start(const MatchLineReach& reach, std::string_view text, std::size_t first, std::uint64_t base,
                       KeptLines& kept) {
    if (reach.line_breaks == 0) return text.size();
    // A match that crosses the block's end has at most `line_breaks` - 1 whole lines that are not
    // crossable (see MatchLineReach) between its first line and the block's end, so it starts on
    // one of the last `line_breaks` such lines or on a crossable line after them.
    std::size_t needed = reach.line_breaks;
    std::vector<std::uint64_t> blocking;  // newest first
    const std::size_t known =
        std::max<std::size_t>(first, kept.checked_to > base ? static_cast<std::size_t>(kept.checked_to - base) : 0);
    std::optional<std::size_t> start_of_kept;
    for (std::size_t end = text.size(); end > known && !start_of_kept;) {
        const std::size_t line_end = end - 1;  // the LF
        const void* before = ::memrchr(text.data() + first, '\n', line_end - first);
        const std::size_t start =
            before == nullptr ? first : static_cast<std::size_t>(static_cast<const char*>(before) - text.data()) + 1;
        const std::string_view line = text.substr(start, line_end - start);
        // An empty line is crossed by any run that crosses lines.
        const bool crossable =
            reach.crossable_line && (line.empty() || re2::RE2::FullMatch(line, *reach.crossable_line));
        end = start;
        if (crossable) continue;
        blocking.push_back(base + start);
        if (--needed == 0) start_of_kept = start;
    }
    // Lines kept before were looked at then.
    for (auto line = kept.blocking.rbegin(); !start_of_kept && line != kept.blocking.rend(); ++line) {
        if (*line < base + first) break;
        blocking.push_back(*line);
        if (--needed == 0) start_of_kept = static_cast<std::size_t>(*line - base);
    }
    kept.blocking.assign(blocking.rbegin(), blocking.rend());
    kept.checked_to = base + text.size();
    return start_of_kept.value_or(first);
}

// Line numbers and columns counted on through the blocks, as visit_matches_with_context counts
// them through the whole text.
struct LineCursor {
    std::uint64_t line_start = 0;  // in the whole text
    std::uint64_t line = 1;
    std::uint64_t column_at = 0;  // a position on that line whose column is known
    std::uint64_t column = 1;
};

}  // namespace

FileBlockSearchEnd visit_file_matches_in_blocks(const std::filesystem::path& path, const CompiledSearchQuery& query,
                                                std::uint64_t max_file_bytes,
                                                const std::function<bool(const MatchPlace&)>& visit,
                                                const FileBlockSearchOptions& options) {
    return visit_file_matches_in_blocks_at(AT_FDCWD, path.c_str(), query, max_file_bytes, visit, options);
}

FileBlockSearchEnd visit_file_matches_in_blocks_at(int folder_fd, const char* name, const CompiledSearchQuery& query,
                                                   std::uint64_t max_file_bytes,
                                                   const std::function<bool(const MatchPlace&)>& visit,
                                                   const FileBlockSearchOptions& options) {
    using enum FileBlockSearchEnd;
    // Without a bound on the lines a match can reach, any match could span two blocks.
    if (!query.line_reach) return whole_file_needed;
    const MatchLineReach& reach = *query.line_reach;
    const UniqueFd file(::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) return whole_file_needed;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > max_file_bytes) {
        return whole_file_needed;
    }
    const std::size_t block = std::max<std::size_t>(options.block_bytes, 1);
    // The buffer holds, in order: the LF before the text kept from the last block (none at the
    // file's start), that text, the start of a line not searched yet, then what the next read
    // adds. Blocks are cut after their last LF: a CR LF pair or a UTF-8 sequence is never split and
    // each block's line breaks normalise on their own. Kept text is normalised already. It is
    // small and reused, so its pages are mapped once and stay in the caches: the first touch of
    // fresh pages costs more than reading into them where page tables are kept by a hypervisor.
    std::size_t capacity = 2 * block;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::string normalized, joined;
    std::size_t kept = 0;        // bytes of normalised text at the buffer's start
    std::size_t held = 0;        // raw bytes after them, not cut yet
    bool lead_break = false;     // the buffer starts with the LF before the kept text
    std::uint64_t base = 0;      // the whole text's offset of the buffer's first byte
    std::uint64_t position = 0;  // where the search resumes, in the whole text
    std::optional<std::uint64_t> last_end;
    LineCursor cursor;
    KeptLines kept_lines;
    std::uint64_t bytes_read = 0;
    bool first_block = true;
    for (;;) {
        // A line longer than the room left moves to a larger buffer, with what it holds so far.
        if (capacity - (kept + held) < block) {
            capacity = 2 * (kept + held + block);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(larger.get(), buffer.get(), kept + held);
            buffer = std::move(larger);
        }
        const ssize_t n = ::read(file.get(), buffer.get() + kept + held, block);
        if (n < 0) {
            if (errno == EINTR) continue;
            return whole_file_needed;
        }
        bytes_read += static_cast<std::uint64_t>(n);
        if (options.after_read) options.after_read(bytes_read);
        if (bytes_read > max_file_bytes) return whole_file_needed;
        const std::size_t filled = kept + held + static_cast<std::size_t>(n);
        const bool at_end = n == 0;
        std::size_t cut = filled;
        if (!at_end) {
            const void* last_break = ::memrchr(buffer.get() + kept + held, '\n', static_cast<std::size_t>(n));
            if (last_break == nullptr) {
                held = filled - kept;
                continue;
            }
            cut = static_cast<std::size_t>(static_cast<const char*>(last_break) - buffer.get()) + 1;
        }
        const std::string_view piece(buffer.get() + kept, cut - kept);
        // A byte-order mark means decoding; it lies whole in the first block, before any LF.
        if (first_block && piece.starts_with("\xEF\xBB\xBF")) return whole_file_needed;
        first_block = false;
        const Utf8TextScan scan = scan_utf8_text(piece, normalized);
        if (scan.first_invalid || scan.has_nul || scan.has_escape) return whole_file_needed;
        std::string_view text(buffer.get(), cut);
        if (scan.normalized) {
            joined.assign(buffer.get(), kept);
            joined += normalized;
            text = joined;
        }
        const std::size_t first = lead_break ? 1 : 0;
        const std::size_t accept_end = at_end ? text.size() + 1 : kept_start(reach, text, first, base, kept_lines);
        search_detail::Stepper stepper{static_cast<std::size_t>(position - base), std::nullopt};
        if (last_end && *last_end >= base) stepper.last_end = static_cast<std::size_t>(*last_end - base);
        bool visitor_stopped = false;
        while (stepper.position <= text.size()) {
            const auto match = search_detail::raw_match(query, text, stepper.position, {});
            // A match from the kept lines on is found again, whole, with the next block.
            if (!match || match->start >= accept_end) break;
            if (!stepper.advance(text, *match)) continue;
            if (query.whole_word && !is_whole_word_match(text, *match)) continue;
            const std::uint64_t start = base + match->start;
            const std::string_view span =
                text.substr(cursor.line_start - base, match->start - (cursor.line_start - base));
            const auto breaks = static_cast<std::uint64_t>(count_byte(span, '\n'));
            if (breaks > 0) {
                cursor.line += breaks;
                cursor.line_start = cursor.line_start + span.rfind('\n') + 1;
                cursor.column_at = cursor.line_start;
                cursor.column = 1;
            }
            cursor.column += utf8_scalar_count(
                text.substr(cursor.column_at - base, static_cast<std::size_t>(start - cursor.column_at)));
            cursor.column_at = start;
            const std::size_t line_start = static_cast<std::size_t>(cursor.line_start - base);
            const void* line_end = std::memchr(text.data() + match->start, '\n', text.size() - match->start);
            const std::size_t line_stop =
                line_end == nullptr ? text.size()
                                    : static_cast<std::size_t>(static_cast<const char*>(line_end) - text.data());
            const MatchPlace place{.line_text = text.substr(line_start, line_stop - line_start),
                                   .match_text = text.substr(match->start, match->end - match->start),
                                   .byte_start = start,
                                   .byte_end = base + match->end,
                                   .line = cursor.line,
                                   .column = cursor.column};
            if (!visit(place)) {
                visitor_stopped = true;
                break;
            }
        }
        if (visitor_stopped) return stopped;
        if (at_end) return searched;
        // The next block's text starts at the kept lines, after the LF before them.
        const std::size_t keep_from = std::max(accept_end, first);
        position = base + std::max(stepper.position, keep_from);
        last_end = stepper.last_end ? std::optional<std::uint64_t>(base + *stepper.last_end) : std::nullopt;
        const std::string_view passed = text.substr(cursor.line_start - base, keep_from - (cursor.line_start - base));
        if (const auto breaks = count_byte(passed, '\n'); breaks > 0) {
            cursor.line += breaks;
            cursor.line_start = base + keep_from;
            cursor.column_at = cursor.line_start;
            cursor.column = 1;
        }
        const std::size_t from = keep_from > 0 ? keep_from - 1 : 0;
        const std::size_t carried = text.size() - from;
        if (carried - (keep_from > 0 ? 1 : 0) > options.max_kept_bytes) return whole_file_needed;
        held = filled - cut;
        if (scan.normalized) {
            std::memmove(buffer.get() + carried, buffer.get() + cut, held);
            std::memcpy(buffer.get(), joined.data() + from, carried);
        } else {
            std::memmove(buffer.get(), buffer.get() + from, carried + held);
        }
        base += from;
        kept = carried;
        lead_break = keep_from > 0;
    }
}

}  // namespace quillmark
