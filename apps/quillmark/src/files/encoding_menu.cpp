#include "files/encoding_menu.hpp"

#include <QMenu>

#include <algorithm>
#include <optional>
#include <string_view>

#include "commands/menu_items.hpp"
#include "editor/editor_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "quillmark/files/encoding_menu.hpp"
#include "quillmark/ui/translations.hpp"

namespace quillmark::app {

namespace {

// The item keeps the encoding, not the document: it acts on whatever is active when chosen.
void add_encoding_item(QMenu& menu, AppState& state, const EncodingMenuEntry& entry,
                       std::optional<TextEncoding> current) {
    // Qt's check mark shows the document's encoding, so the labels line up whichever is marked.
    add_checked_menu_item(menu, entry.label, current == entry.encoding, true, [&state, encoding = entry.encoding] {
        FileCommandState& files = file_commands(state);
        reopen_with_encoding(files.host(), files.files, encoding, [&state] { return active_writable_editor(state); });
    });
}

}  // namespace

void build_encoding_menu(QMenu& menu, AppState& state) {
    const DocumentEntry* active = state.handles.document_store.active_document_entry();
    const std::optional<TextEncoding> current =
        active != nullptr ? std::optional<TextEncoding>(active->encoding) : std::nullopt;
    for (const EncodingMenuEntry& entry : top_encoding_entries()) add_encoding_item(menu, state, entry, current);
    QMenu* sets = add_submenu(menu, "Character sets");
    for (const EncodingRegion& region : encoding_regions()) {
        QMenu* submenu = add_submenu(*sets, region.name);
        for (const EncodingMenuEntry& entry : region.entries) add_encoding_item(*submenu, state, entry, current);
    }
    menu.addSeparator();
    for (const EncodingMenuEntry& entry : convert_encoding_entries()) {
        add_menu_item(menu, entry.label, convert_item_enabled(entry, current), [&state, target = entry.encoding] {
            if (!active_writable_editor(state)) return;
            convert_active_document_encoding(file_commands(state).host(), target);
        });
    }
}

void install_encoding_menu(AppState& state, const std::vector<QMenu*>& menus) {
    if (QMenu* encoding = menu_titled(menus, "Encoding")) rebuild_on_open(*encoding, state, build_encoding_menu);
}

}  // namespace quillmark::app
