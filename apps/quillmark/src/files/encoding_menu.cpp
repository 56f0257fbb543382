/*
 * Builds the menu from three encoding lists: the top entries, then a submenu per region, then the
 * Convert entries after a separator. The first two groups share the reopen command, and the last
 * uses the convert command. Each row differs from its siblings just in label and encoding number.
 */
#include "files/encoding_menu.hpp"

#include <QMenu>

#include <string_view>

#include "commands/menu_items.hpp"
#include "quillmark/files/encoding_menu.hpp"
#include "quillmark/ui/translations.hpp"

namespace quillmark::app {

namespace {

// The row keeps the encoding, not the document: it acts on whatever is active when chosen.
void add_encoding_item(QMenu& menu, MenuCommands table, WindowCommand command, const EncodingMenuEntry& entry) {
    // The number must be the enum value, because the registered command casts it straight back to
    // an encoding.
    add_item_command(menu, table, entry.label, command, static_cast<std::size_t>(entry.encoding));
}

}  // namespace

void build_encoding_menu(QMenu& menu, MenuCommands table) {
    for (const EncodingMenuEntry& entry : top_encoding_entries()) {
        add_encoding_item(menu, table, WindowCommand::reopen_with_encoding, entry);
    }
    QMenu* sets = add_submenu(menu, "Character sets");
    for (const EncodingRegion& region : encoding_regions()) {
        QMenu* submenu = add_submenu(*sets, region.name);
        for (const EncodingMenuEntry& entry : region.entries) {
            add_encoding_item(*submenu, table, WindowCommand::reopen_with_encoding, entry);
        }
    }
    menu.addSeparator();
    for (const EncodingMenuEntry& entry : convert_encoding_entries()) {
        add_encoding_item(menu, table, WindowCommand::convert_to_encoding, entry);
    }
}

void install_encoding_menu(AppState& state, const std::vector<QMenu*>& menus) {
    // A menu bar without this title is left as it is.
    if (QMenu* menu = menu_titled(menus, "Encoding")) rebuild_on_open(*menu, state, build_encoding_menu);
}

}  // namespace quillmark::app
