/*
 * Hashes the active document, its selection or chosen files. Document and file digests replace the
 * Command Output, while a selection's digest goes to the clipboard. Text is hashed directly on the
 * window thread; files are hashed on a thread of their own, whose result is queued back. The hash
 * session keeps those threads by id, and only the window thread changes that map, so it needs no
 * lock.
 */
#include "tools/hash_commands.hpp"

#include <QMenu>
#include <QObject>

#include <cstdint>
#include <map>
#include <thread>

#include "commands/menu_items.hpp"
#include "editing/clipboard_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_buffer.hpp"
#include "files/file_commands.hpp"
#include "quillmark/documents/document_names.hpp"
#include "tools/external_commands.hpp"

namespace quillmark::app {

// The Generate from files… runs in progress. Their results are queued to the receiver; the runs
// are asked to stop and joined before it goes, so a closed window waits for no file.
class HashSession {
public:
    HashSession() : receiver(std::make_unique<QObject>()) {}
    // Asks all runs to stop before any is joined. The threads' own destructors would ask and join
    // one after another, so the second run would work on until the first had ended.
    ~HashSession() {
        for (auto& [id, worker] : workers) worker.request_stop();
    }
    HashSession(const HashSession&) = delete;
    HashSession& operator=(const HashSession&) = delete;

