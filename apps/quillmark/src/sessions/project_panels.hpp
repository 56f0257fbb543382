// The three Project Panels: each holds one project workspace (projects of virtual folders and
// file references) read from and written to its workspace file. The page shows the active panel's
// tree with its Workspace and Edit menus; the commands report in the status bar, or in an error
// box titled after the command. Window thread only.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/menu_items.hpp"
#include "quillmark/project_workspace/project_tree.hpp"
#include "quillmark/reactive/signal.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

class ProjectPanels {
public:
    std::array<ProjectWorkspace, 3> workspaces;
    std::array<ProjectNodeSet, 3> expanded;
    std::size_t active = 0;  // always 0 to 2
    std::optional<ProjectNodePath> selected;
    std::string name_text;
    // Bumped after every change of the panels' workspaces.
    Signal<std::uint64_t> tree_revision;
};

class DialogService;
class PickerService;

// What the Project Panels' commands reach: the panels, the settings that remember them (with the
// cells, through them), the message boxes, the file pickers and the active editor's focus. An
// `AppState&` converts to it.
struct ProjectPanelAccess {
    ProjectPanelAccess(ProjectPanels& panels_in, SettingsAccess settings_in, DialogService& dialogs_in,
                       PickerService& pickers_in, EditorFocus focus_in)
        : panels(panels_in), settings(settings_in), dialogs(dialogs_in), pickers(pickers_in), focus(focus_in) {}
    ProjectPanelAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    ProjectPanels& panels;
    SettingsAccess settings;
    DialogService& dialogs;
    PickerService& pickers;
    EditorFocus focus;
};

// Builds the state, loads the panels' workspace files named in the settings; once, at start.
void install_project_panels(AppState& state);
// The sessions area's entries in the command table: the rows of the Project Panels' workspace
// menus (each taking its panel) and edit menus, and of the Folder as Workspace panel's row menu
// (each taking what the menu gathered). The shell registers them once, before anything shows or
// runs a command.
void register_sessions_commands(AppState& state);
[[nodiscard]] ProjectPanels& project_panels(AppState& state);
[[nodiscard]] QWidget* build_project_panels(AppState& state, QWidget* parent);

void set_project_panel_visible(ProjectPanelAccess projects, std::size_t panel, bool visible);
void toggle_project_panel(ProjectPanelAccess projects, std::size_t panel);

// The "Workspace" menu commands, on the given panel.
void new_project_workspace(ProjectPanelAccess projects, std::size_t panel);
void open_project_workspace(ProjectPanelAccess projects, std::size_t panel);
void reload_project_workspace(ProjectPanelAccess projects, std::size_t panel);
bool save_project_workspace(ProjectPanelAccess projects, std::size_t panel, bool save_as);
void save_project_workspace_copy(ProjectPanelAccess projects, std::size_t panel);
void add_new_project(ProjectPanelAccess projects, std::size_t panel);
// The "Edit" menu commands, on the active panel.
void rename_project_item(ProjectPanelAccess projects);
void add_project_folder(ProjectPanelAccess projects);
void add_project_files(ProjectPanelAccess projects);
void add_project_directory(ProjectPanelAccess projects);
void modify_project_file_path(ProjectPanelAccess projects);
void move_selected_project_item(ProjectPanelAccess projects, bool down);
void remove_project_item(ProjectPanelAccess projects);
// A click on a row: selects it, then opens a file or expands or collapses a folder.
void activate_project_row(ProjectPanels& panels, FileCommandState& files, std::size_t panel,
                          const ProjectNodePath& node);

void build_project_workspace_menu(QMenu& menu, MenuCommands table, std::size_t panel);
void build_project_edit_menu(QMenu& menu, MenuCommands table);

// The exit's step: each panel with unsaved changes is offered for saving; true when the exit is
// cancelled (answered Cancel, or the save failed or was cancelled).
[[nodiscard]] bool confirm_exit_project_panels(AppState& state);

}  // namespace quillmark::app
