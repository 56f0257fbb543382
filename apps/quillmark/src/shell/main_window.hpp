// The one main window: configured from the launch, it builds the application state and the
// root view once, and routes close requests through the close relay.
#pragma once

#include <QMainWindow>

#include <memory>

#include "editor/document_memory_release.hpp"
#include "quillmark/plugins/plugin_discovery.hpp"
#include "quillmark/startup/main_window_config.hpp"
#include "shell/root_view.hpp"
#include "window_core/app_state.hpp"
#include "window_core/close_relay.hpp"
#include "window_core/launch_state.hpp"

namespace quillmark::app {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(const MainWindowConfig& config, LaunchState launch);
    ~MainWindow() override;

    CloseRelay& close_relay() { return close_relay_; }
    const LaunchState& launch_state() const { return launch_; }
    AppState& state() { return *state_; }
    const RootView& root_view() const { return root_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    LaunchState launch_;
    // Goes after the state, freeing what it took from it on a thread of its own.
    DocumentMemoryRelease memory_release_;
    std::unique_ptr<AppState> state_;
    RootView root_;
    CloseRelay close_relay_;
    // The typing aids' place in the key path.
    EventSubscription typing_aids_;
};

// Builds the application state from what start-up prepared.
[[nodiscard]] std::unique_ptr<AppState> build_app_state(const LaunchState& launch);

// Where the plugin log and the user's plugins lie, from the profile and the environment; then the
// log's first entry and discovery, unless the command line turned plugins off.
[[nodiscard]] PluginStartup start_plugins_for(const LaunchState& launch);

// Applies title, size, position, level and icon to a top-level window before it is shown.
void apply_main_window_config(QWidget& window, const MainWindowConfig& config);

}  // namespace quillmark::app
