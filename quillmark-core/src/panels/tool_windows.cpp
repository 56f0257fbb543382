/*
 * Keeps the fixed title, dimensions and behaviour flags of the tool windows in one table and hands
 * out a row by enum value. The rows are constants, so callers share them by reference.
 */
#include "quillmark/panels/tool_windows.hpp"

#include <array>
#include <cstddef>

namespace quillmark {

namespace {

using R = Resizable;
using B = WindowBody;
constexpr Restore restores = Restore::yes;

// A row's position is its window's enum value, so rows must move together with the enum. Rows that
// stop early, such as "Preferences", take the defaults of ToolWindowShape for the remaining
// members.
constexpr std::array<ToolWindowShape, tool_window_count> shapes = {{
    {"Go To…", 460, 320, R::no, restores, B::panel},
    {"About Quillmark", 620, 300, R::no, restores, B::dialog},
    {"Column / Multi-Selection Editor", 600, 545, R::no, restores, B::panel},
    {"Quillmark Software Updates", 640, 470, R::yes, restores, B::dialog},
    {"Windows", 1020, 590, R::yes, restores, B::panel},
    {"Summary", 720, 470, R::no, restores, B::panel},
    {"Create named checkpoint", 460, 190, R::no, Restore::no, B::dialog},
    {"Debug Info", 680, 540, R::yes, restores, B::dialog},
    {"Page Setup", 860, 650, R::yes, restores, B::dialog},
    {"Preferences", 920, 680, R::no},
    {"Style Configurator", 960, 720, R::no},
    {"Command Line Arguments", 760, 620, R::yes, restores, B::dialog},
    {"Plugin Admin", 920, 620, R::yes, restores, B::dialog},
    {"Edit Popup ContextMenu", 760, 600, R::no},
    {"Shortcut Mapper", 960, 700, R::no, restores, B::panel},
    {"", 810, 640, R::no},
    {"Rename untitled tab", 500, 220, R::no, Restore::no, B::dialog},
    {"Run…", 900, 480, R::no, restores, B::panel},
    {"Run a Macro Multiple Times", 440, 330, R::no, restores, B::panel},
    {"Save Current Recorded Macro", 520, 310, R::no, restores, B::panel},
    {"Modify Shortcut/Delete Macro", 540, 320, R::no, restores, B::panel},
    {"Compare and Diff", 1180, 780, R::yes, restores, B::dialog},
    {"Open Remote (SFTP)…", 700, 610, R::no, Restore::no, B::dialog},
}};

}  // namespace

// The reference points into the constant table and stays valid for the whole run.
const ToolWindowShape& tool_window_shape(ToolWindow window) {
    const auto index = static_cast<std::size_t>(window);
    // A value beyond the table falls back to the first row, "Go To…", so the caller gets a usable
    // shape and no error.
    return shapes[index < shapes.size() ? index : 0];
}

}  // namespace quillmark
