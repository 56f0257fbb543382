/*
 * Copies, exports and imports search results, and opens or copies the files behind selected rows.
 * Export and import collect their input on the window thread, do the file work on a thread of its
 * own, and send the reply back through the hand-off as a queued handler, which updates the panel
 * and the status text. Results carry a generation number: an import and a snapshot of rows both
 * note it at the start and compare it before acting, so work meant for older results is dropped.
 * The hand-off must be installed first, or replies are lost.
 */
#include "search/search_results_actions.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "commands/menu_items.hpp"
#include "editing/clipboard_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/search/search_results_io.hpp"
#include "search/search_results_panel.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

// The meeting point of the export and import threads with the window thread: a thread posts its
// reply's handler to the receiver while the receiver lives; the receiver's end waits for a post
// in progress, so a handler is either queued to a living receiver or never posted.
// The receiver's end also waits a while for threads still writing, so that an export running
// when the window closes commits or removes its temporary file before the program ends.
struct ResultsFileHandOff {
    // Guards the receiver and the running count, which the window thread and the file threads both
    // use.
    std::mutex mutex;
    std::condition_variable idle;
    // Null until a HandOffEnd is built and again once it ends; a handler posted then is dropped.
    QObject* receiver = nullptr;
    std::size_t running = 0;

    // The lock is held from the check to the queueing, so the receiver cannot end between the two.
    // A queued call returns without running the handler, so the handler itself never runs under
    // this lock.
    void post(std::function<void()> handler) {
        const std::scoped_lock lock(mutex);
        if (receiver != nullptr) QMetaObject::invokeMethod(receiver, std::move(handler), Qt::QueuedConnection);
    }
    // Call it exactly once for each increment of the count: the count is unsigned, and one call
    // too many would wrap it around to a huge number.
    void finished() {
        const std::scoped_lock lock(mutex);
        --running;
        idle.notify_all();
    }
};

