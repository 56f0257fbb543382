/*
 * Fills the Plugins menu from the last discovery and wires the window commands behind its items.
 * Plugin items carry ids rather than pointers, so choosing one looks the plugin up again in the
 * registry as it is at that moment. Whether a plugin is on is worked out from the settings' list
 * of disabled ids each time it is asked. Switching a plugin and reloading share one ending: change
 * the state, publish the settings change, set the status text, then give the focus back to the
 * editor unless Plugin Admin is open. Opening the folder or the log reports failure in a dialog
 * and success in the status text.
 */
#include "plugins/plugin_menu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "commands/menu_items.hpp"
#include "plugins/plugin_admin.hpp"
#include "plugins/plugin_commands.hpp"
#include "plugins/plugin_events.hpp"
#include "plugins/plugin_service.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/private_files.hpp"
#include "quillmark/settings/settings_normalize.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {

namespace {

// The result points into the discovery's own list, so it must not be kept across `reload_plugins`,
// which replaces that list. With duplicate ids the first one listed wins; an unknown id gives
// null.
const LoadedPlugin* find_plugin(const PluginStartup& registry, std::string_view id) {
    for (const LoadedPlugin& plugin : registry.discovery.plugins) {
        if (plugin.manifest.id == id) return &plugin;
    }
    return nullptr;
}

// Without a dialog service the message is dropped, and the callers still return early.
void show_error(DialogService* dialogs, const std::string& title, const std::string& text) {
    if (dialogs != nullptr) dialogs->show_message(title, text, MessageLevel::error);
}

// While this holds, switching or reloading leaves the focus alone, so that a click in Plugin Admin
// does not send the user back to the editor.
bool admin_open(const AppSignals& cells) { return !cells.plugin_admin_window.peek().isNull(); }

constexpr std::string_view no_data_folder_text = "The operating system did not provide an application-data folder.";

// An enabled plugin with one command and no events gets a title starting with "●" and a note
// ending in "1 command · 0 events".
void build_plugin_submenu(QMenu& menu, MenuCommands table, PluginReadings plugins, const LoadedPlugin& plugin) {
    const PluginManifest& manifest = plugin.manifest;
    const bool enabled = plugin_enabled(plugins, manifest.id);
    QMenu* submenu = add_submenu(menu, fmt::format("{} {} {}", enabled ? "●" : "○", manifest.name, manifest.version));
    const std::size_t commands = manifest.commands.size();
    const std::size_t events = manifest.events.size();
    add_menu_note(*submenu, fmt::format("{} · {} command{} · {} event{}", manifest.id, commands, plural_s(commands),
                                        events, plural_s(events)));
    // The item carries only the id: the handler reads the plugin's state when chosen and switches
    // to the opposite, so the label has no part in the direction.
    add_item_command(*submenu, table, (enabled ? "Disable " : "Enable ") + manifest.name, WindowCommand::toggle_plugin,
                     manifest.id);
    // This comes before the test for an empty command list, so a disabled plugin shows the note
    // even when it has no commands.
    if (!enabled) {
        submenu->addSeparator();
        add_menu_note(*submenu, "Commands unavailable while disabled");
        return;
    }
    // Returning before the separator keeps the submenu from ending in a bare line.
    if (manifest.commands.empty()) return;
    submenu->addSeparator();
    for (const PluginCommand& command : manifest.commands) {
        // Both ids are needed, as a command id is looked up only among its own plugin's commands;
        // two plugins may use the same one.
        add_item_command(*submenu, table, fmt::format("{} ({})", command.label, scope_name(command.scope)),
                         WindowCommand::run_plugin_command, OwnedItem{manifest.id, command.id});
    }
}

}  // namespace

// Zero takes the plural too: 0 gives "0 commands", 1 gives "1 command".
std::string_view plural_s(std::size_t count) { return count == 1 ? "" : "s"; }

// Only listed ids are off, so a newly discovered plugin, or an id no plugin has, counts as
// enabled.
bool plugin_enabled(PluginReadings plugins, std::string_view id) {
    const auto& disabled = plugins.settings.disabled_plugin_ids;
    return std::ranges::find(disabled, id) == disabled.end();
}

