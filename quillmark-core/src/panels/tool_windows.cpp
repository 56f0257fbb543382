#include "quillmark/panels/tool_windows.hpp"

#include <array>
#include <cstddef>

namespace quillmark {

namespace {

using R = Resizable;

constexpr std::array<ToolWindowShape, tool_window_count> shapes = {{
    {"Go To…", 460, 320, R::no},
    {"About Quillmark", 620, 300, R::no},
    {"Column / Multi-Selection Editor", 600, 545, R::no},
    {"Quillmark Software Updates", 640, 470, R::yes},
    {"Windows", 1020, 590, R::yes},
    {"Summary", 720, 470, R::no},
    {"Create named checkpoint", 460, 190, R::no, Restore::no},
    {"Debug Info", 680, 540, R::yes},
    {"Page Setup", 860, 650, R::yes},
    {"Preferences", 920, 680, R::no},
    {"Style Configurator", 960, 720, R::no},
    {"Command Line Arguments", 760, 620, R::yes},
    {"Plugin Admin", 920, 620, R::yes},
    {"Edit Popup ContextMenu", 760, 600, R::no},
    {"Shortcut Mapper", 960, 700, R::no},
    {"", 810, 640, R::no},
    {"Rename untitled tab", 500, 220, R::no, Restore::no},
    {"Run…", 900, 480, R::no},
    {"Run a Macro Multiple Times", 440, 330, R::no},
    {"Save Current Recorded Macro", 520, 310, R::no},
    {"Modify Shortcut/Delete Macro", 540, 320, R::no},
    {"Compare and Diff", 1180, 780, R::yes},
    {"Open Remote (SFTP)…", 700, 610, R::no, Restore::no},
}};

}  // namespace

const ToolWindowShape& tool_window_shape(ToolWindow window) {
    const auto index = static_cast<std::size_t>(window);
    return shapes[index < shapes.size() ? index : 0];
}

}  // namespace quillmark
