/*
 * Runs three project panels, each with its own workspace of projects, virtual folders and file
 * entries, behind one shared tree view. Commands change the state in ProjectPanels: the
 * workspaces, their expanded nodes, and one active panel, selection and name text that all three
 * share. They then bump tree_revision, and the effect in build_project_panels redraws the tabs,
 * rows and name field from that state. install_project_panels creates the state, so it has to run
 * before the commands and the page. Paths, visibility and the active panel go to the settings,
 * while tree edits reach disk only through the save commands.
 */
#include "sessions/project_panels.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include <fmt/format.h>

#include "commands/menu_items.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/panels/panel_texts.hpp"
#include "sessions/workspace_commands.hpp"
#include "sessions/workspace_panel.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/styled_rows.hpp"
#include "widgets/tooltip_view.hpp"

namespace fs = std::filesystem;

namespace quillmark::app {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An index past the last panel becomes 2, so a stored value of 7 selects the third panel instead
// of reading beyond the arrays of three.
std::size_t clamp_panel(std::size_t panel) { return std::min<std::size_t>(panel, 2); }

// Asks for a redraw. The workspaces, selection, expanded nodes and name text are plain values that
// the page's effect cannot observe, so a change to them stays unseen until this counter moves or
// another signal reruns the effect.
void bump(ProjectPanels& panels) {
    panels.tree_revision.update([](std::uint64_t& n) { ++n; });
}

void error_box(DialogService& dialogs, const std::string& title, const ProjectWorkspaceError& error) {
    dialogs.show_message(title, project_error_text(error), MessageLevel::error);
}

FileDialogFilter workspace_filter(const Settings& settings) {
    return {"Riroriz++ project workspaces", settings.session_extensions.project_workspace};
}

// Takes the first configured extension. The fallback covers an empty list, on which front() must
// not be called.
std::string default_extension(const Settings& settings) {
    const auto& list = settings.session_extensions.project_workspace;
    return list.empty() ? "workspace" : list.front();
}

// Gives no folder both for a workspace that was never saved and for a path that is a bare file
// name, since neither has a parent to start from.
std::optional<fs::path> start_folder(const ProjectWorkspace& workspace) {
    if (workspace.path && workspace.path->has_parent_path()) return workspace.path->parent_path();
    return std::nullopt;
}

// Adds the extension only where there is none: with "workspace", the name "tools" becomes
// "tools.workspace", while "tools.v2" already counts as having one and stays. An empty path has an
// empty stem and is returned unchanged. The += joins text to the last component, where /= would
// start a new one.
fs::path with_default_extension(fs::path path, const std::string& extension) {
    if (!path.stem().empty() && !path.has_extension()) path += "." + extension;
    return path;
}

// Copies the state of all three panels into the settings and persists them in one go. Only the
// path of a workspace is kept, not its contents or dirty flag, so edits that were not saved to the
// workspace file do not come back at the next start.
void store_project_panel_state(ProjectPanels& panels, SettingsAccess access) {
    Settings& settings = access.cell.settings;
    for (std::size_t i = 0; i < 3; ++i) {
        settings.project_workspace_paths[i] = panels.workspaces[i].path;
        settings.project_panel_visible[i] = access.cells.project_panel_shown[i].peek();
    }
    settings.active_project_panel = panels.active;
    persist_settings_and_report(access);
}

bool any_visible(const AppSignals& cells) {
    return cells.project_panel_shown[0].peek() || cells.project_panel_shown[1].peek() ||
           cells.project_panel_shown[2].peek();
}

// Nodes are addressed by position, a project index followed by child indexes, so a set made for an
// earlier tree would mark the wrong nodes once items move or vanish. The new set is derived from
// the projects alone, and what the user opened or closed by clicking is lost.
void reset_project_expansion(ProjectPanels& panels, std::size_t panel) {
    panels.expanded[panel] = project_nodes_expanded(panels.workspaces[panel].projects);
}

// The panel's workspace replaced by a loaded or new one: nothing selected, folders collapsed.
void replace_workspace(ProjectPanels& panels, std::size_t panel, ProjectWorkspace workspace) {
    panels.workspaces[panel] = std::move(workspace);
    reset_project_expansion(panels, panel);
    // Selection and name text are shared by the three panels, so they are cleared even when the
    // replaced workspace is not the active one.
    panels.selected.reset();
    panels.name_text.clear();
}

// Returns true when the panel's workspace may be discarded: it has no unsaved changes, the user
// chose not to save them, or the save succeeded. Cancel gives false, and so does a save that
// failed or whose file picker was dismissed; the caller must then leave the workspace as it is.
bool confirm_replace_project_workspace(ProjectPanelAccess projects, std::size_t panel) {
    if (!projects.panels.workspaces[panel].dirty) return true;
    // Panels count from 0 in the code and from 1 in the texts, so panel 0 is shown as Project
    // Panel 1.
    const QuestionAnswer answer = projects.dialogs.ask({fmt::format("Project Panel {} has unsaved changes", panel + 1),
                                                        "Save the current project workspace before replacing it?",
                                                        QuestionButtons::yes_no_cancel, MessageLevel::warning});
    if (answer == QuestionAnswer::yes) return save_project_workspace(projects, panel, false);
    return answer == QuestionAnswer::no;
}

// The selected project or virtual folder of the active panel, the target of the Add commands.
std::optional<ProjectNodePath> add_target(ProjectPanels& panels, AppSignals& cells) {
    if (panels.selected) {
        // The selected path is looked up again in the current tree. A path that finds nothing, or
        // finds a file, which cannot hold children, ends with the same hint as no selection at
        // all.
        const auto row = find_project_item(panels.workspaces[panels.active].projects, *panels.selected);
        if (row && row->kind != ProjectRowKind::file) return panels.selected;
    }
    set_status_text(cells, "Select a project or virtual folder first");
    return std::nullopt;
}

// Appends an item below the target; the workspace is untouched on failure.
std::expected<std::size_t, ProjectWorkspaceError> append_item(ProjectPanels& panels, const ProjectNodePath& target,
                                                              ProjectItem item) {
    ProjectWorkspace& workspace = panels.workspaces[panels.active];
    // The result points into the workspace's own lists, so it is used at once and not kept.
    auto list = resolve_add_target(workspace.projects, target);
    if (!list) return std::unexpected(list.error());
    (*list)->push_back(std::move(item));
    workspace.dirty = true;
    // The item went to the end, so its index is the new size less one: a list of 3 grows to 4 and
    // gives 3. Callers hand it to new_project_node to get the path of the new node.
    return (*list)->size() - 1;
}

// A button whose menu is built afresh each time it opens.
QToolButton* make_menu_button(QWidget* parent, const char* name, const char* label, std::function<void(QMenu&)> build) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(label));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // Filling the menu as it opens lets its items follow the panel that is active at that moment.
    // Clearing first keeps the items of the last opening from piling up. The build function is
    // moved into the connection and lives as long as the menu, which the button owns.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, build = std::move(build)] {
        menu->clear();
        build(*menu);
    });
    return button;
}

}  // namespace