void build_plugins_menu(QMenu& menu, MenuCommands table, PluginReadings plugins) {
    for (const WindowCommand command :
         {WindowCommand::plugin_admin, WindowCommand::open_plugins_folder, WindowCommand::reload_plugins,
          WindowCommand::open_plugin_log, WindowCommand::open_plugin_log_folder}) {
        add_command_item(menu, table, command);
    }
    menu.addSeparator();
    const PluginDiscovery& discovery = plugins.service.registry.discovery;
    if (discovery.plugins.empty()) add_menu_note(menu, "No plugins found");
    // Independent of the line above: when every plugin found failed to load, both notes appear.
    // Two errors read "2 plugin issues".
    if (const std::size_t issues = discovery.errors.size(); issues != 0) {
        add_menu_note(menu, fmt::format("{} plugin issue{} — open Plugin Admin for details", issues, plural_s(issues)));
    }
    for (const LoadedPlugin& plugin : discovery.plugins) build_plugin_submenu(menu, table, plugins, plugin);
}

// The handlers keep a reference to `state`, which must outlive them. The plugin service must
// already be built, since the observer is started here.
void install_plugins_menu(AppState& state, QMenu* plugins_menu) {
    state.commands.set(WindowCommand::plugin_admin, [&state] { open_plugin_admin(state); });
    state.commands.set(WindowCommand::open_plugins_folder, [&state] { open_user_plugin_folder(state); });
    state.commands.set(WindowCommand::reload_plugins, [&state] { reload_plugins(state); });
    state.commands.set(WindowCommand::open_plugin_log, [&state] { open_plugin_log(state, PluginLogTarget::file); });
    state.commands.set(WindowCommand::open_plugin_log_folder,
                       [&state] { open_plugin_log(state, PluginLogTarget::folder); });
    state.commands.set_for<std::string>(WindowCommand::toggle_plugin, [&state](const std::string& id) {
        set_plugin_enabled(state, id, !plugin_enabled(state, id));
    });
    // Found when chosen, and run on copies: a reload may replace the records meanwhile.
    state.commands.set_for<OwnedItem>(WindowCommand::run_plugin_command, [&state](const OwnedItem& item) {
        const LoadedPlugin* plugin = find_plugin(plugin_registry(state), item.owner);
        // A plugin or command that has gone since the menu was built makes the choice do nothing.
        if (plugin == nullptr) return;
        const auto& commands = plugin->manifest.commands;
        const auto command = std::ranges::find(commands, item.item, &PluginCommand::id);
        if (command != commands.end()) run_plugin_command(state, *plugin, *command);
    });
    // Started whether or not there is a menu; a null `plugins_menu` only skips the filling below.
    plugin_events(state).start_observer();
    if (plugins_menu != nullptr)
        rebuild_on_open(*plugins_menu, state, [](QMenu& menu, AppState& app) { build_plugins_menu(menu, app, app); });
}

void set_plugin_enabled(PluginAccess plugins, const std::string& id, bool enable) {
    PluginStartup& registry = plugins.service.registry;
    const LoadedPlugin* found = find_plugin(registry, id);
    // A copy, so the log entry below does not depend on the registry's record. An id that is not
    // in the registry still changes the setting, but writes no log entry.
    const std::optional<PluginManifest> manifest = found ? std::optional(found->manifest) : std::nullopt;
    auto& disabled = plugins.settings.cell.settings.disabled_plugin_ids;
    // Enabling removes every occurrence and disabling adds the id only when absent, so repeating
    // either call leaves the list as it was.
    if (enable) {
        std::erase(disabled, id);
    } else if (std::ranges::find(disabled, id) == disabled.end()) {
        disabled.push_back(id);
    }
    normalize_disabled_plugin_ids(disabled);
    // The result decides only whether the status text is set: the change in memory stays and is
    // published even when saving failed.
    const bool saved = persist_settings(plugins.settings);
    if (manifest && registry.log) {
        PluginLogFields fields;
        fields.plugin_id = manifest->id;
        fields.plugin_name = manifest->name;
        fields.plugin_version = manifest->version;
        (void)write_plugin_log(*registry.log, PluginLogLevel::info, enable ? "plugin_enabled" : "plugin_disabled",
                               fields, "plugin setting changed by user");
    }
    publish_settings_change(plugins.settings.cells);
    if (saved)
        set_status_text(plugins.settings.cells, fmt::format("Plugin '{}' {}", id, enable ? "enabled" : "disabled"));
    if (!admin_open(plugins.settings.cells)) refocus_active_editor(plugins.window.focus);
}

