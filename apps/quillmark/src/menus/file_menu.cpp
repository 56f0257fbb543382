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

void build_recent_menu(QMenu& menu, MenuCommands table, const FileCommandState& files) {
    const Settings& settings = table.settings;
    const auto pinned = settings.pinned_recent_files;
    const auto recent = settings.recent_files;
    if (pinned.empty() && recent.empty()) {
        add_menu_note(menu, "No recent files");
        return;
    }
    if (!pinned.empty()) {
        add_menu_note(menu, "Pinned files");
        for (const auto& path : pinned) {
            add_item_command(menu, table, path_label(settings, files, path), WindowCommand::open_recent_file, path);
        }
    }
    if (!pinned.empty() && !recent.empty()) menu.addSeparator();
    if (!recent.empty()) {
        add_menu_note(menu, "Recent files by newest use");
        for (std::size_t i = 0; i < recent.size(); ++i) {
            // The number is the item's access key; the path is shown as it is.
            add_item_command_text(menu, table,
                                  QString::fromStdString(fmt::format("&{}  ", i + 1)) +
                                      literal_menu_text(path_label(settings, files, recent[i])),
                                  WindowCommand::open_recent_file, recent[i]);
        }
    }
    menu.addSeparator();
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
    add_command_item(menu, table, WindowCommand::clear_unpinned_recent_files);
}

}  // namespace

void close_all_command(FileCommandAccess files) {
    FileCommandState& commands = files.commands;
    const DocumentManager& manager = files.store;
    std::vector<DocumentId> all;
    std::vector<std::pair<DocumentId, std::string>> dirty;
    std::uint64_t ordinal = 0;
    for (const auto& entry : manager.documents()) {
        ++ordinal;
        all.push_back(entry.id);
        if (has_unsaved_text(entry)) {
            dirty.emplace_back(entry.id,
                               document_display_name(entry.remote_origin, entry.path, entry.untitled, ordinal));
        }
    }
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
        for (DocumentId id : all) close_document_entry(commands.host(), commands.files, id, Remember::yes);
        set_status_text(files.settings.cells, "Closed all documents");
    });
}

void build_file_menu(QMenu& menu, AppState& state) {
    // The four blanks after a command's label stay when the command has no chord.
    const auto add_command = [&](const char* label, ShortcutCommand command) {
        add_command_item(menu, state, label, command, ChordColumn::padded);
    };
    const auto add = [&](std::initializer_list<WindowCommand> commands) { add_command_items(menu, state, commands); };

    add_command("New", ShortcutCommand::new_document);
    add_command("Open…", ShortcutCommand::open_document);
    add({WindowCommand::open_in_default_viewer, WindowCommand::open_folder_as_workspace});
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
    if (session_state(state) != nullptr) {
        menu.addSeparator();
        add({WindowCommand::open_session, WindowCommand::save_session});
    }
    menu.addSeparator();
    add_print_submenu(menu, state);
    menu.addSeparator();
    add({WindowCommand::exit});
}

void install_file_menu(QMenu& menu, AppState& state) {
    rebuild_on_open(menu, state, [](QMenu& opened, AppState& now) {
        refresh_recent_files(now);
        build_file_menu(opened, now);
    });
}

}  // namespace quillmark::app