// Creates the panel state and loads the workspaces named in the settings. A panel without a stored
// path stays empty. One whose file does not load also stays empty and is reported in the status
// text rather than in a dialog, and the loop goes on, so one bad file does not keep the other
// panels from being restored.
void install_project_panels(AppState& state) {
    state.projects = std::make_unique<ProjectPanels>();
    ProjectPanels& panels = *state.projects;
    const Settings& settings = state.handles.settings.settings;
    panels.active = clamp_panel(settings.active_project_panel);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& path = settings.project_workspace_paths[i];
        if (!path) continue;
        auto loaded = load_project_workspace(*path);
        if (!loaded) {
            set_status_text(state, fmt::format("Project Panel {} could not restore {}: {}", i + 1, display_path(*path),
                                               project_error_text(loaded.error())));
            continue;
        }
        panels.workspaces[i] = std::move(*loaded);
        reset_project_expansion(panels, i);
    }
}

// The pointer is not checked, so install_project_panels must have run.
ProjectPanels& project_panels(AppState& state) { return *state.projects; }

// Gathers what the panel commands work on. The handlers below pass an AppState where a
// ProjectPanelAccess is expected, so this conversion runs for each such call. The panels, the
// dialogs and the pickers are dereferenced here and must all exist by then.
ProjectPanelAccess::ProjectPanelAccess(AppState& state)
    : panels(*state.projects),
      settings(state),
      dialogs(*file_commands(state).dialogs),
      pickers(*workspace_session(state).pickers),
      focus(state) {}

// Shows or hides one panel and keeps the active panel in step. Showing makes the panel active and
// clears the shared selection and name text, even if it was active before. Hiding the active panel
// passes the role to the lowest-numbered panel still shown: with 0 and 2 shown, hiding 1 makes 0
// active. If none is left, the active index keeps its value.
void set_project_panel_visible(ProjectPanelAccess projects, std::size_t panel, bool visible) {
    panel = clamp_panel(panel);
    ProjectPanels& panels = projects.panels;
    AppSignals& cells = projects.settings.cells;
    cells.project_panel_shown[panel].set(visible);
    if (visible) {
        cells.left_dock_project_page.set(true);
        panels.active = panel;
        panels.selected.reset();
        panels.name_text.clear();
    } else if (panel == panels.active) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (cells.project_panel_shown[i].peek()) {
                panels.active = i;
                break;
            }
        }
    }
    // With no project panel left, the left dock leaves its project page only if the workspace
    // panel is shown to take its place.
    if (!any_visible(projects.settings.cells) && cells.workspace_panel_shown.peek())
        cells.left_dock_project_page.set(false);
    // Stored last, when the active panel is settled, so that the settings receive the final choice
    // and not the panel just hidden.
    store_project_panel_state(projects.panels, projects.settings);
    bump(projects.panels);
}

void toggle_project_panel(ProjectPanelAccess projects, std::size_t panel) {
    // The index is clamped for this read too, because set_project_panel_visible clamps only its
    // own copy and an index of 3 would reach past the three cells.
    set_project_panel_visible(projects, panel, !projects.settings.cells.project_panel_shown[clamp_panel(panel)].peek());
}

// Puts an empty workspace into the panel once its old contents may go. Showing the panel
// afterwards also makes it active, stores the settings and bumps the tree, so none of that is
// repeated here. The new workspace has no path, so the path stored for this panel becomes empty
// until it is saved.
void new_project_workspace(ProjectPanelAccess projects, std::size_t panel) {
    if (!confirm_replace_project_workspace(projects, panel)) return;
    replace_workspace(projects.panels, panel, ProjectWorkspace{});
    projects.panels.expanded[panel].clear();
    set_project_panel_visible(projects, panel, true);
    set_status_text(projects.settings.cells, fmt::format("Created a new workspace in Project Panel {}", panel + 1));
}

// Asks about unsaved changes before the picker opens, and replaces nothing until the chosen file
// has loaded. Closing the picker or a failed load therefore leaves the panel's workspace in place,
// still with any save the user just agreed to.
void open_project_workspace(ProjectPanelAccess projects, std::size_t panel) {
    if (!confirm_replace_project_workspace(projects, panel)) return;
    const auto chosen = projects.pickers.choose_open_files(fmt::format("Open workspace in Project Panel {}", panel + 1),
                                                           workspace_filter(projects.settings.cell.settings),
                                                           start_folder(projects.panels.workspaces[panel]), false);
    if (chosen.empty()) return;
    auto loaded = load_project_workspace(chosen.front());
    if (!loaded) {
        error_box(projects.dialogs, "Could not open project workspace", loaded.error());
        return;
    }
    replace_workspace(projects.panels, panel, std::move(*loaded));
    set_project_panel_visible(projects, panel, true);
    set_status_text(projects.settings.cells,
                    fmt::format("Opened project workspace {} in Panel {}", display_path(chosen.front()), panel + 1));
}

