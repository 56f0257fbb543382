/*
 * Turns Markdown into plain text or into a complete HTML page by way of a cmark-gfm tree. The
 * plain text is written during one walk over the tree. For the page, the tree is first edited
 * (attributes added to headings, dropped elements closed), then rendered with raw HTML let
 * through, sanitised and wrapped in a head with theme colours and custom CSS. The edits come
 * before the rendering because the sanitiser sees only the finished markup. Whether the Markdown
 * held raw HTML is carried along with the rendering and decides which sanitiser reads it first.
 */
#include "quillmark/panels/markdown_preview.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/panels/markdown_parse.hpp"

namespace quillmark {

namespace {

// Compares by name because extension nodes such as table cells have no constant in cmark's core
// node enum.
bool has_type_string(cmark_node* node, const char* name) {
    const char* type = cmark_node_get_type_string(node);
    return type != nullptr && std::strcmp(type, name) == 0;
}

// A paragraph directly in an item of a tight list ends with its item, not on its own.
bool in_tight_item(cmark_node* paragraph) {
    // Only the direct parent counts: a paragraph in a block quote inside a tight item has the
    // quote as its parent, so it still ends its own line.
    cmark_node* item = cmark_node_parent(paragraph);
    if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    cmark_node* list = cmark_node_parent(item);
    return list != nullptr && cmark_node_get_list_tight(list) != 0;
}

void append_literal(std::string& out, cmark_node* node) {
    if (const char* literal = cmark_node_get_literal(node)) out += literal;
}

// Pairs of the text searched for and the label reported. The texts must be lower case, since
// check_custom_css looks for them in a lowered copy. With several matches, the first entry in this
// order is the one named.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> css_constructs = {{
    {"@import", "@import"},
    {"url(", "external URLs"},
    {"expression(", "CSS expressions"},
    {"javascript:", "JavaScript URLs"},
    {"behavior:", "native behaviors"},
    {"-moz-binding", "native bindings"},
}};

// The views point at string literals, so copies stay valid for the whole run.
struct ThemeColours {
    std::string_view scheme, background, text, code, border;
};

ThemeColours theme_colours(Theme theme) {
    if (theme == Theme::dark) return {"dark", "#282c34", "#d1d5db", "#20242b", "#505662"};
    return {"light", "#ffffff", "#24292f", "#f6f8fa", "#d0d7de"};
}

