// The window side of the file commands: the file I/O worker and the recent-file probe started
// with the application state and their result streams, the host through which the core file
// commands reach the window (documents, tabs, editor buffers, status, dialogs), and the commands
// of the File menu, and the document watcher whose batches reach `apply_file_watch_events`.
// Window thread only; the threads are stopped and joined by the application state's teardown
// (the watcher's own two when the file commands go).
#pragma once

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/editor_access.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/files/file_watch.hpp"
#include "quillmark/files/recent_file_probe.hpp"
#include "quillmark/files/shortcut_commands.hpp"
#include "window_core/app_state.hpp"
#include "window_core/dialog_service.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

class AppFileHost;

inline constexpr std::string_view file_io_results_thread_name = "quillmark-results-file-io";
inline constexpr std::string_view recent_probe_results_thread_name = "quillmark-results-recent-file-probe";
inline constexpr std::string_view watch_results_thread_name = "quillmark-results-watch";
inline constexpr std::string_view shortcut_results_thread_name = "quillmark-results-shortcut";

class FileCommandState {
public:
    FileCommandState(AppState& state, std::unique_ptr<DialogService> dialogs);
    ~FileCommandState();
    FileCommandState(const FileCommandState&) = delete;
    FileCommandState& operator=(const FileCommandState&) = delete;

    FileOperations files;
    // Windows-shortcut inspections and folder checks in flight.
    ShortcutCommands shortcuts;
    std::unique_ptr<DialogService> dialogs;
    std::shared_ptr<RecentProbeMailbox> probe;
    // The newest probe answer per path (exists, missing, unknown), for the recent-file menus.
    std::map<std::filesystem::path, RecentPathState> recent_states;
    std::uint64_t probe_generation = 0;

    [[nodiscard]] FileCommandHost& host();

    std::unique_ptr<ResultStream<FileReadReplyCell>> read_replies;
    // Runs after each reply of the file I/O worker was applied (reloads others wait for).
    std::function<void()> after_file_reply;
    std::unique_ptr<ResultStream<RecentProbeReplyCell>> probe_replies;
    std::unique_ptr<ResultStream<ShortcutReplyCell>> shortcut_replies;
    // The one "Rename untitled tab" window, while it is open.
    QPointer<QWidget> untitled_name_window;
    // The document watcher and its batches; absent when the system refused the watcher.
    std::unique_ptr<ResultStream<WatchMessage>> watch_batches;
    std::optional<FolderWatch> document_watch;

    // The folder of a document's file joins the document watcher.
    void watch_document_folder(const std::filesystem::path& path);

    // Set once an exit command has asked its questions and agreed: the window close that the
    // quitting event loop sends next must not ask them again.
    bool exit_agreed = false;

private:
    std::unique_ptr<AppFileHost> host_;
};

// Starts the workers, registers their result streams and the close hook; once, after the root view.
void install_file_commands(AppState& state, std::unique_ptr<DialogService> dialogs);
[[nodiscard]] FileCommandState& file_commands(AppState& state);

// The line, column, byte position and byte ranges of the command line.
[[nodiscard]] LaunchPositions launch_positions(const LaunchOptions& options);

// What the File menu's commands reach: their own state (the file host, the reads in flight, the
// dialogs), the document store and the documents' editor views and the settings (with the cells,
// through them). An `AppState&` converts to it, and it converts to the documents' part.
struct FileCommandAccess {
    FileCommandAccess(FileCommandState& commands_in, DocumentManager& store_in, DocumentViewStore& views_in,
                      SettingsAccess settings_in)
        : commands(commands_in), store(store_in), views(views_in), settings(settings_in) {}
    FileCommandAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point
    operator DocumentAccess() const { return {store, views, settings.cells}; }  // NOLINT(google-explicit-constructor)

    FileCommandState& commands;
    DocumentManager& store;
    DocumentViewStore& views;
    SettingsAccess settings;
};

// The document watcher and its result stream on `threads`, after the file commands; "File
// monitoring unavailable: …" when the system refuses the watcher. Before any file of the launch opens.
void start_document_watching(FileCommandAccess files, ThreadGroup& threads, const Clock& clock);

// The launch's files: "Opening file i of n: …", replacing the blank start-up document; -ro and -l
// for every file, Monitoring and the launch positions for the last. Without files the start-up
// document takes -l (analysed at once) and -ro, and the launch positions 120 ms later.
void open_launch_files(FileCommandAccess access, EditorAccess editor, const LaunchOptions& options,
                       const std::vector<std::filesystem::path>& files);

void open_file_command(FileCommandAccess files);
void save_command(FileCommandAccess files);
void save_as_command(FileCommandAccess files);
void save_copy_command(FileCommandAccess files, bool open_afterwards);
void save_all_command(FileCommandAccess files);
void close_command(FileCommandAccess files);
void restore_last_closed_command(FileCommandAccess files);
// Rename… for a document with a file; an untitled document gets the "Rename untitled tab" window.
void rename_document_command(FileCommandAccess files, WindowAccess window, DocumentId id);
// Whether a file read or a shortcut operation is in flight (File > Cancel Pending File Operations).
[[nodiscard]] bool has_pending_file_operations(FileCommandAccess files);
void cancel_pending_file_operations_command(FileCommandAccess files);
void refresh_recent_files(FileCommandAccess files);
// The applied probe answer when it is still the newest; stale generations are dropped.
void apply_recent_file_probe_results(FileCommandAccess files, const RecentProbeReplyCell& cell);

// Whether an exit command has agreed already (the window is on its way out).
[[nodiscard]] bool exit_agreed(const Owned<FileCommandState>& commands);

}  // namespace quillmark::app
