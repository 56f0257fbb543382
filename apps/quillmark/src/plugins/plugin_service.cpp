#include "plugins/plugin_service.hpp"

namespace quillmark::app {

PluginService::PluginService(AppState& state, PluginStartup found)
    : registry(std::move(found)), commands(state), events(state), state_(state) {}

PluginService::~PluginService() {
    // Plugin Admin reads the registry until it goes, so it goes first (its owner, the main window,
    // deletes its children only after the state).
    delete state_.cells().plugin_admin_window.peek().data();
}

void build_plugin_service(AppState& state, PluginStartup found) {
    state.plugins = std::make_unique<PluginService>(state, std::move(found));
}

void stop_plugin_threads(PluginService& plugins, const Clock& clock, Instant deadline) {
    // All are asked first, so that they end side by side within the one wait.
    plugins.commands.threads.request_stop();
    plugins.events.threads.request_stop();
    plugins.commands.threads.wait_until(clock, deadline);
    plugins.events.threads.wait_until(clock, deadline);
}

PluginAccess::PluginAccess(AppState& state)
    : service(*state.plugins),
      dialogs(plugin_dialogs(state)),
      settings(state),
      documents(state),
      window(state),
      clock(state.clock()) {}

PluginReadings::PluginReadings(const AppState& state)
    : service(*state.plugins), settings(state.handles.settings.settings) {}

PluginStartup& plugin_registry(AppState& state) { return state.plugins->registry; }
const PluginStartup& plugin_registry(const AppState& state) { return state.plugins->registry; }

Signal<std::optional<std::string>>& plugin_admin_selection(AppState& state) { return state.plugins->admin_selection; }

}  // namespace quillmark::app
