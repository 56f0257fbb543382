// qm-inspect plugin manifest FILE: discovery's checks on one manifest, as one JSON line.
// qm-inspect plugin discover USER_DIR [--bundled DIR] [--log FILE]: the registry, one JSON line
//   per plugin and per error, then the counts; --bundled "" searches no bundled folder.
// qm-inspect plugin log FILE LEVEL EVENT MESSAGE [--plugin-id T] …: writes one log entry.
// qm-inspect plugin run MANIFEST COMMAND [--input F] [--context F] [--snapshot F]
//   [--model-url URL] [--ca-file F]: one command
//   input through the command host: {"ok":true,"text":…,"actions":[…]} or {"ok":false,"error":…}.
// qm-inspect plugin event MANIFEST EVENT_JSON SNAPSHOT: one event through the event host, each
//   JSON given inline or as a file: {"ok":true,"commands":[…]} or {"ok":false,"error":…}.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "inspect.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/plugins/https_model_transport.hpp"
#include "quillmark/plugins/plugin_command_host.hpp"
#include "quillmark/plugins/plugin_discovery.hpp"
#include "quillmark/plugins/plugin_event_host.hpp"
#include "quillmark/plugins/plugin_log.hpp"

namespace quillmark::inspect {

namespace {

// The -1 keeps the JSON on one line, and false leaves non-ASCII characters as UTF-8. With the
// replace handler, bytes that are not UTF-8 become U+FFFD; the default handler would throw and
// lose the line.
void print_line(const nlohmann::ordered_json& json) {
    std::puts(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// {"ok":false,"error":TEXT}, exit status 1.
int print_failure(const std::string& text) {
    nlohmann::ordered_json json;
    json["ok"] = false;
    json["error"] = text;
    print_line(json);
    return 1;
}

// Returns the usage status, so that a handler can print and leave in one return statement.
int usage(const char* text) {
    std::fprintf(stderr, "usage: qm-inspect plugin %s\n", text);
    return 2;
}

// Options after the positional arguments: "--name value" pairs, each allowed once.
std::optional<std::map<std::string, std::string>> read_options(std::span<const std::string> arguments,
                                                               std::initializer_list<std::string_view> allowed) {
    // The names keep their leading dashes, both in allowed and as keys of the result.
    std::map<std::string, std::string> options;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        // The length test comes first, since both later tests read the pair. "--log a --log b"
        // fails on the second emplace, "--log" alone on the length, and a stray word fails because
        // it is not in allowed.
        if (i + 1 >= arguments.size() || std::find(allowed.begin(), allowed.end(), arguments[i]) == allowed.end() ||
            !options.emplace(arguments[i], arguments[i + 1]).second)
            return std::nullopt;
    }
    return options;
}

int plugin_manifest(std::span<const std::string> arguments) {
    if (arguments.size() != 1) return usage("manifest FILE");
    const auto loaded = load_plugin_manifest(arguments[0]);
    nlohmann::ordered_json json;
    // A manifest that does not load is reported as JSON on stdout with status 1, not on stderr, so
    // the caller can parse either outcome.
    if (!loaded) return print_failure(loaded.error().text());
    json["ok"] = true;
    json["id"] = loaded->manifest.id;
    // Commands and events are given as counts, not as lists.
    json["commands"] = loaded->manifest.commands.size();
    json["events"] = loaded->manifest.events.size();
    print_line(json);
    return 0;
}

int plugin_discover(std::span<const std::string> arguments) {
    const char* text = "discover USER_DIR [--bundled DIR] [--log FILE]";
    if (arguments.empty()) return usage(text);
    // The user folder is always the first argument, and subspan(1) relies on the empty check
    // above. An option placed before it would be taken for the folder.
    const auto options = read_options(arguments.subspan(1), {"--bundled", "--log"});
    if (!options) return usage(text);
    // Starts with the program's own bundled folder. A "--bundled" value replaces it, and an empty
    // value clears it, which is different from leaving the option out.
    std::optional<std::filesystem::path> bundled = bundled_plugin_folder();
    if (const auto found = options->find("--bundled"); found != options->end()) {
        bundled = found->second.empty() ? std::nullopt : std::optional<std::filesystem::path>(found->second);
    }
    // Stays empty without "--log"; both logging calls below are given the optional as it is.
    std::optional<PluginLog> log;
    if (const auto found = options->find("--log"); found != options->end()) log.emplace(found->second);
    // Logged before the search, so that the start entry comes ahead of the results.
    log_plugin_discovery_started(log, "startup");
    const PluginDiscovery discovery = discover_plugins_in(bundled, arguments[0]);
    log_plugin_discovery_results(log, discovery, {}, "startup");
    for (const auto& plugin : discovery.plugins) {
        nlohmann::ordered_json json;
        json["plugin"] = plugin.manifest.id;
        json["label"] = plugin_location_label(discovery.user_plugin_folder, plugin.manifest_path);
        print_line(json);
    }
    // Errors use the same labelling as plugins but the key "issue", which lets a reader tell the
    // two kinds of line apart.
    for (const auto& error : discovery.errors) {
        nlohmann::ordered_json json;
        json["issue"] = plugin_location_label(discovery.user_plugin_folder, error.path);
        json["message"] = error.message;
        print_line(json);
    }
    nlohmann::ordered_json counts;
    counts["plugins"] = discovery.plugins.size();
    counts["issues"] = discovery.errors.size();
    print_line(counts);
    // Discovery errors are part of the output and do not change the status, so a caller has to
    // look at "issues" in the last line.
    return 0;
}

int plugin_log(std::span<const std::string> arguments) {
    const char* text =
        "log FILE LEVEL EVENT MESSAGE [--plugin-id T] [--plugin-name T] [--plugin-version T] [--command-id T] "
        "[--command-label T] [--duration N]";
    if (arguments.size() < 4) return usage(text);
    const auto options = read_options(arguments.subspan(4), {"--plugin-id", "--plugin-name", "--plugin-version",
                                                             "--command-id", "--command-label", "--duration"});
    if (!options) return usage(text);
    std::optional<PluginLogLevel> level;
    // The level must match one of these three names exactly. Anything else leaves level empty and
    // ends in the usage message; a new level has to be added to this list to be accepted.
    for (const auto candidate : {PluginLogLevel::info, PluginLogLevel::warning, PluginLogLevel::error}) {
        if (plugin_log_level_name(candidate) == arguments[1]) level = candidate;
    }
    if (!level) return usage(text);
    PluginLogFields fields;
    // An option that was not given leaves its field unset, while one given with an empty value
    // sets it to an empty string.
    const auto take = [&](const char* name, std::optional<std::string>& field) {
        if (const auto found = options->find(name); found != options->end()) field = found->second;
    };
    take("--plugin-id", fields.plugin_id);
    take("--plugin-name", fields.plugin_name);
    take("--plugin-version", fields.plugin_version);
    take("--command-id", fields.command_id);
    take("--command-label", fields.command_label);
    if (const auto found = options->find("--duration"); found != options->end()) {
        const std::string& n = found->second;
        // The digit test matters because stoull would accept a sign or leading spaces and ignore
        // trailing letters. With at most 19 digits the largest value is 9999999999999999999, below
        // the 64-bit limit of 18446744073709551615, so stoull cannot overflow. Every 20-digit
        // number is refused, even one that would fit.
        if (n.empty() || n.size() > 19 || n.find_first_not_of("0123456789") != std::string::npos) return usage(text);
        fields.duration_ms = std::stoull(n);
    }
    // The message comes last in this call although the fields come from options that follow it on
    // the command line.
    const auto written = write_plugin_log(PluginLog(arguments[0]), *level, arguments[2], fields, arguments[3]);
    if (!written) {
        std::fprintf(stderr, "qm-inspect plugin log: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

// Only a failed open gives nullopt. For an empty file the copy sets the fail bit on bytes, but
// str() still returns an empty string, so it counts as read. Binary mode keeps the bytes as they
// are.
std::optional<std::string> read_whole_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Null becomes nullopt. A value that is neither null nor a string makes get throw, which main
// reports with status 1.
std::optional<std::string> optional_text(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

// The schema version and the two paths may be left out; the fields read with at() are required,
// and a missing one throws.
PluginEditorContext context_from_json(const nlohmann::json& json) {
    PluginEditorContext context;
    context.schema_version = json.value("schema_version", 2u);
    // A missing key falls back to a null value, so leaving the path out and writing null mean the
    // same.
    context.document_path = optional_text(json.value("document_path", nlohmann::json()));
    context.profile_path = optional_text(json.value("profile_path", nlohmann::json()));
    context.language = json.at("language").get<std::string>();
    context.encoding = json.at("encoding").get<std::string>();
    context.line_ending = json.at("line_ending").get<std::string>();
    context.document_length_bytes = json.at("document_length_bytes").get<std::uint64_t>();
    context.input_start_bytes = json.at("input_start_bytes").get<std::uint64_t>();
    context.input_end_bytes = json.at("input_end_bytes").get<std::uint64_t>();
    context.caret_offset_bytes = json.at("caret_offset_bytes").get<std::uint64_t>();
    return context;
}

std::vector<AgentDocument> snapshot_from_json(const nlohmann::json& json) {
    std::vector<AgentDocument> documents;
    for (const auto& entry : json.at("documents")) {
        // The values are placed by position, so their order must follow the members of
        // AgentDocument. Path and text may be null, but their keys must be present, since at()
        // throws otherwise.
        documents.push_back({entry.at("index").get<std::uint64_t>(), entry.at("name").get<std::string>(),
                             optional_text(entry.at("path")), entry.at("language").get<std::string>(),
                             optional_text(entry.at("text")), entry.at("active").get<bool>(),
                             entry.at("source").get<bool>(), entry.at("read_only").get<bool>()});
    }
    return documents;
}

nlohmann::ordered_json action_json(const PluginAgentAction& action) {
    nlohmann::ordered_json json;
    // Each kind writes only the fields that apply to it: creating has no document index and
    // activating has no text.
    switch (action.kind) {
        case PluginAgentAction::Kind::replace_document:
            json["type"] = "replace_document";
            json["document_index"] = action.document_index;
            json["text"] = action.text;
            break;
        case PluginAgentAction::Kind::create_document:
            json["type"] = "create_document";
            json["text"] = action.text;
            break;
        case PluginAgentAction::Kind::activate_document:
            json["type"] = "activate_document";
            json["document_index"] = action.document_index;
            break;
    }
    return json;
}

int plugin_run(std::span<const std::string> arguments) {
    const char* text = "run MANIFEST COMMAND [--input F] [--context F] [--snapshot F] [--model-url URL] [--ca-file F]";
    if (arguments.size() < 2) return usage(text);
    const auto options =
        read_options(arguments.subspan(2), {"--input", "--context", "--snapshot", "--model-url", "--ca-file"});
    if (!options) return usage(text);
    // Separates an option that was not given, which is nullopt, from a file that cannot be read,
    // which throws. The exception goes up to main, so this failure appears on stderr and not as
    // {"ok":false}.
    const auto file_option = [&](const char* name) -> std::optional<std::string> {
        const auto found = options->find(name);
        if (found == options->end()) return std::nullopt;
        auto bytes = read_whole_file(found->second);
        if (!bytes) throw std::runtime_error("cannot read " + found->second);
        return bytes;
    };
    const std::string input = file_option("--input").value_or("");
    PluginEditorContext context;
    context.language = "Plain text";
    context.encoding = "UTF-8";
    context.line_ending = "LF";
    // Without "--context" the input is treated as reaching to the end of the document: 12 bytes of
    // input give a document length of 12 and an input end of 12.
    context.document_length_bytes = input.size();
    context.input_end_bytes = input.size();
    // The file's context replaces the defaults as a whole and is not merged with them, so it must
    // state language, encoding, line ending and offsets itself.
    if (const auto bytes = file_option("--context")) context = context_from_json(nlohmann::json::parse(*bytes));
    // Left empty without "--snapshot", which stays distinct from a snapshot whose list of
    // documents is empty.
    std::optional<std::vector<AgentDocument>> snapshot;
    if (const auto bytes = file_option("--snapshot")) snapshot = snapshot_from_json(nlohmann::json::parse(*bytes));

    nlohmann::ordered_json json;
    const auto loaded = load_plugin_manifest(arguments[0]);
    std::string model_url;
    std::optional<std::filesystem::path> ca_file;
    if (const auto found = options->find("--model-url"); found != options->end()) model_url = found->second;
    if (const auto found = options->find("--ca-file"); found != options->end()) ca_file = found->second;
    PluginCommandHostOptions host_options;
    // The factory is set up whether or not the options are given; without them it receives an
    // empty URL and no certificate file.
    host_options.model_client_factory = https_model_client_factory(model_url, ca_file);
    // A manifest that failed to load is turned into the same result type as a failed run, so the
    // one test below reports both. The module is run only when the manifest loaded.
    const auto result = loaded
                            ? run_plugin_command_module(*loaded, arguments[1], input, context, snapshot, host_options)
                            : std::expected<PluginCommandResultValue, PluginError>(std::unexpected(loaded.error()));
    if (!result) return print_failure(result.error().text());
    json["ok"] = true;
    json["text"] = result->text;
    // Set to an array before the loop so that a run without actions prints [] and the key is
    // always there.
    json["actions"] = nlohmann::ordered_json::array();
    for (const auto& action : result->actions) json["actions"].push_back(action_json(action));
    print_line(json);
    return 0;
}

// The argument itself when it is JSON, else the contents of the file it names.
nlohmann::json json_argument(const std::string& argument) {
    // With exceptions off, text that is not JSON comes back as a discarded value and is then tried
    // as a path. JSON wins: an argument of 12 is the number 12 even if a file has that name.
    auto parsed = nlohmann::json::parse(argument, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
    const auto bytes = read_whole_file(argument);
    if (!bytes) throw std::runtime_error("cannot read " + argument);
    // This parse does throw, so a file that holds no valid JSON ends in main's error message.
    return nlohmann::json::parse(*bytes);
}

QueuedPluginEvent event_from_json(const nlohmann::json& json) {
    QueuedPluginEvent queued;
    queued.schema_version = json.at("schema_version").get<std::uint32_t>();
    queued.sequence = json.at("sequence").get<std::uint64_t>();
    const auto& event = json.at("event");
    std::string type = event.at("type").get<std::string>();
    // Event types may be written with underscores, while the lookup uses names with hyphens: "a_b"
    // is looked up as "a-b". An unknown type is reported in its hyphenated form.
    std::ranges::replace(type, '_', '-');
    const auto kind = json::enum_from_name<PluginEventKind>(type);
    if (!kind) throw std::runtime_error("unknown event type " + type);
    queued.event.kind = *kind;
    // The document may be left out altogether, but once present it needs all six keys; only its
    // path may be null.
    if (event.contains("document")) {
        const auto& document = event.at("document");
        queued.event.document = DocumentEventInfo{
            document.at("name").get<std::string>(),       document.at("language").get<std::string>(),
            optional_text(document.at("path")),           document.at("document_id").get<std::uint64_t>(),
            document.at("revision").get<std::uint64_t>(), document.at("read_only").get<bool>()};
    }
    // These fields default to empty or zero for every kind of event, so a missing one that matters
    // to the kind is not reported here.
    queued.event.theme = event.value("theme", std::string());
    queued.event.anchor_bytes = event.value("anchor_bytes", std::uint64_t{0});
    queued.event.active_bytes = event.value("active_bytes", std::uint64_t{0});
    queued.event.previous_revision = event.value("previous_revision", std::uint64_t{0});
    return queued;
}

nlohmann::ordered_json command_json(const PluginEditorCommand& command) {
    using K = PluginEditorCommand::Kind;
    nlohmann::ordered_json json;
    json["type"] = editor_command_type_name(command.kind);
    // The revision goes with the id: both are printed only for commands that name an existing
    // document.
    if (command.names_document()) {
        json["document_id"] = command.document_id;
        json["expected_revision"] = command.expected_revision;
    }
    // The fields below are chosen by kind, so a value the command does not use is left out and not
    // printed as zero. For an insert_text that names a document, the line holds type, id,
    // revision, offset and text.
    if (command.kind == K::insert_text) json["offset_bytes"] = command.offset_bytes;
    if (command.kind == K::set_selection) {
        json["anchor_bytes"] = command.anchor_bytes;
        json["active_bytes"] = command.active_bytes;
    }
    if (command.kind == K::replace_document || command.kind == K::insert_text || command.kind == K::create_document)
        json["text"] = command.text;
    if (command.kind == K::show_message) json["message"] = command.message;
    return json;
}

int plugin_event(std::span<const std::string> arguments) {
    if (arguments.size() != 3) return usage("event MANIFEST EVENT_JSON SNAPSHOT");
    // The event and the snapshot are parsed before the manifest is loaded. Malformed JSON
    // therefore throws to main, while manifest and handler failures are printed as {"ok":false}.
    const QueuedPluginEvent event = event_from_json(json_argument(arguments[1]));
    EditorSnapshot snapshot;
    // Here the snapshot is the bare list of entries, unlike the one for "plugin run", which has
    // them under "documents". It carries lengths and revisions but no text.
    for (const auto& entry : json_argument(arguments[2])) {
        snapshot.push_back({entry.at("document_id").get<std::uint64_t>(), entry.at("revision").get<std::uint64_t>(),
                            entry.at("length_bytes").get<std::uint64_t>(), entry.at("read_only").get<bool>()});
    }
    nlohmann::ordered_json json;
    const auto loaded = load_plugin_manifest(arguments[0]);
    if (!loaded) return print_failure(loaded.error().text());
    const auto result = run_plugin_event_handler(*loaded, event, snapshot);
    if (!result) return print_failure(result.error().text());
    json["ok"] = true;
    // As with the actions of a run, an event that leads to no commands prints an empty array and
    // succeeds.
    json["commands"] = nlohmann::ordered_json::array();
    for (const auto& command : *result) json["commands"].push_back(command_json(command));
    print_line(json);
    return 0;
}

// The chain works because register_subcommand returns true; a false would stop it and leave the
// subcommands after it unregistered.
const bool registered =
    register_subcommand("plugin manifest", "FILE", plugin_manifest) &&
    register_subcommand("plugin event", "MANIFEST EVENT_JSON SNAPSHOT", plugin_event) &&
    register_subcommand("plugin run",
                        "MANIFEST COMMAND [--input F] [--context F] [--snapshot F] [--model-url URL] [--ca-file F]",
                        plugin_run) &&
    register_subcommand("plugin discover", "USER_DIR [--bundled DIR] [--log FILE]", plugin_discover) &&
    register_subcommand("plugin log",
                        "FILE LEVEL EVENT MESSAGE [--plugin-id T] [--plugin-name T] "
                        "[--plugin-version T] [--command-id T] [--command-label T] [--duration N]",
                        plugin_log);

}  // namespace

}  // namespace quillmark::inspect