// Reads the workspace file again and drops the edits made since. The question here is a plain yes
// or no without an offer to save, since a save would write those edits into the very file about to
// be read. Anything but yes leaves the workspace untouched.
void reload_project_workspace(ProjectPanelAccess projects, std::size_t panel) {
    const ProjectWorkspace& current = projects.panels.workspaces[panel];
    if (current.dirty &&
        projects.dialogs.ask({fmt::format("Reload Project Panel {}", panel + 1),
                              "Reloading discards unsaved project workspace changes. Continue?",
                              QuestionButtons::yes_no, MessageLevel::warning}) != QuestionAnswer::yes) {
        return;
    }
    // A workspace that was never saved has no path to load from. It becomes a missing_path error
    // here, so it shares the error report below with a file that fails to load.
    auto loaded = current.path ? load_project_workspace(*current.path)
                               : std::unexpected(ProjectWorkspaceError{ProjectWorkspaceError::Kind::missing_path, {}});
    if (!loaded) {
        error_box(projects.dialogs, "Could not reload project workspace", loaded.error());
        return;
    }
    // current refers to the slot overwritten here, so the load from its path has to be finished
    // first. From here on it names the loaded workspace.
    replace_workspace(projects.panels, panel, std::move(*loaded));
    // Reloading changes neither visibility nor the active panel, so it bumps the tree itself
    // instead of going through set_project_panel_visible.
    bump(projects.panels);
    set_status_text(projects.settings.cells, fmt::format("Reloaded Project Panel {}", panel + 1));
}

// Writes the workspace and returns true only if the file was written; the replace and exit
// questions depend on that to decide whether they may go on. A plain save of a workspace without a
// path asks for one, just as save_as does. Path and dirty flag change only after the write, so a
// failure leaves the workspace marked unsaved and tied to its earlier file.
bool save_project_workspace(ProjectPanelAccess projects, std::size_t panel, bool save_as) {
    ProjectWorkspace& workspace = projects.panels.workspaces[panel];
    fs::path target;
    if (save_as || !workspace.path) {
        const std::string extension = default_extension(projects.settings.cell.settings);
        // Panel 0 with the extension "workspace" is offered the name ProjectPanel1.workspace.
        const auto chosen = projects.pickers.choose_save_file(fmt::format("Save Project Panel {} workspace", panel + 1),
                                                              fmt::format("ProjectPanel{}.{}", panel + 1, extension),
                                                              workspace_filter(projects.settings.cell.settings),
                                                              start_folder(workspace));
        if (!chosen) return false;
        target = with_default_extension(*chosen, extension);
    } else {
        target = *workspace.path;
    }
    if (auto written = write_project_workspace(workspace.projects, target); !written) {
        error_box(projects.dialogs, "Could not save project workspace", written.error());
        return false;
    }
    workspace.path = target;
    workspace.dirty = false;
    // The path may be new, and the settings must hold it for the next start to find the workspace.
    store_project_panel_state(projects.panels, projects.settings);
    bump(projects.panels);
    set_status_text(projects.settings.cells,
                    fmt::format("Saved Project Panel {} workspace to {}", panel + 1, display_path(target)));
    return true;
}

// Writes the tree to a chosen file and changes nothing in the panel. The path stays, so a later
// save still goes to the earlier file, and the dirty flag stays, so unsaved changes are still
// asked about. With no change to show or remember, neither a bump nor a settings write is needed.
void save_project_workspace_copy(ProjectPanelAccess projects, std::size_t panel) {
    const ProjectWorkspace& workspace = projects.panels.workspaces[panel];
    const std::string extension = default_extension(projects.settings.cell.settings);
    const auto chosen =
        projects.pickers.choose_save_file(fmt::format("Save a copy of Project Panel {}", panel + 1),
                                          fmt::format("ProjectPanel{} Copy.{}", panel + 1, extension),
                                          workspace_filter(projects.settings.cell.settings), start_folder(workspace));
    if (!chosen) return;
    const fs::path target = with_default_extension(*chosen, extension);
    if (auto written = write_project_workspace(workspace.projects, target); !written) {
        error_box(projects.dialogs, "Could not save project workspace copy", written.error());
        return;
    }
    set_status_text(projects.settings.cells,
                    fmt::format("Saved a copy of Project Panel {} to {}", panel + 1, display_path(target)));
}

void add_new_project(ProjectPanelAccess projects, std::size_t panel) {
    ProjectPanels& panels = projects.panels;
    const auto index = append_new_project(panels.workspaces[panel]);
    if (!index) {
        error_box(projects.dialogs, "Could not add project", index.error());
        return;
    }
    // A path without child indexes addresses the project itself, the form rename_project_item
    // tests for.
    const ProjectNodePath node{*index, {}};
    panels.expanded[panel].insert(node);
    panels.selected = node;
    panels.name_text = "New Project";
    bump(projects.panels);
    set_status_text(projects.settings.cells,
                    fmt::format("Added a project to Project Panel {}; enter its name and choose Apply", panel + 1));
}

// Gives the selected project or virtual folder the text of the name field. The lambda brings every
// failure together in one result, so the dirty flag and the bump are reached only after a name was
// really changed. The text is validated before any lookup, which means an invalid name is reported
// first even if the item is gone too.
void rename_project_item(ProjectPanelAccess projects) {
    ProjectPanels& panels = projects.panels;
    if (!panels.selected) {
        set_status_text(projects.settings.cells, "Select a project item first");
        return;
    }
    ProjectWorkspace& workspace = panels.workspaces[panels.active];
    const auto result = [&]() -> std::expected<void, ProjectWorkspaceError> {
        auto name = validate_project_name(panels.name_text);
        if (!name) return std::unexpected(name.error());
        // No child indexes means the selection is a project. It lives directly in the workspace's
        // project list, so it is checked against that list's size and renamed here, without
        // resolve_project_item.
        if (panels.selected->children.empty()) {
            if (panels.selected->project >= workspace.projects.size()) {
                return std::unexpected(ProjectWorkspaceError{ProjectWorkspaceError::Kind::item_missing, {}});
            }
            workspace.projects[panels.selected->project].name = std::move(*name);
            return {};
        }
        auto item = resolve_project_item(workspace.projects, *panels.selected);
        if (!item) return std::unexpected(item.error());
        // A null folder means the item is a file, which gets another path through
        // modify_project_file_path rather than a new name.
        ProjectFolder* folder = (*item)->folder();
        if (!folder) return std::unexpected(ProjectWorkspaceError{ProjectWorkspaceError::Kind::file_label, {}});
        folder->name = std::move(*name);
        return {};
    }();
    if (!result) {
        error_box(projects.dialogs, "Could not rename project item", result.error());
        return;
    }
    workspace.dirty = true;
    bump(projects.panels);
    set_status_text(projects.settings.cells,
                    fmt::format("Renamed project item in Project Panel {}", panels.active + 1));
}

