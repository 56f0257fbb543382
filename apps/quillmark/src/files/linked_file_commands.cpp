/*
 * Opens a linked file along the road that `linked_file_road` picks for its path: in the editor,
 * through the shortcut inspection, or with the system's default handler. Roads that end without
 * `open_path` report through the status text or a declined question and give the focus back to the
 * active editor. The label serves only the status messages; the path alone decides the road.
 */
#include "files/linked_file_commands.hpp"

#include <string>

#include "platform/system_open.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/linked_files.hpp"

namespace quillmark::app {

namespace {

constexpr std::string_view default_application_title = "Open with default application";

}  // namespace

void open_in_editor_or_shell(FileCommandAccess files, const std::filesystem::path& path, std::string_view label) {
    const std::string name(label);
    FileCommandState& commands = files.commands;
    FileCommandHost& host = commands.host();
    switch (linked_file_road(path)) {
        case LinkedFileRoad::missing:
            host.set_status_text("Could not open " + name + ": the file does not exist");
            host.refocus_active_editor();
            return;
        case LinkedFileRoad::shortcut:
            // The open road sends it to the shortcut inspector, which asks before opening a target.
            open_path(host, commands.files, path, {});
            return;
        case LinkedFileRoad::editor: {
            // The store is searched by the canonical path, so a link spelled with `..` can still
            // match a document that is already open.
            const std::filesystem::path canonical = canonical_path_or_original(path);
            open_path(host, commands.files, path, {});
            // Found at once only when it was already open; a new read keeps its own "Opening" text.
            if (files.store.find_document_by_path(canonical)) {
                host.set_status_text("Opened " + name + " in Quillmark");
            }
            return;
        }
        case LinkedFileRoad::opener_after_question: {
            Question question{std::string(default_application_title), linked_file_question(path),
                              QuestionButtons::yes_no, MessageLevel::warning};
            question.no_by_default = true;
            // Any answer but yes stops here, leaving the status text as it was.
            if (commands.dialogs->ask(question) != QuestionAnswer::yes) {
                host.refocus_active_editor();
                return;
            }
            break;
        }
        case LinkedFileRoad::opener: {
            // A pipe, socket or device is never handed to another program.
            std::error_code error;
            // The `error_code` overload does not throw; a failed query yields a status that is
            // neither file nor directory, so it is refused below. Symbolic links are followed, so
            // the target's type counts.
            const auto status = std::filesystem::status(path, error);
            if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status)) {
                host.set_status_text("Could not open " + name + ": not a regular file");
                host.refocus_active_editor();
                return;
            }
            break;
        }
    }
    // Only the two opener roads break out of the switch and get here.
    const auto opened = open_with_default_handler(path.string());
    host.set_status_text(opened ? "Opened " + name : "Could not open " + name + ": " + opened.error());
    host.refocus_active_editor();
}

}  // namespace quillmark::app