// Accepts no quotes, blanks, ampersands or angle brackets, which is why heading_attributes can
// write the names between quotes without escaping. Widening the set would need escaping there. An
// id may also hold ':' and '.'.
bool is_attribute_name(std::string_view text, bool id) {
    if (text.empty()) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || (id && (c == ':' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

// "{#id .class}" at the end of a heading's text: the text before it and the attributes to add.
struct HeadingAttributes {
    std::string text;
    // Starts with a space, so it can be inserted directly before the '>' of a start tag.
    std::string attributes;
};

// "Setup {#install .wide .top}" has its brace at 6, giving the text "Setup" and the attributes
// id="install" class="wide top". One token that is neither a valid id nor a valid class refuses
// the whole block, which then stays visible as text. A later id replaces an earlier one, while
// classes add up in the order written.
std::optional<HeadingAttributes> heading_attributes(std::string_view text) {
    if (!text.ends_with('}')) return std::nullopt;
    const std::size_t open = text.rfind('{');
    if (open == std::string_view::npos) return std::nullopt;
    // The 2 stands for the two braces; "{}" gives an empty view, as the opening brace is at least
    // one place before the closing one.
    std::string_view inside = text.substr(open + 1, text.size() - open - 2);
    std::optional<std::string> id;
    std::vector<std::string> classes;
    while (!inside.empty()) {
        const std::size_t start = inside.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        inside.remove_prefix(start);
        // The last token has no blank after it, so find returns npos and the minimum takes the
        // rest of the text.
        const std::size_t end = std::min(inside.find(' '), inside.size());
        const std::string_view token = inside.substr(0, end);
        inside.remove_prefix(end);
        if (token.starts_with('#') && is_attribute_name(token.substr(1), true)) {
            id = std::string(token.substr(1));
        } else if (token.starts_with('.') && is_attribute_name(token.substr(1), false)) {
            classes.emplace_back(token.substr(1));
        } else {
            return std::nullopt;
        }
    }
    // Braces with nothing but blanks inside are ordinary text.
    if (!id && classes.empty()) return std::nullopt;
    HeadingAttributes result;
    result.text = std::string(text.substr(0, open));
    while (!result.text.empty() && (result.text.back() == ' ' || result.text.back() == '\t')) result.text.pop_back();
    if (id) result.attributes += fmt::format(" id=\"{}\"", *id);
    if (!classes.empty()) {
        result.attributes += " class=\"";
        for (std::size_t i = 0; i < classes.size(); ++i) result.attributes += (i ? " " : "") + classes[i];
        result.attributes += "\"";
    }
    return result;
}

// Headings ending in an attribute block become raw HTML blocks of their own rendering with the
// attributes added; the sanitiser then keeps what it allows of them. Returns whether the Markdown
// itself held raw HTML.
bool apply_heading_attributes(MarkdownTree& tree, int options) {
    // Headings are gathered first and changed after the iterator is gone, because replacing and
    // freeing nodes under a running cmark iterator would leave it on freed memory. The walk also
    // ends before the new HTML blocks exist, so they do not count as raw HTML of the Markdown.
    std::vector<cmark_node*> headings;
    bool raw_html = false;
    {
        const std::unique_ptr<cmark_iter, CmarkIterDeleter> iter(cmark_iter_new(tree.document.get()));
        for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
            if (event != CMARK_EVENT_ENTER) continue;
            cmark_node* node = cmark_iter_get_node(iter.get());
            const cmark_node_type type = cmark_node_get_type(node);
            if (type == CMARK_NODE_HEADING) headings.push_back(node);
            if (type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_HTML_INLINE) raw_html = true;
        }
    }
    cmark_llist* extensions = cmark_parser_get_syntax_extensions(tree.parser.get());
    for (cmark_node* heading : headings) {
        cmark_node* last = cmark_node_last_child(heading);
        // The block must be in the heading's last text node; a heading that ends in code or
        // emphasis stays as it is.
        if (last == nullptr || cmark_node_get_type(last) != CMARK_NODE_TEXT) continue;
        const char* literal = cmark_node_get_literal(last);
        const auto found = heading_attributes(literal != nullptr ? literal : "");
        if (!found) continue;
        // The text is cut before rendering so that the braces do not show up in the HTML.
        cmark_node_set_literal(last, found->text.c_str());
        const std::unique_ptr<char, CmarkTextDeleter> rendered(cmark_render_html(heading, options, extensions));
        std::string html = rendered.get();
        // The first '>' ends the heading's start tag: in "<h2>Setup</h2>" it is at 3, so the
        // attributes land right after "<h2". The sanitiser keeps the class but not the id; both
        // remain in the unsanitised rendering.
        const std::size_t tag_end = html.find('>');
        if (!html.starts_with("<h") || tag_end == std::string::npos) continue;
        html.insert(tag_end, found->attributes);
        cmark_node* block = cmark_node_new(CMARK_NODE_HTML_BLOCK);
        cmark_node_set_literal(block, html.c_str());
        cmark_node_replace(heading, block);
        // Replacing only unlinks the heading, so it is freed here with its children; the new block
        // now belongs to the tree.
        cmark_node_free(heading);
    }
    return raw_html;
}

// Whether raw HTML opens an element the sanitiser drops with all it holds.
bool opens_dropped_element(const char* literal) {
    // A cheap filter ahead of the real parse: a name that merely begins alike, such as
    // "<stylesheet", also matches, and dropped_elements_left_open then decides. The '>' is left
    // out of the search so that tags with attributes are found.
    if (literal == nullptr) return false;
    const std::string lowered = ascii_lower(literal);
    return std::ranges::any_of(std::array<std::string_view, 4>{"<script", "<style", "<svg", "<math"},
                               [&](std::string_view name) { return lowered.find(name) != std::string::npos; });
}

// The paragraph, heading or table cell whose inlines hold `node`.
cmark_node* inline_block(cmark_node* node) {
    // Climbs through emphasis, links and other inlines. Null means that none of the three blocks
    // lies above, and the caller skips the node.
    cmark_node* block = cmark_node_parent(node);
    while (block != nullptr && cmark_node_get_type(block) != CMARK_NODE_PARAGRAPH &&
           cmark_node_get_type(block) != CMARK_NODE_HEADING && !has_type_string(block, "table_cell")) {
        block = cmark_node_parent(block);
    }
    return block;
}

// A script, style, svg or math element that raw HTML leaves open would take everything after it
// into what the sanitiser drops: it ends with its HTML block, or with the paragraph, heading or
// cell its tag stands in.
void close_dropped_elements(MarkdownTree& tree, int options) {
    // Filled before any change, so no node is added under the running iterator.
    std::vector<cmark_node*> blocks;
    {
        const std::unique_ptr<cmark_iter, CmarkIterDeleter> iter(cmark_iter_new(tree.document.get()));
        for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
            if (event != CMARK_EVENT_ENTER) continue;
            cmark_node* node = cmark_iter_get_node(iter.get());
            const cmark_node_type type = cmark_node_get_type(node);
            if (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_HTML_INLINE) continue;
            if (!opens_dropped_element(cmark_node_get_literal(node))) continue;
            cmark_node* block = type == CMARK_NODE_HTML_BLOCK ? node : inline_block(node);
            // Inlines of one block come one after another in the walk, so comparing with the last
            // entry is enough to list a paragraph with both "<svg>" and "<style>" once.
            if (block != nullptr && (blocks.empty() || blocks.back() != block)) blocks.push_back(block);
        }
    }
    cmark_llist* extensions = cmark_parser_get_syntax_extensions(tree.parser.get());
    for (cmark_node* block : blocks) {
        if (cmark_node_get_type(block) == CMARK_NODE_HTML_BLOCK) {
            // Not null: a block without a literal was turned away by opens_dropped_element.
            std::string literal = cmark_node_get_literal(block);
            const std::string end_tags = dropped_elements_left_open(literal);
            if (end_tags.empty()) continue;
            // The end tags come innermost first: "<svg><g>" left open gains "</g></svg>".
            literal += end_tags;
            cmark_node_set_literal(block, literal.c_str());
            continue;
        }
        // An inline start tag and its end tag are separate nodes, so one literal cannot tell
        // whether the element was closed; the whole block is rendered and checked.
        const std::unique_ptr<char, CmarkTextDeleter> rendered(cmark_render_html(block, options, extensions));
        const std::string end_tags = dropped_elements_left_open(rendered.get());
        if (end_tags.empty()) continue;
        cmark_node* closing = cmark_node_new(CMARK_NODE_HTML_INLINE);
        cmark_node_set_literal(closing, end_tags.c_str());
        // As the last child, the end tags are rendered before the block's own end tag. The block
        // takes ownership of the node.
        cmark_node_append_child(block, closing);
    }
}

// Without the unsafe option cmark would leave out raw HTML before the sanitiser could judge it.
// Parsing, the partial renderings and the final one share this value so that they agree.
constexpr int export_options = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES;

struct RenderedHtml {
    std::unique_ptr<char, CmarkTextDeleter> html;
    bool raw_html = false;
    // Points into `html`, so it must not outlive this object; empty when nothing was rendered.
    [[nodiscard]] std::string_view view() const { return html ? std::string_view(html.get()) : std::string_view(); }
};

RenderedHtml render_export_html(std::string_view markdown) {
    MarkdownTree tree = parse_markdown(markdown, export_options);
    RenderedHtml rendered;
    // Runs first because its result decides whether the next step is needed, and because a heading
    // it turned into an HTML block must be checked in that form.
    rendered.raw_html = apply_heading_attributes(tree, export_options);
    if (rendered.raw_html) close_dropped_elements(tree, export_options);
    rendered.html.reset(
        cmark_render_html(tree.document.get(), export_options, cmark_parser_get_syntax_extensions(tree.parser.get())));
    return rendered;
}

}  // namespace

