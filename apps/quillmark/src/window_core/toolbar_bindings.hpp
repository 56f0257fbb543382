// The toolbar's buttons, and the facts of the active document their rules read (the editor area
// gathers them). What a button runs is its command's entry in the command table (menus/toolbar.cpp
// names it).
#pragma once

#include <array>
#include <cstdint>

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
static_assert(static_cast<std::size_t>(ToolbarButton::zoom_restore) + 1 == toolbar_button_count,
              "toolbar_button_count must count every ToolbarButton");

// What the enabled and pressed rules read of the active document and its editor.
struct ToolbarFacts {
    bool has_document = false;
    bool modified = false;
    bool has_selection = false;
    bool read_only = false;
};

}  // namespace quillmark::app
