// Where secondary windows open: a tool or dialog window of the main window that has not been
// placed by its own command opens centred on the main window, kept inside the main window's
// screen. Windows that place themselves (the Find dialog, Qt's own dialogs) keep their place.
// Window thread only.
#pragma once

class QWidget;

namespace quillmark::app {

// Centres `window` on `main`, inside the available area of the main window's screen.
void centre_on_window(QWidget& window, const QWidget& main);

// From now on every window of the main window is centred on it as it is first shown, unless it
// was moved before. The placement lives as long as the main window.
void install_window_placement(QWidget& main);

}  // namespace quillmark::app
