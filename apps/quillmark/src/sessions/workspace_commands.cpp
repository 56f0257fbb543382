/*
 * Runs the folder workspace: its roots, index, selection, file opening and folder reveals.
 * Commands that change the roots or the index call a core operation on the model, which returns
 * WorkspaceEffects, and apply_effects carries these out in a fixed order. Index runs and reveals
 * work on their own threads and answer through channels, whose result streams lead back to the
 * window thread; watcher batches take the same way in. Selection and expansion change the model
 * directly, then save the tree state and bump the revision. install_workspace_session must come
 * first, because WorkspaceAccess dereferences the session.
 */
#include "sessions/workspace_commands.hpp"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>

#include <algorithm>
#include <set>

#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "window_core/deferred_timer.hpp"

namespace fs = std::filesystem;

namespace quillmark::app {

namespace {

QString qt_path(const fs::path& path) { return QString::fromStdString(path.string()); }

QString filter_text(const FileDialogFilter& filter) {
    QStringList patterns;
    for (const std::string& extension : filter.extensions)
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    return QString::fromStdString(filter.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QStringLiteral(")");
}

// Holds its owner in a QPointer, which turns null when the widget is destroyed; a dialog opened
// after that simply has no parent.
class QtPickerService final : public PickerService {
public:
    explicit QtPickerService(QPointer<QWidget> owner) : owner_(std::move(owner)) {}

    std::optional<fs::path> choose_folder(const std::string& title, const std::optional<fs::path>& start) override {
        const QString chosen = QFileDialog::getExistingDirectory(owner_, QString::fromStdString(title),
                                                                 start ? qt_path(*start) : QString());
        // Qt reports a cancelled dialog as an empty string. Turning it into an absent value keeps
        // callers from taking it for a path.
        if (chosen.isEmpty()) return std::nullopt;
        return fs::path(chosen.toStdString());
    }
    std::vector<fs::path> choose_open_files(const std::string& title, const std::optional<FileDialogFilter>& filter,
                                            const std::optional<fs::path>& start, bool several) override {
        const QString caption = QString::fromStdString(title);
        const QString folder = start ? qt_path(*start) : QString();
        const QString filters = filter ? filter_text(*filter) : QString();
        std::vector<fs::path> paths;
        // Both forms return a vector: the single picker gives one path at most, and cancelling
        // either gives none.
        if (several) {
            for (const QString& file : QFileDialog::getOpenFileNames(owner_, caption, folder, filters)) {
                paths.emplace_back(file.toStdString());
            }
        } else if (const QString file = QFileDialog::getOpenFileName(owner_, caption, folder, filters);
                   !file.isEmpty()) {
            paths.emplace_back(file.toStdString());
        }
        return paths;
    }
    std::optional<fs::path> choose_save_file(const std::string& title, const std::string& proposed_name,
                                             const FileDialogFilter& filter,
                                             const std::optional<fs::path>& start) override {
        // Folder and name are joined because Qt takes both in one argument: the start "/a" with
        // the name "b.txt" opens in "/a" with "b.txt" filled in. Without a start, only the name is
        // proposed.
        const fs::path proposed = start ? *start / proposed_name : fs::path(proposed_name);
        const QString chosen =
            QFileDialog::getSaveFileName(owner_, QString::fromStdString(title), qt_path(proposed), filter_text(filter));
        if (chosen.isEmpty()) return std::nullopt;
        return fs::path(chosen.toStdString());
    }

private:
    QPointer<QWidget> owner_;
};

// The model is plain data that announces nothing, so code that changes it has to call this for
// readers of the revision to notice.
void bump(WorkspaceSession& session) {
    session.revision.update([](std::uint64_t& n) { ++n; });
}

// Safe to repeat after each change of roots, because a folder already watched is skipped. Roots
// are compared in canonical form, so two spellings of one folder share a watch. It only adds
// watches: a root that leaves the model keeps its entry.
void start_monitoring(WorkspaceSession& session) {
    if (!session.watch) return;
    for (const fs::path& root : session.model.roots) {
        const fs::path wanted = canonical_path_or_original(root);
        if (std::find(session.watched.begin(), session.watched.end(), wanted) != session.watched.end()) continue;
        session.watch->watch_folder(wanted, WatchDepth::recursive);
        session.watched.push_back(wanted);
    }
}

// Finished threads are cleared out here, on the next start, so the list does not grow with each
// refresh. Runs still working are kept, and the session's destructor joins what is left.
void start_run(WorkspaceSession& session, AppSignals& cells, const WorkspaceRun& run) {
    // Only threads that have flagged their end are joined, so the window thread does not wait for
    // a running index. The join must happen before the entry is erased.
    std::erase_if(session.runs, [](TrackedThread& thread) {
        if (!thread.ended->load()) return false;
        thread.thread.join();
        return true;
    });
    // The thread owns copies of the roots and the sender and shares the cancel flag, so it never
    // reads the model while the window thread changes it.
    auto thread = spawn_tracked_thread(
        std::string(workspace_index_thread_name), [roots = run.roots, cancel = run.cancel, generation = run.generation,
                                                   sender = session.index_sender](std::stop_token) mutable {
            run_workspace_indexing(std::move(roots), std::move(cancel), generation, std::move(sender));
        });
    if (!thread) {
        // The run cannot start: end it as a failed run, keeping the earlier index.
        session.model.indexing = false;
        session.model.index_cancel.reset();
        session.model.status = "Workspace failed";
        set_status_text(cells, "Could not start workspace indexing: " + thread.error());
        return;
    }
    session.runs.push_back(std::move(*thread));
}

// Carries out what a model operation asked for, in the order the rules give.
void apply_effects(WorkspaceAccess workspace, WorkspaceEffects effects) {
    if (effects.save_tree_state) save_workspace_tree_state(workspace);
    if (effects.monitor) start_monitoring(workspace.session);
    if (effects.panel_visible) set_workspace_panel_visible(workspace.settings, *effects.panel_visible);
    if (effects.report) set_status_text(workspace.settings.cells, std::move(*effects.report));
    // Comes after the report, so that a failure to start the thread is the later text in the
    // status bar.
    if (effects.run) start_run(workspace.session, workspace.settings.cells, *effects.run);
    // Comes after the run is started, because a failed start changes the model's indexing state
    // and status, which the views must see too.
    bump(workspace.session);
    if (effects.refocus) refocus_active_editor(workspace.focus);
}

// Index events take the same path as commands, so whatever the model asks for in return, a further
// run included, is carried out the same way.
void apply_index_event(WorkspaceAccess workspace, WorkspaceIndexEvent event) {
    WorkspaceSession& session = workspace.session;
    apply_effects(workspace, apply_workspace_index_event(session.model, std::move(event),
                                                         workspace.settings.cell.settings.workspace_tree));
}

// Changed files and changed folders are handled alike, as paths for the model to judge. The two
// kinds of error only reach the status bar and leave the model untouched.
void apply_watch_message(WorkspaceAccess workspace, const WatchMessage& message) {
    WorkspaceSession& session = workspace.session;
    std::vector<fs::path> paths;
    if (const auto* changed = std::get_if<ChangedPaths>(&message)) {
        paths = changed->paths;
    } else if (const auto* folders = std::get_if<ChangedFolders>(&message)) {
        paths = folders->folders;
    } else if (const auto* error = std::get_if<WatchError>(&message)) {
        set_status_text(workspace.settings.cells, "Workspace monitoring error: " + watch_error_text(*error));
        return;
    } else {
        // WatchRefusal is taken to be the only kind left. Another alternative in WatchMessage
        // would need its own branch above, or std::get throws here.
        set_status_text(workspace.settings.cells,
                        "Workspace monitoring unavailable: " + std::get<WatchRefusal>(message).text);
        return;
    }
    // Remembered to tell whether the batch changed anything. If a reindex is already pending and
    // the next batch neither starts a run nor alters that, the effects are dropped and the views
    // are not rebuilt for nothing.
    const bool was_pending = session.model.reindex_pending;
    WorkspaceEffects effects = apply_workspace_changes(session.model, paths);
    if (effects.run || session.model.reindex_pending != was_pending) apply_effects(workspace, std::move(effects));
}

}  // namespace

WorkspaceSession::WorkspaceSession(AppState& state, std::unique_ptr<PickerService> pickers_, FolderLauncher launcher_)
    : pickers(std::move(pickers_)), launcher(std::move(launcher_)) {
    (void)state;
}

// The order matters: the cancel flag is set and the reveal counter advanced before the joins, or
// closing could wait for a whole index run. Reveal threads are not joined here; they are held in
// the lingering threads, and the advanced counter marks them as outdated.
WorkspaceSession::~WorkspaceSession() {
    if (model.index_cancel) model.index_cancel->store(true);
    model.reveal_generation->fetch_add(1);
    for (TrackedThread& run : runs) run.thread.join();
}

std::unique_ptr<PickerService> make_qt_picker_service(QPointer<QWidget> owner) {
    return std::make_unique<QtPickerService>(std::move(owner));
}

// The session is stored in the application state before the streams are made, because their
// handlers find it there. The channels' senders stay in the session and are copied into each
// thread that reports.
void install_workspace_session(AppState& state, std::unique_ptr<PickerService> pickers, FolderLauncher launcher) {
    state.workspace = std::make_unique<WorkspaceSession>(state, std::move(pickers), std::move(launcher));
    WorkspaceSession& session = *state.workspace;
    ThreadGroup& threads = state.handles.threads;
    auto [index_sender, index_receiver] = make_channel<WorkspaceIndexEvent>(unbounded);
    session.index_sender = std::move(index_sender);
    session.index_events = std::make_unique<ResultStream<WorkspaceIndexEvent>>(
        threads, "quillmark-results-workspace", "workspace result stream", std::move(index_receiver),
        [&state](WorkspaceIndexEvent event) { apply_index_event(state, std::move(event)); });
    auto [reveal_sender, reveal_receiver] = make_channel<WorkspaceRevealResult>(unbounded);
    session.reveal_sender = std::move(reveal_sender);
    session.reveal_results = std::make_unique<ResultStream<WorkspaceRevealResult>>(
        threads, "quillmark-results-reveal", "workspace reveal result stream", std::move(reveal_receiver),
        [&state](WorkspaceRevealResult result) {
            // The current generation is passed along so that the result of an older reveal can be
            // told from the latest. When no text comes back, the status bar keeps what it shows.
            if (auto text = workspace_reveal_report(result, workspace_session(state).model.reveal_generation->load())) {
                set_status_text(state, std::move(*text));
            }
        });
    // If no watch can be started, the session's watch stays empty and start_monitoring returns at
    // once. The other commands work without it.
    if (auto watch = start_folder_watch(state.clock(), workspace_watch_timing)) {
        session.watch.emplace(std::move(watch->watch));
        session.watch_batches = std::make_unique<ResultStream<WatchMessage>>(
            threads, "quillmark-results-workspace-watch", "workspace watcher result stream", std::move(watch->batches),
            [&state](WatchMessage message) { apply_watch_message(state, message); });
    }
}

WorkspaceSession& workspace_session(AppState& state) { return *state.workspace; }

// Dereferences the session and the lingering threads, so converting an application state before
// both exist is undefined behaviour.
WorkspaceAccess::WorkspaceAccess(AppState& state)
    : session(*state.workspace), settings(state), focus(state), lingering_threads(*state.handles.lingering_threads) {}

// Refers to the model's own list; copy it if it has to survive a command that changes the roots.
const std::vector<fs::path>& workspace_roots(const AppState& state) { return state.workspace->model.roots; }

// Selection and arrow keys work on this same list, so their positions follow the index, the
// expanded folders, the filter and the row limit together.
std::vector<WorkspaceRow> visible_workspace_rows(const WorkspaceModel& model) {
    return list_visible_workspace_entries(model.index, model.expanded, model.filter, workspace_row_limit);
}

void set_workspace_roots(WorkspaceAccess workspace, std::span<const fs::path> folders) {
    // The qualified call reaches the core operation on the model; this wrapper of the same name
    // adds the side effects. The commands below follow the same pattern.
    apply_effects(workspace, quillmark::set_workspace_roots(workspace.session.model, folders));
}

// The picker starts at the last root in the list. A cancelled picker is passed on as an absent
// path, and the model operation decides what that means.
void add_workspace_folder(WorkspaceAccess workspace) {
    WorkspaceSession& session = workspace.session;
    std::optional<fs::path> start;
    if (!session.model.roots.empty()) start = session.model.roots.back();
    add_workspace_root(workspace, session.pickers->choose_folder("Add workspace folder", start));
}

void add_workspace_root(WorkspaceAccess workspace, const std::optional<fs::path>& chosen) {
    apply_effects(workspace, quillmark::add_workspace_root(workspace.session.model, chosen));
}

void remove_workspace_roots(WorkspaceAccess workspace, std::span<const fs::path> roots, std::uint64_t omitted) {
    apply_effects(workspace, quillmark::remove_workspace_roots(workspace.session.model, roots, omitted));
}

void close_folder_workspace(WorkspaceAccess workspace) {
    apply_effects(workspace, quillmark::close_folder_workspace(workspace.session.model));
}

void refresh_workspace(WorkspaceAccess workspace) {
    apply_effects(workspace, quillmark::refresh_workspace(workspace.session.model));
}

void run_workspace_empty_state_action(WorkspaceAccess workspace, WorkspaceListState kind) {
    switch (kind) {
        case WorkspaceListState::no_folder:
            add_workspace_folder(workspace);
            break;
        case WorkspaceListState::no_matches:
            workspace.session.model.filter.clear();
            // Clearing the filter touches neither roots nor index, so telling the views is enough
            // and no effects are needed.
            workspace.session.revision.update([](std::uint64_t& n) { ++n; });
            break;
        case WorkspaceListState::unavailable:
            refresh_workspace(workspace);
            break;
        // Named rather than left to a default, so the compiler can warn when a new state has no
        // case here.
        case WorkspaceListState::rows:
        case WorkspaceListState::indexing:
            break;
    }
}

// The left dock is shared with the Project Panels, and one cell says which page it shows. Showing
// the workspace turns to its page; hiding it turns to the projects if at least one of the three
// panels is shown, and otherwise leaves the page alone.
void set_workspace_panel_visible(SettingsAccess settings, bool visible) {
    AppSignals& cells = settings.cells;
    cells.workspace_panel_shown.set(visible);
    if (visible) {
        cells.left_dock_project_page.set(false);
    } else if (!cells.left_dock_project_page.peek()) {
        const bool projects = cells.project_panel_shown[0].peek() || cells.project_panel_shown[1].peek() ||
                              cells.project_panel_shown[2].peek();
        if (projects) cells.left_dock_project_page.set(true);
    }
    // Written only when the value differs, so the effects can ask for the same visibility again
    // without a write to the settings file.
    if (settings.cell.settings.multi_instance.workspace_visible != visible) {
        settings.cell.settings.multi_instance.workspace_visible = visible;
        persist_settings_and_report(settings);
    }
}

// With no roots there is nothing to show, so the command asks for a folder instead, and the
// panel's visibility then follows from the effects of adding it.
void toggle_workspace_panel(WorkspaceAccess workspace) {
    if (workspace.session.model.roots.empty()) {
        add_workspace_folder(workspace);
        return;
    }
    set_workspace_panel_visible(workspace.settings, !workspace.settings.cells.workspace_panel_shown.peek());
}

// The settings in memory are up to date on return; only the write to disk is put off.
void save_workspace_tree_state(WorkspaceAccess workspace) {
    quillmark::save_workspace_tree_state(workspace.session.model, workspace.settings.cell.settings.workspace_tree);
    // Arrow keys move the selection many times a second: one write once they pause.
    workspace.focus.deferred.schedule(DeferredKind::workspace_tree_state,
                                      [settings = workspace.settings] { persist_settings_and_report(settings); });
}

// Works on a copy of the selection, so going over the limit leaves the model as it was. An
// unchanged selection returns before the save and the bump.
void apply_workspace_selection(WorkspaceAccess workspace, const WorkspaceNode& node, WorkspaceSelectMode mode) {
    WorkspaceModel& model = workspace.session.model;
    // A range runs between two rows in display order, so the visible rows are worked out anew for
    // each selection.
    const std::vector<WorkspaceNode> visible = workspace_row_nodes(model.index, visible_workspace_rows(model));
    WorkspaceSelection selection = model.selection;
    switch (select_workspace_range(selection, visible, node, mode)) {
        case WorkspaceSelectOutcome::limit_exceeded:
            set_status_text(workspace.settings.cells, workspace_selection_limit_text());
            return;
        case WorkspaceSelectOutcome::unchanged:
            return;
        case WorkspaceSelectOutcome::changed:
            break;
    }
    model.selection = std::move(selection);
    save_workspace_tree_state(workspace);
    bump(workspace.session);
}

// Decides by what the node is: a root (an empty relative path) or a folder is expanded or
// collapsed, a file is opened. A root is handled before the index lookup, so it can be toggled
// even when it has no index record.
void activate_workspace_row(WorkspaceAccess workspace, FileCommandState& files, const WorkspaceNode& node) {
    WorkspaceModel& model = workspace.session.model;
    const auto toggle = [&] {
        // The erase returns how many nodes it removed: 1 means the node was expanded and is now
        // collapsed, 0 means it was collapsed and has to be inserted.
        if (!model.expanded.erase(node)) model.expanded.insert(node);
        save_workspace_tree_state(workspace);
        bump(workspace.session);
    };
    if (node.relative_path.empty()) {
        toggle();
        return;
    }
    const WorkspaceRootIndex* record = find_workspace_record(model.index, node.root);
    // The node may come from a row drawn before the latest index, for instance when the file has
    // been deleted since, so it is looked up again before use.
    const auto position = record ? record->find(node.relative_path) : std::nullopt;
    if (!position) {
        set_status_text(workspace.settings.cells, "Workspace item is no longer available");
        return;
    }
    if (!record->entries[*position].is_file) {
        toggle();
        return;
    }
    save_workspace_tree_state(workspace);
    open_path(files.host(), files.files, node.root / node.relative_path, OpenFileOptions{});
}

// Moves the focus by one step, or to an end, in the visible rows, on a copy that is stored only if
// the selection limit is respected. With extend the selection grows as a range from the anchor;
// without it the target row replaces the selection.
void navigate_workspace_rows(WorkspaceAccess workspace, const WorkspaceNode& node, WorkspaceStep step, bool extend) {
    WorkspaceModel& model = workspace.session.model;
    const std::vector<WorkspaceNode> visible = workspace_row_nodes(model.index, visible_workspace_rows(model));
    WorkspaceSelection working = model.selection;
    // The key may come from a row other than the remembered focus. Selecting that row first makes
    // the step count from where the user is.
    if (working.focus != node) (void)select_workspace_range(working, visible, node, WorkspaceSelectMode::replace);
    if (!visible.empty()) {
        const auto found = working.focus ? std::find(visible.begin(), visible.end(), *working.focus) : visible.end();
        const std::size_t count = visible.size();
        const bool known = found != visible.end();
        const std::size_t p = known ? static_cast<std::size_t>(found - visible.begin()) : 0;
        std::size_t target = 0;
        switch (step) {
            case WorkspaceStep::up:
                // Steps stop at the ends instead of wrapping: with 5 rows, up from 0 stays at 0
                // and down from 4 gives min(5, 4) = 4. When the focus is not among the visible
                // rows, both go to the first row.
                target = known && p > 0 ? p - 1 : 0;
                break;
            case WorkspaceStep::down:
                target = known ? std::min(p + 1, count - 1) : 0;
                break;
            case WorkspaceStep::home:
                target = 0;
                break;
            case WorkspaceStep::end:
                target = count - 1;
                break;
        }
        // Set before the selection moves the focus, so that a first extending step starts its
        // range at the old row and not at the target.
        if (extend && !working.anchor) working.anchor = known ? std::optional(*found) : std::nullopt;
        const auto outcome = select_workspace_range(working, visible, visible[target],
                                                    extend ? WorkspaceSelectMode::range : WorkspaceSelectMode::replace);
        if (outcome == WorkspaceSelectOutcome::limit_exceeded) {
            set_status_text(workspace.settings.cells, workspace_selection_limit_text());
            return;
        }
    }
    model.selection = std::move(working);
    save_workspace_tree_state(workspace);
    bump(workspace.session);
}

// Sorts each gathered file into exactly one count: met before, already open, already loading,
// queued, or over the limit. Files keep their order, so when room runs out the earlier ones are
// opened. One status text sums up the result.
void open_selected_workspace_files(FileCommandAccess files, const WorkspaceMenuGathering& gathering) {
    if (gathering.files_to_open.empty()) {
        set_status_text(files.settings.cells, "No selected workspace files to open");
        return;
    }
    FileCommandState& commands = files.commands;
    // Compared in canonical form, so a file that is open through a link is recognised under its
    // real path.
    std::set<fs::path> open_paths_now, loading;
    for (const DocumentEntry& entry : files.store.documents()) {
        if (entry.path) open_paths_now.insert(canonical_path_or_original(*entry.path));
    }
    // Canonical on both sides: a file being read under another form of its path is still loading.
    for (const auto& [id, pending] : commands.files.pending) {
        // Only reads that open a document count as loading, although the cap below counts every
        // pending operation.
        if (std::holds_alternative<OpenOperation>(pending.operation)) {
            loading.insert(canonical_path_or_original(pending.path));
        }
    }
    const std::size_t pending = commands.files.pending.size();
    // The sizes are unsigned, so the subtraction is guarded: with a cap of 10 and 12 operations
    // pending, the room is 0 and not a huge number.
    const std::size_t room = pending > workspace_open_cap ? 0 : workspace_open_cap - pending;
    WorkspaceOpenCounts counts;
    counts.non_files = gathering.selected_folders + gathering.selected_roots;
    std::uint64_t duplicates = 0, limited = 0;
    std::set<fs::path> met;
    std::vector<fs::path> queue;
    for (const fs::path& file : gathering.files_to_open) {
        const fs::path canonical = canonical_path_or_original(file);
        // Tested first, so repeats are not counted again as open or loading: one open file listed
        // three times gives 1 already open and 2 duplicates.
        if (!met.insert(canonical).second) {
            ++duplicates;
        } else if (open_paths_now.contains(canonical)) {
            ++counts.already_open;
        } else if (loading.contains(canonical)) {
            ++counts.already_loading;
        } else if (queue.size() < room) {
            queue.push_back(canonical);
        } else {
            ++limited;
        }
    }
    counts.scheduled = queue.size();
    // Joins what the menu already left out with what was dropped here, since the text has one
    // number for both.
    counts.duplicate_limited = gathering.duplicate_files + gathering.files_over_cap + duplicates + limited;
    if (!queue.empty()) open_paths(commands.host(), commands.files, queue);
    // Set after the files are opened, so the summary follows any status text from that call.
    set_status_text(files.settings.cells, workspace_open_text(counts));
}

void reveal_workspace_folders(WorkspaceAccess workspace, const std::vector<fs::path>& folders, std::uint64_t over_cap) {
    WorkspaceSession& session = workspace.session;
    // fetch_add returns the old value, hence the + 1: a counter at 4 becomes 5, and this reveal is
    // number 5. Advancing it also outdates an earlier reveal that is still running, even if the
    // new thread then fails to start.
    const std::uint64_t generation = session.model.reveal_generation->fetch_add(1) + 1;
    auto thread = spawn_tracked_thread(
        std::string(workspace_reveal_thread_name),
        [folders, generation,
         counter = std::shared_ptr<const std::atomic<std::uint64_t>>(session.model.reveal_generation),
         launch = session.launcher, sender = session.reveal_sender](std::stop_token) mutable {
            run_workspace_reveal(folders, generation, counter, launch, std::move(sender));
        });
    AppSignals& cells = workspace.settings.cells;
    if (!thread) {
        set_status_text(cells, "Could not start workspace folder reveal: " + thread.error());
    } else {
        // Handed to the lingering threads and not to the session's runs, so closing the workspace
        // does not wait for a folder to be shown.
        workspace.lingering_threads.add(std::move(*thread));
        set_status_text(cells, workspace_reveal_start_text(folders.size(), over_cap));
    }
    refocus_active_editor(workspace.focus);
}

// The text arrives ready to paste; the omitted count and the kind serve only the report. An empty
// text returns early and leaves both the clipboard and the focus as they were.
void copy_workspace_paths(WorkspaceAccess workspace, const std::string& text, std::uint64_t omitted,
                          std::string_view kind) {
    if (text.empty()) {
        set_status_text(workspace.settings.cells, "No workspace paths to copy");
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        set_status_text(workspace.settings.cells, "Could not copy workspace paths: no clipboard");
    } else {
        clipboard->setText(QString::fromStdString(text));
        set_status_text(workspace.settings.cells, workspace_copied_text(text, omitted, kind));
    }
    refocus_active_editor(workspace.focus);
}

}  // namespace quillmark::app
