// Plugin Admin: the tool window that lists the discovered plugins and the refused ones, shows one
// plugin's commands, events, capabilities and location, and switches plugins on and off. It
// changes nothing itself but `disabled_plugin_ids` (through `set_plugin_enabled`); its texts are
// recomputed whenever the settings revision or the selection changes. Window thread only.
#pragma once

#include <optional>
#include <string>

#include "plugins/plugin_service.hpp"
#include "quillmark/plugins/plugin_discovery.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

inline constexpr int plugin_admin_width = 920;
inline constexpr int plugin_admin_height = 620;

// 0: the selected id is listed; 1: the registry is empty; 2: nothing (listed) is selected.
enum class PluginAdminSelection : std::uint8_t { plugin = 0, no_plugins = 1, none = 2 };

[[nodiscard]] std::optional<LoadedPlugin> selected_plugin_entry(PluginReadings plugins);
[[nodiscard]] PluginAdminSelection plugin_admin_selection_state(PluginReadings plugins);

// The texts of the window, for the view and its tests.
[[nodiscard]] std::string plugin_admin_summary(PluginReadings plugins);
[[nodiscard]] std::string plugin_admin_issues(PluginReadings plugins);
[[nodiscard]] std::string plugin_admin_row_state(PluginReadings plugins, const LoadedPlugin& plugin);
[[nodiscard]] std::string plugin_admin_enable_label(PluginReadings plugins);
[[nodiscard]] std::string plugin_admin_commands_text(const LoadedPlugin& plugin);

// Opens the window, or brings the open one to the front.
void open_plugin_admin(PluginAccess plugins);
void toggle_selected_plugin(PluginAccess plugins);

}  // namespace quillmark::app
