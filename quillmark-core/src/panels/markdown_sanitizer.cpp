// The export's HTML sanitiser: gumbo's tree of the fragment (parsed in a body context) walked
// with an explicit stack, so deeply nested lists cannot exhaust the thread's stack.
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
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

void open_tag(std::string& out, const std::string& name, const GumboElement& element) {
    out += '<';
    out += name;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const std::string attribute_name = lower(attribute->name);
        if (!attribute_allowed(name, attribute_name) || attribute_name == "rel") continue;
        std::string value = attribute->value;
        if (attribute_name == "href" || attribute_name == "cite") {
            auto kept = checked_url(value);
            if (!kept) continue;
            value = std::move(*kept);
        }
        out += ' ';
        out += attribute_name;
        out += "=\"";
        append_escaped(out, value, true);
        out += '"';
    }
    if (name == "a") out += " rel=\"noopener noreferrer\"";
    out += '>';
}

}  // namespace

std::string sanitize_preview_html(std::string_view fragment) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(
        gumbo_parse_with_options(&options, fragment.data(), fragment.size()));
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
                // Script and style go with their content; foreign content (svg, math) with its root.
                if (name == "script" || name == "style" || element.tag_namespace != GUMBO_NAMESPACE_HTML) break;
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
