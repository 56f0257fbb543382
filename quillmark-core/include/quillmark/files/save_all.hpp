// Saving several documents in a row, and leaving the program through its save prompts. The Save
// All chain walks a fixed list of ids; a document that needs a Save As dialog or a remote upload
// pauses the chain, which resumes from the next position when that finishes, so the window thread
// never blocks on a dialog. The exit sequence asks per unsaved document in tab order, without
// activating it. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quillmark/files/file_command_host.hpp"

namespace quillmark {

// One step of the chain: visits ids[position…], counting `saved`.
void save_documents_from(FileCommandHost& host, std::shared_ptr<const std::vector<DocumentId>> ids,
                         std::uint64_t position, std::uint64_t saved);
// Save All: every dirty document in tab order, after the confirmation the preferences ask for.
void save_all_documents(FileCommandHost& host);
// The Save buttons of the Windows dialog and the Document List: no confirmation.
void save_selected_documents(FileCommandHost& host, std::vector<DocumentId> ids);

// The document steps of leaving the program: each dirty document is asked about in tab order.
// True when the exit was cancelled (the window stays open).
[[nodiscard]] bool confirm_exit_documents(FileCommandHost& host);

// What the exit still has to do after the documents, each the window side's own step.
struct ExitSteps {
    std::function<bool()> save_project_workspaces;  // true: cancelled
    std::function<bool()> save_automatic_session;   // true: failed, stay open
    std::function<void()> persist_settings;
    std::function<bool()> hand_off_update;  // true: the installer could not be started, stay open
    std::function<void()> stop_background_work;
};

// The whole exit: plugins have had their word; documents, workspaces, session, settings, the
// background work. True when the window must stay open.
[[nodiscard]] bool request_exit(FileCommandHost& host, const ExitSteps& steps);

}  // namespace quillmark
