// Binds a view's look or text to a function of signals: the function runs in an effect owned by
// the widget, so the widget is restyled (or relabelled) whenever a signal the function read
// changes, and the effect stops when the widget goes. Window thread only.
#pragma once

#include <QString>
#include <functional>

#include "quillmark/ui/style.hpp"

class QLabel;
class QObject;
class QWidget;

namespace quillmark::app {

// Runs `run` now and again after every change of what it read, for as long as `owner` lives.
void bind_effect(QObject& owner, std::function<void()> run);

// Applies `style()` now and again after every change of what it read.
void bind_style(QWidget& widget, std::function<Style()> style);

// Sets the label's text to `text()` now and again after every change of what it read.
void bind_text(QLabel& label, std::function<QString()> text);

}  // namespace quillmark::app
