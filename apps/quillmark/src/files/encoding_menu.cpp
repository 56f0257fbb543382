#include "files/encoding_menu.hpp"

#include <QMenu>

#include <algorithm>
#include <optional>
#include <string_view>

#include "commands/menu_items.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "quillmark/files/encoding_menu.hpp"
#include "quillmark/ui/translations.hpp"

namespace quillmark::app {

namespace {

std::optional<TextEncoding> active_encoding(const DocumentManager& store) {
    const DocumentEntry* active = store.active_document_entry();
    return active != nullptr ? std::optional<TextEncoding>(active->encoding) : std::nullopt;
}

// The row keeps the encoding, not the document: it acts on whatever is active when chosen.
void add_encoding_item(QMenu& menu, MenuCommands table, WindowCommand command, const EncodingMenuEntry& entry) {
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
    const auto encoding = [](std::size_t item) { return static_cast<TextEncoding>(item); };
    // The mark ("● " or three spaces) shows the document's encoding.
    state.commands.set_for<std::size_t>(
        WindowCommand::reopen_with_encoding,
        [&state, encoding](std::size_t item) {
            FileCommandState& files = file_commands(state);
            reopen_with_encoding(files.host(), files.files, encoding(item),
                                 [&state] { return active_writable_editor(state); });
        },
        {},
        [&state, encoding](std::size_t item) {
            return active_encoding(state.handles.document_store) == encoding(item);
        });
    state.commands.set_for<std::size_t>(
        WindowCommand::convert_to_encoding,
        [&state, encoding](std::size_t item) {
            if (!active_writable_editor(state)) return;
            convert_active_document_encoding(file_commands(state).host(), encoding(item));
            // The conversion is a revision of its own: the next typed character starts another.
            if (const auto id = state.handles.document_store.active_id()) {
                if (EditorBuffer* buffer = state.document_views().buffer(*id)) buffer->break_editing_step();
            }
        },
        [&state, encoding](std::size_t item) {
            const auto entries = convert_encoding_entries();
            const auto entry = std::ranges::find(entries, encoding(item), &EncodingMenuEntry::encoding);
            return entry != entries.end() &&
                   convert_item_enabled(*entry, active_encoding(state.handles.document_store));
        });
    if (QMenu* menu = menu_titled(menus, "Encoding")) rebuild_on_open(*menu, state, build_encoding_menu);
}

}  // namespace quillmark::app
