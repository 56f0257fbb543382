// The program's tool windows as data: each one's title, inner size in logical pixels, whether the
// user may resize it, whether bringing it forward restores it from minimised, and the look of its
// body. The one opener
// of the window reads this table; every window's own command names its row.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillmark {

enum class ToolWindow : std::uint8_t {
    go_to,
    about,
    column_editor,
    software_updates,
    windows,
    summary,
    checkpoint_name,
    debug_info,
    page_setup,
    preferences,
    style_configurator,
    command_line_arguments,
    plugin_admin,
    context_menu_editor,
    shortcut_mapper,
    find,  // titled by its current tab; the command places it
    untitled_name,
    run,
    run_macro,
    save_macro,
    modify_macro,
    compare,  // one window per comparison
    open_remote,
};
inline constexpr std::size_t tool_window_count = 23;

enum class Resizable : std::uint8_t { no, yes };
// Whether an open window is restored from minimised when its command runs again.
enum class Restore : std::uint8_t { no, yes };
// The look of the window's body: the dialog body (padding 16, gap 12), the smaller tool windows'
// panel body (padding 12, gap 8), or the window's own.
enum class WindowBody : std::uint8_t { own, dialog, panel };

struct ToolWindowShape {
    std::string_view title;  // empty for the Find dialog, whose title is its tab's label
    int width = 0;
    int height = 0;
    Resizable resizable = Resizable::no;
    Restore restore = Restore::yes;
    WindowBody body = WindowBody::own;
};

[[nodiscard]] const ToolWindowShape& tool_window_shape(ToolWindow window);

}  // namespace quillmark
