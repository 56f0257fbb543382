// The left dock's pages: the Folder as Workspace panel (header, quick-open filter, status line,
// rows or an empty-state block, hint) and the Project Panels page, with the two buttons that
// switch between them; and the View menu's "Project Panels" and "Folder as Workspace" submenus.
// Built once; rows are rebuilt when the workspace or the filter changes. Window thread only.
#pragma once

#include <QListWidget>

#include <vector>

#include "commands/menu_items.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/workspace_panel_styles.hpp"
#include "quillmark/workspace/workspace_index.hpp"
#include "quillmark/workspace/workspace_state.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

// The row list: keeps the node of each row and turns clicks and keys into workspace commands.
class WorkspaceRowList : public QListWidget {
    Q_OBJECT

public:
    WorkspaceRowList(AppState& state, QWidget* parent);
    // One label and one row style per node; a root's row gets its "×" button.
    void set_rows(std::vector<WorkspaceNode> nodes, const std::vector<QString>& labels,
                  const std::vector<Style>& looks);
    [[nodiscard]] const std::vector<WorkspaceNode>& nodes() const { return nodes_; }
    // The node of a row, none for a row whose entry is gone.
    [[nodiscard]] const WorkspaceNode* node_at(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AppState& state_;
    std::vector<WorkspaceNode> nodes_;
    std::vector<bool> available_;
};

// The shown panels and page of the left dock, read from the window's signals.
[[nodiscard]] LeftDockPanels left_dock_panels(const AppSignals& cells);
// The interface palette of the current theme; an effect that calls it follows theme changes.
[[nodiscard]] UiPalette left_dock_palette(SettingsAccess settings);

// Fills the left dock: switch buttons, the workspace panel and the Project Panels page.
void build_left_dock(AppState& state, QWidget& dock);

// The "Workspace" context menu of a row, built from the selection of this moment.
[[nodiscard]] QMenu* build_workspace_context_menu(MenuCommands table, const WorkspaceModel& model,
                                                  const WorkspaceNode& clicked, QWidget* parent);

}  // namespace quillmark::app
