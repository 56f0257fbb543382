// The application state of the main window: the stores and channel ends (`AppHandles`) and
// the reactive cells (`AppSignals`). Built once when the main window is built and owned by it;
// commands, views and result handlers receive `AppState&`. Window thread only.
#pragma once

#include <QPointer>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/concurrency/thread_group.hpp"
#include "quillmark/documents/document_manager.hpp"
#include "quillmark/preferences/shortcuts.hpp"
#include "quillmark/settings/persist_settings.hpp"
#include "quillmark/settings/settings.hpp"
#include "quillmark/settings/settings_write_queue.hpp"
#include "quillmark/startup/command_line.hpp"
#include "window_core/app_signals.hpp"
#include "window_core/command_table.hpp"
#include "window_core/editor_keys.hpp"
#include "window_core/owned.hpp"
#include "window_core/remote_saves.hpp"
#include "window_core/window_events.hpp"
#include "window_core/window_ports.hpp"

class QWidget;

namespace quillmark::app {

class DeferredTimer;
template <class T>
class ResultStream;
class DocumentViewStore;
class FileCommandState;
class SpellChecking;
class SyntaxHighlighting;
class MacroSession;
class ExternalCommandSession;
class PluginService;
class SessionWindowState;
class WorkspaceSession;
class ProjectPanels;
class UpdateCommands;
class ClipboardCommands;
class RemoteFiles;
struct PrintState;
class FindSession;
class EditCommandState;
struct TrayState;
struct SecondLaunchStreams;
class CompareWindows;
class HashSession;
struct CompletionCommands;
struct SettingsDialogCells;

// The live settings and the file they are persisted to (absent: nothing is written).
struct SettingsCell {
    Settings settings;
    std::optional<std::filesystem::path> path;
};

// What every area reaches beside its own part: the document store and the read-only policy of
// this run's new documents, the settings and where they are kept, the clock and the threads.
struct AppHandles {
    DocumentManager document_store;
    ReadOnlyPolicy read_only_policy = ReadOnlyPolicy::none;
    SettingsCell settings;
    ProfileState profile;
    // The time source of every deadline, debounce and deferred step; it outlives the state.
    const Clock* clock = &system_clock();
    // Every worker and result-stream forwarder of the window, in start order; the state's
    // teardown stops and joins them, newest first, before anything they use goes.
    ThreadGroup threads;
    // Job threads (file reads, existence checks) told to stop but not ended when their worker
    // ended; the program joins them at its end (see program_main).
    std::shared_ptr<LingeringThreads> lingering_threads = std::make_shared<LingeringThreads>();
    // Syncs and renames the settings file off the window thread; it goes last of the state, once
    // every pending write has landed.
    std::unique_ptr<SettingsWriteQueue> settings_writes;
};

class AppState;

// The open documents as most areas reach them: the store, their editor buffers and views, and
// the cells that say which document is active, how the views are split and what the status bar
// says. A function that needs only these takes this part, not the whole state; an `AppState&`
// converts to it, so its callers need not change.
struct DocumentAccess {
    DocumentAccess(DocumentManager& store_in, DocumentViewStore& views_in, AppSignals& cells_in)
        : store(store_in), views(views_in), cells(cells_in) {}
    DocumentAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    DocumentManager& store;
    DocumentViewStore& views;
    AppSignals& cells;
};

// The settings as the areas that change them reach them: the live record and its file, the
// profile that decides where it is written, the write queue and the cells that hear of a change.
// An `AppState&` converts to it.
struct SettingsAccess {
    SettingsAccess(SettingsCell& cell_in, ProfileState& profile_in, SettingsWriteQueue* writes_in, AppSignals& cells_in)
        : cell(cell_in), profile(profile_in), writes(writes_in), cells(cells_in) {}
    SettingsAccess(AppHandles& handles, AppSignals& cells_in)
        : SettingsAccess(handles.settings, handles.profile, handles.settings_writes.get(), cells_in) {}
    SettingsAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    SettingsCell& cell;
    ProfileState& profile;
    SettingsWriteQueue* writes;
    AppSignals& cells;
};

// The stored settings, read so that the binding or effect around the read runs again after every
// stored change.
inline const Settings& live_settings(const Settings& settings, const AppSignals& cells) {
    (void)cells.settings_revision.get();
    return settings;
}
inline const Settings& live_settings(SettingsAccess settings) {
    return live_settings(settings.cell.settings, settings.cells);
}

// What reaches the boxes over the active editor and gives it the keyboard focus: the port that the
// editor area answers, the deferred timer for a later refocus and the cells that say whether a
// dialog keeps the focus. An `AppState&` converts to it.
struct EditorFocus {
    EditorFocus(EditorBoxesPort& boxes_in, DeferredTimer& deferred_in, const AppSignals& cells_in)
        : boxes(boxes_in), deferred(deferred_in), cells(cells_in) {}
    EditorFocus(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    EditorBoxesPort& boxes;
    DeferredTimer& deferred;
    const AppSignals& cells;
};

// The main window as the window-level helpers reach it: the window (none until it is built), the
// cells and the active editor's focus. An `AppState&` converts to it.
struct WindowAccess {
    WindowAccess(QPointer<QWidget>& main_window_in, AppSignals& cells_in, EditorFocus focus_in)
        : main_window(main_window_in), cells(cells_in), focus(focus_in) {}
    WindowAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    QPointer<QWidget>& main_window;
    AppSignals& cells;
    EditorFocus focus;
};

class AppState {
public:
    // The document view store comes from the shell, which makes the editor tier's parts.
    AppState(AppHandles handles, std::unique_ptr<AppSignals> cells, Owned<DocumentViewStore> document_views);
    // Ends what the shell's teardown has not ended yet, in the same order: the threads first, then
    // the parts that their handlers reach.
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    AppHandles handles;
    // What several areas hear at once: text changes and editing commands that ran.
    WindowEvents events;
    // The calls up the tiers, each answered by one area; the shell fills them all before any is made.
    WindowPorts ports;
    [[nodiscard]] const Clock& clock() const { return *handles.clock; }
    AppSignals& cells() { return *cells_; }
    const AppSignals& cells() const { return *cells_; }

