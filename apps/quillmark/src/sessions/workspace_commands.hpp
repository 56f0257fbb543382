// The window's Folder as Workspace: the workspace model, its indexing runs (one thread per run,
// never the window thread), the folder reveal thread, the watcher over the roots and the commands
// that change the roots. The rules live in the core's workspace model; this file starts what they
// ask for and reports. Window thread only, apart from the threads it starts.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/file_commands.hpp"
#include "quillmark/files/file_dialogs.hpp"
#include "quillmark/files/file_watch.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/workspace/workspace_menu.hpp"
#include "quillmark/workspace/workspace_reveal.hpp"
#include "quillmark/workspace/workspace_rows.hpp"
#include "quillmark/workspace/workspace_state.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

inline constexpr std::string_view workspace_index_thread_name = "quillmark-workspace-index";
inline constexpr std::string_view workspace_reveal_thread_name = "quillmark-workspace-reveal";

// The folder and file pickers of the workspace and the Project Panels: native dialogs in the
// program, scripted answers in tests. Cancelled: none or empty.
class PickerService {
public:
    virtual ~PickerService() = default;
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_folder(
        const std::string& title, const std::optional<std::filesystem::path>& start) = 0;
    [[nodiscard]] virtual std::vector<std::filesystem::path> choose_open_files(
        const std::string& title, const std::optional<FileDialogFilter>& filter,
        const std::optional<std::filesystem::path>& start, bool several) = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_save_file(
        const std::string& title, const std::string& proposed_name, const FileDialogFilter& filter,
        const std::optional<std::filesystem::path>& start) = 0;
};

[[nodiscard]] std::unique_ptr<PickerService> make_qt_picker_service(QPointer<QWidget> owner);

class WorkspaceSession {
public:
    WorkspaceSession(AppState& state, std::unique_ptr<PickerService> pickers, FolderLauncher launcher);
    ~WorkspaceSession();
    WorkspaceSession(const WorkspaceSession&) = delete;
    WorkspaceSession& operator=(const WorkspaceSession&) = delete;

    WorkspaceModel model;
    std::unique_ptr<PickerService> pickers;
    FolderLauncher launcher;
    // Each run's thread; ended ones are joined as new ones start, the rest when the session goes.
    std::vector<TrackedThread> runs;
    Sender<WorkspaceIndexEvent> index_sender;
    std::unique_ptr<ResultStream<WorkspaceIndexEvent>> index_events;
    Sender<WorkspaceRevealResult> reveal_sender;
    std::unique_ptr<ResultStream<WorkspaceRevealResult>> reveal_results;
    // The watcher of the roots; absent when the system refused it. Folders once watched stay
    // watched; their reports are matched against the roots of the moment.
    std::optional<FolderWatch> watch;
    std::vector<std::filesystem::path> watched;
    std::unique_ptr<ResultStream<WatchMessage>> watch_batches;
    // Bumped after every change of the model.
    Signal<std::uint64_t> revision;
};

// What the workspace's commands reach: the session, the settings that keep its tree state and
// panel (with the cells, through them), the active editor's focus and the program's lingering
// threads, which the folder reveals join. An `AppState&` converts to it.
struct WorkspaceAccess {
    WorkspaceAccess(WorkspaceSession& session_in, SettingsAccess settings_in, EditorFocus focus_in,
                    LingeringThreads& lingering_in)
        : session(session_in), settings(settings_in), focus(focus_in), lingering_threads(lingering_in) {}
    WorkspaceAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    WorkspaceSession& session;
    SettingsAccess settings;
    EditorFocus focus;
    LingeringThreads& lingering_threads;
};

// Builds the session, its result streams and the watcher; once, after the file commands.
void install_workspace_session(AppState& state, std::unique_ptr<PickerService> pickers,
                               FolderLauncher launcher = file_manager_launcher());
[[nodiscard]] WorkspaceSession& workspace_session(AppState& state);
// The Folder as Workspace roots in the order they were opened, each once.
[[nodiscard]] const std::vector<std::filesystem::path>& workspace_roots(const AppState& state);

// Replaces the workspace roots with the folders (canonical, each once) and indexes them; nothing
// changes when no folder is given.
void set_workspace_roots(WorkspaceAccess workspace, std::span<const std::filesystem::path> folders);
void add_workspace_folder(WorkspaceAccess workspace);
void add_workspace_root(WorkspaceAccess workspace, const std::optional<std::filesystem::path>& chosen);
void remove_workspace_roots(WorkspaceAccess workspace, std::span<const std::filesystem::path> roots,
                            std::uint64_t omitted);
void close_folder_workspace(WorkspaceAccess workspace);
void refresh_workspace(WorkspaceAccess workspace);
// The empty state's one button, by the state the button was shown for: adds a folder, clears the
// filter or refreshes; nothing for a state without an action.
void run_workspace_empty_state_action(WorkspaceAccess workspace, WorkspaceListState kind);
void set_workspace_panel_visible(SettingsAccess settings, bool visible);
void toggle_workspace_panel(WorkspaceAccess workspace);
void save_workspace_tree_state(WorkspaceAccess workspace);

// Clicks, keys and activation of rows.
void apply_workspace_selection(WorkspaceAccess workspace, const WorkspaceNode& node, WorkspaceSelectMode mode);
void activate_workspace_row(WorkspaceAccess workspace, FileCommandState& files, const WorkspaceNode& node);
// Up, Down, Home, End; `extend` with Shift.
enum class WorkspaceStep : std::uint8_t { up, down, home, end };
void navigate_workspace_rows(WorkspaceAccess workspace, const WorkspaceNode& node, WorkspaceStep step, bool extend);

// The context menu's actions, on what the menu gathered when it was built.
void open_selected_workspace_files(FileCommandAccess files, const WorkspaceMenuGathering& gathering);
void reveal_workspace_folders(WorkspaceAccess workspace, const std::vector<std::filesystem::path>& folders,
                              std::uint64_t over_cap);
void copy_workspace_paths(WorkspaceAccess workspace, const std::string& text, std::uint64_t omitted,
                          std::string_view kind);

// The rows of the panel's list for the current filter (at most 10,000).
[[nodiscard]] std::vector<WorkspaceRow> visible_workspace_rows(const WorkspaceModel& model);

}  // namespace quillmark::app
