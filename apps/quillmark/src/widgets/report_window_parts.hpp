// Small parts shared by the report windows (Go To, Summary, About, Debug Info): plain-text labels
// of a given pixel size, the accent button, and the Escape key that closes a window. Window
// thread only.
#pragma once

#include <QString>

#include <string_view>

#include "window_core/app_state.hpp"

class QPushButton;
class QWidget;

namespace quillmark::app {

class PlainLabel;

enum class Bold : std::uint8_t { no, yes };

PlainLabel* report_label(QWidget& parent, const QString& text, int pixel_size, Bold bold = Bold::no);
// The window's main button, in the accent colour, at least `min_width` pixels wide.
QPushButton* accent_button(AppState& state, QWidget& parent, const QString& text, int min_width);
// Escape without modifiers, pressed anywhere in the window, closes it and goes no further.
void close_on_escape(QWidget& window);

[[nodiscard]] inline QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quillmark::app
