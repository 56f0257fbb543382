// The one comparison of saved macro and external command names: full Unicode lower case, as
// the settings loader keeps them unique. The dialogs use it for the reserved name, for finding
// the entry to replace and for refusing a second entry of the same name, so nothing a dialog
// accepts can vanish at the next start.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/external_command.hpp"
#include "quillmark/preferences/macros.hpp"

namespace quillmark {

[[nodiscard]] std::string fold_saved_name(std::string_view name);
[[nodiscard]] bool same_saved_name(std::string_view a, std::string_view b);

// "Current recorded macro" in any letter case: the repeat dialog's name for the recording.
[[nodiscard]] bool is_reserved_macro_name(std::string_view name);

// The first saved macro of that name.
[[nodiscard]] std::optional<std::size_t> find_saved_macro(const std::vector<NamedMacro>& macros, std::string_view name);
// The first saved command of that name, leaving out the entry at `skip`.
[[nodiscard]] std::optional<std::size_t> find_saved_command(const std::vector<ExternalCommand>& commands,
                                                            std::string_view name,
                                                            std::optional<std::size_t> skip = std::nullopt);

// The command a Run menu entry runs: the one at `index` when it still carries the name the entry
// showed, else the refusal text.
[[nodiscard]] std::expected<ExternalCommand, std::string> saved_command_for_menu_entry(
    const std::vector<ExternalCommand>& commands, std::size_t index, std::string_view shown_name);

}  // namespace quillmark
