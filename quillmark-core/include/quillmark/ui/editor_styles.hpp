// The document editor's colours and display options, computed from the editor preferences, the
// document's line ending and its size; and the look of the one-line search fields. Plain values
// that the editor view passes to the editor component.
#pragma once

#include <optional>

#include "quillmark/base/theme.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

enum class CurrentLineIndicator : std::uint8_t { none, background, frame };
enum class EolMarker : std::uint8_t { lf, crlf, cr };
enum class LargeDocument : std::uint8_t { no, yes };

// The editor preference switches the editor style reads.
struct EditorLookPreferences {
    Theme theme = Theme::light;
    bool word_wrap = false;
    bool show_whitespace = false;
    bool show_end_of_line = false;
    bool show_wrap_symbols = false;
    bool show_indent_guides = false;
    bool show_line_numbers = true;
    bool fixed_line_number_width = false;
    CurrentLineIndicator current_line_indicator = CurrentLineIndicator::background;
};

struct DocumentEditorStyle {
    Rgba text, background, gutter_background;
    Rgba line_numbers, caret, selection, whitespace, input_underline, indent_guides;
    bool word_wrap = false;
    bool show_whitespace = false;
    bool show_end_of_line = false;
    EolMarker eol_marker = EolMarker::lf;
    bool show_wrap_symbols = false;
    bool show_indent_guides = false;
    bool gutter_visible = true;
    int fixed_line_number_columns = 0;  // 0 is automatic width
    std::optional<Rgba> current_line_background;
    std::optional<Rgba> gutter_current_line_background;
    std::optional<Rgba> current_line_frame;

    friend bool operator==(const DocumentEditorStyle&, const DocumentEditorStyle&) = default;
};

// `eol` is none when the document is not found; `deactivate_word_wrap` is the performance
// preference that turns wrapping off for large documents.
[[nodiscard]] DocumentEditorStyle document_editor_style(const EditorLookPreferences& preferences, LargeDocument large,
                                                        bool deactivate_word_wrap, std::optional<EolMarker> eol);

struct FieldEditorStyle {
    bool gutter_visible = false;
    bool word_wrap = true;
    bool scroll_beyond_last_line = false;
    Rgba caret, selection;
    Rgba current_line_background = transparent;
};

[[nodiscard]] FieldEditorStyle field_editor_style(const UiPalette& palette);

}  // namespace quillmark
