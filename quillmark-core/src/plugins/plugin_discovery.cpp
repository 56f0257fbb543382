/*
 * Finds plugins on disk and builds one registry from them, along with a list of what went wrong.
 * At startup, start_plugins gets the log path and user folder from plugin_start_locations, then
 * runs discover_plugins_in, which loads the bundled folder before the user one. Both passes of
 * load_plugin_folder share one PluginDiscovery and one map from plugin id to index, which is how a
 * user plugin takes the place of a bundled one. A plugin that fails to load becomes an entry in
 * errors and does not stop the scan. The logging and status functions only read the finished
 * discovery.
 */
#include "quillmark/plugins/plugin_discovery.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "plugins/bounded_file.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using Kind = PluginError::Kind;

PluginError error_of(Kind kind, std::string detail = {}) { return PluginError{kind, std::move(detail)}; }

// Walks the commands only, so a plugin whose commands ask for no capability is logged with the
// word none.
std::string join_descriptions(const LoadedPlugin& plugin) {
    std::set<std::string_view> descriptions;  // byte order, no repeats
    for (const auto& command : plugin.manifest.commands) {
        for (const auto capability : command.capabilities)
            descriptions.insert(plugin_capability_description(capability));
    }
    if (descriptions.empty()) return "none";
    std::string joined;
    for (const auto description : descriptions) {
        if (!joined.empty()) joined += ", ";
        joined += description;
    }
    return joined;
}

// Folds a value that is set but empty into an absent one, so plugin_start_locations moves on to
// its next source instead of building a path from nothing.
std::optional<std::string> non_empty(const std::optional<std::string>& value) {
    if (value && !value->empty()) return value;
    return std::nullopt;
}

}  // namespace

// What detail holds depends on the kind: an underlying message, or the command's name for
// command_not_found. The size kinds ignore it and print the limit constant.
std::string PluginError::text() const {
    switch (kind) {
        case Kind::reading_file_failed:
            return "could not read plugin file: " + detail;
        case Kind::manifest_json:
            return "plugin manifest contains invalid JSON: " + detail;
        case Kind::manifest_invalid:
            return "invalid plugin manifest: " + detail;
        case Kind::module_too_large:
            return fmt::format("plugin module is larger than {} bytes", plugin_module_byte_limit);
        case Kind::input_too_large:
            return fmt::format("plugin input is larger than {} bytes", plugin_input_byte_limit);
        case Kind::editor_context_too_large:
            return fmt::format("plugin editor context is larger than {} bytes", plugin_editor_context_byte_limit);
        case Kind::command_not_found:
            return fmt::format("plugin command '{}' was not found", detail);
        case Kind::execution_failed:
            return "plugin execution failed: " + detail;
        case Kind::no_output:
            return "plugin did not produce output";
        // Leaves the switch for the return below it, so a kind added to the enum but not to this
        // switch would also get the UTF-8 message.
        case Kind::output_not_utf8:
            break;
    }
    return "plugin output is not valid UTF-8";
}

// Each check relies on the one before: bounded read, UTF-8, JSON, then validate_plugin_manifest,
// and only after that is manifest->module used to build a path. The module is measured but not
// read, so success does not mean that it will run.
std::expected<LoadedPlugin, PluginError> load_plugin_manifest(const std::filesystem::path& manifest_path) {
    auto bytes = plugin_files::read_bounded_regular_file(manifest_path, plugin_manifest_byte_limit);
    if (!bytes) {
        if (bytes.error().kind == plugin_files::ReadFailure::Kind::too_large)
            return std::unexpected(error_of(
                Kind::manifest_invalid, fmt::format("manifest is larger than {} bytes", plugin_manifest_byte_limit)));
        return std::unexpected(error_of(Kind::reading_file_failed, bytes.error().system_text));
    }
    // Comes before the parser, so bad bytes are reported as a read failure and not as a JSON
    // error.
    if (!is_valid_utf8(*bytes))
        return std::unexpected(error_of(Kind::reading_file_failed, "stream did not contain valid UTF-8"));
    auto manifest = read_plugin_manifest_json(*bytes);
    if (!manifest) return std::unexpected(error_of(Kind::manifest_json, manifest.error()));
    if (auto valid = validate_plugin_manifest(*manifest); !valid)
        return std::unexpected(error_of(Kind::manifest_invalid, valid.error()));
    // The module is looked up beside the manifest, so a path that ends in a separator or is a bare
    // root is refused.
    if (!manifest_path.has_filename() || manifest_path == manifest_path.root_path())
        return std::unexpected(error_of(Kind::manifest_invalid, "manifest has no parent folder"));
    LoadedPlugin plugin;
    plugin.manifest_path = manifest_path;
    plugin.module_path = manifest_path.parent_path() / manifest->module;
    const auto size = plugin_files::regular_file_size(plugin.module_path);
    if (!size) return std::unexpected(error_of(Kind::reading_file_failed, size.error()));
    if (*size > plugin_module_byte_limit) return std::unexpected(error_of(Kind::module_too_large));
    // Moved last because manifest->module is still needed for the module path above.
    plugin.manifest = std::move(*manifest);
    return plugin;
}

