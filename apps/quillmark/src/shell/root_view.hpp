// The main window's view tree, built once: menu bar and toolbar, the editor area with its two
// panes, the docks (hidden until a panel is shown) and the status bar. What comes and goes is
// hidden and shown by effects that read the application state, so every view keeps its state.
#pragma once

#include <QMainWindow>

#include "window_core/app_state.hpp"

class QMenu;
class QToolBar;
class QSplitter;

namespace quillmark::app {

class StatusBarView;

struct RootView {
    std::vector<QMenu*> menus;  // the 13 menus in menu-bar order
    QToolBar* toolbar = nullptr;
    QWidget* left_dock = nullptr;
    QWidget* right_dock = nullptr;
    QWidget* bottom_dock = nullptr;
    QSplitter* editor_area = nullptr;
    std::array<QWidget*, 2> panes{};
    StatusBarView* status_bar = nullptr;
    QWidget* document_switcher = nullptr;
    QWidget* tab_peek = nullptr;
};

[[nodiscard]] RootView build_root_view(QMainWindow& window, AppState& state);

}  // namespace quillmark::app
