// The commands that change how every editor shows its text: the editor zoom (held by the running
// window, never saved) and the six display toggles of the View menu and toolbar (saved in the
// editor preferences). Editor views follow the zoom signal and the settings revision.
#pragma once

#include <cstdint>

#include "editing/editing_access.hpp"
#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

inline constexpr std::int8_t min_zoom_step = -10;
inline constexpr std::int8_t max_zoom_step = 60;

enum class ZoomKind : std::uint8_t { zoom_in = 0, zoom_out = 1, restore = 2 };

void change_editor_zoom(EditorAccess editor, ZoomKind kind);

void toggle_word_wrap(EditingAccess editing);
void show_space_and_tab_symbols(EditingAccess editing);
void show_end_of_line_symbols(EditingAccess editing);
void show_all_character_symbols(EditingAccess editing);
void toggle_indent_guides(EditingAccess editing);
void toggle_wrap_symbols(EditingAccess editing);

}  // namespace quillmark::app
