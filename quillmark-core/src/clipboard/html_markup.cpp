/*
 * Turns an HTML clipboard payload into a small subset of markup without attributes.
 * html_paste_text() runs the stages in order: it checks the size, strips terminators, extracts the
 * fragment as UTF-8, scans the tags against fixed limits, and then parses with Gumbo and writes
 * the kept elements out again. The scan comes before the parser so that input with too many, too
 * long or too deeply nested tags is refused before a tree is built. Each stage reports failure as
 * a ClipboardErrorKind, and the first failure ends the conversion.
 */
#include "quillmark/clipboard/html_markup.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using Kind = ClipboardErrorKind;

// These elements are written out again. The ones in k_dropped vanish together with their content,
// and an element in neither list is unwrapped: its tag goes but its children stay.
constexpr std::array<std::string_view, 28> k_kept = {
    "b",  "blockquote", "br", "code", "del", "em",     "h1",    "h2",    "h3", "h4", "h5",    "h6", "hr", "i",
    "li", "ol",         "p",  "pre",  "s",   "strong", "table", "tbody", "td", "th", "thead", "tr", "u",  "ul"};
constexpr std::array<std::string_view, 12> k_dropped = {"applet", "audio",  "embed", "fieldset", "iframe",   "math",
                                                        "object", "script", "style", "svg",      "template", "video"};
// These elements have no end tag, so the pre-scan must not count them as open.
constexpr std::array<std::string_view, 14> k_void = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                     "input", "link", "meta", "param", "source", "track", "wbr"};

bool contains(std::span<const std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    return true;
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_html_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_html_space(text.back())) text.remove_suffix(1);
    return text;
}

// UTF-16 after a byte-order mark, to UTF-8; none when the units do not form valid text.
std::optional<std::string> decode_utf16_with_mark(std::string_view payload) {
    // Reads two bytes unchecked: the caller has already matched a two-byte mark.
    const bool little = static_cast<unsigned char>(payload[0]) == 0xFF;
    if (payload.size() % 2 != 0) return std::nullopt;
    std::string out;
    // Holds a high surrogate until its partner arrives. 0 can mean "none" because it is not a
    // surrogate value.
    char16_t high = 0;
    for (std::size_t i = 2; i + 1 < payload.size(); i += 2) {
        const auto a = static_cast<unsigned char>(payload[i]), b = static_cast<unsigned char>(payload[i + 1]);
        const auto unit = static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (high != 0) return std::nullopt;
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (high == 0) return std::nullopt;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            append_utf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        if (high != 0) return std::nullopt;
        append_utf8(out, unit);
        if (out.size() > clipboard_payload_cap) return out;  // refused by the caller's cap
    }
    if (high != 0) return std::nullopt;
    return out;
}

// Returns the first line with this name whose whole value is a decimal number:
// "StartFragment:0000000105" gives 105. A matching line with a bad or overflowing value is passed
// over, and the search goes on.
std::optional<std::uint64_t> header_value(std::string_view header, std::string_view key) {
    while (!header.empty()) {
        const std::size_t end = header.find('\n');
        std::string_view line = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        // Equal lengths turn the prefix test into a full comparison that ignores case.
        if (name.size() != key.size() || !starts_with_ignoring_case(name, key)) continue;
        const std::string_view value = trim(line.substr(colon + 1));
        std::uint64_t number = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error == std::errc() && rest == value.data() + value.size() && !value.empty()) return number;
    }
    return std::nullopt;
}

