/*
 * Translates the user's editor preferences and the state of one document into a complete editor
 * style. Colours come from a light and dark pair, and the result is a plain value that does not
 * follow later preference changes.
 */
#include "quillmark/ui/editor_styles.hpp"

namespace quillmark {

DocumentEditorStyle document_editor_style(const EditorLookPreferences& pr, LargeDocument large,
                                          bool deactivate_word_wrap, std::optional<EolMarker> eol) {
    const bool dark = pr.theme == Theme::dark;
    // The light colour comes first; swapping the arguments would swap the themes.
    auto pick = [dark](std::uint32_t light, std::uint32_t dark_colour) { return rgb(dark ? dark_colour : light); };
    DocumentEditorStyle s;
    s.text = pick(0x383A42, 0xABB2BF);
    s.background = pick(0xFAFAFA, 0x282C34);
    s.gutter_background = s.background;
    s.line_numbers = pick(0xA0A1A7, 0x5C6370);
    s.caret = pick(0x526FFF, 0x528BFF);
    s.selection = pick(0xE5E5E6, 0x3E4451);
    s.selection_text = s.text;
    s.whitespace = pick(0xA0A1A7, 0x5C6370);
    s.input_underline = pick(0x383A42, 0xABB2BF);
    s.indent_guides = pick(0xE5E5E6, 0x3E4451);
    s.display = pr.display;
    // Wrapping is dropped only if the document is large and the deactivation is on; the stored
    // preference is not touched.
    s.display.word_wrap = pr.display.word_wrap && !(large == LargeDocument::yes && deactivate_word_wrap);
    s.eol_marker = eol.value_or(EolMarker::lf);
    s.fixed_line_number_columns = pr.fixed_line_number_width ? 4 : 0;
    // Colours not set here keep their defaults from DocumentEditorStyle.
    switch (pr.current_line_indicator) {
        case CurrentLineIndicator::none:
            break;
        case CurrentLineIndicator::background:
            s.current_line_background = pick(0xE8EFFA, 0x2F353E);
            s.gutter_current_line_background = pick(0xDCE5F2, 0x363D48);
            break;
        case CurrentLineIndicator::frame:
            s.current_line_frame = pick(0x496FAB, 0x89A6D3);
            break;
    }
    return s;
}

}  // namespace quillmark
