#include "shell/root_view.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolBar>
#include <QVBoxLayout>

#include "editor/editor_commands.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/document_overlays.hpp"
#include "editor_area/editor_area.hpp"
#include "menus/toolbar.hpp"
#include "panels/side_panel.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "quillmark/ui/pane_arrangement.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "quillmark/ui/toolbar_styles.hpp"
#include "quillmark/ui/translations.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "shell/dock_handles.hpp"
#include "shell/status_cells.hpp"
#include "widgets/status_bar_view.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/ui_language.hpp"
#include "widgets/view_builders.hpp"
#include "widgets/window_theme.hpp"

namespace quillmark::app {

namespace {

// The editor column keeps the width that the dock drags leave it; the root holds it and the two
// side handles, and the editor area that the bottom dock's drag leaves with its handle.
constexpr int centre_minimum_width = 320;
constexpr int root_minimum_width = centre_minimum_width + 2 * dock_handle_thickness;
constexpr int root_minimum_height = 220 + dock_handle_thickness;

// A divider filled with one colour, whatever the platform style would draw on it.
class FilledSplitterHandle final : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;
    void set_fill(const QColor& fill) {
        if (fill_ == fill) return;
        fill_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill_); }

private:
    QColor fill_;
};

class EditorAreaSplitter final : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override { return new FilledSplitterHandle(orientation(), this); }
};

// Keeps the root rectangle in step with the root view's layout.
class RootRectFollower final : public QObject {
public:
    RootRectFollower(AppState& state, QWidget& root) : QObject(&root), state_(state) { root.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            state_.cells().root_rect.set(RectF{0, 0, double(size.width()), double(size.height())});
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppState& state_;
};

QWidget* make_dock(QWidget* parent, const char* name) {
    auto* dock = new QWidget(parent);
    dock->setObjectName(QString::fromLatin1(name));
    dock->setVisible(false);
    return dock;
}

QWidget* make_pane(QWidget* parent, int index) {
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("editor_pane_%1").arg(index));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return pane;
}

}  // namespace

