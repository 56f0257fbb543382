// The commands that change how every editor shows its text: the editor zoom (held by the running
// window, never saved) and the six display toggles of the View menu and toolbar (saved in the
// editor preferences). Editor views follow the zoom signal and the settings revision.
#pragma once

#include <cstdint>

#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

inline constexpr std::int8_t min_zoom_step = -10;
inline constexpr std::int8_t max_zoom_step = 60;

enum class ZoomKind : std::uint8_t { zoom_in = 0, zoom_out = 1, restore = 2 };

void change_editor_zoom(EditorAccess editor, ZoomKind kind);

void toggle_word_wrap(AppState& state);
void show_space_and_tab_symbols(AppState& state);
void show_end_of_line_symbols(AppState& state);
void show_all_character_symbols(AppState& state);
void toggle_indent_guides(AppState& state);
void toggle_wrap_symbols(AppState& state);

}  // namespace quillmark::app
