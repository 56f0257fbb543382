// The export's HTML sanitiser: gumbo's tree of the fragment (parsed in a body context) walked
// with an explicit stack, so deeply nested lists cannot exhaust the thread's stack.
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/panels/markdown_preview.hpp"

namespace quillmark {

namespace {

constexpr std::array<std::string_view, 26> allowed_elements = {
    "a",     "blockquote", "br", "code", "del", "em",     "h1",    "h2",    "h3", "h4", "h5",    "h6", "hr",
    "input", "li",         "ol", "p",    "pre", "strong", "table", "tbody", "td", "th", "thead", "tr", "ul"};
constexpr std::array<std::string_view, 7> global_attributes = {"href",    "title",    "class", "type",
                                                               "checked", "disabled", "start"};

struct ElementAttributes {
    std::string_view element;
    std::array<std::string_view, 4> names;
};
// The per-element attributes that stay besides the global ones: link language, citations, dates,
// cell spans. Alignment and presentation attributes do not.
constexpr std::array<ElementAttributes, 5> element_attributes = {{
    {"a", {"hreflang"}},
    {"blockquote", {"cite"}},
    {"del", {"cite", "datetime"}},
    {"td", {"colspan", "rowspan", "headers"}},
    {"th", {"colspan", "rowspan", "headers", "scope"}},
}};

constexpr std::array<std::string_view, 25> allowed_schemes = {
    "bitcoin", "ftp",  "ftps",        "geo", "http", "https", "im",  "irc", "ircs", "magnet", "mailto", "mms", "mx",
    "news",    "nntp", "openpgp4fpr", "sip", "sms",  "smsto", "ssh", "tel", "url",  "webcal", "wtai",   "xmpp"};

constexpr std::string_view preview_base = "quillmark-preview:/";

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool attribute_allowed(std::string_view element, std::string_view name) {
    if (contains(global_attributes, name)) return true;
    for (const ElementAttributes& entry : element_attributes) {
        if (entry.element == element) return contains(entry.names, name);
    }
    return false;
}

// Removes what a URL parser ignores (surrounding blanks and controls, tabs and line breaks inside)
// so that "java\tscript:" is seen as the scheme it is.
std::string normalize_url(std::string_view url) {
    std::size_t start = 0, end = url.size();
    while (start < end && static_cast<unsigned char>(url[start]) <= 0x20) ++start;
    while (end > start && static_cast<unsigned char>(url[end - 1]) <= 0x20) --end;
    std::string out;
    for (std::size_t i = start; i < end; ++i) {
        if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') out.push_back(url[i]);
    }
    return out;
}

// The URL's scheme in lower case, or none for a relative URL.
std::optional<std::string> url_scheme(std::string_view url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return lower(url.substr(0, i));
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::nullopt;
}

// A relative reference resolved against the preview base: dot segments removed from its path.
std::string rebase(std::string_view url) {
    if (url.starts_with("//")) return std::string("quillmark-preview:") + std::string(url);
    const std::size_t path_end = std::min(url.find_first_of("?#"), url.size());
    std::string_view path = url.substr(0, path_end);
    if (path.starts_with('/')) path.remove_prefix(1);
    std::vector<std::string_view> segments;
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (segment == ".") {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(segment);
        }
        if (last) break;
        path.remove_prefix(slash + 1);
    }
    std::string out(preview_base);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out.push_back('/');
        out += segments[i];
    }
    out += url.substr(path_end);
    return out;
}

// The kept form of a URL attribute, or none when its scheme is not allowed.
std::optional<std::string> checked_url(std::string_view value) {
    const std::string url = normalize_url(value);
    const auto scheme = url_scheme(url);
    if (!scheme) return rebase(url);
    if (!contains(allowed_schemes, *scheme)) return std::nullopt;
    return url;
}

void append_escaped(std::string& out, std::string_view text, bool attribute) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default:
                out.push_back(c);
        }
    }
}

std::string element_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return lower(std::string_view(original.data, original.length));
}