std::string markdown_render_status_text(MarkdownRenderState state, std::uint64_t bytes) {
    switch (state) {
        case MarkdownRenderState::rendered:
            return fmt::format("Rendered {} byte{}", bytes, bytes == 1 ? "" : "s");
        case MarkdownRenderState::empty:
            return "Empty document";
        case MarkdownRenderState::no_document:
            break;
    }
    // Also reached by a value outside the enumerators.
    return "No active document";
}

// Entering a node writes its content and leaving it writes the line end. The item "- a" of a tight
// list gives "• a" and one line feed; in a loose list the paragraph adds a second. Ordered items
// get the same bullet, and raw HTML and link targets are left out.
std::string render_markdown_text(std::string_view markdown) {
    std::string out;
    if (markdown.empty()) return out;
    out.reserve(markdown.size());
    MarkdownTree tree = parse_markdown(markdown, CMARK_OPT_DEFAULT);
    const std::unique_ptr<cmark_iter, CmarkIterDeleter> iter(cmark_iter_new(tree.document.get()));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        // Leaf nodes such as text, code and breaks have no exit event in cmark, so they are dealt
        // with entirely here.
        if (event == CMARK_EVENT_ENTER) {
            switch (type) {
                case CMARK_NODE_ITEM:
                    out += "\u2022 ";
                    // Task items share the plain item's node type and differ only in their type
                    // string.
                    if (has_type_string(node, "tasklist")) {
                        out += cmark_gfm_extensions_get_tasklist_item_checked(node) ? "\u2611 " : "\u2610 ";
                    }
                    break;
                case CMARK_NODE_TEXT:
                case CMARK_NODE_CODE:
                    append_literal(out, node);
                    break;
                case CMARK_NODE_CODE_BLOCK:
                    append_literal(out, node);
                    // A code block's literal normally ends with its own line feed, so this one
                    // leaves a blank line after it.
                    out += '\n';
                    break;
                case CMARK_NODE_SOFTBREAK:
                case CMARK_NODE_LINEBREAK:
                    out += '\n';
                    break;
                case CMARK_NODE_THEMATIC_BREAK:
                    out += "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n";
                    break;
                default:
                    break;
            }
            continue;
        }
        if (type == CMARK_NODE_PARAGRAPH) {
            if (!in_tight_item(node)) out += '\n';
        } else if (type == CMARK_NODE_HEADING || type == CMARK_NODE_ITEM || has_type_string(node, "table_row") ||
                   has_type_string(node, "table_header")) {
            // The header row ends like the body rows, so its cells do not run into the first row.
            out += '\n';
        }
    }
    return out;
}

