/*
 * Compares and looks up saved macros and commands by name without regard to letter case. The
 * comparisons fold both names with unicode_lower, and the searches return the index of the first
 * match or nothing.
 */
#include "quillmark/preferences/saved_names.hpp"

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

std::string fold_saved_name(std::string_view name) { return unicode_lower(name); }

bool same_saved_name(std::string_view a, std::string_view b) { return fold_saved_name(a) == fold_saved_name(b); }

bool is_reserved_macro_name(std::string_view name) { return same_saved_name(name, "Current recorded macro"); }

std::optional<std::size_t> find_saved_macro(const std::vector<NamedMacro>& macros, std::string_view name) {
    const std::string wanted = fold_saved_name(name);
    for (std::size_t i = 0; i < macros.size(); ++i)
        if (fold_saved_name(macros[i].name) == wanted) return i;
    return std::nullopt;
}

std::optional<std::size_t> find_saved_command(const std::vector<ExternalCommand>& commands, std::string_view name,
                                              std::optional<std::size_t> skip) {
    const std::string wanted = fold_saved_name(name);
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (i != skip && fold_saved_name(commands[i].name) == wanted) return i;
    return std::nullopt;
}

std::expected<ExternalCommand, std::string> saved_command_for_menu_entry(const std::vector<ExternalCommand>& commands,
                                                                         std::size_t index,
                                                                         std::string_view shown_name) {
    // The name is compared exactly, not folded: it detects that the list changed after the menu
    // was built and the index now points at another command.
    if (index >= commands.size() || commands[index].name != shown_name)
        return std::unexpected("The selected external command is no longer available");
    return commands[index];
}

}  // namespace quillmark