struct GumboOutputDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// One attribute of an allowed element as the output has it, if it stays at all.
void append_attribute(std::string& out, std::string_view element, std::string_view name, std::string_view value) {
    if (!attribute_allowed(element, name) || name == "rel") return;
    std::optional<std::string> kept;
    if (name == "href" || name == "cite") {
        kept = checked_url(value);
        if (!kept) return;
        value = *kept;
    }
    out += ' ';
    out += name;
    out += "=\"";
    append_escaped(out, value, true);
    out += '"';
}

void close_open_tag(std::string& out, std::string_view element) {
    if (element == "a") out += " rel=\"noopener noreferrer\"";
    out += '>';
}

void open_tag(std::string& out, const std::string& name, const GumboElement& element) {
    out += '<';
    out += name;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        append_attribute(out, name, lower(attribute->name), attribute->value);
    }
    close_open_tag(out, name);
}

std::unique_ptr<GumboOutput, GumboOutputDeleter> parse_fragment(std::string_view fragment) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    return std::unique_ptr<GumboOutput, GumboOutputDeleter>(
        gumbo_parse_with_options(&options, fragment.data(), fragment.size()));
}

// Script and style go with their content; foreign content (svg, math) with its root.
bool dropped_with_content(const GumboElement& element, std::string_view name) {
    return name == "script" || name == "style" || element.tag_namespace != GUMBO_NAMESPACE_HTML;
}

}  // namespace

std::string dropped_elements_left_open(std::string_view fragment) {
    const auto output = parse_fragment(fragment);
    if (!output) return {};
    std::string end_tags;
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& element = node->v.element;
        const std::string name = element_name(element);
        // Ended only by the end of the fragment: its end tag never came.
        if (node != output->root && dropped_with_content(element, name) && element.end_pos.offset >= fragment.size()) {
            end_tags.insert(0, "</" + name + ">");
        }
        for (unsigned i = 0; i < element.children.length; ++i) {
            pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
        }
    }
    return end_tags;
}

std::string sanitize_preview_html(std::string_view fragment) {
    const auto output = parse_fragment(fragment);
    if (!output) return {};
    struct Frame {
        const GumboVector* children;
        unsigned next = 0;
        std::string close;  // the end tag written after the children, empty when unwrapped
    };
    std::string out;
    out.reserve(fragment.size());
    std::vector<Frame> stack;
    stack.push_back({&output->root->v.element.children, 0, {}});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.children->length) {
            out += frame.close;
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(frame.children->data[frame.next++]);
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                append_escaped(out, node->v.text.text, false);
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement& element = node->v.element;
                const std::string name = element_name(element);
                if (dropped_with_content(element, name)) break;
                if (!contains(allowed_elements, name)) {
                    stack.push_back({&element.children, 0, {}});
                    break;
                }
                open_tag(out, name, element);
                if (name == "br" || name == "hr" || name == "input") break;
                stack.push_back({&element.children, 0, "</" + name + ">"});
                break;
            }
            case GUMBO_NODE_COMMENT:
            case GUMBO_NODE_DOCUMENT:
                break;
        }
    }
    return out;
}

}  // namespace quillmark