// `construct` is used only for disallowed CSS; the two size errors leave it empty.
std::string MarkdownPreviewError::message() const {
    switch (kind) {
        case Kind::input_too_large:
            return "Markdown input exceeds the 8 MiB preview limit";
        case Kind::css_too_large:
            return "custom CSS exceeds the 32 KiB limit";
        case Kind::disallowed_css:
            break;
    }
    return "custom CSS contains a disallowed construct: " + construct;
}

// A plain substring search, so a listed text is refused inside CSS comments and strings too. CSS
// of exactly the limit passes.
std::expected<void, MarkdownPreviewError> check_custom_css(std::string_view css) {
    if (css.size() > custom_css_limit)
        return std::unexpected(MarkdownPreviewError{MarkdownPreviewError::Kind::css_too_large, {}});
    // Only this copy is lowered, so that "URL(" is found; the page receives the CSS as written.
    std::string lowered(css);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto refuse = [](std::string_view label) {
        return std::unexpected(MarkdownPreviewError{MarkdownPreviewError::Kind::disallowed_css, std::string(label)});
    };
    for (const auto& [text, label] : css_constructs) {
        if (lowered.find(text) != std::string::npos) return refuse(label);
    }
    // "</style>" would end the style element; an escape could spell any construct above.
    if (lowered.find('<') != std::string::npos) return refuse("HTML markup");
    if (lowered.find('\\') != std::string::npos) return refuse("CSS escapes");
    return {};
}

