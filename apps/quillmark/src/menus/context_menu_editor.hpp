// The "Edit Popup ContextMenu" window: a draft of the editor context menu's items that the user
// reorders, removes from and adds to (a command at most once, 32 items at most); Apply normalises
// the draft, stores and persists it and keeps the window open. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

enum class MoveDirection : std::uint8_t { up, down };

void select_popup_menu_row(AppSignals& cells, std::size_t row);
void move_popup_menu_item(AppSignals& cells, MoveDirection direction);
void remove_popup_menu_item(AppSignals& cells);
void add_popup_menu_item(AppSignals& cells);
void restore_default_popup_menu(AppSignals& cells);
void apply_popup_menu(SettingsAccess settings);

void open_popup_menu_editor(AppState& state);

}  // namespace quillmark::app
