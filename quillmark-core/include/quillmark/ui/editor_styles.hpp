// The document editor's colours and display options, computed from the editor preferences, the
// document's line ending and its size. Plain values that the editor view passes to the editor
// component.
#pragma once

#include <optional>

#include "quillmark/base/theme.hpp"
#include "quillmark/preferences/editor_display.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

enum class CurrentLineIndicator : std::uint8_t { none, background, frame };
enum class EolMarker : std::uint8_t { lf, crlf, cr };
enum class LargeDocument : std::uint8_t { no, yes };

// The editor preferences the editor style reads.
struct EditorLookPreferences {
    Theme theme = Theme::light;
    EditorDisplay display;
    bool fixed_line_number_width = false;
    CurrentLineIndicator current_line_indicator = CurrentLineIndicator::background;
};

struct DocumentEditorStyle {
    Rgba text, background, gutter_background;
    Rgba line_numbers, caret, selection, whitespace, input_underline, indent_guides;
    // Selected text is drawn in this colour over `selection`, readable against it.
    Rgba selection_text;
    // The switches as the view shows them: wrapping may be off for a large document.
    EditorDisplay display;
    EolMarker eol_marker = EolMarker::lf;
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

}  // namespace quillmark