namespace quillmark {

namespace {

// Where an element of cmark-gfm's rendering may stand so that an HTML parser keeps it where it is
// written: blocks where blocks go, list items in lists, table parts in their parents, phrasing and
// text where text goes (only blanks elsewhere: a table's text would be moved out of it). Anywhere
// else the parser would close, move or add elements.
enum class Place : std::uint8_t { block, item, table_section, row, cell, phrase };

struct MarkupTag {
    std::string_view name;
    Place place;
    bool is_void = false;
    bool holds_blocks = false;  // blocks may open directly inside
    bool holds_text = false;    // text and phrasing may stand directly inside
    bool is_list = false;
};

constexpr std::array<MarkupTag, 29> markup_tags = {{
    {"p", Place::block, false, false, true},
    {"li", Place::item, false, true, true},
    {"a", Place::phrase, false, false, true},
    {"code", Place::phrase, false, false, true},
    {"em", Place::phrase, false, false, true},
    {"strong", Place::phrase, false, false, true},
    {"ul", Place::block, false, false, false, true},
    {"ol", Place::block, false, false, false, true},
    {"h1", Place::block, false, false, true},
    {"h2", Place::block, false, false, true},
    {"h3", Place::block, false, false, true},
    {"h4", Place::block, false, false, true},
    {"h5", Place::block, false, false, true},
    {"h6", Place::block, false, false, true},
    {"pre", Place::block, false, false, true},
    {"td", Place::cell, false, false, true},
    {"tr", Place::row},
    {"th", Place::cell, false, false, true},
    {"del", Place::phrase, false, false, true},
    {"br", Place::phrase, true},
    {"input", Place::phrase, true},
    {"img", Place::phrase, true},
    {"sup", Place::phrase, false, false, true},
    {"hr", Place::block, true},
    {"blockquote", Place::block, false, true},
    {"table", Place::block},
    {"thead", Place::table_section},
    {"tbody", Place::table_section},
    {"section", Place::block, false, true},
}};

const MarkupTag* find_markup_tag(std::string_view name) {
    for (const MarkupTag& tag : markup_tags) {
        if (tag.name == name) return &tag;
    }
    return nullptr;
}

bool tag_allowed(const MarkupTag& tag) {
    static const auto allowed = [] {
        std::array<bool, markup_tags.size()> flags{};
        for (std::size_t i = 0; i < markup_tags.size(); ++i) flags[i] = contains(allowed_elements, markup_tags[i].name);
        return flags;
    }();
    return allowed[static_cast<std::size_t>(&tag - markup_tags.data())];
}

// Whether an element may open directly inside `parent` (none: the fragment's root) and stay there.
bool fits_in(const MarkupTag& tag, const MarkupTag* parent) {
    switch (tag.place) {
        case Place::block:
            return parent == nullptr || parent->holds_blocks;
        case Place::item:
            return parent != nullptr && parent->is_list;
        case Place::table_section:
            return parent != nullptr && parent->name == "table";
        case Place::row:
            return parent != nullptr && parent->place == Place::table_section;
        case Place::cell:
            return parent != nullptr && parent->place == Place::row;
        case Place::phrase:
            return parent != nullptr && parent->holds_text;
    }
    return false;
}

// Bytes copied through as they are: printable ASCII other than the references' "&", the tags' "<"
// and ">" (escaped on output).
constexpr std::array<bool, 256> plain_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7f; ++c) plain[static_cast<std::size_t>(c)] = c != '&' && c != '<' && c != '>';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

// A well-formed UTF-8 sequence at `text[i]` of a character that an HTML parser passes on unchanged
// (no C1 control, no noncharacter): its length, or 0.
std::size_t kept_utf8_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3f);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    if (code <= 0x9f || (code >= 0xfdd0 && code <= 0xfdef) || (code & 0xfffe) == 0xfffe) return 0;
    return length;
}

struct CharacterReference {
    std::string_view written, character;
};
// The references cmark-gfm writes in text and attribute values.
constexpr std::array<CharacterReference, 5> character_references = {{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#x27;", "'"},
}};

// Appends the characters an HTML parser reads from cmark-gfm's escaped text, escaped again for
// the output when `escape` is set; false when the text holds anything else. Line breaks are
// normalised as the parser does (CR LF and CR to LF); `blank` tells whether only blanks were read.
bool append_characters(std::string& out, std::string_view raw, bool escape, bool& blank) {
    blank = true;
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t run = i;
        while (i < raw.size() && plain_bytes[static_cast<unsigned char>(raw[i])]) {
            if (raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\n') blank = false;
            ++i;
        }
        out.append(raw.substr(run, i - run));
        if (i == raw.size()) break;
        const char c = raw[i];
        if (c == '\r') {
            if (i + 1 == raw.size() || raw[i + 1] != '\n') out += '\n';
            ++i;
        } else if (c == '&') {
            const CharacterReference* found = nullptr;
            for (const CharacterReference& reference : character_references) {
                if (raw.substr(i).starts_with(reference.written)) found = &reference;
            }
            if (found == nullptr) return false;
            if (escape) {
                append_escaped(out, found->character, false);
            } else {
                out += found->character;
            }
            i += found->written.size();
            blank = false;
        } else if (c == '>') {
            out += escape ? "&gt;" : ">";
            ++i;
            blank = false;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = kept_utf8_length(raw, i);
            if (length == 0) return false;
            out.append(raw.substr(i, length));
            i += length;
            blank = false;
        } else {
            return false;  // "<", controls
        }
    }
    return true;
}

