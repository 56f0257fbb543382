// The tab bar of one split view: a sideways-scrolling strip with one tab per document of the
// view (icon, label with markers, close button), then "‹", "›" and "▾". Tabs follow the split
// layout and the document state; a tab keeps its widget while its document stays in the view.
// Clicks activate, the middle button closes, a drag reorders within the pinned group rules,
// hovering peeks. Window thread only.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/menu_items.hpp"
#include "editor/editor_access.hpp"
#include "quillmark/ui/tab_bar_styles.hpp"
#include "window_core/app_state.hpp"

class QHBoxLayout;
class QLabel;
class QToolButton;

class QMenu;

namespace quillmark::app {

// What one tab shows, worked out by its bar for all of its tabs at once.
struct TabFace {
    std::string text;  // the marked label
    bool active = false;
    std::uint8_t colour = no_tab_color;
    Theme theme = Theme::light;
    TabBarPreferences preferences;
    friend bool operator==(const TabFace&, const TabFace&) = default;
};

class TabView : public QWidget {
    Q_OBJECT

public:
    TabView(AppState& state, SplitPane pane, DocumentId id, QWidget* parent);

    [[nodiscard]] DocumentId document() const { return id_; }
    // Shows the label and look; a face like the one shown changes nothing, so a bar of many tabs
    // costs only what changed.
    void show_face(const TabFace& face, const QPixmap& icon);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The width the tab's row needs to show its label whole, in the tab's own font and margins.
    int measured_row_width();

    AppState& state_;
    SplitPane pane_;
    DocumentId id_;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    // The pin, drawn in place of the label's pin character when no installed font has it.
    QLabel* pin_ = nullptr;
    QToolButton* close_ = nullptr;
    bool pressed_ = false;
    double press_x_ = 0;
    std::optional<TabFace> face_;
};

class TabBarView : public QWidget {
    Q_OBJECT

public:
    TabBarView(AppState& state, SplitPane pane, QWidget* parent = nullptr);

    // The tab widget of a document, or none (tests and the peek use it).
    [[nodiscard]] TabView* tab(DocumentId id) const;
    // Rebuilds the strip from the view's tabs.
    void refresh();

protected:
    // A strip or a bar that changes size moves the tabs: the active one is brought back into view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Scrolls the strip so that the view's active tab shows whole.
    void reveal_active_tab();

    AppState& state_;
    SplitPane pane_;
    QWidget* strip_ = nullptr;
    QHBoxLayout* strip_layout_ = nullptr;
    class TabStripScrollArea* scroll_ = nullptr;
    // "‹", "›" and "▾".
    std::vector<QToolButton*> buttons_;
    std::map<DocumentId, TabView*> tabs_;
    // The tabs in the order the strip's layout holds them.
    std::vector<DocumentId> order_;
    QPixmap icon_;
    std::optional<Theme> icon_theme_;
};

// Opens the tab's context menu at a global position.
void show_tab_context_menu(MenuCommands table, DocumentAccess documents, SplitPane pane, DocumentId id,
                           const QPoint& where);
// Fills `menu` with the tab's items as the state stands now (nothing for a closed document).
void fill_tab_context_menu(QMenu& menu, MenuCommands table, DocumentAccess documents, SplitPane pane, DocumentId id);
// The editor area's entries in the command table: New and the editor's own commands for the
// toolbar and the menus, and the tab context menu's rows, each taking the tab it opened on.
void register_editor_area_commands(AppState& state);
// The "▾" button's list of the view's tabs: "●" before the active tab's label, three spaces
// before the others; choosing one activates it in that view.
void build_tab_list_menu(QMenu& menu, MenuCommands table, EditorAccess editor, SplitPane pane);

}  // namespace quillmark::app