void add_project_folder(ProjectPanelAccess projects) {
    const auto target = add_target(projects.panels, projects.settings.cells);
    if (!target) return;
    ProjectPanels& panels = projects.panels;
    // The number of child indexes is the target's depth below its project, and the new folder goes
    // one deeper. With a limit of 64, a target at depth 63 can still take a folder, and one at
    // depth 64 is refused.
    if (target->children.size() >= project_workspace_max_depth) {
        error_box(projects.dialogs, "Could not add project folder", {ProjectWorkspaceError::Kind::too_deep, {}});
        return;
    }
    auto index = append_item(panels, *target, {ProjectFolder{"New Folder", {}}});
    if (!index) {
        error_box(projects.dialogs, "Could not add project folder", index.error());
        return;
    }
    const ProjectNodePath folder = new_project_node(*target, *index);
    // Expanding the target makes the new row visible; expanding the folder as well shows whatever
    // is added to it next.
    panels.expanded[panels.active].insert(*target);
    panels.expanded[panels.active].insert(folder);
    panels.selected = folder;
    // Matches the name the folder was created with, so choosing Apply without typing leaves it the
    // same.
    panels.name_text = "New Folder";
    bump(projects.panels);
    set_status_text(projects.settings.cells, "Added a virtual project folder; enter its name and choose Apply");
}

void add_project_files(ProjectPanelAccess projects) {
    const auto target = add_target(projects.panels, projects.settings.cells);
    if (!target) return;
    // The empty filter and start folder place no condition on the files; the last argument asks
    // for several at once, which the loop below takes one by one.
    const auto chosen = projects.pickers.choose_open_files("Add files to project", std::nullopt, std::nullopt, true);
    if (chosen.empty()) return;
    ProjectPanels& panels = projects.panels;
    ProjectWorkspace& workspace = panels.workspaces[panels.active];
    // The pointer leads into the workspace's own lists, so it is taken only after the picker has
    // closed. Had it been taken before, a change to the tree in the meantime could leave it
    // dangling.
    auto list = resolve_add_target(workspace.projects, *target);
    if (!list) {
        error_box(projects.dialogs, "Could not add project files", list.error());
        return;
    }
    // Paths are not compared with what the list already holds, so choosing a file twice gives two
    // entries.
    for (const fs::path& path : chosen) (*list)->push_back({ProjectFile{canonical_path_or_original(path).native()}});
    workspace.dirty = true;
    panels.expanded[panels.active].insert(*target);
    bump(projects.panels);
    set_status_text(projects.settings.cells, fmt::format("Added {} {} to Project Panel {}", chosen.size(),
                                                         chosen.size() == 1 ? "file" : "files", panels.active + 1));
}

// Imports a folder from disk below the selected project or virtual folder. The import is built
// completely on its own before append_item attaches it, so a folder that cannot be read or goes
// too deep leaves the workspace and its dirty flag as they were.
void add_project_directory(ProjectPanelAccess projects) {
    const auto target = add_target(projects.panels, projects.settings.cells);
    if (!target) return;
    const auto folder = projects.pickers.choose_folder("Add directory recursively to project", std::nullopt);
    if (!folder) return;
    const auto result = [&]() -> std::expected<ProjectNodePath, ProjectWorkspaceError> {
        std::error_code ec;
        // This overload reports trouble through ec and returns false instead of throwing, so a
        // path that cannot be examined is treated like one that is not a folder.
        if (!fs::is_directory(*folder, ec)) {
            return std::unexpected(ProjectWorkspaceError{ProjectWorkspaceError::Kind::not_a_folder, folder->string()});
        }
        // The imported folder lies one level below the target: the whole tree must fit in 64 levels.
        std::uint64_t counter = 0;
        // The level passed is one more than the target's own: 1 when the target is a project, 4
        // when it is a folder with three child indexes.
        auto imported = import_project_directory(*folder, counter, target->children.size() + 1);
        if (!imported) return std::unexpected(imported.error());
        auto index = append_item(projects.panels, *target, std::move(*imported));
        if (!index) return std::unexpected(index.error());
        return new_project_node(*target, *index);
    }();
    if (!result) {
        error_box(projects.dialogs, "Could not import project directory", result.error());
        return;
    }
    ProjectPanels& panels = projects.panels;
    // Target and imported folder are both opened, but the selection stays on the target, so a
    // further add goes to the same place.
    panels.expanded[panels.active].insert(*target);
    panels.expanded[panels.active].insert(*result);
    bump(projects.panels);
    set_status_text(projects.settings.cells,
                    fmt::format("Added {} recursively to Project Panel {}", display_path(*folder), panels.active + 1));
}

