// The styling adapter: paints a document's syntax state into its editor views. Highlight kinds,
// explicit span styles and the user's style overrides resolve to a text look (colour, weight,
// slant, font) that a small allocator maps onto Scintilla style numbers shared by every view;
// span backgrounds and underlines, links, smart highlights and decorations become indicators.
// Lines are styled lazily, only those a view is about to show and once per set of spans, so a
// new result costs the window thread the visible lines, not the document. Window thread only.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/base/theme.hpp"
#include "quillmark/documents/document_names.hpp"
#include "widgets/editor_style_adapter.hpp"

class QsciScintillaBase;

namespace quillmark {
struct MendedLines;
}

namespace quillmark::app {

class AppState;
class EditorView;

// What a style number draws text with; colours are 0xRRGGBB.
struct TextLook {
    std::uint32_t foreground = 0;
    bool bold = false;
    bool italic = false;
    std::optional<std::string> font_family;
    std::optional<std::uint8_t> font_size;
    friend auto operator<=>(const TextLook&, const TextLook&) = default;
};

// The editor's plain text look in a theme.
[[nodiscard]] TextLook default_text_look(Theme theme);

// Style numbers of the looks in use, one table for every view, so the style bytes of a shared
// document mean the same in both panes. Style 0 is the plain text; 32 to 39 are Scintilla's own.
class SyntaxStyleTable {
public:
    static constexpr std::size_t capacity = 248;

    // The look's number; a new look gets the next free number and is defined in every view
    // (through `on_allocate`). A full table answers 0: the text is drawn plain.
    int number_for(const TextLook& look);
    // Forgets every number: the looks of a new theme are allocated afresh.
    void reset(Theme theme);
    [[nodiscard]] Theme theme() const { return theme_; }
    [[nodiscard]] const std::vector<std::pair<int, TextLook>>& allocated() const { return allocated_; }

    std::function<void(int, const TextLook&)> on_allocate;

private:
    Theme theme_ = Theme::light;
    std::map<TextLook, int> numbers_;
    std::vector<std::pair<int, TextLook>> allocated_;
};

// Indicator numbers (Scintilla's container range starts at 8).
inline constexpr int span_background_indicator = 8;
inline constexpr int span_underline_indicator = 9;
inline constexpr int link_background_indicator = 10;
inline constexpr int link_underline_indicator = 11;
inline constexpr int smart_highlight_indicator = 12;
inline constexpr int decoration_indicator = 13;

// Makes a freshly built view draw syntax styles: the allocated styles and the indicators, and
// styling of the lines it is about to paint.
void attach_syntax_styling(AppState& state, EditorView& view);

// (Re)defines the allocated styles and the indicators in a view for the table's theme.
void define_syntax_styles(AppState& state, QsciScintillaBase& view);
// Defines one style number in a view; what the look leaves unset of the font comes from `base`.
void define_syntax_style(QsciScintillaBase& view, int number, const TextLook& look, Theme theme,
                         const EditorFont& base);

// The document's spans or look changed: forget what was styled, style what its views show now
// and repaint them.
void restyle_document(AppState& state, DocumentId id);

// The spans of `lines` changed and every other line's moved with the edits (`MendedLines`): only
// those lines are styled again, the others keep their styles; then the views repaint.
void restyle_document_lines(AppState& state, DocumentId id, const MendedLines& lines);

// Styles the lines first..last (inclusive, clamped) not yet styled from the current spans. Does
// nothing while the spans are older than the text (an edit is waiting for its analysis).
void style_document_lines(AppState& state, DocumentId id, std::size_t first, std::size_t last);

// The first and last document lines a view shows.
[[nodiscard]] std::pair<std::size_t, std::size_t> visible_document_lines(QsciScintillaBase& view);

}  // namespace quillmark::app