namespace {

constexpr std::string_view stale_text = "Search Results action is stale; select current results again";
// Bounds the pending file operations and the newly scheduled files together, not each request
// alone.
constexpr std::size_t open_budget = 128;
constexpr std::size_t copied_paths_limit = 1000;
// The newlines between paths count towards this limit as well; whichever of the two limits is
// reached first stops a path from being added.
constexpr std::size_t copied_bytes_limit = 1'048'576;

// Ties the hand-off to the life of a parent object. As a Qt child it is deleted with the parent,
// and its destructor then withdraws the receiver.
class HandOffEnd final : public QObject {
public:
    HandOffEnd(std::shared_ptr<ResultsFileHandOff> hand_off, QObject& parent)
        : QObject(&parent), hand_off_(std::move(hand_off)) {
        const std::scoped_lock lock(hand_off_->mutex);
        hand_off_->receiver = this;
    }
    ~HandOffEnd() override {
        // The receiver is cleared before the wait, so replies that arrive meanwhile are dropped.
        // The wait releases the mutex, which lets threads get through post and finished. After two
        // seconds the closing goes on even if a thread still runs; that thread shares ownership of
        // the hand-off, so its later calls still reach a living object.
        std::unique_lock lock(hand_off_->mutex);
        hand_off_->receiver = nullptr;
        hand_off_->idle.wait_for(lock, std::chrono::seconds(2), [this] { return hand_off_->running == 0; });
    }

private:
    std::shared_ptr<ResultsFileHandOff> hand_off_;
};

// The text on the system clipboard, or the platform's refusal.
std::optional<std::string> put_on_clipboard(const ClipboardCommands* commands, std::string_view text) {
    // The result is reversed from the usual sense: a string is the reason for a failure and an
    // empty optional means success. Qt's clipboard is used only when the application's own is not
    // there.
    if (commands && commands->clipboard) {
        if (auto written = commands->clipboard->write_text(text); !written) return written.error().message;
        return std::nullopt;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return std::string("no clipboard is available");
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return std::nullopt;
}

// A file group carries its path, while a document group is looked up by id each time, so it yields
// the path the document has now. A closed document or one never saved yields nothing.
std::optional<std::filesystem::path> resolve_group_path(const DocumentManager& store, const SearchResultGroupKey& key) {
    if (const auto* file = std::get_if<FileTarget>(&key)) return file->path;
    if (const auto* document = std::get_if<DocumentTarget>(&key)) {
        const DocumentEntry* entry = store.find_document_entry(document->id);
        if (entry != nullptr && entry->path) return entry->path;
    }
    return std::nullopt;
}

// Starts the body on a thread of its own; false (with the status) when the system refuses one.
bool start_file_work(FindAccess search, LingeringThreads& threads, std::string_view what, std::function<void()> body) {
    SearchResultsPanelModel& model = search.session.results;
    const std::shared_ptr<ResultsFileHandOff> hand_off = model.hand_off;
    if (hand_off) {
        const std::scoped_lock lock(hand_off->mutex);
        // The thread is counted before it starts. Counted afterwards, a quick thread could call
        // finished first and take the count below zero.
        ++hand_off->running;
    }
    // The body posts its reply before finished is called, and the lambda holds the hand-off
    // itself, so the hand-off outlives the panel if the thread does.
    const auto started = start_job(threads, "qm-results-file", [hand_off, body = std::move(body)] {
        body();
        if (hand_off) hand_off->finished();
    });
    if (!started) {
        // No thread will report the end in this case, so the count taken above is given back here.
        if (hand_off) hand_off->finished();
        set_status_text(search.documents.cells,
                        fmt::format("Could not start Search Results {}: {}", what, started.error()));
        return false;
    }
    // A separate count for the window thread, kept without a lock. It can be raised after the
    // start because the reply is a queued handler, which cannot run before this call has returned
    // to the event loop.
    ++model.file_work_running;
    return true;
}

// Each reply handler calls this first, ahead of its early returns, so that a failed or outdated
// reply also ends the work. The check keeps the count from wrapping below zero.
void finish_file_work(SearchResultsPanelModel& model) {
    if (model.file_work_running > 0) --model.file_work_running;
}

void finish_search_results_export(FindAccess search, const std::filesystem::path& destination,
                                  const std::expected<void, std::string>& reply) {
    finish_file_work(search.session.results);
    if (reply) {
        set_status_text(search.documents.cells,
                        fmt::format("Exported Search Results to {}", display_path(destination)));
    } else {
        set_status_text(search.documents.cells, fmt::format("Could not export Search Results: {}", reply.error()));
    }
}

void apply_search_results_import(FindAccess search, std::uint64_t generation,
                                 std::expected<SearchResultsImport, std::string> reply) {
    finish_file_work(search.session.results);
    // If the import began at generation 7 and the panel is at 8 when the reply arrives, newer
    // results are showing and the import must not replace them. This is tested before the error,
    // so an outdated failure is reported as a change too.
    if (generation != search.session.results.results_generation) {
        set_status_text(search.documents.cells,
                        "Search Results changed while the import was running; import was not applied");
        return;
    }
    if (!reply) {
        set_status_text(search.documents.cells, fmt::format("Could not import Search Results: {}", reply.error()));
        return;
    }
    ImportedResultsView view = imported_results_state(std::move(*reply));
    // The status is built before the next line moves the state out of the view it is read from.
    const std::string status = imported_results_status(view);
    show_search_results(search, std::move(view.state));
    set_status_text(search.documents.cells, status);
}

}  // namespace

void install_search_results_hand_off(SearchResultsPanelModel& model, QObject& receiver) {
    // An existing hand-off is kept, so threads that already hold it reach the new receiver.
    if (!model.hand_off) model.hand_off = std::make_shared<ResultsFileHandOff>();
    // Not a leak: the receiver owns the object as its Qt child and deletes it.
    new HandOffEnd(model.hand_off, receiver);
}

// Counts replies not yet handled and not living threads, so it stays true until the reply's
// handler has run on the window thread.
bool search_results_file_work_running(FindAccess search) { return search.session.results.file_work_running > 0; }

void copy_search_results(FindAccess search, const ClipboardCommands* clipboard) {
    const SearchResultsState& results = search.session.results.results;
    if (results.results->empty()) {
        set_status_text(search.documents.cells, "No search results to copy");
        return;
    }
    if (const auto refused = put_on_clipboard(clipboard, search_results_copy_text(results))) {
        set_status_text(search.documents.cells, fmt::format("Could not copy search results: {}", *refused));
        return;
    }
    set_status_text(search.documents.cells, "Copied search results to clipboard");
}

void export_search_results(FindAccess search) {
    FileCommandState& files = *search.files;
    if (!ensure_saving_allowed(files.host())) return;
    SearchResultsPanelModel& model = search.session.results;
    if (model.results.results->empty()) {
        set_status_text(search.documents.cells, "No search results to export");
        return;
    }
    SearchResultsExportRequest request{
        .title = model.results.title, .query = model.results.query, .results = model.results.results};
    // The paths and states of the open documents are copied here, on the window thread, so that
    // the export thread need not read the document store. The flag is true for a document without
    // unsaved changes.
    for (const DocumentEntry& entry : search.documents.store.documents()) {
        request.documents.emplace(entry.id, OpenDocumentFile{entry.path, !entry.dirty});
    }
    SaveDialogRequest dialog{
        .title = "Export Search Results",
        .proposed_name = "search-results.json",
        .text_files_filter = false,
        .filter = FileDialogFilter{"Quillmark Search Results", {"json"}},
        .further_filters = {FileDialogFilter{"CSV", {"csv"}}, FileDialogFilter{"Plain text", {"txt"}}}};
    const auto chosen = files.dialogs->ask_save_path(dialog, std::nullopt);
    if (!chosen) {
        set_status_text(search.documents.cells, "Search Results export cancelled");
        return;
    }
    // The typed extension picks the form; a name without one is an archive.
    request.destination = add_missing_extension(*chosen, "json");
    // The name has its extension by now, so "report" arrives as "report.json". An extension with
    // no matching format ends the export before a thread is started.
    const auto format = export_format_for(request.destination);
    if (!format) {
        files.dialogs->show_message("Could not export Search Results", "Use a .txt, .csv, or .json filename.",
                                    MessageLevel::error);
        return;
    }
    request.format = *format;
    // Set before the start, so that the message of a refused thread replaces this one and not the
    // reverse.
    set_status_text(search.documents.cells, "Exporting Search Results in the background\u2026");
    // The request is moved into the thread's lambda, so the path needed for the final message is
    // copied first.
    const std::filesystem::path destination = request.destination;
    const bool started =
        start_file_work(search, *search.handles.lingering_threads, "export",
                        [search, hand_off = model.hand_off, request = std::move(request), destination] {
                            // This runs off the window thread and reads only the request. The
                            // search access is merely carried along for the handler posted below.
                            auto reply = export_search_results_file(request);
                            if (!hand_off) return;
                            hand_off->post([search, destination, reply = std::move(reply)] {
                                finish_search_results_export(search, destination, reply);
                            });
                        });
    (void)started;
}

void import_search_results(FindAccess search) {
    FileCommandState& files = *search.files;
    const auto chosen = files.dialogs->ask_open_file("Open Quillmark Search Results",
                                                     FileDialogFilter{"Quillmark Search Results", {"json"}}, {});
    if (!chosen) {
        set_status_text(search.documents.cells, "Search Results import cancelled");
        return;
    }
    SearchResultsPanelModel& model = search.session.results;
    set_status_text(search.documents.cells, "Importing Search Results in the background\u2026");
    (void)start_file_work(search, *search.handles.lingering_threads, "import",
                          [search, hand_off = model.hand_off, path = *chosen, generation = model.results_generation] {
                              // Only the file is read here. The generation noted at the start
                              // travels with the reply and is compared once the handler runs.
                              auto reply = import_search_results_file(path);
                              if (!hand_off) return;
                              // The handler is mutable because it moves the reply out, which is
                              // right only because it is run once.
                              hand_off->post([search, generation, reply = std::move(reply)]() mutable {
                                  apply_search_results_import(search, generation, std::move(reply));
                              });
                          });
}

SearchResultsActionSnapshot snapshot_search_results_action(FindAccess search, std::optional<SearchResultRow> row) {
    SearchResultsPanelModel& model = search.session.results;
    const SearchResultsState& results = model.results;
    std::vector<SearchResultRow> rows;
    // A row inside the selection stands for the whole selection, and so does no row at all. A row
    // outside it is acted on alone, and the selection stays as it is.
    if (!row || model.selection.selected.contains(*row)) {
        rows.assign(model.selection.selected.begin(), model.selection.selected.end());
    } else {
        rows.push_back(*row);
    }
    // Several rows of one file become one group: hits 4 and 5 in group 2 together with the header
    // of group 2 give just {2}. The set also puts the groups in the panel's order.
    std::set<std::size_t> groups;
    for (const SearchResultRow& each : rows) {
        if (each.kind == SearchResultRowKind::file_header) {
            groups.insert(each.index);
        } else if (each.index < results.group_of_hit.size()) {
            groups.insert(results.group_of_hit[each.index]);
        }
    }
    SearchResultsActionSnapshot snapshot;
    for (const std::size_t group : groups) {
        if (group >= results.groups.size()) continue;
        const SearchResultGroupKey& key = results.groups[group].key;
        auto resolved = resolve_group_path(search.documents.store, key);
        if (resolved) {
            std::error_code error;
            // The error code form does not throw. A file that is missing or cannot be checked is
            // left out of the paths, but its group stays in the items and so still takes part in
            // the check for staleness.
            if (std::filesystem::exists(*resolved, error)) snapshot.paths.push_back(*resolved);
        }
        snapshot.items.push_back({key, std::move(resolved), group});
    }
    snapshot.generation = model.results_generation;
    return snapshot;
}

// The generation covers replaced results, and the items cover changes to the documents behind the
// same results. Closing a document or saving it under another path after the snapshot changes what
// its group resolves to, and the action is then refused.
bool action_snapshot_is_current(FindAccess search, const SearchResultsActionSnapshot& snapshot) {
    SearchResultsPanelModel& model = search.session.results;
    if (snapshot.generation != model.results_generation) return false;
    return std::ranges::all_of(snapshot.items, [&](const SearchResultsActionItem& item) {
        if (item.group >= model.results.groups.size()) return false;
        const SearchResultGroupKey& key = model.results.groups[item.group].key;
        return group_keys_equal(key, item.key) && resolve_group_path(search.documents.store, key) == item.resolved_path;
    });
}

void open_selected_result_files(FindAccess search, const SearchResultsActionSnapshot& snapshot) {
    if (!action_snapshot_is_current(search, snapshot)) {
        set_status_text(search.documents.cells, std::string(stale_text));
        return;
    }
    FileCommandState& files = *search.files;
    std::set<std::filesystem::path> open;
    for (const DocumentEntry& entry : search.documents.store.documents()) {
        // Open, loading and selected paths are all compared in canonical form, so that two
        // spellings of one file count as the same.
        if (entry.path) open.insert(canonical_path_or_original(*entry.path));
    }
    std::set<std::filesystem::path> loading;
    for (const auto& [id, pending] : files.files.pending) {
        // Only pending operations that bring a file in count as loading. Any other kind still uses
        // up the budget below.
        const bool opens = std::holds_alternative<OpenOperation>(pending.operation) ||
                           std::holds_alternative<ReloadOperation>(pending.operation) ||
                           std::holds_alternative<RestoreClosedOperation>(pending.operation) ||
                           std::holds_alternative<StoredDocumentRead>(pending.operation);
        if (opens) loading.insert(canonical_path_or_original(pending.path));
    }
    // With 120 operations pending, 8 files may be scheduled. With 200 pending the inner minimum
    // gives 128, so the budget is 0 and the unsigned subtraction cannot wrap.
    const std::size_t budget = open_budget - std::min(open_budget, files.files.pending.size());
    std::set<std::filesystem::path> seen;
    std::vector<std::filesystem::path> scheduled;
    std::size_t already_open = 0;
    std::size_t already_loading = 0;
    std::size_t limited = 0;
    for (const std::filesystem::path& path : snapshot.paths) {
        const std::filesystem::path canonical = canonical_path_or_original(path);
        // Each path falls into exactly one of the counts, with duplicates tested first. With a
        // budget of 8, ten new files give 8 scheduled and 2 limited; files already open or loading
        // use none of it.
        if (!seen.insert(canonical).second) {
            ++limited;
        } else if (open.contains(canonical)) {
            ++already_open;
        } else if (loading.contains(canonical)) {
            ++already_loading;
        } else if (scheduled.size() < budget) {
            scheduled.push_back(canonical);
        } else {
            ++limited;
        }
    }
    if (!scheduled.empty()) open_paths(files.host(), files.files, scheduled);
    set_status_text(search.documents.cells,
                    fmt::format("Search Results Open: {} scheduled, {} already open, {} already loading, {} "
                                "duplicate/limited",
                                scheduled.size(), already_open, already_loading, limited));
}

void copy_selected_result_paths(FindAccess search, const ClipboardCommands* clipboard,
                                const SearchResultsActionSnapshot& snapshot) {
    if (!action_snapshot_is_current(search, snapshot)) {
        set_status_text(search.documents.cells, std::string(stale_text));
        return;
    }
    std::set<std::filesystem::path> seen;
    std::string text;
    std::size_t copied = 0;
    std::size_t skipped = 0;
    for (const std::filesystem::path& path : snapshot.paths) {
        // Paths are compared here as they stand and not in canonical form, so two spellings of one
        // file are both copied.
        if (!seen.insert(path).second) {
            ++skipped;
            continue;
        }
        const std::string shown = display_path(path);
        const std::size_t separator = text.empty() ? 0 : 1;
        // With 1'048'570 bytes gathered, a path of 5 bytes plus its newline just fits and one of 6
        // does not. A path that is too long is skipped without ending the loop, so a shorter one
        // after it may still be added.
        if (copied < copied_paths_limit && text.size() + separator + shown.size() <= copied_bytes_limit) {
            if (separator != 0) text += '\n';
            text += shown;
            ++copied;
        } else {
            ++skipped;
        }
    }
    // Ends before the clipboard is touched, so its former content stays.
    if (copied == 0) {
        set_status_text(search.documents.cells, "No selected Search Results paths to copy");
        return;
    }
    if (const auto refused = put_on_clipboard(clipboard, text)) {
        set_status_text(search.documents.cells, fmt::format("Could not copy Search Results paths: {}", *refused));
        return;
    }
    set_status_text(search.documents.cells,
                    fmt::format("Search Results Copy: {} completed, {} duplicate/limited", copied, skipped));
}

QMenu* build_search_results_context_menu(FindAccess search, MenuCommands table, SearchResultRow row, QWidget* parent) {
    // The snapshot is taken when the menu is built and shared by both file items, so a click acts
    // on the rows the menu was opened for. Whether they are still current is checked when the
    // command runs.
    const SearchResultsOffer snapshot =
        std::make_shared<const SearchResultsActionSnapshot>(snapshot_search_results_action(search, row));
    auto* menu = new QMenu(QStringLiteral("Search Results"), parent);
    menu->setObjectName(QStringLiteral("search_results_context_menu"));
    // The label follows the files found to exist and not the selected rows: five hits in one file
    // still read "Open File".
    add_item_command(*menu, table, snapshot->paths.size() == 1 ? "Open File" : "Open Selected Files",
                     WindowCommand::search_results_open_files, snapshot);
    add_item_command(*menu, table, "Copy Full Path(s)", WindowCommand::search_results_copy_paths, snapshot);
    menu->addSeparator();
    // The state of the wrap option is shown by a check mark in the label itself, chosen when the
    // menu is built.
    add_command_item(*menu, table,
                     search.session.results.wrap ? "\u2713 Wrap Long Result Lines" : "Wrap Long Result Lines",
                     WindowCommand::search_results_wrap, ChordColumn::none);
    return menu;
}

void install_search_results_menu_commands(AppState& state) {
    CommandTable& commands = state.commands;
    // False for a missing snapshot and for one whose files were all left out as not existing.
    const auto any_path = [](const SearchResultsOffer& snapshot) { return snapshot && !snapshot->paths.empty(); };
    commands.set_for<SearchResultsOffer>(
        WindowCommand::search_results_open_files,
        [&state](const SearchResultsOffer& snapshot) {
            // The offer is a pointer that may be null, so it is tested before the snapshot is
            // used.
            if (snapshot) open_selected_result_files(state, *snapshot);
        },
        any_path);
    commands.set_for<SearchResultsOffer>(
        WindowCommand::search_results_copy_paths,
        [&state](const SearchResultsOffer& snapshot) {
            if (snapshot) copy_selected_result_paths(state, state.clipboard.get(), *snapshot);
        },
        any_path);
    commands.set(WindowCommand::search_results_wrap, [&state] { toggle_search_results_wrap(state); });
}

}  // namespace quillmark::app
