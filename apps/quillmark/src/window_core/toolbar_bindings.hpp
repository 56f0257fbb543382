// What the toolbar's buttons run and read; kept in the application state so that each issue
// that builds a command plugs its handler in, and a button finds it when it is pressed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace quillmark::app {

enum class ToolbarButton : std::uint8_t {
    new_document,
    open,
    save,
    print,
    undo,
    redo,
    cut,
    copy,
    paste,
    find,
    word_wrap,
    read_only,
    show_all_characters,
    zoom_out,
    zoom_in,
    zoom_restore,
};

inline constexpr std::size_t toolbar_button_count = 16;

// What the enabled and pressed rules read of the active document and its editor.
struct ToolbarFacts {
    bool has_document = false;
    bool modified = false;
    bool has_selection = false;
    bool read_only = false;
    bool can_undo = false;
    bool can_redo = false;
};

struct ToolbarBindings {
    std::array<std::function<void()>, toolbar_button_count> actions;
    // Called inside effects, so it must read the signals that say when the facts change.
    std::function<ToolbarFacts()> facts = [] { return ToolbarFacts{}; };

    void set(ToolbarButton button, std::function<void()> action) {
        actions[static_cast<std::size_t>(button)] = std::move(action);
    }
};

}  // namespace quillmark::app
