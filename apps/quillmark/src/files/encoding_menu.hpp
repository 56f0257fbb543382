// The Encoding menu of the menu bar: built again at every opening with the active document's
// encoding marked and its own Convert item greyed. Its encoding items retry a file that failed to
// decode, or reread or re-label the active document; its Convert items keep the text and change
// the encoding the next save writes. Window thread only.
#pragma once

#include <vector>

#include "commands/menu_items.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

void build_encoding_menu(QMenu& menu, MenuCommands table);
// Installs the builder on the menu bar's "Encoding" menu; needs the file commands.
void install_encoding_menu(AppState& state, const std::vector<QMenu*>& menus);

}  // namespace quillmark::app
