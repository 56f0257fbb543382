// The items of the editor context menu as the menu and its editor show them: each kind's label,
// and the shortcut command that runs it where one exists. Pure.
#pragma once

#include <optional>
#include <string_view>

#include "quillmark/preferences/editor_preferences.hpp"
#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark {

inline constexpr std::size_t context_menu_item_kind_count = 16;
// How many items the configured menu may hold.
inline constexpr std::size_t context_menu_item_limit = 32;

[[nodiscard]] std::string_view context_menu_item_label(ContextMenuItemKind kind);
// The kind whose label this is, exactly; none for any other text.
[[nodiscard]] std::optional<ContextMenuItemKind> context_menu_item_from_label(std::string_view label);
// The shortcut command a kind runs, for the kinds that are shortcut commands.
[[nodiscard]] std::optional<ShortcutCommand> context_menu_item_command(ContextMenuItemKind kind);

}  // namespace quillmark
