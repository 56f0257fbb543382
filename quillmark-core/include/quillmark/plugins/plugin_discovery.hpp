// Plugin discovery: the two plugin folders (beside the executable, "bundled", and the user's,
// "user") become one validated registry, in a fixed order, with one error per refused plugin.
// Only manifests are read (each at most 64 KiB, opened without blocking) and only the size of
// each module is looked at. Runs on the window thread; the result is an owned value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/plugins/plugin_log.hpp"
#include "quillmark/plugins/plugin_manifest.hpp"
#include "quillmark/settings/profile_resolution.hpp"

namespace quillmark {

inline constexpr std::size_t plugin_manifest_byte_limit = 65'536;
inline constexpr std::uintmax_t plugin_module_byte_limit = 4'194'304;
inline constexpr std::size_t plugin_candidate_limit = 128;
inline constexpr std::size_t plugin_registry_limit = 128;
inline constexpr std::size_t plugin_input_byte_limit = 8'388'608;
inline constexpr std::size_t plugin_editor_context_byte_limit = 65'536;

// The failure of reading a plugin or running one of its commands.
struct PluginError {
    enum class Kind : std::uint8_t {
        reading_file_failed,  // detail: the system error text
        manifest_json,        // detail: the JSON reader's message
        manifest_invalid,     // detail: the validation message
        module_too_large,
        input_too_large,
        editor_context_too_large,
        command_not_found,  // detail: the command id
        execution_failed,   // detail: the message
        no_output,
        output_not_utf8,
    };
    Kind kind;
    std::string detail;

    [[nodiscard]] std::string text() const;
    bool operator==(const PluginError&) const = default;
};

struct LoadedPlugin {
    std::filesystem::path manifest_path;  // as found, not made canonical
    std::filesystem::path module_path;    // the manifest's folder joined with its module name
    PluginManifest manifest;
};

struct PluginLoadError {
    std::filesystem::path path;  // the plugin.json, or the plugin folder when listing it failed
    std::string message;
};

struct PluginDiscovery {
    std::filesystem::path user_plugin_folder;  // empty when start-up did not run discovery
    std::vector<LoadedPlugin> plugins;         // at most 128, in the order every view shows them
    std::vector<PluginLoadError> errors;       // in the order met
};

enum class PluginOrigin : std::uint8_t { bundled, user };

// Steps 1–6 of loading one candidate: the manifest read, parsed and validated, the module's
// size checked.
[[nodiscard]] std::expected<LoadedPlugin, PluginError> load_plugin_manifest(const std::filesystem::path& manifest_path);

// The `plugins` folder beside the running executable, when the system names the executable.
[[nodiscard]] std::optional<std::filesystem::path> bundled_plugin_folder();

// Bundled folder (when there is one) first, then the user folder.
[[nodiscard]] PluginDiscovery discover_plugins(const std::filesystem::path& user_plugin_folder);
[[nodiscard]] PluginDiscovery discover_plugins_in(const std::optional<std::filesystem::path>& bundled_folder,
                                                  const std::filesystem::path& user_plugin_folder);
void load_plugin_folder(const std::filesystem::path& folder, PluginOrigin origin, PluginDiscovery& discovery,
                        std::map<std::string, std::size_t>& positions);

// "{origin}:{folder name}", e.g. "user:notes" or "bundled:plugins".
[[nodiscard]] std::string plugin_location_label(const std::filesystem::path& user_plugin_folder,
                                                const std::filesystem::path& path);

void log_plugin_discovery_started(const std::optional<PluginLog>& log, std::string_view reason);
void log_plugin_discovery_results(const std::optional<PluginLog>& log, const PluginDiscovery& discovery,
                                  const std::vector<std::string>& disabled_plugin_ids, std::string_view reason);
// "Reloaded {n} plugin{s}; {m} issue{s}" and, with errors, " — {location}: {message}" of the first.
[[nodiscard]] std::string reload_plugins_status_text(const PluginDiscovery& discovery);

// Where start-up writes the plugin log and finds the user's plugins, by where the settings
// came from. Environment values that are empty count as unset.
struct PluginStartInputs {
    SettingsSource settings_source = SettingsSource::local_profile;
    std::filesystem::path profile_folder;
    std::optional<std::string> plugin_log_env;   // QUILLMARK_PLUGIN_LOG
    std::optional<std::string> plugin_dir_env;   // QUILLMARK_PLUGIN_DIR
    std::optional<std::string> profile_dir_env;  // QUILLMARK_PROFILE_DIR
    std::optional<std::filesystem::path> data_folder;
};
struct PluginStartLocations {
    std::optional<std::filesystem::path> log_path;
    std::optional<std::filesystem::path> user_plugin_folder;
};
[[nodiscard]] PluginStartLocations plugin_start_locations(const PluginStartInputs& inputs);

// Start-up's whole plugin step: the log (none for read-only fallback settings or without a
// location), then either one `discovery_skipped` entry (plugins off on the command line) or
// discovery with its entries, reason "startup".
struct PluginStartup {
    std::optional<PluginLog> log;
    PluginDiscovery discovery;
    // The folder of the plugins shipped beside the executable, searched at start-up and by every
    // reload, also after a start-up that skipped discovery; none when the system names no
    // executable.
    std::optional<std::filesystem::path> bundled_folder;
};
enum class PluginLaunch : std::uint8_t { load, skip };
[[nodiscard]] PluginStartup start_plugins(const PluginStartInputs& inputs, PluginLaunch launch,
                                          const std::vector<std::string>& disabled_plugin_ids);

}  // namespace quillmark
