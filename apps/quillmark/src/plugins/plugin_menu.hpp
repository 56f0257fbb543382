// The Plugins menu and the plugin operations it shares with Plugin Admin: switching a plugin on
// and off (kept in `disabled_plugin_ids`, never in the registry), discovering the plugins again,
// and opening the user plugin folder and the plugin log. Window thread only.
#pragma once

#include <QMenu>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/menu_items.hpp"
#include "plugins/plugin_service.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Items 1–5, then "No plugins found" or the issue line, then one submenu per plugin.
void build_plugins_menu(QMenu& menu, MenuCommands table, PluginReadings plugins);
void install_plugins_menu(AppState& state, QMenu* plugins_menu);

[[nodiscard]] bool plugin_enabled(PluginReadings plugins, std::string_view id);
void set_plugin_enabled(PluginAccess plugins, const std::string& id, bool enable);
// Discovery again with reason "reload"; the Admin selection stays when still listed.
void reload_plugins(PluginAccess plugins);
void open_user_plugin_folder(PluginAccess plugins);
enum class PluginLogTarget : std::uint8_t { file, folder };
void open_plugin_log(PluginAccess plugins, PluginLogTarget target);

// The plugin registry's selection rule after a reload or when Admin opens.
void settle_plugin_admin_selection(PluginService& service);

// "s" unless the count is 1.
[[nodiscard]] std::string_view plural_s(std::size_t count);

}  // namespace quillmark::app
