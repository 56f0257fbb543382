/*
 * Maps context menu item kinds to their labels, back from a label to its kind, and on to the
 * shortcut command that carries the item out. Both label lookups share one table indexed by the
 * numeric value of the kind.
 */
#include "quillmark/commands/context_menu_items.hpp"

#include <array>

namespace quillmark {

namespace {

// Position is meaning here: reordering the kinds without reordering these strings would give items
// the wrong labels.
constexpr std::array<std::string_view, context_menu_item_kind_count> labels = {
    "Separator",
    "Undo",
    "Redo",
    "Cut",
    "Copy",
    "Paste",
    "Delete",
    "Select all",
    "UPPERCASE",
    "lowercase",
    "Open File",
    "Search on Internet",
    "Toggle Single Line Comment",
    "Block Comment",
    "Block Uncomment",
    "Duplicate Current Line",
};

}  // namespace

std::string_view context_menu_item_label(ContextMenuItemKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // A value outside the table gives an empty label instead of reading past its end.
    return index < labels.size() ? labels[index] : std::string_view();
}

std::optional<ContextMenuItemKind> context_menu_item_from_label(std::string_view label) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The match is exact, including case.
        if (labels[i] == label) return static_cast<ContextMenuItemKind>(i);
    }
    return std::nullopt;
}

std::optional<ShortcutCommand> context_menu_item_command(ContextMenuItemKind kind) {
    using K = ContextMenuItemKind;
    using C = ShortcutCommand;
    switch (kind) {
        case K::undo:
            return C::undo;
        case K::redo:
            return C::redo;
        case K::cut:
            return C::cut;
        case K::copy:
            return C::copy;
        case K::paste:
            return C::paste;
        case K::select_all:
            return C::select_all;
        case K::uppercase:
            return C::uppercase;
        case K::lowercase:
            return C::lowercase;
        case K::duplicate_line:
            return C::duplicate_line;
        default:
            // The remaining kinds have no shortcut command, so callers must be ready for nullopt.
            return std::nullopt;
    }
}

}  // namespace quillmark
