// The looks of the Style Configurator window as style data: its cards and list panels, the
// selectable rows, the theme buttons, the override badge, the message box and the live preview
// of the typed fields. Pure functions; the program's style adapter applies them.
#pragma once

#include <optional>
#include <string>

#include "quillmark/styles/style_editor.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

inline constexpr std::string_view style_preview_sample = "AaBbCc  0123  { syntax_preview(); }";
inline constexpr std::string_view style_message_hint = "Preview changes are local until Apply or Save & Close.";

// What the preview draws: each typed part only while its toggle is on and it reads; underline is
// not shown.
struct StylePreviewLook {
    Rgba text;
    Rgba background;
    double font_size = style_preview_default_size;
    bool bold = false;
    bool italic = false;
    std::optional<std::string> font_family;
    bool operator==(const StylePreviewLook&) const = default;
};

[[nodiscard]] StylePreviewLook style_preview_look(const StyleEditorFields& fields, const UiPalette& palette);

// The whole window: the palette's window colour and text, padding 12, gap 8.
[[nodiscard]] Style style_configurator_body(const UiPalette& palette);
// The cards of the editor panel and the panel itself (border at `border_percent`).
[[nodiscard]] Style style_configurator_card(const UiPalette& palette, float border_percent);
// The header card: the card look around one row, its items centred.
[[nodiscard]] Style style_configurator_header(const UiPalette& palette);
// The language and token-group panels.
[[nodiscard]] Style style_configurator_list_panel(const UiPalette& palette, float width);
// A 32-unit row of either list; the selected one carries the accent bar and tint.
[[nodiscard]] Style style_configurator_row(const UiPalette& palette, bool selected);
// "Light" / "Dark", 84 by 30; the current theme's button is marked.
[[nodiscard]] Style style_theme_choice_button(const UiPalette& palette, bool current);
[[nodiscard]] Style style_override_badge(const UiPalette& palette, int active_count);
// The message box: tinted while a message is shown, plain under the standing hint.
[[nodiscard]] Style style_configurator_message(const UiPalette& palette, bool has_message);
// The preview box around the sample, in the preview's colours, size and weight.
[[nodiscard]] Style style_preview_box(const UiPalette& palette, const StylePreviewLook& look);
// The footer row under a thin rule.
[[nodiscard]] Style style_configurator_footer(const UiPalette& palette);

}  // namespace quillmark
