/*
 * Sets up the main window from its launch configuration and lets the close relay decide whether a
 * close request goes through.
 */
#include "app/main_window.hpp"

#include <QCloseEvent>
#include <QString>

#include "startup/app_icon.hpp"

namespace quillmark::app {

void apply_main_window_config(QWidget& window, const MainWindowConfig& config) {
    window.setWindowTitle(QString::fromStdString(config.title));
    window.resize(static_cast<int>(config.width), static_cast<int>(config.height));
    // Without a position, placement is left to the window system.
    if (config.position) {
        window.move(static_cast<int>(config.position->left), static_cast<int>(config.position->top));
    }
    if (config.level == WindowLevel::always_on_top) {
        // Qt hides a visible window when its flags change, so this belongs before the first show.
        window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    // An icon that cannot be made leaves the window without one, silently.
    if (const QIcon icon = app_window_icon(); !icon.isNull()) window.setWindowIcon(icon);
}

MainWindow::MainWindow(const MainWindowConfig& config, LaunchState launch) : launch_(std::move(launch)) {
    setCentralWidget(new QWidget(this));
    apply_main_window_config(*this, config);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open.
    if (close_relay_.keep_open()) {
        event->ignore();
    } else {
        event->accept();
    }
}

}  // namespace quillmark::app
