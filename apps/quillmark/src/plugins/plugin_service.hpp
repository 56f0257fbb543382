// The plugin area of the window: the plugin log of this run and the plugins found (at start, then
// by each reload), the plugin commands' runs and the editor events for plugins, whose threads the
// exit stops. Built once by the shell, before the commands are wired; owned by the state. Window
// thread only.
#pragma once

#include <optional>
#include <string>

#include "plugins/plugin_commands.hpp"
#include "plugins/plugin_events.hpp"
#include "quillmark/plugins/plugin_discovery.hpp"
#include "quillmark/reactive/signal.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

class PluginService {
public:
    // The command runs come first: their result stream starts before the events' one.
    PluginService(AppState& state, PluginStartup found);
    ~PluginService();
    PluginService(const PluginService&) = delete;
    PluginService& operator=(const PluginService&) = delete;

    // The log (none when there is nowhere to write it), the plugin folders and what was found there.
    PluginStartup registry;
    // The plugin selected in Plugin Admin, kept for the run.
    Signal<std::optional<std::string>> admin_selection;
    PluginCommands commands;
    PluginEvents events;

private:
    AppState& state_;
};

// What the plugin menus and Plugin Admin read: the plugins found with the admin selection, and the
// settings that disable plugins. An `AppState` converts to it.
struct PluginReadings {
    PluginReadings(const PluginService& service_in, const Settings& settings_in)
        : service(service_in), settings(settings_in) {}
    PluginReadings(const AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    const PluginService& service;
    const Settings& settings;
};

// What the plugin commands, Plugin Admin and the editor events for plugins reach: the plugin
// service, the message boxes (none before the file commands exist), the settings that disable
// plugins, the open documents, the main window with the active editor's focus (which the commands
// give back, and its deferred steps) and the clock of the runs. An `AppState&` converts to it; it reads as
// `PluginReadings`.
struct PluginAccess {
    PluginAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point
    operator PluginReadings() const {
        return {service, settings.cell.settings};
    }  // NOLINT(google-explicit-constructor)

    PluginService& service;
    DialogService* dialogs;
    SettingsAccess settings;
    DocumentAccess documents;
    WindowAccess window;
    const Clock& clock;
};

void build_plugin_service(AppState& state, PluginStartup found);
// Cancels every running plugin command and event delivery and waits for them until `deadline`.
void stop_plugin_threads(PluginService& plugins, const Clock& clock, Instant deadline);
[[nodiscard]] PluginStartup& plugin_registry(AppState& state);
[[nodiscard]] const PluginStartup& plugin_registry(const AppState& state);
[[nodiscard]] Signal<std::optional<std::string>>& plugin_admin_selection(AppState& state);

}  // namespace quillmark::app
