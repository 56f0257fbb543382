#include "files/linked_file_commands.hpp"

#include <string>

#include "files/file_commands.hpp"
#include "platform/system_open.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/linked_files.hpp"

namespace quillmark::app {

namespace {

constexpr std::string_view default_application_title = "Open with default application";

}  // namespace

void open_in_editor_or_shell(AppState& state, const std::filesystem::path& path, std::string_view label) {
    const std::string name(label);
    FileCommandState& commands = file_commands(state);
    switch (linked_file_road(path)) {
        case LinkedFileRoad::missing:
            set_status_text(state, "Could not open " + name + ": the file does not exist");
            refocus_active_editor(state);
            return;
        case LinkedFileRoad::shortcut:
            // The open road sends it to the shortcut inspector, which asks before opening a target.
            open_path(commands.host(), commands.files, path, {});
            return;
        case LinkedFileRoad::editor: {
            const std::filesystem::path canonical = canonical_path_or_original(path);
            open_path(commands.host(), commands.files, path, {});
            // Found at once only when it was already open; a new read keeps its own "Opening" text.
            if (state.handles.document_store.find_document_by_path(canonical)) {
                set_status_text(state, "Opened " + name + " in Quillmark");
            }
            return;
        }
        case LinkedFileRoad::opener_after_question: {
            Question question{std::string(default_application_title), linked_file_question(path),
                              QuestionButtons::yes_no, MessageLevel::warning};
            question.no_by_default = true;
            if (commands.dialogs->ask(question) != QuestionAnswer::yes) {
                refocus_active_editor(state);
                return;
            }
            break;
        }
        case LinkedFileRoad::opener: {
            // A pipe, socket or device is never handed to another program.
            std::error_code error;
            const auto status = std::filesystem::status(path, error);
            if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status)) {
                set_status_text(state, "Could not open " + name + ": not a regular file");
                refocus_active_editor(state);
                return;
            }
            break;
        }
    }
    const auto opened = open_with_default_handler(path.string());
    set_status_text(state, opened ? "Opened " + name : "Could not open " + name + ": " + opened.error());
    refocus_active_editor(state);
}

}  // namespace quillmark::app