// The Windows clipboard header and the fragment it points at.
std::expected<std::string, Kind> fragment_after_header(std::string_view payload) {
    std::string_view header;
    // The header ends at the first '<' that begins a line, so a '<' inside a header line, such as
    // in a source address, does not cut it short. If there is none, the header stays empty.
    for (std::size_t i = 1; i < payload.size(); ++i) {
        if (payload[i] == '<' && (payload[i - 1] == '\n' || payload[i - 1] == '\r')) {
            header = payload.substr(0, i);
            break;
        }
    }
    if (!is_valid_utf8(header)) return std::unexpected(Kind::html_metadata_malformed);
    const auto start = header_value(header, "StartFragment");
    const auto end = header_value(header, "EndFragment");
    std::string_view fragment;
    if (start) {
        // Both offsets count bytes from the start of the payload, header included: 105 and 120
        // select 15 bytes. The checks must come before substr(), which throws when the start lies
        // past the end.
        if (!end || *start > *end || *end > payload.size()) return std::unexpected(Kind::html_metadata_malformed);
        fragment = payload.substr(*start, *end - *start);
    } else if (header.empty() && !end) {
        fragment = payload;
    } else {
        return std::unexpected(Kind::html_metadata_malformed);
    }
    // This also catches offsets that cut through a multi-byte character.
    if (!is_valid_utf8(fragment)) return std::unexpected(Kind::rich_not_utf8);
    return std::string(fragment);
}

class Serializer {
public:
    bool append(std::string_view text) {
        // The cap is tested before anything is written, so a refused piece leaves the output as it
        // was.
        if (out_.size() + text.size() > clipboard_payload_cap) return false;
        out_.append(text);
        return true;
    }
    bool text(std::string_view text) {
        // Start of the run not yet copied. Runs are copied whole between escapes: "a<b" is written
        // as "a", "&lt;" and "b".
        std::size_t plain = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::string_view escape;
            const char c = text[i];
            if (c == '&')
                escape = "&amp;";
            else if (c == '<')
                escape = "&lt;";
            else if (c == '>')
                escape = "&gt;";
            else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0')
                escape = "&nbsp;";
            if (escape.empty()) continue;
            if (!append(text.substr(plain, i - plain)) || !append(escape)) return false;
            // Reaching this line with 0xC2 means the no-break space matched, so its second byte is
            // skipped as well.
            if (c == '\xC2') ++i;
            plain = i + 1;
        }
        return append(text.substr(plain));
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

std::string element_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    // Gumbo has no name for a tag it does not know, so the name is cut from the source text and
    // lowercased to match the lists.
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return lower(std::string_view(original.data, original.length));
}

struct GumboOutputDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

}  // namespace

std::expected<std::string, ClipboardErrorKind> html_clipboard_fragment(std::string_view payload) {
    // Declared at function level because payload may become a view into it and is read until the
    // return.
    std::optional<std::string> decoded;
    if (payload.size() >= 2 &&
        ((payload[0] == '\xFF' && payload[1] == '\xFE') || (payload[0] == '\xFE' && payload[1] == '\xFF'))) {
        decoded = decode_utf16_with_mark(payload);
        if (!decoded) return std::unexpected(Kind::rich_not_utf8);
        if (decoded->size() > clipboard_payload_cap) return std::unexpected(Kind::too_large);
        payload = *decoded;
    }
    if (starts_with_ignoring_case(payload, "Version:")) return fragment_after_header(payload);
    if (!is_valid_utf8(payload)) return std::unexpected(Kind::rich_not_utf8);
    return std::string(payload);
}

// A rough count, not a parse. An end tag closes just the innermost open element, and only if the
// names match; otherwise nothing is popped. After "<b><i></b>" both elements still count as open,
// so misnested input reaches the depth limit sooner.
std::optional<ClipboardErrorKind> prescan_html_tags(std::string_view fragment) {
    std::vector<std::string> open;
    std::size_t tags = 0;
    for (std::size_t at = fragment.find('<'); at != std::string_view::npos; at = fragment.find('<', at + 1)) {
        const std::size_t close = fragment.find('>', at + 1);
        // A '<' with no '>' after it is refused, and so is a tag longer than the limit.
        if (close == std::string_view::npos || close - at > html_tag_length_limit) return Kind::html_metadata_malformed;
        if (++tags > html_tag_limit) return Kind::too_many_markup_tokens;
        const std::string_view tag = trim(fragment.substr(at + 1, close - at - 1));
        const auto name_of = [](std::string_view text) {
            const std::size_t end = text.find_first_of("\t\n\f\r /");
            return lower(text.substr(0, end));
        };
        if (tag.starts_with('/')) {
            if (!open.empty() && open.back() == name_of(tag.substr(1))) open.pop_back();
        } else if (!tag.starts_with('!') && !tag.starts_with('?') && !tag.ends_with('/')) {
            std::string name = name_of(tag);
            if (!contains(k_void, name)) {
                if (open.size() >= html_open_element_limit) return Kind::nesting_too_deep;
                open.push_back(std::move(name));
            }
        }
        // The search resumes after this '>', so a '<' inside the tag is not counted as another
        // one.
        at = close;
    }
    return std::nullopt;
}

