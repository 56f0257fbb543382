/*
 * Builds the File menu and its recent files submenu, and gives the file commands their handlers
 * and enabling rules. install_file_menu registers those once, then arranges for the rows to be
 * rebuilt on opening, after a refresh of the recent files. A recent file row carries its path as
 * an argument, which the handler receives when the row is chosen. Pinning, unpinning and clearing
 * change the settings first and then pass through recent_change, which saves and announces the
 * result. Closing all documents is done here too, with every question asked before the first
 * document closes.
 */
#include "menus/file_menu.hpp"

#include <QApplication>
#include <QKeySequence>
#include <QMenu>

#include <tuple>

#include <fmt/format.h>

#include "commands/key_press.hpp"
#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "files/close_commands.hpp"
#include "files/default_viewer.hpp"
#include "files/file_commands.hpp"
#include "instance/program_exit.hpp"
#include "printing/print_commands.hpp"
#include "quillmark/commands/menu_labels.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/external_changes.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/files/recent_files.hpp"
#include "quillmark/preferences/shortcuts.hpp"
#include "quillmark/reactive/graph.hpp"
#include "remote/remote_dialog.hpp"
#include "sessions/session_commands.hpp"
#include "sessions/workspace_commands.hpp"

namespace quillmark::app {

namespace {

std::string path_label(const Settings& settings, const FileCommandState& files, const std::filesystem::path& path) {
    std::string label = settings.recent_file_history.show_full_path || !path.has_filename() ? display_path(path)
                                                                                            : path.filename().string();
    const auto& states = files.recent_states;
    if (auto found = states.find(path); found != states.end() && found->second == RecentPathState::missing) {
        label += " (missing)";
    }
    return label;
}

// The list in the settings has already been altered when this is called; what remains is to save
// it and tell the rest of the program. A change that altered nothing skips that work and only
// shows its status text.
void recent_change(AppState& state, RecentListChange change) {
    // Starts as true so that an unchanged list, which needs no saving, still reports its status.
    bool saved = true;
    if (change.changed) {
        saved = persist_settings(state);
        // These three steps run even when saving failed, because the settings in memory have
        // changed either way.
        refresh_recent_files(state);
        publish_settings_change(state);
        notify_document_state(state);
    }
    // A refusal stays visible instead of the change's own text.
    if (saved) set_status_text(state, change.status);
}

// Pinned files come first, then the numbered recent ones, then the commands that manage both
// lists. Each section appears only if its list has entries.
void build_recent_menu(QMenu& menu, MenuCommands table, const FileCommandState& files) {
    const Settings& settings = table.settings;
    const auto pinned = settings.pinned_recent_files;
    const auto recent = settings.recent_files;
    // Returning here also leaves out the pin, unpin and clear rows. Past this point at least one
    // list has entries, so the separator before those rows always has something above it.
    if (pinned.empty() && recent.empty()) {
        add_menu_note(menu, "No recent files");
        return;
    }
    if (!pinned.empty()) {
        add_menu_note(menu, "Pinned files");
        for (const auto& path : pinned) {
            // The path goes along as the argument because the label may be just a file name, and
            // two files in different folders can share one.
            add_item_command(menu, table, path_label(settings, files, path), WindowCommand::open_recent_file, path);
        }
    }
    if (!pinned.empty() && !recent.empty()) menu.addSeparator();
    if (!recent.empty()) {
        add_menu_note(menu, "Recent files by newest use");
        // Counts by index because the label needs the position: the first entry, i = 0, starts
        // with "&1".
        for (std::size_t i = 0; i < recent.size(); ++i) {
            // The number is the item's access key; the path is shown as it is.
            add_item_command_text(menu, table,
                                  QString::fromStdString(fmt::format("&{}  ", i + 1)) +
                                      literal_menu_text(path_label(settings, files, recent[i])),
                                  WindowCommand::open_recent_file, recent[i]);
        }
    }
    menu.addSeparator();
    // Pinning is offered for the recent list and unpinning for the pinned list, so each submenu
    // holds only paths its command can act on.
    if (!recent.empty()) {
        QMenu* pin = add_submenu(menu, "Pin a recent file");
        for (const auto& path : recent) {
            add_item_command(*pin, table, path_label(settings, files, path), WindowCommand::pin_recent_file, path);
        }
    }
    if (!pinned.empty()) {
        QMenu* unpin = add_submenu(menu, "Unpin a file");
        for (const auto& path : pinned) {
            add_item_command(*unpin, table, path_label(settings, files, path), WindowCommand::unpin_recent_file, path);
        }
    }
    // Shown even when only pinned files exist; the rule registered for the command checks that
    // recent_files is not empty.
    add_command_item(menu, table, WindowCommand::clear_unpinned_recent_files);
}

// False both without an active document and for one that has no path yet. It is the rule for the
// default viewer, reload, rename and recycle bin commands.
bool active_has_path(const DocumentManager& store) {
    const DocumentEntry* active = store.active_document_entry();
    return active != nullptr && active->path.has_value();
}

// Runs `run` on the active document, if any.
std::function<void()> on_active(AppState& state, void (*run)(FileCommandAccess, WindowAccess, DocumentId)) {
    // The active document is looked up when the command runs, so a handler registered once at
    // startup follows later tab changes. Without an active document the command does nothing.
    return [&state, run] {
        if (const auto id = state.handles.document_store.active_id()) run(state, state, *id);
    };
}

// Runs a file operation on the active document, if any.
std::function<void()> on_active_file(AppState& state, void (*run)(FileCommandHost&, FileOperations&, DocumentId)) {
    // Same late lookup as on_active, for operations that take the host and the file operations
    // instead of the access objects.
    return [&state, run] {
        FileCommandState& files = file_commands(state);
        if (const auto id = state.handles.document_store.active_id()) run(files.host(), files.files, *id);
    };
}

// Registers the commands that have no entry in install_file_menu's own table. The handlers hold
// `state` by reference, so it must outlive the command table's use of them.
void install_file_menu_rows(AppState& state) {
    CommandTable& commands = state.commands;
    const auto has_path = [&state] { return active_has_path(state.handles.document_store); };
    commands.set(
        WindowCommand::open_in_default_viewer, [&state] { open_in_default_viewer(state); }, has_path);
    // The rule tests only that a workspace object exists, since the handler adds a folder to it.
    commands.set(
        WindowCommand::open_folder_as_workspace, [&state] { add_workspace_folder(state); },
        [&state] { return static_cast<bool>(state.workspace); });
    commands.set(WindowCommand::open_remote, [&state] { open_remote_sftp_dialog(state); });
    commands.set(WindowCommand::reload_from_disk, on_active_file(state, reload_from_disk), has_path);
    commands.set(
        WindowCommand::cancel_pending_file_operations, [&state] { cancel_pending_file_operations_command(state); },
        [&state] { return has_pending_file_operations(state); });
    // Both copy commands share one function; the flag is what separates saving a copy from saving
    // and opening it.
    commands.set(WindowCommand::save_copy_as, [&state] { save_copy_command(state, false); });
    commands.set(WindowCommand::save_copy_and_open, [&state] { save_copy_command(state, true); });
    commands.set(WindowCommand::open_session, [&state] { open_session_command(state); });
    commands.set(WindowCommand::save_session, [&state] { save_session_command(state); });
    commands.set(WindowCommand::rename, on_active(state, rename_document_command), has_path);
    // Five close commands differ only in their rule, so one loop registers them with the same
    // handler body.
    const std::pair<WindowCommand, CloseTabsRule> rules[] = {
        {WindowCommand::close_all_but_active, CloseTabsRule::all_but_this},
        {WindowCommand::close_all_but_pinned, CloseTabsRule::all_but_pinned},
        {WindowCommand::close_all_to_the_left, CloseTabsRule::to_the_left},
        {WindowCommand::close_all_to_the_right, CloseTabsRule::to_the_right},
        {WindowCommand::close_all_unchanged, CloseTabsRule::unchanged},
    };
    for (const auto& [command, rule] : rules) {
        // The rule is captured by value because the table it comes from is local and gone by the
        // time the command runs.
        commands.set(command, [&state, rule] {
            const SplitLayout& layout = state.cells().split_layout.peek();
            // The active document of the active view is the reference point for "this", "left" and
            // "right". A view without one has nothing to measure from, so the command ends
            // quietly.
            const auto anchor = layout.view(layout.active_view).active;
            if (!anchor) return;
            FileCommandState& files = file_commands(state);
            close_matching_tabs(files.host(), files.files, layout.active_view, *anchor, rule);
        });
    }
    commands.set(WindowCommand::move_to_recycle_bin, on_active_file(state, move_document_to_trash), has_path);
    commands.set(WindowCommand::exit, [&state] { exit_program(state); });
    // Registered with a path type, matching the argument that build_recent_menu attaches to the
    // rows.
    commands.set_for<std::filesystem::path>(WindowCommand::open_recent_file,
                                            [&state](const std::filesystem::path& path) {
                                                FileCommandState& files = file_commands(state);
                                                open_path(files.host(), files.files, path, {});
                                            });
    commands.set_for<std::filesystem::path>(
        WindowCommand::pin_recent_file, [&state](const std::filesystem::path& path) {
            // pin_recent_file edits the settings and returns what happened; being the argument, it
            // finishes before recent_change starts saving.
            recent_change(state, pin_recent_file(state.handles.settings.settings, path));
        });
    commands.set_for<std::filesystem::path>(
        WindowCommand::unpin_recent_file, [&state](const std::filesystem::path& path) {
            recent_change(state, unpin_recent_file(state.handles.settings.settings, path));
        });
    commands.set(
        WindowCommand::clear_unpinned_recent_files,
        [&state] { recent_change(state, clear_unpinned_recent_files(state.handles.settings.settings)); },
        [&state] { return !state.handles.settings.settings.recent_files.empty(); });
}

}  // namespace

// Works in three passes: collect the documents, settle the unsaved ones, then close everything.
// Nothing closes until the second pass has gone through, so cancelling leaves every tab open. With
// no documents open it goes straight to the final status text.
void close_all_command(FileCommandAccess files) {
    FileCommandState& commands = files.commands;
    const DocumentManager& manager = files.store;
    // The ids are gathered up front so that the closing loop does not walk the document list while
    // it shrinks.
    std::vector<DocumentId> all;
    std::vector<std::pair<DocumentId, std::string>> dirty;
    std::uint64_t ordinal = 0;
    for (const auto& entry : manager.documents()) {
        // Counts clean documents as well, so the number passed for the name is the position in the
        // whole list: if the first document is clean and the second unsaved, the second gets 2.
        ++ordinal;
        all.push_back(entry.id);
        if (has_unsaved_text(entry)) {
            dirty.emplace_back(entry.id,
                               document_display_name(entry.remote_origin, entry.path, entry.untitled, ordinal));
        }
    }
    // No moves on without saving, and Yes moves on only if the save succeeds. Any other answer, or
    // a failed save, stops the command. Saves made before that remain: after Yes, No and Cancel
    // for three documents, the first is saved and all three are still open.
    for (const auto& [id, name] : dirty) {
        const QuestionAnswer answer = ask_save_changes(commands.host(), name);
        if (answer == QuestionAnswer::no) continue;
        if (answer == QuestionAnswer::yes && save_document_blocking(commands.host(), name, id)) continue;
        set_status_text(files.settings.cells, "Close All cancelled");
        return;
    }
    // One pass of the views over the result, not one a closed document: with thousands of tabs
    // the tab strip would be laid out thousands of times.
    batch([&] {
        // Covers every collected document, including those answered with No, whose changes are not
        // saved.
        for (DocumentId id : all) close_document_entry(commands.host(), commands.files, id, Remember::yes);
        set_status_text(files.settings.cells, "Closed all documents");
    });
}

// Appends the rows in display order and expects an empty menu. Labels of shortcut commands are
// given here, while window commands are passed in groups without one.
void build_file_menu(QMenu& menu, AppState& state) {
    // The four blanks after a command's label stay when the command has no chord.
    const auto add_command = [&](const char* label, ShortcutCommand command) {
        add_command_item(menu, state, label, command, ChordColumn::padded);
    };
    const auto add = [&](std::initializer_list<WindowCommand> commands) { add_command_items(menu, state, commands); };

    add_command("New", ShortcutCommand::new_document);
    add_command("Open…", ShortcutCommand::open_document);
    add({WindowCommand::open_in_default_viewer, WindowCommand::open_folder_as_workspace});
    // The file command state is passed along because it holds the recorded states from which the
    // "(missing)" suffix is made.
    build_recent_menu(*add_submenu(menu, "Recent files"), state, file_commands(state));
    menu.addSeparator();
    add({WindowCommand::reload_from_disk, WindowCommand::cancel_pending_file_operations});
    add_command("Save", ShortcutCommand::save_document);
    add_command("Save As…", ShortcutCommand::save_document_as);
    add({WindowCommand::save_copy_as, WindowCommand::save_copy_and_open});
    add_command("Save All", ShortcutCommand::save_all_documents);
    add({WindowCommand::rename});
    menu.addSeparator();
    add_command("Close", ShortcutCommand::close_document);
    add_command("Restore Last Closed Document", ShortcutCommand::restore_closed_document);
    add_command("Close All", ShortcutCommand::close_all_documents);
    QMenu* multiple = add_submenu(menu, "Close Multiple Documents");
    add_command_items(
        *multiple, state,
        {WindowCommand::close_all_but_active, WindowCommand::close_all_but_pinned, WindowCommand::close_all_to_the_left,
         WindowCommand::close_all_to_the_right, WindowCommand::close_all_unchanged});
    add({WindowCommand::move_to_recycle_bin});
    // Without session state the separator is left out together with its rows, which avoids two
    // separators in a row.
    if (session_state(state) != nullptr) {
        menu.addSeparator();
        add({WindowCommand::open_session, WindowCommand::save_session});
    }
    menu.addSeparator();
    add_print_submenu(menu, state);
    menu.addSeparator();
    add({WindowCommand::exit});
}

// Meant to run once for the menu: it registers the handlers, then hooks the rebuilding of the
// rows.
void install_file_menu(QMenu& menu, AppState& state) {
    // The chords work whatever the menu shows as enabled; the rules only grey the items.
    const auto active_modified = [&state] {
        const DocumentEntry* active = state.handles.document_store.active_document_entry();
        return active != nullptr && active->dirty;
    };
    const auto any_modified = [&state] {
        const auto& documents = state.handles.document_store.documents();
        return std::any_of(documents.begin(), documents.end(), [](const auto& e) { return e.dirty; });
    };
    // Looks at the record of closed documents on each call, so the item follows every close and
    // restore.
    const auto closed_to_restore = [&state] { return !file_commands(state).files.closed.records().empty(); };
    // An empty third field means the command has no enabling rule. The table is local, so the
    // command table has to keep its own copies of the functions.
    const std::tuple<ShortcutCommand, std::function<void()>, CommandTable::Rule> commands[] = {
        {ShortcutCommand::new_document, [&state] { new_document_command(state); }, {}},
        {ShortcutCommand::open_document, [&state] { open_file_command(state); }, {}},
        {ShortcutCommand::save_document, [&state] { save_command(state); }, active_modified},
        {ShortcutCommand::save_all_documents, [&state] { save_all_command(state); }, any_modified},
        {ShortcutCommand::save_document_as, [&state] { save_as_command(state); }, {}},
        {ShortcutCommand::close_document, [&state] { close_active_tab(state); }, {}},
        {ShortcutCommand::restore_closed_document, [&state] { restore_last_closed_command(state); }, closed_to_restore},
        {ShortcutCommand::close_all_documents, [&state] { close_all_command(state); }, {}},
    };
    for (const auto& [command, run, enabled] : commands) state.commands.set(command, run, enabled);
    install_file_menu_rows(state);
    rebuild_on_open(menu, state, [](QMenu& opened, AppState& now) {
        // Comes before building because the labels read the recorded path states.
        refresh_recent_files(now);
        build_file_menu(opened, now);
    });
}

}  // namespace quillmark::app