// Points the selected file entry at another file on disk. Nothing is changed until a replacement
// has been chosen and the selection has proved to be a file.
void modify_project_file_path(ProjectPanelAccess projects) {
    ProjectPanels& panels = projects.panels;
    if (!panels.selected) return;
    const auto chosen =
        projects.pickers.choose_open_files("Choose replacement project file", std::nullopt, std::nullopt, false);
    if (chosen.empty()) return;
    const fs::path path = canonical_path_or_original(chosen.front());
    ProjectWorkspace& workspace = panels.workspaces[panels.active];
    // Looked up after the picker has closed, since the pointer leads into the tree and must not
    // outlast a change to it.
    auto item = resolve_project_item(workspace.projects, *panels.selected);
    // A failed lookup also leaves the pointer null, so the one check below covers both a missing
    // item and an item that is not a file. The error report then tells the two apart.
    ProjectFile* file = item ? (*item)->file() : nullptr;
    if (!file) {
        error_box(projects.dialogs, "Could not modify project file path",
                  item ? ProjectWorkspaceError{ProjectWorkspaceError::Kind::not_a_file, {}} : item.error());
        return;
    }
    file->set_path(path.native());
    workspace.dirty = true;
    // The shown label follows from the path, so the shared name text has to change together with
    // it.
    panels.name_text = project_file_label(path);
    bump(projects.panels);
    set_status_text(projects.settings.cells, "Updated project file path");
}

void move_selected_project_item(ProjectPanelAccess projects, bool down) {
    ProjectPanels& panels = projects.panels;
    if (!panels.selected) return;
    // Success gives the item's new path, which becomes the selection. A refused move goes to the
    // status text only, with no dialog, so pressing the command repeatedly is not interrupted.
    auto moved = move_project_item(panels.workspaces[panels.active], *panels.selected, down);
    if (!moved) {
        set_status_text(projects.settings.cells, project_error_text(moved.error()));
        return;
    }
    // The move shifted positions, so the expanded paths may now name other nodes: when item 2
    // moves up, the path that ended in 1 leads to it instead of its neighbour. The set has to be
    // rebuilt before the redraw that the bump asks for.
    reset_project_expansion(panels, panels.active);
    panels.selected = *moved;
    bump(projects.panels);
    set_status_text(projects.settings.cells, down ? "Moved project item down" : "Moved project item up");
}

// Removes the selected node with everything below it, after a question. The entries go from the
// workspace only, and the workspace file itself keeps them until the next save.
void remove_project_item(ProjectPanelAccess projects) {
    ProjectPanels& panels = projects.panels;
    if (!panels.selected) return;
    const std::size_t panel = panels.active;
    const auto row = find_project_item(panels.workspaces[panel].projects, *panels.selected);
    if (!row) return;
    // Panel and node are copied before the question, because the active panel and the selection
    // can change while the dialog is open. The removal must apply to what the question named.
    const ProjectNodePath node = *panels.selected;
    if (projects.dialogs.ask({"Remove project item",
                              fmt::format("Remove \"{}\" and all nested items from Project Panel {}? Files on disk are "
                                          "not deleted.",
                                          row->label, panel + 1),
                              QuestionButtons::yes_no, MessageLevel::warning}) != QuestionAnswer::yes) {
        return;
    }
    // The question is modal: look again, the node may be gone or be another item now.
    const auto again = find_project_item(panels.workspaces[panel].projects, node);
    // Comparing the path alone is not enough: if item 1 went away meanwhile, the former item 2 is
    // now found at 1. The label must still be the one the user agreed to remove.
    if (!again || again->label != row->label) {
        set_status_text(projects.settings.cells, "The selected project item no longer exists");
        refocus_active_editor(projects.focus);
        return;
    }
    ProjectWorkspace& workspace = panels.workspaces[panel];
    if (auto removed = remove_project_node(workspace.projects, node); !removed) {
        error_box(projects.dialogs, "Could not remove project item", removed.error());
        return;
    }
    workspace.dirty = true;
    // Later siblings slide down by one, so the old expanded paths no longer fit. The selection is
    // dropped because its path would now name the next sibling or nothing.
    reset_project_expansion(panels, panel);
    panels.selected.reset();
    panels.name_text.clear();
    bump(projects.panels);
    set_status_text(
        projects.settings.cells,
        fmt::format("Removed '{}' from Project Panel {}; files on disk were unchanged", row->label, panel + 1));
}

// Handles a click on a tree row: selects the node, then opens it if it is a file or flips it
// between open and closed if it is a project or folder. A node that is no longer in the tree
// changes nothing.
void activate_project_row(ProjectPanels& panels, FileCommandState& files, std::size_t panel,
                          const ProjectNodePath& node) {
    const auto row = find_project_item(panels.workspaces[panel].projects, node);
    if (!row) return;
    panels.active = panel;
    panels.selected = node;
    panels.name_text = row->label;
    if (row->kind == ProjectRowKind::file) {
        // Bumped before the file is opened, so the new selection is announced whatever comes of
        // opening it.
        bump(panels);
        open_path(files.host(), files.files, *row->file_path, OpenFileOptions{});
        return;
    }
    // erase() returns how many entries it removed: 1 means the node was open and is now closed, 0
    // means it was closed, and it is inserted instead.
    if (!panels.expanded[panel].erase(node)) panels.expanded[panel].insert(node);
    // This must stay the last step. The click handler passes node by reference from the list of
    // shown rows, and the redraw empties that list, so node may not be read after a bump.
    bump(panels);
}

// Each item carries the panel as its argument, which is the form these commands are registered
// with in register_sessions_commands. The menu thus keeps acting on the panel it was built for.
void build_project_workspace_menu(QMenu& menu, MenuCommands table, std::size_t panel) {
    add_item_commands(menu, table,
                      {WindowCommand::project_new_workspace, WindowCommand::project_open_workspace,
                       WindowCommand::project_reload_workspace, WindowCommand::project_save_workspace,
                       WindowCommand::project_save_workspace_as, WindowCommand::project_save_workspace_copy},
                      panel);
    menu.addSeparator();
    add_item_command(menu, table, CommandTable::label(WindowCommand::project_new_project),
                     WindowCommand::project_new_project, panel);
}