std::expected<std::string, ClipboardErrorKind> sanitize_html_fragment(std::string_view fragment) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    // Parses the text as if it stood inside a body element, so it needs no document around it. The
    // results are the children of the root.
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(
        gumbo_parse_with_options(&options, fragment.data(), fragment.size()));
    if (!output) return std::unexpected(Kind::html_metadata_malformed);

    // An explicit stack: implied elements can nest deeper than the pre-scan saw.
    struct Frame {
        const GumboVector* children;
        unsigned next = 0;
        std::string close;  // the end tag written after the children, empty when unwrapped
    };
    Serializer out;
    std::vector<Frame> stack;
    stack.push_back({&output->root->v.element.children, 0, {}});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.children->length) {
            // The end tag is moved out first because pop_back() destroys the frame.
            const std::string close = std::move(frame.close);
            stack.pop_back();
            if (!close.empty() && !out.append(close)) return std::unexpected(Kind::output_too_large);
            continue;
        }
        // The index advances before any push_back() below, which may reallocate the stack and
        // leave the frame reference dangling.
        const auto* node = static_cast<const GumboNode*>(frame.children->data[frame.next++]);
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                if (!out.text(node->v.text.text)) return std::unexpected(Kind::output_too_large);
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement& element = node->v.element;
                const std::string name = element_name(element);
                // Foreign content (inside svg or math) is dropped with its root.
                if (contains(k_dropped, name) || element.tag_namespace != GUMBO_NAMESPACE_HTML) break;
                if (!contains(k_kept, name)) {
                    // Unwrapped: the children are visited with no end tag to write after them.
                    stack.push_back({&element.children, 0, {}});
                    break;
                }
                // The tag is rebuilt from its name alone, so attributes are left behind: <p
                // class="x"> becomes <p>.
                if (!out.append("<" + name + ">")) return std::unexpected(Kind::output_too_large);
                if (name == "br" || name == "hr") break;
                stack.push_back({&element.children, 0, "</" + name + ">"});
                break;
            }
            case GUMBO_NODE_COMMENT:
            case GUMBO_NODE_DOCUMENT:
                break;
        }
    }
    return out.take();
}

std::expected<std::string, ClipboardErrorKind> html_paste_text(std::string_view payload) {
    if (payload.size() > clipboard_payload_cap) return std::unexpected(Kind::too_large);
    // Trailing terminators go; in UTF-16 a terminator is a zero unit, not a zero byte.
    const bool utf16 = payload.starts_with("\xFF\xFE") || payload.starts_with("\xFE\xFF");
    if (utf16) {
        // Whole units are removed so that the zero high byte of a little-endian letter survives:
        // FF FE 41 00 00 00 loses its last two bytes and keeps "A". The size test spares the mark
        // itself.
        while (payload.size() % 2 == 0 && payload.size() > 2 && payload.ends_with(std::string_view("\0\0", 2)))
            payload.remove_suffix(2);
    } else {
        while (payload.ends_with('\0')) payload.remove_suffix(1);
    }
    auto fragment = html_clipboard_fragment(payload);
    if (!fragment) return fragment;
    if (const auto refused = prescan_html_tags(*fragment)) return std::unexpected(*refused);
    auto markup = sanitize_html_fragment(*fragment);
    // Markup with nothing left, for instance just a script, is reported as if the format were
    // absent.
    if (markup && markup->empty()) return std::unexpected(Kind::format_missing);
    return markup;
}

}  // namespace quillmark
