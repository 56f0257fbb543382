/*
 * Saves, changes and deletes the named macros and external commands held in Settings. Each
 * operation validates first, then edits its list through change_and_persist, so a rejected input
 * touches nothing and a refused write is undone. Results carry either a message for the user or
 * the reason for the refusal.
 */
#include "quillmark/tools/saved_entries.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/commands/shortcut_conflict.hpp"
#include "quillmark/preferences/saved_names.hpp"
#include "quillmark/tools/command_variables.hpp"

namespace quillmark {

namespace {

// Applies `change` and persists; a refused write puts the list back.
template <class List, class Change>
std::optional<std::string> change_and_persist(Settings& settings, List Settings::*list, Change change,
                                              const PersistSettings& persist) {
    // The whole list is copied, so an append, a replacement and an erase are all undone in the
    // same way. It must be taken before change runs.
    List before = settings.*list;
    change(settings.*list);
    if (auto refused = persist(settings)) {
        settings.*list = std::move(before);
        return refused;
    }
    return std::nullopt;
}

}  // namespace

// Saving under an existing name replaces that macro, shortcut and steps included. The name is
// trimmed and then cut to 128 scalars before any comparison, so the lookup, the stored entry and
// the message all use the same text.
std::expected<std::string, std::string> save_recorded_macro(Settings& settings, std::string_view name_text,
                                                            std::string_view shortcut_text,
                                                            const std::vector<MacroStep>& steps,
                                                            const PersistSettings& persist) {
    const std::string name(cut_to_scalars(trim_unicode(name_text), 128));
    if (name.empty()) return std::unexpected("Enter a macro name");
    if (is_reserved_macro_name(name)) return std::unexpected("That name is reserved by the repeat dialog");
    if (steps.empty()) return std::unexpected("No recorded macro to save");
    // What gets stored is the text this check returns, not shortcut_text as entered.
    auto shortcut = check_shortcut_conflict(chord_bindings(settings), shortcut_text, name, std::nullopt);
    if (!shortcut) return std::unexpected(shortcut.error());
    const auto existing = find_saved_macro(settings.saved_macros, name);
    // The limit holds only for new names; a full list still allows an existing macro to be
    // replaced.
    if (!existing && settings.saved_macros.size() >= max_saved_macros)
        return std::unexpected(fmt::format("The saved-macro limit of {} has been reached", max_saved_macros));
    // name is copied into the entry, because the entry is moved into the list and the message
    // still needs the name.
    NamedMacro macro{name, std::move(*shortcut), steps};
    auto refused = change_and_persist(
        settings, &Settings::saved_macros,
        [&](std::vector<NamedMacro>& macros) {
            if (existing)
                macros[*existing] = std::move(macro);
            else
                macros.push_back(std::move(macro));
        },
        persist);
    if (refused) return std::unexpected(std::move(*refused));
    return "Saved macro: " + name;
}

// Changes only the shortcut of an existing macro. The shortcut is checked before the macro is
// looked up, so a conflict is reported even if the macro is gone.
std::expected<std::string, std::string> apply_saved_macro_shortcut(Settings& settings, std::string_view name,
                                                                   std::string_view shortcut_text,
                                                                   const PersistSettings& persist) {
    auto shortcut = check_shortcut_conflict(chord_bindings(settings), shortcut_text, name, std::nullopt);
    if (!shortcut) return std::unexpected(shortcut.error());
    const auto entry = std::ranges::find(settings.saved_macros, name, &NamedMacro::name);
    if (entry == settings.saved_macros.end()) return std::unexpected("The selected macro no longer exists");
    // A position stays meaningful for the list reference that the change receives.
    const auto index = static_cast<std::size_t>(entry - settings.saved_macros.begin());
    auto refused = change_and_persist(
        settings, &Settings::saved_macros, [&](std::vector<NamedMacro>& macros) { macros[index].shortcut = *shortcut; },
        persist);
    if (refused) return std::unexpected(std::move(*refused));
    // An empty shortcut is a valid result and means that the macro has none.
    if (shortcut->empty()) return fmt::format("Cleared shortcut for {}", name);
    return fmt::format("Assigned {} to {}", *shortcut, name);
}

// name must view text outside saved_macros, because it is read again for the message after the
// entry has been erased.
std::expected<std::string, std::string> delete_saved_macro(Settings& settings, std::string_view name,
                                                           const PersistSettings& persist) {
    // Looking first avoids a write, and a false success message, when no entry has that name.
    if (std::ranges::find(settings.saved_macros, name, &NamedMacro::name) == settings.saved_macros.end())
        return std::unexpected("The selected macro no longer exists");
    auto refused = change_and_persist(
        settings, &Settings::saved_macros,
        [&](std::vector<NamedMacro>& macros) { std::erase_if(macros, [&](const auto& m) { return m.name == name; }); },
        persist);
    if (refused) return std::unexpected(std::move(*refused));
    return fmt::format("Deleted saved macro: {}", name);
}

// Handles both a new command and an edit of the selected one. The form is normalized first, and
// the later checks work on that result, so the name and shortcut compared are the ones that will
// be stored.
std::expected<SavedCommandOutcome, std::string> save_command_form(Settings& settings, const ExternalCommand& form,
                                                                  std::optional<std::size_t> selected,
                                                                  const PersistSettings& persist) {
    auto command = normalize_external_command(form);
    if (!command) return std::unexpected("Command was not saved: " + external_command_error_text(command.error()));
    // A variable that no editor state could expand would make every run of the saved command fail.
    if (auto fault = command_template_fault(*command))
        return std::unexpected("Command was not saved: " + external_command_error_text(*fault));
    // A selection past the end no longer names an entry, so the form is saved as a new command:
    // with 3 commands, a selection of 5 is dropped and the result gets index 3.
    if (selected && *selected >= settings.external_commands.size()) selected.reset();
    auto shortcut = check_shortcut_conflict(chord_bindings(settings), command->shortcut, std::nullopt, selected);
    if (!shortcut) return std::unexpected("Command was not saved: " + shortcut.error());
    command->shortcut = std::move(*shortcut);
    // The selected entry is passed along so that an edit can keep its own name.
    if (find_saved_command(settings.external_commands, command->name, selected))
        return std::unexpected(fmt::format("A command named '{}' already exists", command->name));
    if (!selected && settings.external_commands.size() >= max_saved_external_commands)
        return std::unexpected(fmt::format("At most {} commands can be saved", max_saved_external_commands));
    // For a new command the current size is the index that push_back will give it. The index and
    // the name are both taken before the list changes and the command is moved away.
    const std::size_t index = selected.value_or(settings.external_commands.size());
    const std::string name = command->name;
    auto refused = change_and_persist(
        settings, &Settings::external_commands,
        [&](std::vector<ExternalCommand>& commands) {
            if (selected)
                commands[index] = std::move(*command);
            else
                commands.push_back(std::move(*command));
        },
        persist);
    if (refused) return std::unexpected(std::move(*refused));
    return SavedCommandOutcome{index, fmt::format("Saved '{}'", name),
                               fmt::format("External command '{}' saved", name)};
}

// Both the index and the name must match, because the list may have shifted since the user
// confirmed. If index 2 now holds another command, nothing is removed. confirmed_name must not
// view the entry itself, as it is read after the erase.
std::expected<std::string, std::string> remove_saved_command(Settings& settings, std::size_t index,
                                                             std::string_view confirmed_name,
                                                             const PersistSettings& persist) {
    if (index >= settings.external_commands.size() || settings.external_commands[index].name != confirmed_name)
        return std::unexpected("The selected command no longer exists");
    auto refused = change_and_persist(
        settings, &Settings::external_commands,
        [&](std::vector<ExternalCommand>& commands) { commands.erase(commands.begin() + static_cast<long>(index)); },
        persist);
    if (refused) return std::unexpected(std::move(*refused));
    return fmt::format("Removed external command '{}'", confirmed_name);
}

}  // namespace quillmark
