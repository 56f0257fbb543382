// A probe of the window's state for the end-to-end tests: when QUILLMARK_WINDOW_PROBE names a file,
// the program keeps that file holding one line per named widget on screen (shown, and not all of it
// scrolled away) and per open menu: "name<TAB>text", the text of a label, button or field, or a
// list's rows or a menu's items joined by " | " (an unnamed menu is "menu"). After each widget's
// line, "@name<TAB>x y w h x y w h<TAB>text" tells where it lies in its window: its rectangle, then
// the part of it that its parents leave uncut. The file is rewritten whole whenever that changes.
// Without the variable nothing is written and nothing runs.
#pragma once

class QObject;

namespace quillmark::app {

void start_window_probe(QObject& owner);

}  // namespace quillmark::app
