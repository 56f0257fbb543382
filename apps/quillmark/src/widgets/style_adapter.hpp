// The one adapter from style data to Qt: a style becomes a style sheet for the widget itself
// (selected by its object name, with its states as pseudo-states and its class entries as
// descendant rules) plus layout settings (sizes, stretch, spacing, direction, visibility,
// placement, cursor, shadow). Window thread only; re-applying a new style replaces the old one.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

class QMenuBar;
class QWidget;

namespace quillmark::app {

// Widgets carrying this property set to true are reached by a style's buttons: entry.
inline constexpr const char* button_marker_property = "qmButton";
// Widgets carrying this property set to true are in the selected state.
inline constexpr const char* selected_property = "qmSelected";

[[nodiscard]] QColor to_qcolor(Rgba colour);

// The style sheet text for a widget whose object name is `object_name`.
[[nodiscard]] QString style_sheet_for(const Style& style, const QString& object_name);

// The paint and box declarations of a style alone (no selector, no states), for a rule of a
// sub-control that no widget of its own stands for (the sections of a header, a table's items).
[[nodiscard]] QString style_declarations(const Style& style);

// Applies the whole style to the widget: style sheet, layout settings and visibility. Gives the
// widget an object name of its own when it has none.
void apply_style(QWidget& widget, const Style& style);

// Applies a window's body style: its style sheet and its layout's padding and gap. The window's
// size stays its own (a tool window's comes from the tool-window table).
void apply_window_style(QWidget& window, const Style& style);

// Styles a menu bar from the bar's style and its titles' style (hover and active states become
// the selected and pressed looks of the titles).
void apply_menu_bar_style(QMenuBar& menu_bar, const Style& bar, const Style& title);

// Marks or unmarks a widget as selected and refreshes its look.
void set_selected_state(QWidget& widget, bool selected);

// A Qt palette for the parts of a window that no style reaches (dialog defaults, menus, scrollbars).
[[nodiscard]] QPalette make_qt_palette(const UiPalette& palette);

}  // namespace quillmark::app
