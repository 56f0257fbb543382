// The Markdown preview's renderings of a document's UTF-8 text: the plain reading text of the side
// page (list bullets, task boxes and rules drawn as characters), for documents of any length, and
// the self-contained HTML document of the export, which loads nothing from the network (a Content Security
// Policy, no element or attribute that fetches, links only with allowed schemes, relative links
// rebased on "quillmark-preview:/"). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/base/theme.hpp"

namespace quillmark {

inline constexpr std::size_t markdown_export_limit = 8'388'608;  // 8 MiB of Markdown
inline constexpr std::size_t custom_css_limit = 32'768;          // 32 KiB of CSS

// The page's render state: rendered (with the source's byte count), empty document, none.
enum class MarkdownRenderState : std::uint8_t { rendered = 0, empty = 1, no_document = 2 };

// "Rendered N byte(s)" (plural unless N is 1), "Empty document", "No active document".
[[nodiscard]] std::string markdown_render_status_text(MarkdownRenderState state, std::uint64_t bytes);

// CommonMark with tables, strikethrough and task lists as plain reading text.
[[nodiscard]] std::string render_markdown_text(std::string_view markdown);

struct MarkdownPreviewError {
    enum class Kind : std::uint8_t { input_too_large, css_too_large, disallowed_css };
    Kind kind;
    std::string construct;  // the label of a disallowed construct
    [[nodiscard]] std::string message() const;
    friend bool operator==(const MarkdownPreviewError&, const MarkdownPreviewError&) = default;
};

// The label of the first disallowed construct in the CSS, if any: the six searched texts in their
// order, then markup ("<") and escapes ("\"), which could leave the style element or hide the others.
[[nodiscard]] std::expected<void, MarkdownPreviewError> check_custom_css(std::string_view css);

// The preview page's background and text colours, those of the export in the same theme.
struct MarkdownPreviewColours {
    std::string_view background;
    std::string_view text;
};
[[nodiscard]] MarkdownPreviewColours markdown_preview_colours(Theme theme);

// The export's whole HTML document.
[[nodiscard]] std::expected<std::string, MarkdownPreviewError> render_markdown_html(std::string_view markdown,
                                                                                    std::string_view css, Theme theme);

// The sanitiser alone, over an HTML fragment: allowed elements and attributes kept, links checked
// and rebased; what it removes never reaches the output.
[[nodiscard]] std::string sanitize_preview_html(std::string_view fragment);

// The end tags that close, innermost first, the script, style, svg and math elements an HTML
// fragment leaves open at its end (read as sanitize_preview_html reads it); empty when it closes
// them all.
[[nodiscard]] std::string dropped_elements_left_open(std::string_view fragment);

// The same result as sanitize_preview_html in one pass without building a tree, for the well-formed
// HTML that cmark-gfm renders from Markdown without raw HTML; none for a fragment holding anything
// else (unknown or misnested elements, other character references, control characters, text where
// an HTML parser would move it), which only the tree sanitiser reads as a browser would.
[[nodiscard]] std::optional<std::string> sanitize_rendered_markdown_html(std::string_view fragment);

// cmark-gfm's HTML of the export before sanitising (heading attributes applied), and whether the
// Markdown held raw HTML, which always goes through the tree sanitiser.
struct UnsanitisedMarkdownHtml {
    std::string html;
    bool raw_html = false;
};
[[nodiscard]] UnsanitisedMarkdownHtml render_unsanitised_markdown_html(std::string_view markdown);

inline constexpr std::string_view markdown_export_file_name = "preview.html";

}  // namespace quillmark