    std::unique_ptr<QObject> receiver;
    std::uint64_t next_id = 1;
    // Declared last: joined before the receiver goes.
    std::map<std::uint64_t, std::jthread> workers;
};

// Replaces the output instead of adding to it, so earlier lines are gone, including those of
// commands still running; what these write later follows the hashes.
void show_generated_output(ExternalCommandSession& session, AppSignals& cells, std::string title,
                           std::vector<std::string> lines) {
    // Counted here because the lines are moved away in the next step.
    const std::size_t count = lines.size();
    replace_command_output(session.output, std::move(title), std::move(lines));
    set_command_output_visible(cells, true);
    session.output_revision.update([](std::uint64_t& revision) { ++revision; });
    set_status_text(cells, generated_hashes_text(count));
}

void hash_document_command(DocumentAccess documents, ExternalCommandSession& output, HashAlgorithm algorithm) {
    const DocumentEntry* entry = documents.store.active_document_entry();
    if (entry == nullptr) {
        set_status_text(documents.cells, "No active editor");
        return;
    }
    // The editor's latest changes first, then a snapshot that shares the live text's pieces.
    EditorBuffer* buffer = documents.views.buffer(entry->id);
    // A document without a buffer is hashed from its stored text. Either way unsaved changes
    // count, so the digest can differ from that of the file on disk.
    const Rope text = buffer ? buffer->rope() : entry->text;
    // Turns the zero-based place into a number from 1: index 0 gives 1, and so does a document
    // whose index is not found.
    const std::uint64_t ordinal = documents.store.document_index(entry->id).value_or(0) + 1;
    const std::string title = document_hash_title(
        algorithm, document_display_name(entry->remote_origin, entry->path, entry->untitled, ordinal));
    // The whole text is always a valid range.
    std::string digest = hash_text_range(algorithm, TextSource(text), 0, text.size()).value_or(std::string());
    show_generated_output(output, documents.cells, title, {std::move(digest)});
}

// Each failure after the first checks sets a status text, and focus returns to the editor whether
// or not the copy worked.
void hash_selection_command(EditingAccess editing, HashAlgorithm algorithm) {
    const EditorAccess editor = editing.editor;
    const auto active = active_editor(editor);
    if (!active || active->view == nullptr) {
        refocus_active_editor(editor);
        return;
    }
    // Only a gate: the result is not used further, and a refusal, with its message for insert
    // mode, is dealt with inside the call.
    const auto guarded = editor_for_selection_edit(editor, hash_selection_insert_mode_text, EditAccess::selection_only,
                                                   InsertModeRefusal::refocus);
    if (!guarded) return;
    const Rope text = active->buffer->rope();
    const TextSource source(text);
    const auto range = selection_hash_range(source, editor_selection(*active->view));
    if (!range) {
        set_status_text(editor.documents.cells, range.error());
        refocus_active_editor(editor);
        return;
    }
    const std::string digest = hash_text_range(algorithm, source, range->first, range->second).value_or(std::string());
    // The status claims a copy only after the write succeeded; otherwise it gives the clipboard's
    // error.
    if (auto written = editing.clipboard_commands().clipboard->write_text(digest); !written) {
        set_status_text(editor.documents.cells, "Could not copy hash: " + written.error().message);
    } else {
        // The length comes from the range's ends: 10 to 25 is reported as 15.
        set_status_text(editor.documents.cells, copied_hash_text(algorithm, range->second - range->first));
    }
    refocus_active_editor(editor);
}

// True means that a worker was started, not that the hashes are ready. A closed dialog or a thread
// that cannot be created gives false.
bool hash_files_command(ToolAccess tools, HashAlgorithm algorithm) {
    const std::string title = std::string(hash_algorithm_name(algorithm)) + " \u00b7 Generate from files";
    std::vector<std::filesystem::path> paths = tools.dialogs().ask_open_files(title, std::nullopt);
    if (paths.empty()) {
        refocus_active_editor(tools.focus);
        return false;
    }
    HashSession& session = *tools.hashes;
    const std::uint64_t id = session.next_id++;
    QObject* receiver = session.receiver.get();
    try {
        // The worker may finish before emplace returns. That does no harm: its result is queued to
        // the window thread and runs only after this function has returned, when the entry to
        // erase is in the map. If the thread cannot be created, the exception comes before the
        // insertion and no entry remains.
        session.workers.emplace(
            id, std::jthread([tools, receiver, id, algorithm, paths = std::move(paths)](std::stop_token stop) {
                GeneratedHashes result = hash_files(algorithm, paths, stop);
                // A stopped run drops its result, which may be incomplete, and posts nothing.
                if (stop.stop_requested()) return;
                QMetaObject::invokeMethod(
                    receiver,
                    [tools, id, result = std::move(result)]() mutable {
                        show_generated_output(tools.session, tools.settings.cells, std::move(result.title),
                                              std::move(result.lines));
                        // The run has ended: joining it is immediate.
                        tools.hashes->workers.erase(id);
                    },
                    Qt::QueuedConnection);
            }));
    } catch (const std::system_error& error) {
        set_status_text(tools.settings.cells, std::string("Could not start hashing: ") + error.what());
        return false;
    }
    refocus_active_editor(tools.focus);
    return true;
}

// Includes runs that have finished but whose queued result has not been shown yet, as that step
// removes the entry.
std::size_t running_file_hashes(const HashSession& session) { return session.workers.size(); }

// Has to run before hash_files_command, which dereferences the session unchecked.
void build_hash_session(AppState& state) { state.hashes = std::make_unique<HashSession>(); }

// Starts from an empty menu, because it runs at every opening and would otherwise add the submenus
// again.
void build_tools_menu(QMenu& menu, AppState& state) {
    menu.clear();
    for (const HashAlgorithm algorithm : hash_algorithms) {
        QMenu* submenu = add_submenu(menu, hash_algorithm_name(algorithm));
        // The enum value travels as a plain number in each row; the handlers in
        // register_tools_commands cast it back.
        const auto item = static_cast<std::size_t>(algorithm);
        add_item_command(*submenu, state, "Generate\u2026", WindowCommand::hash_document, item);
        add_item_command(*submenu, state, "Generate from files\u2026", WindowCommand::hash_files, item);
        add_item_command(*submenu, state, "Generate from selection into clipboard", WindowCommand::hash_selection,
                         item);
    }
}

void install_tools_menu(AppState& state, QMenu* menu) {
    if (menu != nullptr) rebuild_on_open(*menu, state, build_tools_menu);
}

}  // namespace quillmark::app