// Follows Linux's /proc/self/exe link, so the result depends on where the executable lies and not
// on the working directory: /opt/app/bin/editor gives /opt/app/bin/plugins. The folder may not
// exist; load_plugin_folder accepts that.
std::optional<std::filesystem::path> bundled_plugin_folder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path()) return std::nullopt;
    return executable.parent_path() / "plugins";
}

PluginDiscovery discover_plugins(const std::filesystem::path& user_plugin_folder) {
    return discover_plugins_in(bundled_plugin_folder(), user_plugin_folder);
}

// The bundled folder has to go first, because load_plugin_folder lets only a user plugin replace
// an id that is already in positions. An absent bundled folder or an empty user path skips that
// pass.
PluginDiscovery discover_plugins_in(const std::optional<std::filesystem::path>& bundled_folder,
                                    const std::filesystem::path& user_plugin_folder) {
    PluginDiscovery discovery;
    discovery.user_plugin_folder = user_plugin_folder;
    std::map<std::string, std::size_t> positions;
    if (bundled_folder) load_plugin_folder(*bundled_folder, PluginOrigin::bundled, discovery, positions);
    if (!user_plugin_folder.empty()) load_plugin_folder(user_plugin_folder, PluginOrigin::user, discovery, positions);
    return discovery;
}

// Works in three steps: collect candidate manifests, sort and cut the list, then load each one in
// order. On entry, positions must map each id already in discovery.plugins to its index there.
void load_plugin_folder(const std::filesystem::path& folder, PluginOrigin origin, PluginDiscovery& discovery,
                        std::map<std::string, std::size_t>& positions) {
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    if (error) {
        // A folder that does not exist simply holds no plugins; other failures to open it are
        // recorded.
        if (error != std::errc::no_such_file_or_directory) discovery.errors.push_back({folder, error.message()});
        return;
    }
    struct Candidate {
        std::string sort_key;
        std::filesystem::path path;
    };
    std::vector<Candidate> candidates;
    for (auto it = listing; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::error_code entry_error;
        const bool is_folder = it->is_directory(entry_error);  // follows links
        if (entry_error) continue;
        std::filesystem::path candidate;
        if (is_folder) {
            // Nothing checks here that the folder holds a plugin.json, so one without it surfaces
            // later as a load error.
            candidate = it->path() / "plugin.json";
        } else if (it->path().filename() == "plugin.json") {
            candidate = it->path();
        } else {
            continue;
        }
        // Braced initialisation evaluates left to right, so the sort key is built before candidate
        // is moved from.
        candidates.push_back({unicode_lower(plain_display_text(candidate)), std::move(candidate)});
    }
    // Directory order is unspecified. Sorting before the cut makes it repeatable which manifests
    // survive the limit and which one wins a duplicate id.
    std::ranges::stable_sort(candidates, {}, &Candidate::sort_key);
    if (candidates.size() > plugin_candidate_limit) candidates.resize(plugin_candidate_limit);

    // Ids met in this folder, kept apart from positions so that a second user plugin with the same
    // id is refused instead of replacing the first.
    std::set<std::string> accepted_here;
    for (const auto& candidate : candidates) {
        auto loaded = load_plugin_manifest(candidate.path);
        if (!loaded) {
            discovery.errors.push_back({candidate.path, loaded.error().text()});
            continue;
        }
        const std::string id = loaded->manifest.id;
        if (!accepted_here.insert(id).second) {
            discovery.errors.push_back({candidate.path, fmt::format("duplicate plugin id: {}", id)});
            continue;
        }
        if (const auto found = positions.find(id); found != positions.end()) {
            if (origin == PluginOrigin::user) {
                // Overwriting in place keeps every index in positions valid. With bundled ids a
                // and b, a user plugin b lands in plugins[1] and the size stays 2.
                discovery.plugins[found->second] = std::move(*loaded);
            } else {
                discovery.errors.push_back({candidate.path, fmt::format("duplicate plugin id: {}", id)});
            }
            continue;
        }
        // Only new ids get this far, so a user plugin can still replace a bundled one when the
        // registry is full.
        if (discovery.plugins.size() >= plugin_registry_limit) {
            discovery.errors.push_back(
                {candidate.path, fmt::format("plugin limit of {} reached", plugin_registry_limit)});
            continue;
        }
        // The size before the push is the index the plugin is about to get, so this line must stay
        // ahead of push_back.
        positions.emplace(id, discovery.plugins.size());
        discovery.plugins.push_back(std::move(*loaded));
    }
}