    // The main window, once it exists (window-level operations of the helpers).
    QPointer<QWidget> main_window;
    // Editor buffers and per-pane editor views of the open documents.
    DocumentViewStore& document_views() { return *document_views_; }
    // The file I/O worker, pending reads, closed-document history and dialogs; installed with the
    // root view.
    Owned<FileCommandState> file_commands;
    // Every command of the window: the key path, the menus, the toolbar and the Shortcut Mapper
    // look a command up here, and each command's owner registers its handler.
    CommandTable commands;
    // The keys of the editor views that areas take before or after the commands.
    EditorKeys editor_keys;
    // Steps the window thread runs a fixed time after they are asked for.
    DeferredTimer& deferred() { return *deferred_; }
    // The syntax worker, its requests and results, and the style table of the editor views.
    Owned<SyntaxHighlighting> syntax;
    // The spell-check worker, its requests and results.
    Owned<SpellChecking> spell;
    // The parts below are built by the shell, in the order its main window states, and owned here
    // until the window goes; none is made on first use.
    // The macro recorder and the playback in progress.
    Owned<MacroSession> macro_session;
    // The external commands' runs, the Command Output and the Run dialog's form.
    Owned<ExternalCommandSession> external_commands;
    // The plugin log and registry, the plugin commands' runs and the editor events for plugins.
    Owned<PluginService> plugins;
    // Session files, the recovery store and worker, the restores and the recovery queue.
    Owned<SessionWindowState> sessions;
    // Folder as Workspace and the Project Panels.
    Owned<WorkspaceSession> workspace;
    Owned<ProjectPanels> projects;
    // The update channel, its result stream and the update threads' hooks.
    Owned<UpdateCommands> updates;
    // The clipboard backend and the Clipboard History store.
    Owned<ClipboardCommands> clipboard;
    // Remote files over SFTP: transfers, typed secrets and the Open Remote window.
    Owned<RemoteFiles> remote_files;
    // Writing back documents opened over SFTP.
    Owned<RemoteSaves> remote_saves;
    // Print services and Page Setup's drafts.
    Owned<PrintState> printing;
    // The search commands' worker and remembered results.
    Owned<FindSession> find_session;
    // The editing commands' remembered multi-select mode and rectangular selection.
    Owned<EditCommandState> edit_commands;
    // The notification-area icon, its menu and action stream.
    Owned<TrayState> tray;
    // The streams of later launches handed to this window.
    Owned<SecondLaunchStreams> second_launch;
    // The Compare and Diff worker, its result stream and the open comparison windows.
    Owned<CompareWindows> compare_windows;
    // The Tools menu's Generate from files… runs.
    Owned<HashSession> hashes;
    // Path completion's folder lister and the completion popups' subscriptions.
    Owned<CompletionCommands> completion;
    // The Style Configurator's fields and the open band windows of the preferences.
    Owned<SettingsDialogCells> settings_dialogs;

private:
    std::unique_ptr<AppSignals> cells_;
    // Brings a settings write that failed on its thread to the status bar.
    std::unique_ptr<ResultStream<std::string>> settings_failures_;
    std::unique_ptr<DeferredTimer> deferred_;
    Owned<DocumentViewStore> document_views_;
};

// Every command reports its outcome here: the status bar shows it.
void set_status_text(AppSignals& cells, std::string text);
void set_status_text(AppState& state, std::string text);
// A changed settings record was stored: the settings revision moves on, and the views that read it follow.
void publish_settings_change(AppSignals& cells);
void publish_settings_change(AppState& state);

// Writes the whole settings record where the profile keeps it; a failure or refusal becomes the
// status text (and false), success leaves the status text to the caller, which reports its own
// success only when the write succeeded. An unchanged record writes nothing; the file's sync and
// rename run on the settings queue, whose rare late failure becomes the status text when it comes.
[[nodiscard]] bool persist_settings(SettingsAccess settings);
// The same for a caller that reports nothing after the write: a refusal stays the status text.
void persist_settings_and_report(SettingsAccess settings);
// Returns once every settings write handed to the queue has landed or failed (before a profile
// change reads the files, and for tests that read them).
void wait_for_settings_writes(SettingsAccess settings);

// Stores a changed settings record, persists it, bumps the settings revision and reports.
void update_settings_and_report(SettingsAccess settings, const std::function<void(Settings&)>& change,
                                std::string success_text);

// Gives the keyboard focus to the active editor now (the editor area answers the port).
void focus_active_editor(EditorFocus focus);
// Gives the keyboard focus back to the active editor 30 ms later, unless a dialog that keeps
// the focus is open.
void refocus_active_editor(EditorFocus focus);

}  // namespace quillmark::app