bool is_name_byte(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (!first && ((c >= '0' && c <= '9') || c == '-'));
}

// Reads a lower-case name at `text[i]`, moving `i` past it.
std::string_view read_name(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && is_name_byte(text[i], i == start)) ++i;
    return text.substr(start, i - start);
}

struct RawAttribute {
    std::string_view name;
    std::string value;
};

}  // namespace

std::optional<std::string> sanitize_rendered_markdown_html(std::string_view fragment) {
    std::string out;
    out.reserve(fragment.size());
    std::vector<const MarkupTag*> open;  // the open elements, innermost last
    std::size_t open_links = 0;
    std::vector<RawAttribute> attributes;
    std::size_t i = 0;
    while (i < fragment.size()) {
        const MarkupTag* parent = open.empty() ? nullptr : open.back();
        if (fragment[i] != '<') {
            const std::size_t end = std::min(fragment.find('<', i), fragment.size());
            bool blank = true;
            if (!append_characters(out, fragment.substr(i, end - i), true, blank)) return std::nullopt;
            // Text outside text containers would be moved (tables) or would need elements added.
            if (!blank && (parent == nullptr || !parent->holds_text)) return std::nullopt;
            i = end;
            continue;
        }
        ++i;
        if (i < fragment.size() && fragment[i] == '/') {
            ++i;
            const std::string_view name = read_name(fragment, i);
            if (i >= fragment.size() || fragment[i] != '>' || parent == nullptr || parent->name != name) {
                return std::nullopt;
            }
            ++i;
            if (tag_allowed(*parent)) {
                out += "</";
                out += name;
                out += '>';
            }
            if (name == "a") --open_links;
            open.pop_back();
            continue;
        }
        const MarkupTag* tag = find_markup_tag(read_name(fragment, i));
        if (tag == nullptr || !fits_in(*tag, parent) || (tag->name == "a" && open_links > 0)) return std::nullopt;
        std::size_t count = 0;
        bool self_closing = false;
        while (true) {
            if (i >= fragment.size()) return std::nullopt;
            if (fragment[i] == '>') break;
            if (fragment.substr(i).starts_with(" />")) {
                self_closing = true;
                i += 2;
                break;
            }
            if (fragment[i] != ' ') return std::nullopt;
            ++i;
            const std::string_view name = read_name(fragment, i);
            if (name.empty()) return std::nullopt;
            for (std::size_t k = 0; k < count; ++k) {
                if (attributes[k].name == name) return std::nullopt;  // the parser keeps only the first
            }
            if (count == attributes.size()) attributes.emplace_back();
            RawAttribute& attribute = attributes[count++];
            attribute.name = name;
            attribute.value.clear();
            if (i < fragment.size() && fragment[i] == '=') {
                if (i + 1 >= fragment.size() || fragment[i + 1] != '"') return std::nullopt;
                i += 2;
                const std::size_t close = fragment.find('"', i);
                if (close == std::string_view::npos) return std::nullopt;
                bool blank = true;
                if (!append_characters(attribute.value, fragment.substr(i, close - i), false, blank)) {
                    return std::nullopt;
                }
                i = close + 1;
            }
        }
        ++i;                                                     // '>'
        if (self_closing && !tag->is_void) return std::nullopt;  // the parser would leave it open
        if (tag_allowed(*tag)) {
            out += '<';
            out += tag->name;
            for (std::size_t k = 0; k < count; ++k) {
                append_attribute(out, tag->name, attributes[k].name, attributes[k].value);
            }
            close_open_tag(out, tag->name);
        }
        if (tag->is_void) continue;
        // The parser drops a line feed right after <pre>.
        if (tag->name == "pre" && i < fragment.size() && (fragment[i] == '\n' || fragment[i] == '\r')) {
            return std::nullopt;
        }
        if (tag->name == "a") ++open_links;
        open.push_back(tag);
    }
    if (!open.empty()) return std::nullopt;
    return out;
}

}  // namespace quillmark