// Gives logs and status text a short label instead of a full path. With the user folder
// /cfg/plugins, /cfg/plugins/foo/plugin.json becomes user:foo; a path that is not under the user
// folder is labelled bundled.
std::string plugin_location_label(const std::filesystem::path& user_plugin_folder, const std::filesystem::path& path) {
    bool inside = false;
    if (!user_plugin_folder.empty()) {
        auto folder_part = user_plugin_folder.begin();
        auto path_part = path.begin();
        // Comparing whole components keeps /cfg/plugins-old from passing as part of /cfg/plugins,
        // which a plain string prefix test would allow.
        while (folder_part != user_plugin_folder.end() && path_part != path.end() && *folder_part == *path_part) {
            ++folder_part;
            ++path_part;
        }
        // A trailing separator shows as one empty last component; it names no further folder.
        inside = folder_part == user_plugin_folder.end() ||
                 (std::next(folder_part) == user_plugin_folder.end() && folder_part->empty());
    }
    std::filesystem::path name = path.filename();
    if (name == "plugin.json") name = path.parent_path().filename();
    std::string folder_name = plain_display_text(name);
    if (folder_name.empty()) folder_name = "plugin root";
    return fmt::format("{}:{}", inside ? "user" : "bundled", folder_name);
}

void log_plugin_discovery_started(const std::optional<PluginLog>& log, std::string_view reason) {
    if (!log) return;
    (void)write_plugin_log_entry(*log, PluginLogLevel::info, "discovery_started", std::nullopt, std::nullopt,
                                 std::nullopt, fmt::format("reason={}", reason));
}

// Writes one entry per plugin, one per error and a closing summary, which is a warning as soon as
// there is one error. Write results are discarded, so a failing log does not disturb discovery.
void log_plugin_discovery_results(const std::optional<PluginLog>& log, const PluginDiscovery& discovery,
                                  const std::vector<std::string>& disabled_plugin_ids, std::string_view reason) {
    if (!log) return;
    for (const auto& plugin : discovery.plugins) {
        const auto& manifest = plugin.manifest;
        const bool enabled = std::ranges::find(disabled_plugin_ids, manifest.id) == disabled_plugin_ids.end();
        PluginLogFields fields;
        fields.plugin_id = manifest.id;
        fields.plugin_name = manifest.name;
        fields.plugin_version = manifest.version;
        (void)write_plugin_log(*log, PluginLogLevel::info, "plugin_loaded", fields,
                               fmt::format("reason={}; commands={}; capabilities={}; enabled={}", reason,
                                           manifest.commands.size(), join_descriptions(plugin), enabled));
    }
    for (const auto& error : discovery.errors) {
        (void)write_plugin_log_entry(
            *log, PluginLogLevel::warning, "plugin_load_failed", std::nullopt, std::nullopt, std::nullopt,
            fmt::format("reason={}; source={}; error={}", reason,
                        plugin_location_label(discovery.user_plugin_folder, error.path), error.message));
    }
    (void)write_plugin_log_entry(
        *log, discovery.errors.empty() ? PluginLogLevel::info : PluginLogLevel::warning, "discovery_finished",
        std::nullopt, std::nullopt, std::nullopt,
        fmt::format("reason={}; plugins={}; issues={}", reason, discovery.plugins.size(), discovery.errors.size()));
}