// These commands take no panel. They work on the active panel and its selection as they are when
// the command runs.
void build_project_edit_menu(QMenu& menu, MenuCommands table) {
    add_command_items(
        menu, table,
        {WindowCommand::project_apply_name, WindowCommand::project_add_folder, WindowCommand::project_add_files,
         WindowCommand::project_add_directory, WindowCommand::project_modify_file_path});
    menu.addSeparator();
    add_command_items(
        menu, table, {WindowCommand::project_move_up, WindowCommand::project_move_down, WindowCommand::project_remove});
}

namespace {

// The selected row of the active panel, if any.
std::optional<ProjectTreeRow> selected_project_row(ProjectPanels& panels) {
    if (!panels.selected) return std::nullopt;
    return find_project_item(panels.workspaces[panels.active].projects, *panels.selected);
}

}  // namespace

// Connects the commands with the functions above, along with the tests that enable them. They come
// in three forms: workspace commands receive a panel index, item commands act on the current
// selection, and the commands of the workspace tree's menu receive what that menu gathered. The
// handlers hold the AppState by reference and read it when they run, so they see the state of that
// moment.
void register_sessions_commands(AppState& state) {
    CommandTable& commands = state.commands;
    const auto on_panel = [&commands](WindowCommand command, std::function<void(std::size_t)> run,
                                      std::function<bool(std::size_t)> enabled = {}) {
        commands.set_for<std::size_t>(command, std::move(run), std::move(enabled));
    };
    on_panel(WindowCommand::project_new_workspace,
             [&state](std::size_t panel) { new_project_workspace(state, panel); });
    on_panel(WindowCommand::project_open_workspace,
             [&state](std::size_t panel) { open_project_workspace(state, panel); });
    // There is nothing to read again before the workspace has a file, so reload is enabled only
    // with a path.
    on_panel(
        WindowCommand::project_reload_workspace,
        [&state](std::size_t panel) { reload_project_workspace(state, panel); },
        [&state](std::size_t panel) { return project_panels(state).workspaces[panel].path.has_value(); });
    on_panel(
        WindowCommand::project_save_workspace,
        [&state](std::size_t panel) { (void)save_project_workspace(state, panel, false); },
        [&state](std::size_t panel) {
            // A workspace without a path can be saved even when unchanged, since that gives it its
            // first file. One with a path is enabled only while it has unsaved changes.
            const ProjectWorkspace& workspace = project_panels(state).workspaces[panel];
            return !workspace.path || workspace.dirty;
        });
    on_panel(WindowCommand::project_save_workspace_as,
             [&state](std::size_t panel) { (void)save_project_workspace(state, panel, true); });
    on_panel(WindowCommand::project_save_workspace_copy,
             [&state](std::size_t panel) { save_project_workspace_copy(state, panel); });
    on_panel(WindowCommand::project_new_project, [&state](std::size_t panel) { add_new_project(state, panel); });
    // Renaming and adding need a project or virtual folder. The functions behind these commands
    // check the selection again, as the Apply button calls rename_project_item without passing
    // through this test.
    const auto container = [&state] {
        const auto row = selected_project_row(project_panels(state));
        return row && row->kind != ProjectRowKind::file;
    };
    // Files, folders and projects can all be moved and removed, so any existing row is enough.
    const auto any_row = [&state] { return selected_project_row(project_panels(state)).has_value(); };
    commands.set(
        WindowCommand::project_apply_name, [&state] { rename_project_item(state); }, container);
    commands.set(
        WindowCommand::project_add_folder, [&state] { add_project_folder(state); }, container);
    commands.set(
        WindowCommand::project_add_files, [&state] { add_project_files(state); }, container);
    commands.set(
        WindowCommand::project_add_directory, [&state] { add_project_directory(state); }, container);
    commands.set(
        WindowCommand::project_modify_file_path, [&state] { modify_project_file_path(state); },
        [&state] {
            const auto row = selected_project_row(project_panels(state));
            return row && row->kind == ProjectRowKind::file;
        });
    commands.set(
        WindowCommand::project_move_up, [&state] { move_selected_project_item(state, false); }, any_row);
    commands.set(
        WindowCommand::project_move_down, [&state] { move_selected_project_item(state, true); }, any_row);
    commands.set(
        WindowCommand::project_remove, [&state] { remove_project_item(state); }, any_row);
    // The rows of a row's menu act on what the menu gathered when it opened.
    const auto on_offer = [&state](WindowCommand command, void (*run)(AppState&, const WorkspaceMenuGathering&),
                                   bool (*offered)(const WorkspaceMenuGathering&)) {
        state.commands.set_for<WorkspaceMenuOffer>(
            command,
            [&state, run](const WorkspaceMenuOffer& offer) {
                // An offer can be empty, so it is tested before being dereferenced, here as well
                // as in the enabling test.
                if (offer) run(state, *offer);
            },
            [offered](const WorkspaceMenuOffer& offer) { return offer && offered(*offer); });
    };
    // Each of the five commands is offered only when its own part of the gathering has something
    // in it. The lambdas capture nothing, which is what lets them convert to the plain function
    // pointers on_offer takes.
    on_offer(
        WindowCommand::workspace_open_files,
        [](AppState& state, const WorkspaceMenuGathering& g) { open_selected_workspace_files(state, g); },
        [](const WorkspaceMenuGathering& g) { return !g.files_to_open.empty(); });
    on_offer(
        WindowCommand::workspace_reveal_folders,
        [](AppState& state, const WorkspaceMenuGathering& g) {
            reveal_workspace_folders(state, g.folders_to_reveal, g.folders_over_cap);
        },
        [](const WorkspaceMenuGathering& g) { return !g.folders_to_reveal.empty(); });
    on_offer(
        WindowCommand::workspace_copy_relative_paths,
        [](AppState& state, const WorkspaceMenuGathering& g) {
            copy_workspace_paths(state, g.relative_text, g.relative_omitted, "relative");
        },
        [](const WorkspaceMenuGathering& g) { return !g.relative_text.empty(); });
    on_offer(
        WindowCommand::workspace_copy_full_paths,
        [](AppState& state, const WorkspaceMenuGathering& g) {
            copy_workspace_paths(state, g.full_text, g.full_omitted, "full");
        },
        [](const WorkspaceMenuGathering& g) { return !g.full_text.empty(); });
    on_offer(
        WindowCommand::workspace_remove_roots,
        [](AppState& state, const WorkspaceMenuGathering& g) {
            remove_workspace_roots(state, g.roots_to_remove, g.roots_over_cap);
        },
        [](const WorkspaceMenuGathering& g) { return !g.roots_to_remove.empty(); });
}

