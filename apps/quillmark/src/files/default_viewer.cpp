/*
 * Passes the active document's path to the system's handler and reports the outcome in the status
 * text, doing nothing for a document that has no path.
 */
#include "files/default_viewer.hpp"

#include <fmt/format.h>

#include "files/file_commands.hpp"
#include "platform/system_open.hpp"
#include "quillmark/base/paths.hpp"

namespace quillmark::app {

void open_in_default_viewer(FileCommandAccess files) {
    const DocumentEntry* active = files.store.active_document_entry();
    if (active == nullptr || !active->path) return;
    // A copy, so the success text still has its path whatever happens to the document entry during
    // the call.
    const std::filesystem::path path = *active->path;
    if (const auto opened = open_with_default_handler(path.string()); !opened) {
        set_status_text(files.settings.cells, "Could not open default viewer");
        files.commands.dialogs->show_message("Could not open default viewer", opened.error(), MessageLevel::error);
        return;
    }
    set_status_text(files.settings.cells, fmt::format("Opened {} in the default viewer", display_path(path)));
}

}  // namespace quillmark::app
