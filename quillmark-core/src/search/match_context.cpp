// Match contexts: the line, column and line text of each match, as search results carry them.
#include <algorithm>
#include <cstring>

#include "quillmark/base/utf8.hpp"
#include "quillmark/search/matching.hpp"
#include "search/each_match.hpp"

namespace quillmark {

namespace search_detail {

std::string line_context(std::string_view line) {
    std::string out;
    append_context(out, shown_line(line));
    return out;
}

}  // namespace search_detail

namespace {

using search_detail::line_context;

// Returns the index of the next LF at or after start, or the size of the text on a last line
// without one. start must not exceed the size, or the unsigned subtraction wraps.
std::size_t line_end_at(std::string_view text, std::size_t start) {
    const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
    return found == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

// The returned text is a view into the caller's line. The CR of a CRLF ending is dropped first, so
// that it neither shows nor counts as a character.
ShownLine shown_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line of no more bytes than that has no more characters either.
    if (line.size() <= match_context_max_chars) return {line, false};
    // The cut is made only when one more character begins, so a line of exactly
    // match_context_max_chars characters stays whole. Cutting at a lead byte also never splits a
    // UTF-8 sequence.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (is_utf8_continuation(line[i])) continue;
        if (chars == match_context_max_chars) return {line.substr(0, i), true};
        ++chars;
    }
    return {line, false};
}

// The ellipsis comes on top of the character limit and marks that the line went on.
void append_context(std::string& out, ShownLine line) {
    out += line.text;
    if (line.cut) out += "\u2026";
}

// Copies the viewed text into strings, so the context can outlive the text that was searched.
SearchMatchContext match_context_of(const MatchPlace& place) {
    SearchMatchContext context;
    context.line = place.line;
    context.column = place.column;
    append_context(context.context, shown_line(place.line_text));
    context.match_text = std::string(place.match_text);
    context.byte_start = place.byte_start;
    context.byte_end = place.byte_end;
    return context;
}

SearchMatchContext build_match_context(std::string_view text, std::size_t start, std::size_t end) {
    const std::string_view before = text.substr(0, start);
    const auto line_start_at = before.rfind('\n');
    const std::size_t line_start = line_start_at == std::string_view::npos ? 0 : line_start_at + 1;
    SearchMatchContext context;
    context.line = 1 + static_cast<std::uint64_t>(count_byte(before, '\n'));
    context.column = 1 + utf8_scalar_count(text.substr(line_start, start - line_start));
    context.context = line_context(text.substr(line_start, line_end_at(text, start) - line_start));
    context.match_text = std::string(text.substr(start, end - start));
    context.byte_start = start;
    context.byte_end = end;
    return context;
}

SearchMatchContext build_rope_match_context(const TextSource& text, std::size_t start, std::size_t end) {
    SearchMatchContext context;
    const std::size_t line = text.line_of(start);
    const std::size_t line_start = text.line_start(line);
    context.line = line + 1;
    context.column = 1 + range_char_count(text, line_start, start);
    // Only the first 161 characters of the line can show; read no further than that or the LF.
    std::string line_text;
    // Keeps up to match_context_max_chars + 2 characters. If the last one kept is a CR, shown_line
    // drops it and still has one more than the limit, so it can tell that the line was cut.
    std::size_t chars = 0;
    text.for_each_chunk_from(line_start, [&](std::string_view piece, std::size_t) {
        for (const char byte : piece) {
            if (byte == '\n') return false;
            if (!is_utf8_continuation(byte) && ++chars > match_context_max_chars + 2) return false;
            line_text.push_back(byte);
        }
        return true;
    });
    context.context = line_context(line_text);
    context.match_text = text.substr(start, end - start);
    context.byte_start = start;
    context.byte_end = end;
    return context;
}

void visit_match_places(const CompiledSearchQuery& query, std::string_view text,
                        const std::function<bool(const MatchPlace&)>& visit) {
    std::size_t counted_to = 0, line_start = 0;
    std::uint64_t line = 1;
    std::size_t column_at = 0;  // a position on the current line whose column is known
    std::uint64_t column_there = 1;
    search_detail::for_each_match(query, text, {}, [&](SearchMatch match) {
        const std::string_view span = text.substr(counted_to, match.start - counted_to);
        const auto breaks = static_cast<std::uint64_t>(count_byte(span, '\n'));
        // After a break the column restarts from the line's beginning; without one, only the
        // characters since the last match are added.
        if (breaks > 0) {
            line += breaks;
            line_start = counted_to + span.rfind('\n') + 1;
            column_at = line_start;
            column_there = 1;
        }
        // Set to the start and not the end of the match, so breaks inside a match are counted when
        // the next one comes.
        counted_to = match.start;
        column_there += utf8_scalar_count(text.substr(column_at, match.start - column_at));
        column_at = match.start;
        // The place holds views into text and the uncut line; limiting and copying are left to
        // match_context_of.
        return visit(MatchPlace{.line_text = text.substr(line_start, line_end_at(text, match.start) - line_start),
                                .match_text = text.substr(match.start, match.end - match.start),
                                .byte_start = match.start,
                                .byte_end = match.end,
                                .line = line,
                                .column = column_there});
    });
}

void visit_matches_with_context(const CompiledSearchQuery& query, std::string_view text,
                                const std::function<bool(SearchMatchContext&&)>& visit) {
    visit_match_places(query, text, [&](const MatchPlace& place) { return visit(match_context_of(place)); });
}

std::vector<SearchMatchContext> find_matches_with_context(const CompiledSearchQuery& query, std::string_view text) {
    std::vector<SearchMatchContext> contexts;
    // The visitor always answers true, so it never asks for the search to stop early.
    visit_matches_with_context(query, text, [&](SearchMatchContext&& context) {
        contexts.push_back(std::move(context));
        return true;
    });
    return contexts;
}

}  // namespace quillmark
