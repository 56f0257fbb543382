// The light or dark theme of whole windows: the main window and every open tool or dialog
// window get the theme again after an editor appearance change, and the titled ones their fixed
// English title. Window thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "quillmark/base/theme.hpp"
#include "quillmark/ui/translations.hpp"

namespace quillmark::app {

// The dynamic property that holds a window's theme ("light" or "dark").
inline constexpr const char* theme_property = "qmTheme";

// Gives one window the theme: its property and the palette of the parts no style reaches.
void apply_theme_to_window(QWidget& window, Theme theme);

// The open window of a kind, or null while it is closed.
using OpenWindowLookup = std::function<QWidget*(BroadcastWindow)>;

// Sends the theme to the main window, then to each open window of the theme pass, then the theme
// and the fixed title to each open window of the title pass. Returns the number of requests sent.
int apply_window_theme(QWidget& main_window, Theme theme, const OpenWindowLookup& open_window);

}  // namespace quillmark::app
