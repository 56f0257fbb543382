/*
 * Saves a batch of documents one after another and runs the steps that lead to exit. The batch is
 * a fixed list of ids with a position and a count of saves; when a remote save or a dialog has to
 * finish later, the function returns and a callback resumes it from the next position. Callbacks
 * share ownership of the list but refer to the host, which must outlive them. Exit instead asks
 * about each unsaved document in turn, and a result of true means that the exit does not go ahead.
 */
#include "quillmark/files/save_all.hpp"

#include <fmt/format.h>

#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/document_save.hpp"

namespace quillmark {

namespace {

std::string documents_count(std::uint64_t count) { return fmt::format("{} document{}", count, count == 1 ? "" : "s"); }

// The display name with the document's 1-based place among the open documents as its ordinal.
std::string display_name(const DocumentManager&, const DocumentEntry& entry, std::uint64_t ordinal) {
    return document_display_name(entry.remote_origin, entry.path, entry.untitled, ordinal);
}

std::vector<DocumentId> dirty_in_tab_order(const DocumentManager& manager) {
    std::vector<DocumentId> ids;
    for (const auto& entry : manager.documents()) {
        if (entry.dirty) ids.push_back(entry.id);
    }
    return ids;
}

}  // namespace

void save_documents_from(FileCommandHost& host, std::shared_ptr<const std::vector<DocumentId>> ids,
                         std::uint64_t position, std::uint64_t saved) {
    // Each continuation within the same turn is one more pass of this loop, not a nested call.
    for (;;) {
        // Checked on each pass, since the answer may have changed while a dialog or remote save
        // was pending.
        if (!ensure_saving_allowed(host)) return;
        if (position >= ids->size()) {
            host.set_status_text("Saved " + documents_count(saved));
            return;
        }
        const DocumentId id = (*ids)[position];
        const DocumentEntry* entry = host.documents().find_document_entry(id);
        // A document closed or saved since the list was made is passed over and not counted as
        // saved.
        if (entry == nullptr || !entry->dirty) {
            ++position;
            continue;
        }
        const std::string name = display_name(host.documents(), *entry, position + 1);
        // True means the host has taken the save over and the callback carries on the batch; false
        // leads on to the local save.
        if (host.save_remote_document(
                id, [&host, ids, position, saved] { save_documents_from(host, ids, position + 1, saved + 1); })) {
            return;
        }
        if (entry->path) {
            // A copy, so the save does not work from a reference into the entry it is handling.
            const std::filesystem::path path = *entry->path;
            // A failed save ends the batch here, without the closing count.
            if (!save_document_to_path(host, id, path)) return;
            ++position;
            ++saved;
            continue;
        }
        host.start_save_dialog(
            SaveDialogRequest{fmt::format("Save {}", name), std::string(untitled_save_name)},
            [&host, ids, position, saved, id](std::optional<std::filesystem::path> path) {
                // Cancelling one dialog ends the whole batch, but earlier saves stand: cancelling
                // at the third document after two saves reports "2 documents".
                if (!path) {
                    host.set_status_text("Save All cancelled after saving " + documents_count(saved));
                    return;
                }
                if (save_document_to_path(host, id, *path)) {
                    save_documents_from(host, ids, position + 1, saved + 1);
                }
            });
        return;
    }
}

void save_all_documents(FileCommandHost& host) {
    // Ids are kept rather than pointers, because entries may go away before their turn comes.
    std::vector<DocumentId> ids = dirty_in_tab_order(host.documents());
    if (ids.empty()) {
        host.set_status_text("All documents are already saved");
        return;
    }
    if (host.settings().misc.confirm_save_all) {
        const std::string text =
            fmt::format("Save all {} modified {}?", ids.size(), ids.size() == 1 ? "document" : "documents");
        if (host.ask(Question{"Save All", text, QuestionButtons::yes_no, MessageLevel::information}) !=
            QuestionAnswer::yes) {
            host.set_status_text("Save All cancelled");
            return;
        }
    }
    save_documents_from(host, std::make_shared<const std::vector<DocumentId>>(std::move(ids)), 0, 0);
}

// Saves in the order given and without the confirmation question; unknown ids and unmodified
// documents are skipped by the loop.
void save_selected_documents(FileCommandHost& host, std::vector<DocumentId> ids) {
    save_documents_from(host, std::make_shared<const std::vector<DocumentId>>(std::move(ids)), 0, 0);
}

bool confirm_exit_documents(FileCommandHost& host) {
    struct Pending {
        DocumentId id;
        std::string name;
    };
    // Gathered before the first question, so that saving a document cannot disturb the walk over
    // the open ones.
    std::vector<Pending> dirty;
    std::uint64_t ordinal = 0;
    for (const auto& entry : host.documents().documents()) {
        // Rises for unmodified documents as well, so the number reflects the place among all open
        // documents.
        ++ordinal;
        if (has_unsaved_text(entry)) dirty.push_back({entry.id, display_name(host.documents(), entry, ordinal)});
    }
    for (const auto& [id, name] : dirty) {
        host.set_status_text("Waiting to close " + name);
        const QuestionAnswer answer =
            host.ask(Question{"Unsaved changes", "Save changes to \"" + name + "\" before exiting Quillmark?",
                              QuestionButtons::yes_no_cancel, MessageLevel::warning});
        if (answer == QuestionAnswer::no) continue;
        // Only a successful save moves on. A failed save and a cancelled question both fall
        // through and call off the exit, though documents already saved stay saved.
        if (answer == QuestionAnswer::yes && save_document_blocking(host, name, id)) continue;
        host.set_status_text("Exit cancelled");
        return true;
    }
    return false;
}

// Empty steps are skipped. The order matters: background work stops last, because a refusal by any
// earlier step leaves the program running and still in need of it.
bool request_exit(FileCommandHost& host, const ExitSteps& steps) {
    if (confirm_exit_documents(host)) return true;
    if (steps.save_project_workspaces && steps.save_project_workspaces()) return true;
    if (steps.save_automatic_session && steps.save_automatic_session()) return true;
    // Has no say in the exit, unlike the steps around it that can return true to hold it back.
    if (steps.persist_settings) steps.persist_settings();
    if (steps.hand_off_update && steps.hand_off_update()) return true;
    if (steps.stop_background_work) steps.stop_background_work();
    return false;
}

}  // namespace quillmark
