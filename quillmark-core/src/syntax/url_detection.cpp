/*
 * Finds links in text and returns them as byte ranges, the end exclusive. At a word start the
 * scheme prefixes are tried; after a match a state machine walks the body, the end loses a closing
 * quote, punctuation and stray brackets, and a body without a telling character is dropped. For a
 * range of a document, chunks are joined into lines and each line is searched on its own, its
 * links then moved by the line's offset. A stop request ends the search with what was found so
 * far.
 */
#include "quillmark/syntax/url_detection.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

#include "quillmark/base/utf8.hpp"
#include "quillmark/preferences/editing_preferences.hpp"

namespace quillmark {

namespace {

// Refuses # and ? too: scan_body takes them itself where they open a fragment or a query, and
// elsewhere, as for a second ? in the query, the refusal ends the link.
bool is_url_char(char32_t c) {
    if (c < U'!') return false;
    switch (c) {
        case U'"':
        case U'#':
        case U'<':
        case U'>':
        case U'?':
        case U'{':
        case U'}':
        case 0x7F:
        case 0xFEFF:
        case 0x200B:
            return false;
        default:
            return !u_isUWhiteSpace(static_cast<UChar32>(c));
    }
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_word_byte(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

bool is_separator(char32_t c) { return c == U'&' || c == U'+' || c == U';' || c == U'='; }

std::optional<char32_t> closing_of(char32_t c) {
    switch (c) {
        case U'"':
        case U'\'':
        case U'`':
            return c;
        case U'(':
            return U')';
        case U'[':
            return U']';
        case U'{':
            return U'}';
        default:
            return std::nullopt;
    }
}

// The end of the link body that starts at `from` (the raw end of the last character taken).
std::size_t scan_body(std::string_view text, std::size_t from) {
    // Traced on the body h/?a="x y"&b=1: the ? leads to query, = to value_start, the quote to
    // quoted, where the space is taken, the second quote to after_value, & back to value_start and
    // b to query. A quote or bracket groups a value only directly after a separator, and
    // after_value takes nothing but a separator.
    enum class State { path, query, value_start, quoted, after_value, fragment };
    State state = State::path;
    char32_t awaited = 0;
    std::size_t at = from;
    while (at < text.size()) {
        const Utf8Scalar c = decode_utf8_at(text, at);
        bool take = false;
        switch (state) {
            case State::path:
                if (c.value == U'#') {
                    state = State::fragment, take = true;
                } else if (c.value == U'?') {
                    state = State::query, take = true;
                } else {
                    take = is_url_char(c.value);
                }
                break;
            case State::query:
                if (is_separator(c.value)) {
                    state = State::value_start, take = true;
                } else if (c.value == U'#') {
                    state = State::fragment, take = true;
                } else {
                    take = is_url_char(c.value);
                }
                break;
            case State::value_start:
                if (const auto closing = closing_of(c.value)) {
                    awaited = *closing, state = State::quoted, take = true;
                } else if (is_url_char(c.value)) {
                    state = State::query, take = true;
                }
                break;
            case State::quoted:
                if (c.value == awaited) {
                    state = State::after_value, take = true;
                } else {
                    // Spaces are taken; a control character (C0, DEL, C1) ends the link.
                    take = c.value >= U' ' && !(c.value >= 0x7F && c.value <= 0x9F);
                }
                break;
            case State::after_value:
                if (is_separator(c.value)) state = State::value_start, take = true;
                break;
            case State::fragment:
                take = c.value != U'?' && is_url_char(c.value);
                break;
        }
        if (!take) break;
        at += c.length;
    }
    return at;
}

std::size_t count_of(std::string_view text, char c) { return static_cast<std::size_t>(std::ranges::count(text, c)); }

// Drops sentence punctuation and unbalanced closing brackets from the end of the link.
std::size_t trim_trailing(std::string_view text, std::size_t start, std::size_t end) {
    // In a/c). the dot goes, then the ), as no ( stands before it; c ends the loop. In a/x_(y) one
    // ( stands against no earlier ), so the bracket stays. The tested characters are ASCII, so
    // looking at single bytes cannot split a longer character.
    while (end > start) {
        const char last = text[end - 1];
        const std::string_view without = text.substr(start, end - 1 - start);
        if (last == '!' || last == '#' || last == ',' || last == '.' || last == ':' || last == ';' || last == '?') {
            --end;
        } else if (last == ')' && count_of(without, '(') <= count_of(without, ')')) {
            --end;
        } else if (last == ']' && count_of(without, '[') <= count_of(without, ']')) {
            --end;
        } else {
            break;
        }
    }
    return end;
}

// Slashes at both ends are set aside, then one letter, digit or listed sign is enough. A body of
// /// is left empty and refused, and so is %/ as it holds none of them.
bool body_is_meaningful(std::string_view body) {
    while (!body.empty() && body.front() == '/') body.remove_prefix(1);
    while (!body.empty() && body.back() == '/') body.remove_suffix(1);
    for (std::size_t at = 0; at < body.size();) {
        const Utf8Scalar c = decode_utf8_at(body, at);
        if (u_isalnum(static_cast<UChar32>(c.value)) || c.value == U'-' || c.value == U'.' || c.value == U':' ||
            c.value == U'@' || c.value == U'\\' || c.value == U'_') {
            return true;
        }
        at += c.length;
    }
    return false;
}

}  // namespace

// Built-in prefixes come first, and the search takes the first that matches, not the longest, so
// they win over a custom prefix that begins alike.
std::vector<std::string> link_scheme_prefixes(const UrlPreferences& preferences) {
    std::vector<std::string> prefixes(builtin_link_schemes.begin(), builtin_link_schemes.end());
    prefixes.insert(prefixes.end(), preferences.custom_schemes.begin(), preferences.custom_schemes.end());
    return prefixes;
}

std::vector<LinkRange> find_links_in_text(std::string_view text, std::span<const std::string> schemes,
                                          const std::stop_token& stop) {
    std::vector<LinkRange> links;
    std::size_t scan = 0;
    // Where the stop request is looked at next: often enough that a stop ends a scan of a long
    // line at once, seldom enough to cost nothing.
    constexpr std::size_t stop_check_bytes = std::size_t{1} << 16;
    std::size_t next_stop_check = stop_check_bytes;
    while (scan < text.size()) {
        if (scan >= next_stop_check) {
            if (stop.stop_requested()) break;
            next_stop_check = scan + stop_check_bytes;
        }
        // A prefix is tried only on an ASCII letter that no word byte precedes, so a scheme that
        // begins with another character is not found.
        if (!is_ascii_letter(text[scan]) || (scan > 0 && is_word_byte(text[scan - 1]))) {
            ++scan;
            continue;
        }
        const auto scheme = std::ranges::find_if(schemes, [&](const std::string& prefix) {
            return starts_with_ignoring_ascii_case(text.substr(scan), prefix);
        });
        if (scheme == schemes.end()) {
            ++scan;
            continue;
        }
        const std::size_t start = scan;
        const std::size_t body_start = start + scheme->size();
        const std::size_t raw_end = scan_body(text, body_start);
        std::size_t end = raw_end;
        // A link quoted with ' or ` does not take the closing quote.
        if (start > 0 && (text[start - 1] == '\'' || text[start - 1] == '`') && end > body_start &&
            text[end - 1] == text[start - 1]) {
            --end;
        }
        // Trimming starts from the scheme and may eat its colon: with the prefix x: and the text
        // x:. it returns 1, less than body_start, which is 2. The max keeps the length below from
        // wrapping around.
        end = std::max(trim_trailing(text, start, end), body_start);
        if (body_is_meaningful(text.substr(body_start, end - body_start))) links.push_back({start, end});
        // Goes on after the raw end, even if the link was trimmed or dropped, so a scheme inside a
        // body starts no second link.
        scan = std::max(raw_end, body_start);
    }
    return links;
}

// Text outside the range is not seen: a link over either edge is cut there, and start counts as a
// word start whatever precedes it.
std::vector<LinkRange> find_links_in_range(const TextSource& text, std::size_t start, std::size_t end,
                                           const UrlPreferences& preferences, const std::stop_token& stop) {
    if (!preferences.enabled) return {};
    const std::vector<std::string> schemes = link_scheme_prefixes(preferences);
    end = std::min(end, text.size());
    start = std::min(start, end);
    std::vector<LinkRange> links;
    // Line pieces are gathered chunk by chunk, so a rope is read once, in order.
    std::string line;
    std::size_t line_start = start;
    // Turns offsets in the line into offsets in the document: a link at 4 to 20 of a line that
    // starts at 100 becomes 104 to 120.
    const auto flush = [&] {
        for (const LinkRange& link : find_links_in_text(line, schemes, stop)) {
            links.push_back({line_start + link.start, line_start + link.end});
        }
        line.clear();
    };
    text.for_each_chunk_from(start, [&](std::string_view piece, std::size_t offset) {
        if (offset >= end || stop.stop_requested()) return false;
        piece = piece.substr(0, end - offset);
        for (std::size_t at = 0; at < piece.size();) {
            const std::size_t newline = piece.find('\n', at);
            if (newline == std::string_view::npos) {
                line.append(piece.substr(at));
                break;
            }
            line.append(piece.substr(at, newline - at));
            flush();
            // Set after flush, which still needs the start of the finished line.
            line_start = offset + newline + 1;
            at = newline + 1;
        }
        return true;
    });
    // The last line has no newline to flush it. After a stop this searches the part gathered so
    // far.
    flush();
    return links;
}

std::vector<LinkRange> find_links_in_document(const TextSource& text, const UrlPreferences& preferences,
                                              const std::stop_token& stop) {
    return find_links_in_range(text, 0, text.size(), preferences, stop);
}

}  // namespace quillmark
