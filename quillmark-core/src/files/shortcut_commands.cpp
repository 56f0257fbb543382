/*
 * Carries a Windows shortcut from the open command to its target. A request goes to the worker and
 * is kept in pending under its id until apply_shortcut_reply matches the reply to it. An
 * inspection that succeeds leads to a question, after which the target file or the shortcut itself
 * is opened, or a second request is sent for a folder. Both kinds of request share the pending map
 * and are told apart by their kind.
 */
#include "quillmark/files/shortcut_commands.hpp"

#include <string>

#include "quillmark/files/file_operations.hpp"

namespace quillmark {

namespace {

// A path such as "/" or "docs/" has no last component, and the fallback then keeps the message
// readable.
std::string file_name_or(const std::filesystem::path& path, std::string_view fallback) {
    const std::string name = path.filename().string();
    return name.empty() ? std::string(fallback) : name;
}

// Hands the folder back to the worker as a second request instead of opening it here. The hop
// count goes into the entry, because the status text shown on the reply needs it.
void open_confirmed_folder(FileCommandHost& host, ShortcutCommands& shortcuts, const ShortcutInspection& inspection) {
    CancelFlag cancel;
    auto id = shortcuts.worker.submit_shortcut_request(inspection.target_path,
                                                       ShortcutOperationKind::open_confirmed_folder, cancel);
    if (!id) {
        host.set_status_text("Could not open shortcut folder target: " + shortcut_inspection_error_text(id.error()));
        return;
    }
    shortcuts.pending.insert_or_assign(*id,
                                       PendingShortcutOperation{inspection.hops, inspection.target_path, cancel, *id,
                                                                ShortcutOperationKind::open_confirmed_folder});
    host.set_status_text("Revalidating shortcut folder target…");
}

}  // namespace

// Only flags the entries. They stay in the map until their replies arrive, when
// apply_shortcut_reply removes them and drops the reply.
void ShortcutCommands::cancel_pending() {
    for (auto& [id, entry] : pending) entry.cancel.cancel();
}

// Shows last path components only: "a.lnk" leading to "/srv/docs/a.txt" begins "a.lnk points to
// the local file a.txt."
std::string shortcut_question_text(const std::filesystem::path& shortcut, const ShortcutInspection& inspection) {
    return file_name_or(shortcut, "shortcut") + " points to the local " +
           std::string(shortcut_target_kind_name(inspection.target_kind)) + " " +
           file_name_or(inspection.target_path, "local target") +
           ". Quillmark read the shortcut as metadata and did not execute it.\n\n"
           "Yes opens the resolved target. No opens the .lnk file itself as a document.";
}

void inspect_shortcut_path(FileCommandHost& host, ShortcutCommands& shortcuts, const std::filesystem::path& path,
                           OpenFileOptions options) {
    for (const auto& [id, entry] : shortcuts.pending) {
        // Paths are compared as written, without asking the disk. A cancelled inspection still
        // counts until its reply has come in.
        if (entry.kind == ShortcutOperationKind::inspect && entry.path == path) {
            host.set_status_text("This Windows shortcut is already being inspected");
            return;
        }
    }
    CancelFlag cancel;
    auto id = shortcuts.worker.submit_shortcut_request(path, ShortcutOperationKind::inspect, cancel);
    if (!id) {
        host.set_status_text("Shortcut not opened: " + shortcut_inspection_error_text(id.error()));
        return;
    }
    // The open options wait in the entry, since they are needed only after the user has answered.
    shortcuts.pending.insert_or_assign(
        *id, PendingShortcutOperation{std::move(options), path, cancel, *id, ShortcutOperationKind::inspect});
    host.set_status_text("Inspecting Windows shortcut metadata…");
}

void apply_shortcut_reply(FileCommandHost& host, FileOperations& files, ShortcutCommands& shortcuts,
                          const ShortcutReplyCell& cell) {
    if (!cell) return;
    auto reply = cell->take();
    if (!reply) return;
    const auto found = shortcuts.pending.find(reply->request_id);
    if (found == shortcuts.pending.end()) return;
    // Taken out before any host call, so nothing below relies on the map staying unchanged, and
    // another reply with the same id finds no entry.
    PendingShortcutOperation entry = std::move(found->second);
    shortcuts.pending.erase(found);
    // A reply that does not fit its request, or whose request was cancelled, ends here without a
    // message.
    if (entry.request_id != reply->request_id || entry.path != reply->path || entry.kind != reply->kind ||
        entry.cancel.is_cancelled()) {
        return;
    }
    if (entry.kind == ShortcutOperationKind::open_confirmed_folder) {
        if (reply->result) {
            // details holds the hop count or the open options, depending on the kind. get_if gives
            // null for the other alternative, and the count then falls back to 0.
            const auto* hops = std::get_if<std::uint64_t>(&entry.details);
            host.set_status_text("Opened local shortcut folder target (" + std::to_string(hops ? *hops : 0) +
                                 " hop(s))");
        } else {
            host.set_status_text("Could not open shortcut folder target: " +
                                 shortcut_inspection_error_text(reply->result.error()));
        }
        return;
    }
    OpenFileOptions options;
    if (auto* kept = std::get_if<OpenFileOptions>(&entry.details)) options = std::move(*kept);
    if (!reply->result) {
        const std::string message = shortcut_inspection_error_text(reply->result.error());
        host.set_status_text("Shortcut not opened: " + message);
        host.show_error_dialog(std::string(shortcut_error_title), message);
        return;
    }
    // A result can succeed and still carry no inspection, which leaves nothing to ask about.
    if (!reply->result->has_value()) return;
    const ShortcutInspection& inspection = **reply->result;
    const QuestionAnswer answer =
        host.ask(Question{std::string(shortcut_question_title), shortcut_question_text(entry.path, inspection),
                          QuestionButtons::yes_no, MessageLevel::information});
    if (answer != QuestionAnswer::yes) {
        // The shortcut file itself, as text; this road does not look at the extension again.
        request_open_file(host, files, inspection.shortcut_path, std::move(options));
        return;
    }
    if (inspection.target_kind == ShortcutTargetKind::file) {
        request_open_file(host, files, inspection.target_path, std::move(options));
    } else {
        open_confirmed_folder(host, shortcuts, inspection);
    }
}

void cancel_pending_file_operations(FileCommandHost& host, FileOperations& files, ShortcutCommands& shortcuts) {
    // Counted first, since the calls below may change these containers. Shortcut requests already
    // cancelled but not yet answered are counted again.
    const std::size_t count = files.pending.size() + files.waiting_opens.size() + shortcuts.pending.size();
    if (count == 0) {
        host.set_status_text("No file operations are pending");
        return;
    }
    cancel_waiting_opens(host, files);
    files.cancel_pending_file_operations();
    shortcuts.cancel_pending();
    host.set_status_text("Cancelling " + std::to_string(count) + " pending file operation" + (count == 1 ? "" : "s") +
                         "…");
}

}  // namespace quillmark
