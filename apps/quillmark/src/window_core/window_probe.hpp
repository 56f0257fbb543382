// A probe of the window's state for the end-to-end tests: when QUILLMARK_WINDOW_PROBE names a file,
// the program keeps that file holding one line per named widget on screen (shown, and not all of it
// scrolled away) and per open menu: "name<TAB>text", the text of a label, button or field, or a
// list's or item view's rows or a menu's items joined by " | " (an unnamed menu is "menu"), or the
// start of an editing component's text (a document view, a search field), its line ends written
// "\n" and its backslashes "\\". After each widget's line, "@name<TAB>x y w h x y w h<TAB>text"
// tells where it lies in its window: its rectangle, then the part of it that its parents leave
// uncut; after an editing component's, "^name<TAB>line column" tells where its caret is (both from
// 1, the column in characters, in bytes far along a long line); after an open menu's,
// "@menu_row<TAB>x y w h x y w h<TAB>text" places each of its rows on the screen. The file is
// rewritten whole whenever that changes.
// Without the variable nothing is written and nothing runs.
#pragma once

class QObject;

namespace quillmark::app {

void start_window_probe(QObject& owner);

}  // namespace quillmark::app