// Shows only the first error in full, as in: Reloaded 1 plugin; 2 issues — user:foo: followed by
// its message.
std::string reload_plugins_status_text(const PluginDiscovery& discovery) {
    const std::size_t plugins = discovery.plugins.size();
    const std::size_t issues = discovery.errors.size();
    std::string text = fmt::format("Reloaded {} plugin{}; {} issue{}", plugins, plugins == 1 ? "" : "s", issues,
                                   issues == 1 ? "" : "s");
    if (!discovery.errors.empty()) {
        const auto& first = discovery.errors.front();
        text +=
            fmt::format(" — {}: {}", plugin_location_label(discovery.user_plugin_folder, first.path), first.message);
    }
    return text;
}

// Both locations stay unset for the read-only fallback. Each is otherwise resolved by itself, so
// the log and the plugin folder can come from different sources.
PluginStartLocations plugin_start_locations(const PluginStartInputs& inputs) {
    PluginStartLocations locations;
    if (inputs.settings_source == SettingsSource::read_only_fallback) return locations;
    // With these two sources the profile folder decides alone, and the environment values are not
    // looked at.
    if (inputs.settings_source == SettingsSource::custom_profile ||
        inputs.settings_source == SettingsSource::launch_override) {
        locations.log_path = inputs.profile_folder / "logs" / "plugins.jsonl";
        locations.user_plugin_folder = inputs.profile_folder / "plugins";
        return locations;
    }
    // The order of preference is the specific variable, then the profile variable, then the data
    // folder. With plugin_dir_env /x and profile_dir_env /p, plugins come from /x while the log
    // goes to /p/logs/plugins.jsonl.
    const auto profile_dir = non_empty(inputs.profile_dir_env);
    if (const auto log = non_empty(inputs.plugin_log_env)) {
        locations.log_path = std::filesystem::path(*log);
    } else if (profile_dir) {
        locations.log_path = std::filesystem::path(*profile_dir) / "logs" / "plugins.jsonl";
    } else if (inputs.data_folder) {
        locations.log_path = *inputs.data_folder / "logs" / "plugins.jsonl";
    }
    if (const auto dir = non_empty(inputs.plugin_dir_env)) {
        locations.user_plugin_folder = std::filesystem::path(*dir);
    } else if (profile_dir) {
        locations.user_plugin_folder = std::filesystem::path(*profile_dir) / "plugins";
    } else if (inputs.data_folder) {
        locations.user_plugin_folder = *inputs.data_folder / "plugins";
    }
    return locations;
}

// The bundled folder is filled in on every path, even when nothing is discovered. The log is
// created before the launch mode is checked, so that a skipped discovery can still be recorded.
PluginStartup start_plugins(const PluginStartInputs& inputs, PluginLaunch launch,
                            const std::vector<std::string>& disabled_plugin_ids) {
    PluginStartup startup;
    startup.bundled_folder = bundled_plugin_folder();
    if (inputs.settings_source == SettingsSource::read_only_fallback) return startup;
    const PluginStartLocations locations = plugin_start_locations(inputs);
    if (locations.log_path) startup.log.emplace(*locations.log_path);
    if (launch == PluginLaunch::skip) {
        if (startup.log)
            (void)write_plugin_log_entry(*startup.log, PluginLogLevel::info, "discovery_skipped", std::nullopt,
                                         std::nullopt, std::nullopt,
                                         "reason=startup; plugins disabled by command line");
        return startup;
    }
    log_plugin_discovery_started(startup.log, "startup");
    // Without a user folder the bundled plugins are not loaded either, and the log ends with the
    // started entry.
    if (!locations.user_plugin_folder) return startup;
    startup.discovery = discover_plugins_in(startup.bundled_folder, *locations.user_plugin_folder);
    log_plugin_discovery_results(startup.log, startup.discovery, disabled_plugin_ids, "startup");
    return startup;
}

}  // namespace quillmark
