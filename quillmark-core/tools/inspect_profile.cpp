// qm-inspect settings resolve [--settings-dir DIR]: which settings a start would use, as JSON:
// {"source", "root", "settings_path", "digest", "status_text"} (absent values are null). HOME,
// the XDG variables and QUILLMARK_PROFILE_DIR are honoured as at start.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "inspect.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/settings/profile_resolution.hpp"

namespace quillmark::inspect {

namespace {

int settings_resolve(std::span<const std::string> arguments) {
    ProfileStartInputs inputs;
    if (arguments.size() == 2 && arguments[0] == "--settings-dir") {
        inputs.settings_dir = arguments[1];
    } else if (!arguments.empty()) {
        std::fputs("usage: qm-inspect settings resolve [--settings-dir DIR]\n", stderr);
        return 2;
    }
    if (const char* env = std::getenv("QUILLMARK_PROFILE_DIR")) inputs.profile_dir_env = env;
    inputs.folders = profile_folders();
    inputs.now = system_clock().wall_now();
    const auto selection = select_profile_at_start(inputs);
    const auto& profile = selection.profile;
    nlohmann::ordered_json json;
    json["source"] = settings_source_name(profile.source);
    json["root"] = profile.root.string();
    json["settings_path"] = profile.settings_path ? nlohmann::ordered_json(profile.settings_path->string()) : nullptr;
    json["digest"] = profile.digest ? nlohmann::ordered_json(*profile.digest) : nullptr;
    json["status_text"] = profile.status_text ? nlohmann::ordered_json(*profile.status_text) : nullptr;
    std::puts(json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return 0;
}

const bool registered = register_subcommand("settings resolve", "[--settings-dir DIR]", settings_resolve);

}  // namespace

}  // namespace quillmark::inspect
