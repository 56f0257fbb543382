// The one main window: configured from the launch, closed through the close relay.
#pragma once

#include <QMainWindow>

#include "app/close_relay.hpp"
#include "app/launch_state.hpp"
#include "quillmark/startup/main_window_config.hpp"

namespace quillmark::app {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(const MainWindowConfig& config, LaunchState launch);

    CloseRelay& close_relay() { return close_relay_; }
    const LaunchState& launch_state() const { return launch_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    LaunchState launch_;
    CloseRelay close_relay_;
};

// Applies title, size, position, level and icon to a top-level window before it is shown.
void apply_main_window_config(QWidget& window, const MainWindowConfig& config);

}  // namespace quillmark::app