RootView build_root_view(QMainWindow& window, AppState& state) {
    RootView view;

    // Top bar: menu bar and toolbar, shown only in the normal mode.
    for (const std::string_view title : menu_bar_titles()) {
        view.menus.push_back(window.menuBar()->addMenu(QString::fromUtf8(title.data(), qsizetype(title.size()))));
    }
    view.toolbar = window.addToolBar(QStringLiteral("Toolbar"));
    view.toolbar->setObjectName(QStringLiteral("toolbar"));
    view.toolbar->setMovable(false);
    install_editor_history(state);
    build_toolbar(*view.toolbar, state);

    auto* central = new QWidget(&window);
    // What the panels, bars and docks inside need never grows the window: they take their room
    // from the editor area instead, and a window manager honours a minimum by resizing the window.
    central->setMinimumSize(root_minimum_width, root_minimum_height);
    new RootRectFollower(state, *central);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    column->addLayout(row, 1);

    view.left_dock = make_dock(central, "left_dock");
    view.right_dock = make_dock(central, "right_dock");
    auto* centre = new QWidget(central);
    centre->setObjectName(QStringLiteral("centre_column"));
    // The editor column's least width is its own, not that of the longest row of a panel in it.
    centre->setMinimumWidth(centre_minimum_width);
    auto* centre_column = new QVBoxLayout(centre);
    centre_column->setContentsMargins(0, 0, 0, 0);
    centre_column->setSpacing(0);
    view.editor_area = new EditorAreaSplitter(Qt::Horizontal, centre);
    view.editor_area->setObjectName(QStringLiteral("editor_area"));
    view.editor_area->setChildrenCollapsible(false);
    for (int i = 0; i < 2; ++i) {
        view.panes[static_cast<std::size_t>(i)] = make_pane(view.editor_area, i);
        view.editor_area->addWidget(view.panes[static_cast<std::size_t>(i)]);
    }
    view.bottom_dock = make_dock(centre, "bottom_dock");
    centre_column->addWidget(view.editor_area, 1);
    centre_column->addWidget(view.bottom_dock);
    row->addWidget(view.left_dock);
    row->addWidget(centre, 1);
    row->addWidget(view.right_dock);

    view.status_bar = new StatusBarView(central);
    column->addWidget(view.status_bar);
    window.setCentralWidget(central);
    build_editor_area(state, view.panes);
    // The divider jumps once, where the drag is released; 7 px across, in the sunken colour.
    view.editor_area->setOpaqueResize(false);
    view.editor_area->setHandleWidth(7);
    bind_effect(*view.editor_area, [&state, area = view.editor_area] {
        const QColor sunken = to_qcolor(make_ui_palette(live_settings(state).editor.theme).sunken);
        for (int i = 1; i < area->count(); ++i) static_cast<FilledSplitterHandle*>(area->handle(i))->set_fill(sunken);
    });
    QObject::connect(view.editor_area, &QSplitter::splitterMoved, view.editor_area,
                     [&state, area = view.editor_area](int position, int) {
                         const bool side_by_side = area->orientation() == Qt::Horizontal;
                         finish_divider_drag(state, position, side_by_side ? area->width() : area->height());
                     });
    const DocumentOverlays overlays = build_document_overlays(state, *central);
    view.document_switcher = overlays.switcher;
    view.tab_peek = overlays.peek;
    new MainWindowKeyFilter(state, window);

    AppSignals& cells = state.cells();

    // Theme and labels follow the settings.
    bind_effect(window, [&window, &state] {
        const Settings& settings = live_settings(state);
        apply_theme_to_window(window, settings.editor.theme);
        apply_style(window, style_window_fill(make_ui_palette(settings.editor.theme)));
    });
    bind_effect(*window.menuBar(), [&state, menus = view.menus] {
        const UiLanguage language = live_settings(state).ui_language;
        const auto titles = menu_bar_titles();
        for (std::size_t i = 0; i < menus.size(); ++i) menus[i]->setTitle(translate_label(language, titles[i]));
    });

    // The top bar shows only in the normal mode; the toolbar also follows its preference. Applying
    // a style sets a bar's visibility, so the style carries it: a bar shown for a moment would
    // lay the window out at once and move what is under the pointer.
    bind_effect(*window.menuBar(), [&window, &state] {
        const UiPalette palette = make_ui_palette(live_settings(state).editor.theme);
        Style bar = style_menu_bar(palette);
        bar.hide_when(state.cells().window_mode.get() != WindowMode::normal);
        apply_menu_bar_style(*window.menuBar(), bar, style_menu_title_button(palette));
    });
    bind_effect(*view.toolbar, [&state, toolbar = view.toolbar] {
        const Settings& settings = live_settings(state);
        const bool shown = settings.interface.show_toolbar && state.cells().window_mode.get() == WindowMode::normal;
        apply_style(*toolbar, style_toolbar(make_ui_palette(settings.editor.theme), shown));
    });

    // Docks: shown while one of their panels is, never in distraction-free mode.
    bind_style(*view.left_dock, [&state, &cells] {
        const bool projects = cells.project_panel_shown[0].get() || cells.project_panel_shown[1].get() ||
                              cells.project_panel_shown[2].get();
        return style_left_dock(make_ui_palette(live_settings(state).editor.theme), cells.left_dock_width.get(),
                               dock_shown(cells.workspace_panel_shown.get() || projects, cells.window_mode.get()));
    });
    build_side_panel(state, *view.right_dock);
    build_bottom_panel(state, *view.bottom_dock);
    bind_style(*view.right_dock, [&state, &cells] {
        return style_right_dock(make_ui_palette(live_settings(state).editor.theme), cells.right_dock_width.get(),
                                dock_shown(dock_has_visible_panel(cells, DockSide::right), cells.window_mode.get()));
    });
    bind_style(*view.bottom_dock, [&state, &cells] {
        return style_bottom_dock(
            make_ui_palette(live_settings(state).editor.theme), cells.bottom_dock_height.get(),
            dock_shown(cells.search_results_shown.get() || cells.command_output_shown.get(), cells.window_mode.get()));
    });

    // Editor area: one pane unless split; in distraction-free mode only the active pane.
    bind_effect(*view.editor_area, [&cells, area = view.editor_area, panes = view.panes] {
        const SplitLayout layout = cells.split_layout.get();
        const bool split = layout.is_split();
        area->setOrientation(layout.orientation == SplitOrientation::stacked ? Qt::Vertical : Qt::Horizontal);
        const PaneVisibility shown =
            visible_panes(pane_arrangement(layout), layout.active_view, cells.window_mode.get());
        panes[0]->setVisible(shown.primary);
        panes[1]->setVisible(shown.secondary);
        if (split) {
            const double ratio = cells.split_ratio.get();
            const int total = 10000;
            area->setSizes({static_cast<int>(ratio * total), total - static_cast<int>(ratio * total)});
        }
    });

    // Status bar: shown by preference in the normal and full-screen modes.
    bind_effect(*view.status_bar, [&state, bar = view.status_bar] {
        const Settings& settings = live_settings(state);
        bar->apply_look(make_ui_palette(settings.editor.theme), settings.interface.show_status_bar,
                        state.cells().window_mode.get());
    });
    bind_effect(*view.status_bar, [&state, bar = view.status_bar] {
        const StatusCellTexts texts = status_cell_texts(state, state.handles.settings.settings);
        bar->set_texts(QString::fromStdString(texts.path), QString::fromStdString(texts.main),
                       QString::fromStdString(texts.right), QString::fromStdString(texts.main_tail));
    });
    // The title follows the active document, its name and its modified state.
    bind_effect(window, [&window, &state] {
        window.setWindowTitle(QString::fromStdString(window_title_text(state, state.handles.settings.settings)));
    });
    return view;
}

}  // namespace quillmark::app
