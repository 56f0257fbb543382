// The fonts of code-like views: the editor, Command Output, the command-line help and every view
// that lines text up in columns. A configured family is looked up in the font database; one that
// is not installed gives way to the system's fixed-pitch font, so code never falls back to the
// proportional interface font. Window thread only (the font database is the application's).
#pragma once

#include <QFont>
#include <QString>

#include <string_view>

namespace quillmark::app {

// The family to draw with: `configured` when the font database has it, else the system's
// fixed-pitch family.
[[nodiscard]] QString resolved_code_family(std::string_view configured);

// The editor's plain text family: the default shown in the Style Configurator, resolved.
[[nodiscard]] QString editor_code_family();

// The fixed-pitch font of code-like views at `point_size` points (the widget's size when 0).
[[nodiscard]] QFont code_font(double point_size = 0);

// Gives a widget the code font at its current size.
void use_code_font(class QWidget& widget);

}  // namespace quillmark::app
