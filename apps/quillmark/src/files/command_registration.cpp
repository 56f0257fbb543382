/*
 * Fills the command table with closures over the application state, so each looks up the active
 * document when it runs or when its mark or enabled state is asked for, not at registration. The
 * encoding commands are registered once each and receive the encoding as a number, which one
 * shared lambda turns back into the enum.
 */
#include "files/command_registration.hpp"

#include <algorithm>
#include <optional>

#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "quillmark/files/encoding_menu.hpp"
#include "quillmark/files/file_modes.hpp"

namespace quillmark::app {

namespace {

// No active document gives nullopt, which equals no encoding, so the mark comparison below is then
// false for every row.
std::optional<TextEncoding> active_encoding(const DocumentManager& store) {
    const DocumentEntry* active = store.active_document_entry();
    return active != nullptr ? std::optional<TextEncoding>(active->encoding) : std::nullopt;
}

}  // namespace

void register_files_commands(AppState& state) {
    state.commands.set_default(ShortcutCommand::open_document, [&state] { open_file_command(state); });
    state.commands.set_default(ShortcutCommand::save_document, [&state] { save_command(state); });
    state.commands.set(
        WindowCommand::read_only, [&state] { toggle_active_read_only(file_commands(state).host()); }, {},
        [&state] {
            const DocumentEntry* active = state.handles.document_store.active_document_entry();
            return active != nullptr && active->read_only;
        });
    // "✓ Read-Only on Current Document" while on.
    state.commands.set_mark_style(WindowCommand::read_only, MarkStyle::tick);
    // The item number is the enum's own value, as the menu builder cast it, not a row position;
    // reordering the menu leaves the meaning intact.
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
            // Without a writable editor the command ends here, before the text's encoding or its
            // undo steps are touched.
            if (!active_writable_editor(state)) return;
            convert_active_document_encoding(file_commands(state).host(), encoding(item));
            // The conversion is a revision of its own: the next typed character starts another.
            if (const auto id = state.handles.document_store.active_id()) {
                // The buffer is looked up separately since a document may have none.
                if (EditorBuffer* buffer = state.document_views().buffer(*id)) buffer->break_editing_step();
            }
        },
        [&state, encoding](std::size_t item) {
            const auto entries = convert_encoding_entries();
            const auto entry = std::ranges::find(entries, encoding(item), &EncodingMenuEntry::encoding);
            // An encoding absent from the Convert list stays disabled; one that is listed is
            // judged against the active encoding.
            return entry != entries.end() &&
                   convert_item_enabled(*entry, active_encoding(state.handles.document_store));
        });
}

}  // namespace quillmark::app
