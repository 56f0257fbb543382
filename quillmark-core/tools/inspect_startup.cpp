// qm-inspect parse-args ARG...: the parsed command line as JSON.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/startup/command_line.hpp"

namespace quillmark::inspect {

namespace {

// Turns a command line into JSON so that the parser's result can be read and compared. The entry
// function converts the native arguments, parses them once and prints which of three outcomes came
// back. Only a successful parse carries the full option record, which the helpers above the entry
// function build. Optional values that were not given appear as null instead of being left out, so
// each successful parse prints the same keys.
template <class T>
nlohmann::ordered_json optional_json(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json paths_json(const std::vector<std::filesystem::path>& paths) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& path : paths) list.push_back(path.string());
    return list;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the
// printed keys.
nlohmann::ordered_json options_json(const LaunchOptions& options) {
    nlohmann::ordered_json json;
    json["line"] = optional_json(options.line);
    json["column"] = optional_json(options.column);
    json["position"] = optional_json(options.position);
    json["files"] = paths_json(options.files);
    json["workspaces"] = paths_json(options.workspaces);
    json["session"] = options.session ? nlohmann::ordered_json(options.session->string()) : nullptr;
    // An absent list prints as null and a present but empty one as [], so the two stay distinct. A
    // range from 3 to 7 becomes the pair [3,7].
    if (options.byte_selections) {
        auto ranges = nlohmann::ordered_json::array();
        for (const auto& range : *options.byte_selections) ranges.push_back({range.start, range.end});
        json["byte_selections"] = ranges;
    } else {
        json["byte_selections"] = nullptr;
    }
    json["language"] = optional_json(options.language);
    json["settings_dir"] = optional_json(options.settings_dir);
    json["title_suffix"] = optional_json(options.title_suffix);
    json["window_x"] = optional_json(options.window_x);
    json["window_y"] = optional_json(options.window_y);
    json["monitor"] = options.monitor;
    json["read_only"] = options.read_only;
    json["multi_instance"] = options.multi_instance;
    json["no_plugins"] = options.no_plugins;
    json["no_session"] = options.no_session;
    json["no_tab_bar"] = options.no_tab_bar;
    json["system_tray"] = options.system_tray;
    json["always_on_top"] = options.always_on_top;
    json["open_session"] = options.open_session;
    json["open_folders_as_workspace"] = options.open_folders_as_workspace;
    // The enum is printed as its number, so reordering its values changes this output.
    json["read_only_policy"] = static_cast<int>(options.read_only_policy);
    return json;
}

int parse_args(std::span<const std::string> arguments) {
    std::vector<RawArgument> raw;
    for (const auto& argument : arguments) raw.push_back(raw_argument_from_native(argument));
    const CommandLineOutcome outcome = parse_command_line(raw);
    nlohmann::ordered_json json;
    if (const auto* options = std::get_if<LaunchOptions>(&outcome)) {
        json["outcome"] = "options";
        json["options"] = options_json(*options);
    } else if (std::holds_alternative<HelpRequest>(outcome)) {
        json["outcome"] = "help";
    } else {
        json["outcome"] = "error";
        // std::get throws if the variant holds another alternative, so a fourth kind of outcome
        // needs its own branch before this one.
        json["message"] = std::get<CommandLineError>(outcome).message;
    }
    // Arguments need not be valid UTF-8; the replace handler substitutes U+FFFD where dump would
    // otherwise throw.
    std::puts(json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    // A rejected command line is a result to show here, so it also exits with 0.
    return 0;
}

// Initialising this constant is what registers the subcommand; removing it as unused would remove
// the subcommand.
const bool registered = register_subcommand("parse-args", "ARG...", parse_args);

}  // namespace

}  // namespace quillmark::inspect
