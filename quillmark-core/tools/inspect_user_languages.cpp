// qm-inspect udl import, completion import and completion at: the user-language and completion
// list imports against a settings document, and the completion queries at a caret.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/language_import/udl_import.hpp"
#include "quillmark/languages/completion_query.hpp"
#include "quillmark/settings/settings_json.hpp"

namespace quillmark::inspect {

namespace {

// Runs the user-language and completion imports and the completion queries on settings held in
// memory. The three handlers share one path: parse_options sorts the words, load_settings supplies
// a document, and a library call does the work. The imports then pass the changed settings to
// write_out, while the caret query prints JSON lines. Failures go to standard error with exit code
// 1, and wrong usage gives 2.
std::optional<std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Serves three subcommands with different needs, so it records what was given, and each handler
// checks for the parts it requires.
struct Options {
    std::optional<std::string> settings;
    std::optional<std::string> out;
    std::optional<std::string> language;
    std::vector<std::string> rest;
};

// Does not fail. If an option is repeated, the last value wins. An option name in last place has
// no value and goes to rest: "a.xml --out" leaves two words there, which completion_import refuses
// because it wants one.
Options parse_options(std::span<const std::string> arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--settings" && i + 1 < arguments.size()) {
            options.settings = arguments[++i];
        } else if (arguments[i] == "--out" && i + 1 < arguments.size()) {
            options.out = arguments[++i];
        } else if (arguments[i] == "--language" && i + 1 < arguments.size()) {
            options.language = arguments[++i];
        } else {
            options.rest.push_back(arguments[i]);
        }
    }
    return options;
}

// Without a path the built-in defaults are used. A given path must be readable and parse,
// otherwise the caller gets the error text and no fallback to the defaults.
std::expected<Settings, std::string> load_settings(const std::optional<std::string>& path) {
    if (!path) return default_settings();
    const auto text = read_whole(*path);
    if (!text) return std::unexpected("cannot read " + *path);
    auto settings = deserialize_settings_text(*text);
    if (!settings) return std::unexpected(settings.error());
    // Settings read from a file are normalised before the imports and queries see them; the
    // defaults are returned without this step.
    normalize_user_languages(settings->user_languages);
    normalize_completion_apis(settings->completion_apis);
    return settings;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

// Without --out nothing is written and the import acts as a trial run that just prints its status.
int write_out(const std::optional<std::string>& out, const Settings& settings) {
    if (!out) return 0;
    // Serialising comes before opening, because trunc empties an existing file. If the settings
    // cannot be turned into text, the old file is still intact.
    auto text = settings_to_json(settings);
    if (!text) return fail(text.error());
    std::ofstream file(*out, std::ios::binary | std::ios::trunc);
    file << *text;
    // A stream that could not be opened stays in its failed state through the write, so this test
    // reports a bad path too.
    return file ? 0 : fail("cannot write " + *out);
}

int udl_import(std::span<const std::string> arguments) {
    const Options options = parse_options(arguments);
    if (options.rest.empty()) {
        std::fputs("usage: qm-inspect udl import [--settings IN] [--out OUT] XML...\n", stderr);
        return 2;
    }
    auto settings = load_settings(options.settings);
    if (!settings) return fail(settings.error());
    const std::vector<std::filesystem::path> paths(options.rest.begin(), options.rest.end());
    // The files go to the importer in one call, and a failure returns before write_out, so OUT is
    // not touched. IN has been read completely by now, so OUT may name the same file.
    auto imported = import_user_language_files(*settings, paths);
    if (!imported) return fail(imported.error());
    std::puts(imported->status.c_str());
    for (const std::string& warning : imported->warnings) std::puts(warning.c_str());
    return write_out(options.out, imported->settings);
}

int completion_import(std::span<const std::string> arguments) {
    const Options options = parse_options(arguments);
    if (!options.language || options.rest.size() != 1) {
        std::fputs("usage: qm-inspect completion import --language NAME [--settings IN] [--out OUT] XML\n", stderr);
        return 2;
    }
    auto settings = load_settings(options.settings);
    if (!settings) return fail(settings.error());
    auto imported = import_completion_api_file(*settings, *options.language, options.rest.front());
    if (!imported) return fail(imported.error());
    std::puts(imported->status.c_str());
    return write_out(options.out, imported->settings);
}

// The prefix comes from the text of a file that may not be valid UTF-8; the replace handler
// substitutes bad bytes where dump would otherwise throw.
void print(const nlohmann::ordered_json& line) {
    std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// A successful run prints two lines: the candidates, then the parameter hint. Both are computed
// from the same keyword list, text and caret.
int completion_at(std::span<const std::string> arguments) {
    const Options options = parse_options(arguments);
    if (!options.language || options.rest.size() != 2) {
        std::fputs("usage: qm-inspect completion at --language NAME [--settings S] FILE CARET\n", stderr);
        return 2;
    }
    auto settings = load_settings(options.settings);
    if (!settings) return fail(settings.error());
    const auto text = read_whole(options.rest[0]);
    if (!text) return fail("cannot read " + options.rest[0]);
    const std::size_t caret = std::stoull(options.rest[1]);
    const auto api = language_completion_keywords(settings->completion_apis, *options.language);
    if (!api) return fail("no completion API for " + *options.language);
    const CompletionCandidates candidates = completion_candidates(*api, *text, caret);
    print({{"prefix", candidates.prefix},
           {"start", candidates.start},
           {"candidates", candidates.candidates},
           {"more", candidates.more}});
    if (const auto hint = parameter_hint_at_caret(*api, *text, caret)) {
        print({{"hint",
                {{"name", hint->name},
                 {"signatures", hint->signatures},
                 {"parameters", hint->parameters},
                 {"active_parameter", hint->active_parameter}}}});
    } else {
        // Prints an explicit null when there is no hint at the caret, so the second line is still
        // there for a reader that expects it.
        print({{"hint", nullptr}});
    }
    return 0;
}

const bool registered_udl_import = register_subcommand("udl import", "[--settings IN] [--out OUT] XML...", udl_import);
const bool registered_completion_import =
    register_subcommand("completion import", "--language NAME [--settings IN] [--out OUT] XML", completion_import);
const bool registered_completion_at =
    register_subcommand("completion at", "--language NAME [--settings S] FILE CARET", completion_at);

}  // namespace

}  // namespace quillmark::inspect