void settle_plugin_admin_selection(PluginService& service) {
    const auto& plugins = service.registry.discovery.plugins;
    const std::optional<std::string> selected = service.admin_selection.peek();
    if (selected && find_plugin(service.registry, *selected)) return;
    // With plugins a and b listed and c selected, the selection becomes a; with nothing listed it
    // becomes none.
    service.admin_selection.set(plugins.empty() ? std::nullopt : std::optional(plugins.front().manifest.id));
}

void reload_plugins(PluginAccess plugins) {
    PluginStartup& registry = plugins.service.registry;
    log_plugin_discovery_started(registry.log, "reload");
    // Copied out first, because the discovery that holds it is replaced by the next statement.
    const std::filesystem::path folder = registry.discovery.user_plugin_folder;
    registry.discovery = discover_plugins_in(registry.bundled_folder, folder);
    log_plugin_discovery_results(registry.log, registry.discovery, plugins.settings.cell.settings.disabled_plugin_ids,
                                 "reload");
    // Done before the change is published, so that whatever reacts to it finds a selection that
    // matches the new list.
    settle_plugin_admin_selection(plugins.service);
    publish_settings_change(plugins.settings.cells);
    set_status_text(plugins.settings.cells, reload_plugins_status_text(registry.discovery));
    if (!admin_open(plugins.settings.cells)) refocus_active_editor(plugins.window.focus);
}

void open_user_plugin_folder(PluginAccess plugins) {
    const std::filesystem::path folder = plugins.service.registry.discovery.user_plugin_folder;
    if (folder.empty()) {
        show_error(plugins.dialogs, "Could not open plugins folder", std::string(no_data_folder_text));
        return;
    }
    // The folder is created before it is opened, so a first use does not fail on a missing one.
    if (auto created = create_private_folders(folder); !created) {
        show_error(plugins.dialogs, "Could not create plugins folder", created.error().message());
        return;
    }
    if (auto opened = plugins.service.commands.open_with_system(folder); !opened) {
        show_error(plugins.dialogs, "Could not open plugins folder", opened.error());
        return;
    }
    set_status_text(plugins.settings.cells, "Plugins folder: " + display_path(folder));
}

void open_plugin_log(PluginAccess plugins, PluginLogTarget target) {
    const std::optional<PluginLog>& log = plugins.service.registry.log;
    if (!log) {
        show_error(plugins.dialogs, "Plugin log unavailable", std::string(no_data_folder_text));
        return;
    }
    // Each way to fail returns its text from here, so one dialog below serves them all.
    const auto opened = [&]() -> std::expected<void, std::string> {
        if (target == PluginLogTarget::folder) {
            const std::filesystem::path folder = log->path().parent_path();
            // A log path that is a bare file name has an empty parent, which could be neither
            // created nor opened.
            if (folder.empty()) return std::unexpected("plugin log has no parent folder");
            if (auto created = create_private_folders(folder); !created) {
                return std::unexpected(created.error().message());
            }
            return plugins.service.commands.open_with_system(folder);
        }
        std::error_code error;
        // The `error_code` overload does not throw; a failed check gives false and so also leads
        // to the write.
        if (!std::filesystem::exists(log->path(), error)) {
            // Writing a first entry gives the system a file to open.
            if (auto written = write_plugin_log(*log, PluginLogLevel::info, "log_created", PluginLogFields{},
                                                "Plugin log created");
                !written) {
                return std::unexpected(written.error());
            }
        }
        return plugins.service.commands.open_with_system(log->path());
    }();
    if (!opened) {
        show_error(plugins.dialogs, "Could not open plugin log", opened.error());
        return;
    }
    // Shows the log file's path for both targets, also when its folder was opened.
    set_status_text(plugins.settings.cells, "Plugin log: " + display_path(log->path()));
}

}  // namespace quillmark::app
