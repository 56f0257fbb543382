// qm-inspect update check|metadata|stage|inspect|policy|audit: the update subsystem's core from
// the command line, one compact JSON line each (members in a fixed order). The options below
// stand in for the build settings, for this tool only:
//   --feed-url URL --release-host HOST[:PORT] --repo-path /OWNER/quillmark --ca-file F
//   --key-id ID --public-key B64 --running-version V --system-dir DIR --verify-timeout S
// update check                          → {"up_to_date":B,"candidate":{…}|null} or {"error":TEXT}
// update metadata FILE --version V      → {"version":V,"artifact":{"file_name","size","sha256"}}
// update stage --staging-root DIR       → {"staged":{…the ready state…}}
// update inspect --staging-root DIR     → {"outcome":"nothing_staged"}, {"error":…} or {"staged":{…}}
// update policy [--user-policy NAME] [--exe-dir DIR] → {"kind","policy","description"}
// update audit SETTINGS_FILE EVENT OUTCOME VERSION|- MESSAGE: appends one audit record.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "inspect.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/updates/staged_inspection.hpp"
#include "quillmark/updates/update_audit.hpp"
#include "quillmark/updates/update_policy.hpp"

namespace quillmark::inspect {

namespace {

using Json = nlohmann::ordered_json;

// Drives the update code from the command line, with one handler per subcommand. Handlers that
// take options pass them through read_options, and those that need settings lay the given values
// over the build's own with settings_from before calling the update library. Results and runtime
// errors both leave through print_line as one JSON line on standard output, while misuse goes to
// standard error. The exit code tells them apart: 0 for a result, 1 for a reported error, 2 for
// wrong usage. Bytes that are not valid UTF-8 are replaced in the output instead of making dump
// throw.
void print_line(const Json& json) { std::puts(json.dump(-1, ' ', false, Json::error_handler_t::replace).c_str()); }

// Returns the exit code as well as printing, so that a handler can leave with a single return
// statement.
int print_error(const std::string& text) {
    print_line(Json{{"error", text}});
    return 1;
}

// Takes the text after "update" and returns 2, which keeps a mistyped command distinct from an
// update error, reported with 1.
int usage(const char* text) {
    std::fprintf(stderr, "usage: qm-inspect update %s\n", text);
    return 2;
}

// Names that read_options accepts for its callers in addition to their own. Each has a matching
// take call in settings_from; a name added here alone would be accepted and then have no effect.
constexpr std::array<std::string_view, 9> setting_options = {"--feed-url",        "--release-host", "--repo-path",
                                                             "--ca-file",         "--key-id",       "--public-key",
                                                             "--running-version", "--system-dir",   "--verify-timeout"};

// "--name value" pairs, each allowed once, from the setting options and `extra`.
std::optional<std::map<std::string, std::string>> read_options(std::span<const std::string> arguments,
                                                               std::initializer_list<std::string_view> extra) {
    std::map<std::string, std::string> options;
    // Steps over name and value together, so a word left without a partner is refused: with three
    // words, i reaches 2, i + 1 is 3, and the size test fails the whole list.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const bool known =
            std::find(setting_options.begin(), setting_options.end(), arguments[i]) != setting_options.end() ||
            std::find(extra.begin(), extra.end(), arguments[i]) != extra.end();
        // The size test has to stand first, because emplace reads arguments[i + 1]. emplace
        // reports false in second when the name is already present, which is how a repeated option
        // is refused.
        if (i + 1 >= arguments.size() || !known || !options.emplace(arguments[i], arguments[i + 1]).second)
            return std::nullopt;
    }
    return options;
}

// Starts from the build's settings and replaces just the fields whose option was given, so an
// absent option keeps the built-in value. Names that belong to one subcommand, such as
// --staging-root, may be in the map and are passed over here. The result is empty if the timeout
// cannot be read.
std::optional<UpdateSettings> settings_from(const std::map<std::string, std::string>& options) {
    UpdateSettings settings = build_update_settings();
    auto take = [&](const char* name, auto apply) {
        if (const auto found = options.find(name); found != options.end()) apply(found->second);
    };
    take("--feed-url", [&](const std::string& v) { settings.release_feed_url = v; });
    take("--release-host", [&](const std::string& v) { settings.release_host = v; });
    take("--repo-path", [&](const std::string& v) { settings.release_repository_path = v; });
    take("--ca-file", [&](const std::string& v) { settings.ca_file = v; });
    take("--key-id", [&](const std::string& v) { settings.update_key_id = v; });
    take("--public-key", [&](const std::string& v) { settings.update_public_key = v; });
    take("--running-version", [&](const std::string& v) { settings.running_version = v; });
    take("--system-dir", [&](const std::string& v) { settings.system_programs_dir = v; });
    // The lambda below cannot return from settings_from itself, so it records a failure here for
    // the test after it.
    bool valid = true;
    take("--verify-timeout", [&](const std::string& v) {
        try {
            // std::stoul throws when the text does not start with a number or the number is out of
            // range. "abc" therefore lands in the catch block before the assignment happens, and
            // the command ends in its usage text.
            settings.verify_timeout = std::chrono::seconds(std::stoul(v));
        } catch (...) {
            valid = false;
        }
    });
    if (!valid) return std::nullopt;
    return settings;
}

// Parses the text from ready_state_text back into JSON, so that the state is nested as an object
// in the output line and not as a quoted string. The ordered type keeps the members in the order
// of that text. If no text can be made, the value is null.
Json staged_json(const StagedUpdate& staged) {
    const auto text = ready_state_text(staged);
    return text ? Json::parse(*text) : Json(nullptr);
}

// Writes the members in the order they are printed. The package and metadata keys are present even
// when the candidate has neither, with null as their value, so a reader can rely on the keys.
Json candidate_json(const UpdateCandidate& candidate) {
    Json json;
    json["tag"] = candidate.tag;
    json["version"] = version_text(candidate.version);
    json["title"] = candidate.title;
    json["release_page"] = candidate.release_page;
    json["notes"] = candidate.notes;
    json["prerelease"] = candidate.prerelease;
    // This is the number of assets, not a list of them.
    json["assets"] = candidate.assets.size();
    if (candidate.package) {
        json["package"] = Json{{"name", candidate.package->asset.name},
                               {"size", candidate.package->asset.size},
                               {"score", candidate.package->score}};
    } else {
        json["package"] = nullptr;
    }
    if (candidate.metadata)
        json["metadata"] = Json{{"name", candidate.metadata->name}, {"url", candidate.metadata->download_url}};
    else
        json["metadata"] = nullptr;
    return json;
}

int update_check(std::span<const std::string> arguments) {
    const auto options = read_options(arguments, {});
    // Unreadable options give empty settings too, so the one test below covers both kinds of
    // misuse.
    const auto settings = options ? settings_from(*options) : std::nullopt;
    if (!settings) return usage("check [SETTING OPTIONS]");
    const auto outcome = check_for_updates(*settings, update_token_from_environment());
    if (!outcome) return print_error(update_error_text(outcome.error()));
    Json json;
    json["up_to_date"] = outcome->up_to_date;
    // Both branches must have the type Json for the conditional to compile, hence the explicit
    // Json(nullptr).
    json["candidate"] = outcome->candidate ? candidate_json(*outcome->candidate) : Json(nullptr);
    print_line(json);
    return 0;
}

// Checks a local metadata file in stages, and the first failure ends the run with its own error.
// The payload is verified against the key and the expected version before an artifact is chosen
// from it, and that artifact is then checked with the same key. The JSON is printed after the last
// check has passed.
int update_metadata(std::span<const std::string> arguments) {
    const char* text = "metadata FILE --version V [SETTING OPTIONS]";
    if (arguments.empty()) return usage(text);
    const auto options = read_options(arguments.subspan(1), {"--version"});
    const auto settings = options ? settings_from(*options) : std::nullopt;
    // Settings exist only if options were read, so the order of this test keeps an empty options
    // from being dereferenced.
    if (!settings || !options->contains("--version")) return usage(text);
    std::ifstream in(arguments[0], std::ios::binary);
    if (!in) return print_error("could not read " + arguments[0]);
    std::ostringstream bytes;
    // Copies the file unformatted, and binary mode avoids newline translation, because
    // verification needs the bytes exactly as they are in the file. An empty file yields an empty
    // string.
    bytes << in.rdbuf();
    const auto release = parse_semantic_version(options->at("--version"));
    if (!release) return print_error("invalid version: " + release.error());
    const auto key = load_pinned_update_key(*settings);
    if (!key) return print_error(update_error_text(key.error()));
    const auto payload = verify_signed_metadata(bytes.str(), *key, *release);
    if (!payload) return print_error(update_error_text(payload.error()));
    const auto artifact = select_platform_artifact(*payload, update_platform_word, update_architecture_word);
    if (!artifact) return print_error(update_error_text(artifact.error()));
    const auto version = parse_semantic_version(payload->version);
    if (auto checked = check_signed_artifact(*artifact, *version, *key); !checked)
        return print_error(update_error_text(checked.error()));
    Json json;
    json["version"] = version_text(*version);
    json["artifact"] = Json{{"file_name", artifact->file_name}, {"size", artifact->size}, {"sha256", artifact->sha256}};
    print_line(json);
    return 0;
}

// Runs its own release check first, since stage_update needs the candidate that check_for_updates
// returns. The same token serves both calls.
int update_stage(std::span<const std::string> arguments) {
    const auto options = read_options(arguments, {"--staging-root"});
    const auto settings = options ? settings_from(*options) : std::nullopt;
    if (!settings || !options->contains("--staging-root")) return usage("stage --staging-root DIR [SETTING OPTIONS]");
    const auto token = update_token_from_environment();
    const auto outcome = check_for_updates(*settings, token);
    if (!outcome) return print_error(update_error_text(outcome.error()));
    // Having no candidate is an ordinary result for "update check", but here it is an error with
    // exit code 1, as there is nothing to work on.
    if (!outcome->candidate) return print_error("no release to stage");
    const auto staged = stage_update(*outcome->candidate, options->at("--staging-root"), token, *settings);
    if (!staged) return print_error(staged.error());
    print_line(Json{{"staged", staged_json(*staged)}});
    return 0;
}

int update_inspect(std::span<const std::string> arguments) {
    const auto options = read_options(arguments, {"--staging-root"});
    const auto settings = options ? settings_from(*options) : std::nullopt;
    if (!settings || !options->contains("--staging-root")) return usage("inspect --staging-root DIR [SETTING OPTIONS]");
    const auto outcome = inspect_staged_updates(options->at("--staging-root"), *settings);
    // An empty staging area counts as a successful answer with exit code 0, unlike the error text
    // handled next. Both tests must precede the std::get below, which throws if the variant holds
    // another alternative.
    if (std::holds_alternative<NothingStaged>(outcome)) {
        print_line(Json{{"outcome", "nothing_staged"}});
        return 0;
    }
    if (const auto* error = std::get_if<std::string>(&outcome)) return print_error(*error);
    print_line(Json{{"staged", staged_json(std::get<StagedUpdate>(outcome))}});
    return 0;
}

int update_policy(std::span<const std::string> arguments) {
    const char* text = "policy [--user-policy NAME] [--exe-dir DIR]";
    const auto options = read_options(arguments, {"--user-policy", "--exe-dir"});
    if (!options) return usage(text);
    // Used when --user-policy is absent. A name that does not match an enum value is refused with
    // the usage text and does not fall back to this.
    UpdatePolicy user = UpdatePolicy::notify_only;
    if (const auto found = options->find("--user-policy"); found != options->end()) {
        const auto value = json::enum_from_name<UpdatePolicy>(found->second);
        if (!value) return usage(text);
        user = *value;
    }
    UpdatePolicySources sources = update_policy_sources(user);
    // The override has to come after the sources are gathered and before they are resolved, so
    // that the policy is worked out for the given directory and not for this tool's own.
    if (const auto found = options->find("--exe-dir"); found != options->end()) sources.executable_dir = found->second;
    const auto policy = resolve_update_policy(sources);
    Json json;
    json["kind"] = update_policy_kind_name(policy.kind);
    json["policy"] = json::enum_name(policy.policy);
    json["description"] = update_policy_description(policy);
    print_line(json);
    return 0;
}

// Takes exactly five positional words and no options, and prints nothing when it is done.
int update_audit(std::span<const std::string> arguments) {
    if (arguments.size() != 5) return usage("audit SETTINGS_FILE EVENT OUTCOME VERSION|- MESSAGE");
    // "-" becomes an empty optional, while a word such as "1.2.0" is handed over as written,
    // without being parsed as a version.
    const std::optional<std::string> version =
        arguments[3] == "-" ? std::nullopt : std::optional<std::string>(arguments[3]);
    append_update_audit_record(std::filesystem::path(arguments[0]), arguments[1], arguments[2], version, arguments[4]);
    return 0;
}

// The lambda runs while static objects are initialised, which registers the six handlers without a
// call from elsewhere. A handler receives the words after its two-word name, which is why
// update_metadata finds FILE in arguments[0].
const bool registered = [] {
    register_subcommand("update check", "[SETTING OPTIONS]", update_check);
    register_subcommand("update metadata", "FILE --version V [SETTING OPTIONS]", update_metadata);
    register_subcommand("update stage", "--staging-root DIR [SETTING OPTIONS]", update_stage);
    register_subcommand("update inspect", "--staging-root DIR [SETTING OPTIONS]", update_inspect);
    register_subcommand("update policy", "[--user-policy NAME] [--exe-dir DIR]", update_policy);
    register_subcommand("update audit", "SETTINGS_FILE EVENT OUTCOME VERSION|- MESSAGE", update_audit);
    return true;
}();

}  // namespace

}  // namespace quillmark::inspect
