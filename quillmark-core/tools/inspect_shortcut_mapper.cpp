// qm-inspect shortcuts mapper-save DRAFTS: DRAFTS is a JSON object of stored command names to
// draft texts (the other commands keep their defaults). Saved: 52 lines "name<TAB>canonical text"
// and "Keyboard shortcuts saved" on stderr (exit 0); refused: the Save & Close text on stderr
// (exit 1). qm-inspect shortcuts mapper-status DRAFTS NAME: the assignment line of NAME.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "inspect.hpp"
#include "quillmark/commands/shortcut_drafts.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/settings/settings_load.hpp"
#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark::inspect {

namespace {

// Lets the shortcut drafts and the context menu's item rules be run from the command line. For
// shortcuts, the draft object is laid over the defaults, and the result is either normalised and
// listed or asked for the status of one command. For the context menu, names become enum values,
// are normalised in place and are turned back into names. Status 2 marks input that could not be
// understood, while status 1 is kept for drafts that normalising refuses.
constexpr const char* usage = "usage: qm-inspect shortcuts mapper-save DRAFTS | shortcuts mapper-status DRAFTS NAME\n";

// Linear search for the stored name. The index found also selects the command's entry in the texts
// of ShortcutPreferences, so both arrays must keep the same order.
std::optional<std::size_t> command_index(std::string_view name) {
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        if (shortcut_commands[id].field == name) return id;
    }
    return std::nullopt;
}

std::expected<ShortcutPreferences, std::string> read_drafts(const std::string& text) {
    // The false argument turns off exceptions: malformed text gives a discarded value, which the
    // next line refuses together with valid JSON that is not an object.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::unexpected("DRAFTS is not a JSON object");
    // Starting from the defaults means an empty object is valid and yields the default shortcuts
    // unchanged.
    ShortcutPreferences drafts = default_shortcuts();
    for (const auto& [name, value] : json.items()) {
        const auto id = command_index(name);
        if (!id) return std::unexpected("unknown command " + name);
        if (!value.is_string()) return std::unexpected("the draft of " + name + " is not a string");
        drafts.texts[*id] = value.get<std::string>();
    }
    return drafts;
}

int shortcuts_command(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {});
    if (!parsed || parsed->positional.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::vector<std::string>& words = parsed->positional;
    const bool save = words[0] == "mapper-save" && words.size() == 2;
    const bool status = words[0] == "mapper-status" && words.size() == 3;
    if (!save && !status) {
        std::fputs(usage, stderr);
        return 2;
    }
    const auto drafts = read_drafts(words[1]);
    if (!drafts) {
        std::fprintf(stderr, "%s\n", drafts.error().c_str());
        return 2;
    }
    // The status is taken from the drafts as given, before normalising, so drafts that mapper-save
    // would refuse can still be asked about here.
    if (status) {
        const auto id = command_index(words[2]);
        if (!id) {
            std::fprintf(stderr, "unknown command %s\n", words[2].c_str());
            return 2;
        }
        std::printf("%s\n", shortcut_status_text(*drafts, *id).c_str());
        return 0;
    }
    // Nothing is printed on standard output until the whole set has passed, so a refusal never
    // leaves a partial list there.
    const auto checked = normalize_shortcut_preferences(*drafts);
    if (!checked) {
        std::fprintf(stderr, "Shortcut settings were not saved: %s\n", checked.error().c_str());
        return 1;
    }
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        // The std::string copy supplies the terminating null that %s needs and lives until printf
        // returns.
        std::printf("%s\t%s\n", std::string(shortcut_commands[id].field).c_str(), checked->texts[id].c_str());
    }
    std::fputs("Keyboard shortcuts saved\n", stderr);
    return 0;
}

}  // namespace

const bool registered_shortcuts =
    register_subcommand("shortcuts", "mapper-save DRAFTS | mapper-status DRAFTS NAME", shortcuts_command);

}  // namespace quillmark::inspect

// qm-inspect context-menu normalize NAME…: the stored item names after normalising, joined by
// single spaces.
namespace quillmark::inspect {

namespace {

int context_menu_command(std::span<const std::string> arguments) {
    if (arguments.empty() || arguments[0] != "normalize") {
        std::fputs("usage: qm-inspect context-menu normalize NAME…\n", stderr);
        return 2;
    }
    std::vector<ContextMenuItemKind> items;
    // Starts at 1 to step over the word "normalize". One unknown name ends the command before any
    // output.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto item = json::enum_from_name<ContextMenuItemKind>(arguments[i]);
        if (!item) {
            std::fprintf(stderr, "unknown context menu item %s\n", arguments[i].c_str());
            return 2;
        }
        items.push_back(*item);
    }
    normalize_context_menu_items(items);
    std::string line;
    for (const ContextMenuItemKind item : items) {
        if (!line.empty()) line += ' ';
        line += json::enum_name(item);
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

const bool registered_context_menu = register_subcommand("context-menu", "normalize NAME…", context_menu_command);

}  // namespace quillmark::inspect