// Returns true when the exit must stop, the reverse of confirm_replace_project_workspace, where
// true means go on. Unsaved panels are asked about in order. No passes to the next panel without
// saving, and yes does so only if the save succeeded; cancel or a failed save stops at once.
// Panels saved before that point stay saved.
bool confirm_exit_project_panels(AppState& state) {
    // This test has to come before ProjectPanelAccess is built, since that dereferences the same
    // pointer.
    if (!state.projects) return false;
    ProjectPanelAccess projects(state);
    for (std::size_t panel = 0; panel < 3; ++panel) {
        if (!projects.panels.workspaces[panel].dirty) continue;
        const QuestionAnswer answer =
            projects.dialogs.ask({fmt::format("Unsaved Project Panel {} workspace", panel + 1),
                                  "Save this project workspace before exiting Quillmark?",
                                  QuestionButtons::yes_no_cancel, MessageLevel::warning});
        if (answer == QuestionAnswer::no) continue;
        if (answer == QuestionAnswer::yes && save_project_workspace(projects, panel, false)) continue;
        set_status_text(projects.settings.cells, "Exit cancelled");
        return true;
    }
    return false;
}

// Builds the page and wires its controls; texts and rows that depend on the state are left to the
// effect near the end. The connections use the page as their context, so they end with it, and the
// handlers hold the AppState by reference, so it must outlive the page.
QWidget* build_project_panels(AppState& state, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("project_panels"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 4);

    auto* tab_row = new QWidget(page);
    tab_row->setObjectName(QStringLiteral("project_tab_row"));
    auto* tabs = new QHBoxLayout(tab_row);
    std::array<QPushButton*, 3> tab_buttons{};
    for (std::size_t i = 0; i < 3; ++i) {
        tab_buttons[i] = new QPushButton(tab_row);
        tab_buttons[i]->setObjectName(QStringLiteral("project_tab_%1").arg(i + 1));
        // A checkable button flips its own mark when clicked. The redraw that follows sets the
        // mark from the active panel again, so clicking the active tab leaves it checked.
        tab_buttons[i]->setCheckable(true);
        // A tab always shows its panel and never hides it; hiding is left to the separate button,
        // which takes the panel active at the time of the click.
        QObject::connect(tab_buttons[i], &QPushButton::clicked, page,
                         [&state, i] { set_project_panel_visible(state, i, true); });
        tabs->addWidget(tab_buttons[i]);
    }
    auto* hide = new QPushButton(QStringLiteral("×"), tab_row);
    hide->setObjectName(QStringLiteral("project_hide"));
    QObject::connect(hide, &QPushButton::clicked, page,
                     [&state] { set_project_panel_visible(state, project_panels(state).active, false); });
    tabs->addWidget(hide);
    column->addWidget(tab_row);

    auto* menu_row = new QWidget(page);
    menu_row->setObjectName(QStringLiteral("project_menu_row"));
    auto* menus = new QHBoxLayout(menu_row);
    auto* workspace_button = make_menu_button(menu_row, "project_workspace_menu", "Workspace", [&state](QMenu& menu) {
        build_project_workspace_menu(menu, state, project_panels(state).active);
    });
    auto* edit_button = make_menu_button(menu_row, "project_edit_menu", "Edit",
                                         [&state](QMenu& menu) { build_project_edit_menu(menu, state); });
    menus->addWidget(workspace_button);
    menus->addWidget(edit_button);
    menus->addStretch(1);
    column->addWidget(menu_row);

    auto* tree = new QListWidget(page);
    tree->setObjectName(QStringLiteral("project_rows"));
    use_styled_rows(*tree);
    column->addWidget(tree, 1);

    // The caption and the name field, shown with the tree.
    auto* name_section = new QWidget(page);
    name_section->setObjectName(QStringLiteral("project_name_section"));
    auto* name_column = new QVBoxLayout(name_section);
    name_column->setContentsMargins(0, 0, 0, 0);
    auto* caption = new PlainLabel({}, name_section);
    caption->setObjectName(QStringLiteral("project_caption"));
    name_column->addWidget(caption);
    auto* name_row = new QWidget(name_section);
    name_row->setObjectName(QStringLiteral("project_name_row"));
    auto* name_box = new QHBoxLayout(name_row);
    auto* name = new QLineEdit(name_row);
    name->setObjectName(QStringLiteral("project_name"));
    auto* apply = new QPushButton(QStringLiteral("Apply"), name_row);
    apply->setObjectName(QStringLiteral("project_apply"));
    name_box->addWidget(name);
    name_box->addWidget(apply);
    name_box->addStretch(1);
    name_column->addWidget(name_row);
    column->addWidget(name_section);
    // textEdited is sent for the user's typing but not for setText, so the effect's own writes do
    // not come back through here. No bump is needed, because the field already shows the text and
    // the tree does not use it.
    QObject::connect(name, &QLineEdit::textEdited, page,
                     [&state](const QString& text) { project_panels(state).name_text = text.toStdString(); });
    QObject::connect(apply, &QPushButton::clicked, page, [&state] { rename_project_item(state); });

    auto* empty = new QWidget(page);
    empty->setObjectName(QStringLiteral("project_empty_state"));
    auto* empty_column = new QVBoxLayout(empty);
    auto* badge = new PlainLabel(QStringLiteral("P"), empty);
    badge->setAlignment(Qt::AlignCenter);
    auto* empty_title = new PlainLabel(QStringLiteral("No projects in this panel"), empty);
    auto* empty_line =
        new PlainLabel(QStringLiteral("Create a project or open a Riroriz++ workspace to begin."), empty);
    empty_line->setWordWrap(true);
    empty_column->addWidget(badge);
    empty_column->addWidget(empty_title);
    empty_column->addWidget(empty_line);
    auto* actions = new QWidget(empty);
    auto* action_row = new QHBoxLayout(actions);
    auto* new_project = new QPushButton(QStringLiteral("New project"), actions);
    new_project->setObjectName(QStringLiteral("project_new_project"));
    set_tooltip_text(*new_project, QStringLiteral("Create a project in this panel"));
    auto* open = new QPushButton(QStringLiteral("Open workspace…"), actions);
    open->setObjectName(QStringLiteral("project_open_workspace"));
    set_tooltip_text(*open, QStringLiteral("Open a Riroriz++ project workspace"));
    action_row->addWidget(new_project);
    action_row->addWidget(open);
    empty_column->addWidget(actions);
    empty_column->addStretch(1);
    column->addWidget(empty, 1);
    QObject::connect(new_project, &QPushButton::clicked, page,
                     [&state] { add_new_project(state, project_panels(state).active); });
    QObject::connect(open, &QPushButton::clicked, page,
                     [&state] { open_project_workspace(state, project_panels(state).active); });

    // Holds the node behind each list row, in row order. The click handler and the effect share
    // it, since the list items themselves carry only text and style.
    auto rows_shown = std::make_shared<std::vector<ProjectNodePath>>();
    QObject::connect(tree, &QListWidget::itemClicked, page, [&state, tree, rows_shown](QListWidgetItem* item) {
        const int row = tree->row(item);
        // row() gives -1 for an item that is not in the list, and the upper bound guards the
        // lookup in the node list.
        if (row < 0 || static_cast<std::size_t>(row) >= rows_shown->size()) return;
        ProjectPanels& panels = project_panels(state);
        activate_project_row(panels, file_commands(state), panels.active, (*rows_shown)[static_cast<std::size_t>(row)]);
    });

    bind_style(*page,
               [&state] { return style_projects_body(left_dock_palette(state), left_dock_panels(state.cells())); });
    bind_style(*tab_row, [] { return style_project_tab_row(); });
    bind_style(*menu_row, [] { return style_project_menu_row(); });
    bind_style(*caption, [] { return style_project_caption(); });
    bind_style(*name_row, [] { return style_project_name_row(); });
    bind_style(*name, [&state] { return style_project_name_field(left_dock_palette(state)); });
    bind_style(*badge, [&state] { return style_project_badge(left_dock_palette(state)); });
    bind_style(*empty_title, [] { return style_project_empty_title(); });
    bind_style(*empty_line, [] { return style_project_empty_line(); });
    bind_style(*actions, [] { return style_project_empty_actions(); });
    // Redraws the page from the panel state. Reading tree_revision and the three visibility cells
    // with get() is what makes the effect run again when one of them changes; the active panel,
    // selection and name text are read as plain values and rely on the bump.
    bind_effect(*page, [&state, tab_buttons, tree, name_section, caption, name, empty, rows_shown] {
        AppSignals& cells = state.cells();
        (void)project_panels(state).tree_revision.get();
        const UiPalette palette = left_dock_palette(state);
        std::array<bool, 3> shown{};
        for (std::size_t i = 0; i < 3; ++i) shown[i] = cells.project_panel_shown[i].get();
        ProjectPanels& panels = project_panels(state);
        const std::size_t active = panels.active;
        for (std::size_t i = 0; i < 3; ++i) {
            tab_buttons[i]->setText(qt(project_panel_switch_label(i, shown[i], i == active)));
            tab_buttons[i]->setChecked(i == active);
            apply_style(*tab_buttons[i], style_project_panel_choice(palette, i, active));
        }
        const ProjectWorkspace& workspace = panels.workspaces[active];
        // An empty workspace swaps the tree and the name section for the invitation to create or
        // open a project; the three styles below must stay opposites for exactly one side to show.
        const bool is_empty = workspace.projects.empty();
        apply_style(*tree, style_full_size_hidden_when_no_project(is_empty));
        apply_style(*name_section, style_project_name_section(is_empty));
        Style empty_look = style_page_column_24();
        apply_style(*empty, empty_look.hide_when(!is_empty));
        // The list and its nodes are cleared and refilled together, one entry each per row. If
        // only one of them grew, a click would act on a different node from the one under the
        // mouse.
        tree->clear();
        rows_shown->clear();
        for (const ProjectTreeRow& row : project_tree_rows(workspace, panels.expanded[active])) {
            // Files get a mark that tells whether file_present is set. Other rows get an arrow
            // that tells whether the node is expanded.
            const char* marker = row.kind == ProjectRowKind::file             ? (row.file_present ? "•" : "⚠")
                                 : panels.expanded[active].contains(row.node) ? "▾"
                                                                              : "▸";
            // Each level indents by two spaces, so a row at depth 3 starts with six.
            auto* item = new QListWidgetItem(
                qt(fmt::format("{}{} {}", std::string(2 * row.depth, ' '), marker, row.label)), tree);
            // The tree shows the selected panel; the selection belongs to it.
            apply_row_style(*item, style_project_tree_row(palette, active, active, panels.selected == row.node));
            rows_shown->push_back(row.node);
        }
        std::optional<ProjectTreeRow> selected;
        // The selected path is looked up in the tree being drawn. If it leads nowhere, the caption
        // falls back to asking for a selection.
        if (panels.selected) selected = find_project_item(workspace.projects, *panels.selected);
        caption->setText(!selected ? QStringLiteral("Select a project or virtual folder to edit it")
                         : selected->kind == ProjectRowKind::file ? QStringLiteral("Files use Edit → Modify file path")
                                                                  : QStringLiteral("Selected name"));
        // setText moves the cursor to the end and drops the undo history, so the field is written
        // only when its text differs. A redraw while the user is typing then leaves the cursor
        // where it is.
        if (name->text().toStdString() != panels.name_text) name->setText(qt(panels.name_text));
    });
    return page;
}

}  // namespace quillmark::app