namespace {

// The export's body: cmark-gfm's HTML, sanitised.
std::string sanitised_markdown_body(std::string_view markdown) {
    const RenderedHtml rendered = render_export_html(markdown);
    // Without raw HTML the rendering is well-formed and read in one pass; raw HTML can rearrange
    // what surrounds it (unclosed elements, misnesting, tables), which only a full HTML parse gets
    // right, and so can anything else the one pass does not know.
    std::optional<std::string> one_pass;
    // No value means the one pass met something it does not handle, for instance a control
    // character in the text, and the full parse starts again from the same rendering. An empty
    // string is a valid result and does not trigger that.
    if (!rendered.raw_html) one_pass = sanitize_rendered_markdown_html(rendered.view());
    return one_pass ? std::move(*one_pass) : sanitize_preview_html(rendered.view());
}

}  // namespace

MarkdownPreviewColours markdown_preview_colours(Theme theme) {
    const ThemeColours colours = theme_colours(theme);
    return {colours.background, colours.text};
}

// Both checks come before parsing, so refused input costs no rendering. The CSS check must stay
// ahead of the assembly, because the CSS is inserted unescaped and the refusal of '<' is what
// keeps it inside the style element.
std::expected<std::string, MarkdownPreviewError> render_markdown_html(std::string_view markdown, std::string_view css,
                                                                      Theme theme) {
    if (markdown.size() > markdown_export_limit) {
        return std::unexpected(MarkdownPreviewError{MarkdownPreviewError::Kind::input_too_large, {}});
    }
    if (auto checked = check_custom_css(css); !checked) return std::unexpected(checked.error());
    const std::string body = sanitised_markdown_body(markdown);
    const ThemeColours colours = theme_colours(theme);
    std::string document;
    // The 1024 is room for the fixed markup; it only saves reallocations and limits nothing.
    document.reserve(body.size() + css.size() + 1024);
    document += "<!doctype html><html><head><meta charset=\"utf-8\">";
    // Nothing loads by default and images come only from data URLs. Inline styles must be allowed,
    // or the style element below would have no effect.
    document +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src "
        "'unsafe-inline'\">";
    document += "<style>";
    // In fmt strings a doubled brace prints one, giving "html{color-scheme:dark}"; the pieces
    // appended without fmt use single braces.
    document += fmt::format("html{{color-scheme:{}}}", colours.scheme);
    document += fmt::format(
        "body{{margin:0 auto;padding:24px;max-width:920px;background:{};color:{};font:15px/1.6 "
        "system-ui,-apple-system,sans-serif}}",
        colours.background, colours.text);
    document += fmt::format("pre,code{{background:{};border-radius:5px}}", colours.code);
    document += "pre{padding:14px;overflow:auto}code{padding:.15em .35em}table{border-collapse:collapse;width:100%}";
    document += fmt::format("th,td{{border:1px solid {};padding:6px 10px}}", colours.border);
    document += fmt::format("blockquote{{border-left:4px solid {};margin-left:0;padding-left:14px}}", colours.border);
    document += "a{color:#58a6ff}img{max-width:100%}";
    // Placed after the built-in rules so that it wins over them at equal specificity.
    document += css;
    document += "</style></head><body>";
    document += body;
    document += "</body></html>";
    return document;
}

UnsanitisedMarkdownHtml render_unsanitised_markdown_html(std::string_view markdown) {
    const RenderedHtml rendered = render_export_html(markdown);
    // Copies the text, since the buffer behind the view is freed with `rendered`.
    return {std::string(rendered.view()), rendered.raw_html};
}

}  // namespace quillmark
