/*
 * Turns a key press in the history list into an action and the row it applies to, without touching
 * the list itself. nullopt means the key was not handled, whereas the action none means it was
 * taken but has nothing to do.
 */
#include "quillmark/clipboard/clipboard_history_keys.hpp"

#include <algorithm>

namespace quillmark {

std::optional<ClipboardKeyOutcome> clipboard_history_key(std::size_t entries, std::optional<std::size_t> selected,
                                                         ClipboardHistoryKey key, bool modified) {
    if (modified || entries == 0 || key == ClipboardHistoryKey::other) return std::nullopt;
    // A selection past the end, for instance after the list shrank, counts as no selection.
    if (selected && *selected >= entries) selected.reset();
    const std::size_t current = selected.value_or(0);
    using K = ClipboardHistoryKey;
    using A = ClipboardKeyAction;
    switch (key) {
        case K::enter:
        case K::space:
            return ClipboardKeyOutcome{A::paste, current};
        case K::down:
            // No selection counts as row 0, so Down then gives row 1, or row 0 if there is just
            // one entry.
            return ClipboardKeyOutcome{A::select, std::min(current + 1, entries - 1)};
        case K::up:
            return ClipboardKeyOutcome{A::select, current == 0 ? 0 : current - 1};
        case K::home:
            return ClipboardKeyOutcome{A::select, 0};
        case K::end:
            return ClipboardKeyOutcome{A::select, entries - 1};
        case K::backspace:
        case K::del:
            // Unlike paste, removal does not fall back to row 0: without a selection nothing is
            // deleted.
            if (!selected) return ClipboardKeyOutcome{A::none, std::nullopt};
            return ClipboardKeyOutcome{A::remove, *selected};
        case K::other:
            break;
    }
    return std::nullopt;
}

std::string_view clipboard_key_action_name(ClipboardKeyAction action) {
    switch (action) {
        case ClipboardKeyAction::paste:
            return "paste";
        case ClipboardKeyAction::select:
            return "select";
        case ClipboardKeyAction::remove:
            return "remove";
        case ClipboardKeyAction::none:
            break;
    }
    return "none";
}

}  // namespace quillmark
