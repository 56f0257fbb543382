/*
 * Lists the open documents grouped by view, with sorting, multiple selection, a row menu and
 * middle-click closing. `document_list_rows` turns the split layout and the sort settings into
 * keys of document and pane, and an effect in `build_panel` fills the table from them. That effect
 * also fills `shown`, which the mouse handlers use to turn a table row back into a key. Clicks
 * change the panel's `selection` and `anchor` cells or call document commands; the table is never
 * edited directly, but follows when the cells change.
 */
#include "panels/document_list_panel.hpp"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor_area/windows_dialog.hpp"
#include "files/close_commands.hpp"
#include "files/file_commands.hpp"
#include "panels/side_panel.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/editing/list_orderings.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/save_all.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/hovered_row.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"

namespace quillmark::app {

namespace {

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor qt_colour(Rgba colour) { return QColor(colour.r, colour.g, colour.b, colour.a); }

// The number given to the name function is the document's position plus one, so the first document
// passes 1. An id the manager does not know gives an empty name.
std::string entry_name(const DocumentManager& manager, DocumentId id) {
    const auto index = manager.document_index(id);
    if (!index) return {};
    const DocumentEntry& entry = manager.documents()[*index];
    return document_display_name(entry.remote_origin, entry.path, entry.untitled, *index + 1);
}

// Callers change the settings first and then call this. Publishing the change is what brings the
// table, which watches `settings_revision`, up to date.
void save_preferences(SettingsAccess settings) {
    persist_settings_and_report(settings);
    publish_settings_change(settings.cells);
}

// One entry for each table row, in the same order, so a row number from a mouse event is an index
// into the list of these.
struct ShownRow {
    std::optional<DocumentListKey> key;  // none for a group header
    QBrush background;                   // when not hovered
    bool plain = false;                  // neither the active tab nor selected: tinted while hovered
};

}  // namespace

// The text after the last dot: "notes.tar.gz" gives "gz". A name without a dot gives nothing, and
// so does one whose only dot comes first, such as ".gitignore". A trailing dot also gives an empty
// text, since `substr` may start at the very end.
std::string document_list_extension(const std::optional<std::filesystem::path>& path) {
    if (!path) return {};
    const std::string name = path->filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Collects the tabs of both views, sorts them together and returns their keys. The sorted rows
// know only their view and tab position, so `ids` leads back from that pair to the document: the
// second tab of the secondary view is found under {1, 1}. The layout is read with `peek`, so an
// effect that calls this must read `split_layout` with `get` itself to be run again.
std::vector<DocumentListKey> document_list_rows(EditorAccess editor) {
    const DocumentManager& manager = editor.documents.store;
    const SplitLayout& layout = editor.documents.cells.split_layout.peek();
    std::vector<DocumentListRow> rows;
    std::map<std::pair<std::size_t, std::size_t>, DocumentId> ids;
    for (const SplitPane pane : {SplitPane::primary, SplitPane::secondary}) {
        const auto& tabs = layout.view(pane).tabs;
        const auto view = static_cast<std::size_t>(pane == SplitPane::primary ? 0 : 1);
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            const DocumentEntry* entry = manager.find_document_entry(tabs[i]);
            // The loop index still advances past a skipped tab, so `tab_position` remains the
            // position in the layout.
            if (entry == nullptr) continue;
            rows.push_back({view, i, entry_name(manager, tabs[i]), document_list_extension(entry->path),
                            entry->path ? display_path(*entry->path) : std::string()});
            ids[{view, i}] = tabs[i];
        }
    }
    const DocumentListPreferences& options = editor.settings.document_list;
    // The cast relies on both enums giving the same number to the same sort order; a value added
    // to one needs its match in the other.
    order_document_list_rows(rows, static_cast<DocumentListSortKey>(options.sort), options.descending);
    std::vector<DocumentListKey> keys;
    for (const DocumentListRow& row : rows) {
        keys.push_back({ids[{row.view, row.tab_position}], row.view == 0 ? SplitPane::primary : SplitPane::secondary});
    }
    return keys;
}

// Keeps the order of first appearance: rows for A, B and A again give A, B.
std::vector<DocumentId> collect_selected_document_ids(const std::vector<DocumentListKey>& rows) {
    std::vector<DocumentId> ids;
    for (const DocumentListKey& row : rows) {
        if (std::ranges::find(ids, row.document) == ids.end()) ids.push_back(row.document);
    }
    return ids;
}

// `t` counts tabs, so a document open in both views counts twice. Three documents with one of them
// in both views read "3 documents • 4 visible views"; with one tab each, the text is "3 open
// documents".
std::string document_list_summary(DocumentAccess documents) {
    const std::size_t n = documents.store.documents().size();
    const SplitLayout& layout = documents.cells.split_layout.peek();
    const std::size_t t = layout.view(SplitPane::primary).tabs.size() + layout.view(SplitPane::secondary).tabs.size();
    if (t == n) return fmt::format("{} open document{}", n, n == 1 ? "" : "s");
    return fmt::format("{} documents • {} visible views", n, t);
}

// Choosing the current key again turns the direction round; a different key starts ascending.
// Clicking Name, Name, Path therefore gives name ascending, name descending, then path ascending.
void set_document_list_sort(SettingsAccess settings, DocumentListSort key) {
    DocumentListPreferences& options = settings.cell.settings.document_list;
    if (options.sort == key) {
        options.descending = !options.descending;
    } else {
        options.sort = key;
        options.descending = false;
    }
    save_preferences(settings);
}

void sort_document_list_by_column(SettingsAccess settings, DocumentListSort column) {
    set_document_list_sort(settings, column);
}

// `flag` is a reference into the settings, so flipping it changes the stored preference before it
// is saved.
void toggle_document_list_flag(SettingsAccess settings, bool extension_column) {
    DocumentListPreferences& options = settings.cell.settings.document_list;
    bool& flag = extension_column ? options.show_extension : options.show_path;
    flag = !flag;
    save_preferences(settings);
}

DocumentListPanel::DocumentListPanel() = default;

// Found by type among the main window's descendants, so the result is null until the panel has
// been placed in that window. Callers have to check for it.
DocumentListPanel* document_list_panel(WindowAccess window) {
    return window.main_window ? window.main_window->findChild<DocumentListPanel*>() : nullptr;
}

// The one way to show or hide the list: it keeps the cell, the side panel's layout and the saved
// preference in step. Setting only the cell would leave the other two behind.
void set_document_list_visible(PanelAccess panels, bool shown) {
    AppSignals& cells = panels.window.cells;
    cells.document_list_shown.set(shown);
    update_panel_layout(panels.window, SidePanelTab::documents, shown);
    if (DocumentListPanel* panel = document_list_panel(panels.window); panel && shown) {
        if (const auto active = panels.editor.documents.store.active_id()) {
            const DocumentListKey row{*active, cells.split_layout.peek().active_view};
            // Selection and anchor change as one batch, so that no effect runs on the new
            // selection together with the old anchor.
            batch([&] {
                panel->selection.set({row});
                panel->anchor.set(row);
            });
        }
    }
    panels.settings.cell.settings.document_list.visible = shown;
    save_preferences(panels.settings);
    notify_document_state(panels.editor);
}

// Shift selects the range from the anchor to the row, Ctrl adds or removes the row, and a plain
// click selects it alone and activates its document. The first two return early and leave the
// active document as it is. Without an anchor, or when either end is no longer listed, a Shift
// click is handled as if Shift were not held.
void select_document_list_row(PanelAccess panels, DocumentListKey row, RowModifiers modifiers) {
    DocumentListPanel* panel = document_list_panel(panels.window);
    if (panel == nullptr) return;
    if (modifiers.shift) {
        if (const auto anchor = panel->anchor.peek()) {
            const std::vector<DocumentListKey> rows = document_list_rows(panels.editor);
            const auto from = std::ranges::find(rows, *anchor);
            const auto to = std::ranges::find(rows, row);
            if (from != rows.end() && to != rows.end()) {
                const auto [low, high] = std::minmax(from, to);
                // `minmax` puts the ends in order, so the click may be above or below the anchor,
                // and `high + 1` takes in the last row. With the anchor at 5 and a click at 2,
                // rows 2 to 5 are selected. The anchor is left alone, so the next Shift click
                // measures from the same row.
                panel->selection.set(std::vector<DocumentListKey>(low, high + 1));
                return;
            }
        }
    }
    if (modifiers.ctrl && !modifiers.meta) {
        std::vector<DocumentListKey> selection = panel->selection.peek();
        if (std::ranges::find(selection, row) != selection.end()) {
            std::erase(selection, row);
        } else {
            selection.push_back(row);
        }
        batch([&] {
            panel->selection.set(std::move(selection));
            // The anchor moves here even when the click removed the row from the selection.
            panel->anchor.set(row);
        });
        return;
    }
    batch([&] {
        panel->selection.set({row});
        panel->anchor.set(row);
    });
    // As after a click on its tab, typing right after the click reaches the document.
    activate_document_by_click(panels.editor, row.pane, row.document);
}

// A clicked row outside the selection stands alone; one inside it stands for the whole selection.
std::vector<DocumentListKey> document_list_menu_targets(PanelAccess panels, DocumentListKey row) {
    DocumentListPanel* panel = document_list_panel(panels.window);
    if (panel == nullptr) return {row};
    const std::vector<DocumentListKey>& selection = panel->selection.peek();
    if (std::ranges::find(selection, row) == selection.end()) return {row};
    // Starts from the current rows and drops the unselected ones, rather than returning the
    // selection itself. That yields the list's order instead of the order of the clicks, and
    // leaves out selected tabs that no longer exist.
    std::vector<DocumentListKey> targets = document_list_rows(panels.editor);
    std::erase_if(targets,
                  [&](const DocumentListKey& key) { return std::ranges::find(selection, key) == selection.end(); });
    return targets;
}

// Runs in two passes: first it gathers the unsaved documents and asks about them all at once, then
// it closes the views. A cancelled question thus returns before a single view has been closed.
void close_document_list_views(AppState& state, const std::vector<DocumentListKey>& targets) {
    const SplitLayout layout = state.cells().split_layout.peek();
    const DocumentManager& manager = state.handles.document_store;
    std::vector<std::pair<DocumentId, std::string>> asked;
    for (const DocumentId id : collect_selected_document_ids(targets)) {
        // How many of the document's views are among the targets. For a document open in both
        // views, one target gives 1 against 2 and closes without a question, since the other view
        // keeps the text; with both targeted, 2 against 2 asks.
        const auto named = static_cast<int>(std::ranges::count(targets, id, &DocumentListKey::document));
        const DocumentEntry* entry = manager.find_document_entry(id);
        // Only a document that leaves the window entirely is asked about.
        if (entry != nullptr && has_unsaved_text(*entry) && named >= count_views_with_document(layout, id)) {
            asked.emplace_back(id, entry_name(manager, id));
        }
    }
    if (!ask_before_closing(file_commands(state), asked)) {
        set_status_text(state, "Document List close cancelled");
        return;
    }
    for (const DocumentListKey& target : targets) {
        // The layout is read afresh for each target, because every close changes it and the copy
        // made at the top is out of date by then.
        if (view_has_tab(state.cells().split_layout.peek(), target.pane, target.document)) {
            close_document_in_pane(state, target.pane, target.document);
        }
    }
    if (DocumentListPanel* panel = document_list_panel(state)) {
        // The selected rows may just have been closed, so neither the selection nor the anchor may
        // go on naming them.
        batch([&] {
            panel->selection.set({});
            panel->anchor.set(std::nullopt);
        });
    }
    const std::size_t n = targets.size();
    set_status_text(state, fmt::format("Closed {} view{} from Document List", n, n == 1 ? "" : "s"));
}

// Writes one line for each document, even when both of its views are targeted. With nothing to
// copy, the clipboard keeps its content and only the status text is set.
void copy_document_list_names(DocumentAccess documents, const std::vector<DocumentListKey>& targets, bool paths) {
    const CopiedDocumentText what = paths ? CopiedDocumentText::paths : CopiedDocumentText::names;
    const std::vector<std::string> lines =
        selected_document_lines(documents.store, collect_selected_document_ids(targets), what);
    if (!lines.empty()) {
        QStringList shown;
        for (const std::string& line : lines) shown << qtext(line);
        QGuiApplication::clipboard()->setText(shown.join(QLatin1Char('\n')));
    }
    set_status_text(documents.cells, selected_document_copy_status(lines.size(), what));
}

namespace {

// A right click outside the selection first selects and activates that row; one inside leaves the
// selection alone, so the menu can act on all of it.
void show_row_menu(PanelAccess panels, MenuCommands table, DocumentListKey row, const QPoint& where) {
    DocumentListPanel* panel = document_list_panel(panels.window);
    if (panel != nullptr && std::ranges::find(panel->selection.peek(), row) == panel->selection.peek().end()) {
        batch([&] {
            panel->selection.set({row});
            panel->anchor.set(row);
        });
        activate_document_in_pane(panels.editor, row.pane, row.document);
    }
    // The same type the row commands are registered for. Its fields run pane first, then document,
    // the reverse of `DocumentListKey`.
    const TabRef clicked{row.pane, row.document};
    // `exec` returns only once the menu has closed, so a local menu lives long enough.
    QMenu menu;
    const auto add = [&](std::initializer_list<WindowCommand> commands) {
        add_item_commands(menu, table, commands, clicked);
    };
    add({WindowCommand::document_list_activate, WindowCommand::document_list_save,
         WindowCommand::document_list_close_views});
    menu.addSeparator();
    add({WindowCommand::document_list_copy_name, WindowCommand::document_list_copy_path});
    (void)menu.exec(where);
}

// Middle-button presses on the rows close that tab, as on the tab bar.
class MiddleClickClose : public QObject {
public:
    MiddleClickClose(AppState& state, QTableWidget& table, std::shared_ptr<std::vector<ShownRow>> shown)
        : QObject(&table), state_(state), table_(table), shown_(std::move(shown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return QObject::eventFilter(watched, event);
        const auto* press = static_cast<QMouseEvent*>(event);
        // Other buttons pass through, since the table needs them for clicks and the row menu.
        if (press->button() != Qt::MiddleButton) return false;
        const int row = table_.rowAt(press->position().toPoint().y());
        if (row < 0 || static_cast<std::size_t>(row) >= shown_->size()) return false;
        // The key is copied out, because closing the tab changes the layout and can refill `shown`
        // during the call. On a group header there is no key, so the press is taken but nothing
        // closes.
        if (const auto key = (*shown_)[static_cast<std::size_t>(row)].key)
            close_tab_in_view(state_, key->pane, key->document);
        return true;
    }

private:
    AppState& state_;
    QTableWidget& table_;
    std::shared_ptr<std::vector<ShownRow>> shown_;
};

QPushButton* strip_button(const char* caption, const char* tooltip, const QString& name) {
    auto* button = new QPushButton(QString::fromUtf8(caption));
    button->setObjectName(name);
    set_tooltip_text(*button, QString::fromUtf8(tooltip));
    button->setFixedHeight(24);
    button->setMinimumWidth(24);
    return button;
}

// Makes the widgets once and binds two effects to them: the first keeps the selection on the
// activated tab, the second refills the table. The strip's buttons only change settings or
// visibility, and the table follows through the effects.
void build_panel(AppState& state, DocumentListPanel& panel) {
    AppSignals& cells = state.cells();
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* strip_row = new QWidget();
    strip_row->setFixedHeight(34);
    auto* strip = new QHBoxLayout(strip_row);
    strip->setContentsMargins(4, 0, 4, 0);
    strip->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("Document List"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    strip->addWidget(title);
    strip->addStretch();
    QPushButton* tab = strip_button("Tab", "Sort by tab order", QStringLiteral("document_list_tab"));
    QPushButton* ext = strip_button("Ext.", "Show extension column", QStringLiteral("document_list_ext"));
    QPushButton* path = strip_button("Path", "Show path column", QStringLiteral("document_list_path"));
    QPushButton* close = strip_button("×", "Close Document List", QStringLiteral("document_list_close"));
    for (QPushButton* b : {tab, ext, path, close}) strip->addWidget(b);
    layout->addWidget(strip_row);
    auto* summary = new QLabel();
    summary->setObjectName(QStringLiteral("document_list_summary"));
    layout->addWidget(summary);
    // The columns are always name, extension and path. Unwanted ones are hidden, not removed, so
    // column numbers keep their meaning in the sort and fill code.
    auto* table = new QTableWidget(0, 3);
    table->setObjectName(QStringLiteral("document_list_rows"));
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(27);
    table->setColumnWidth(0, 150);
    table->setColumnWidth(1, 58);
    table->setColumnWidth(2, 210);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection lives in the panel's cell and is painted as row background; the table's own
    // selection would be a second one beside it.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setTextElideMode(Qt::ElideRight);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->horizontalHeader()->setFixedHeight(25);
    layout->addWidget(table, 1);
    auto* hint = new QLabel(QStringLiteral("Click to activate · middle-click to close"));
    hint->setObjectName(QStringLiteral("document_list_hint"));
    layout->addWidget(hint);

    // Shared by the effect that fills it and by the click, menu, middle-click and paint handlers,
    // so they all see the rows of the latest fill.
    auto shown = std::make_shared<std::vector<ShownRow>>();
    const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
    apply_style(*hint, Style{}.set_font_size(10).set_border_top(1).set_border_colour(at_percent(palette.text, 16)));
    // A row that is neither the active tab nor selected takes the accent at 22 % under the pointer.
    auto paint_rows = std::make_shared<std::function<void()>>();
    // The hover tracker and the paint function need each other. The callback goes through the
    // shared pointer to a function that is still empty here and is set just below, which must
    // happen before the pointer can move over the table.
    auto* hovered = new HoveredRow(*table, [paint_rows] { (*paint_rows)(); });
    *paint_rows = [table, shown, palette, hovered] {
        // Sets backgrounds only, so following the pointer does not need the rows to be rebuilt.
        for (std::size_t r = 0; r < shown->size(); ++r) {
            const ShownRow& row = (*shown)[r];
            const QBrush brush = row.plain && hovered->row() == static_cast<int>(r)
                                     ? QBrush(qt_colour(at_percent(palette.accent, 22)))
                                     : row.background;
            for (int c = 0; c < 3; ++c) {
                if (QTableWidgetItem* item = table->item(static_cast<int>(r), c)) item->setBackground(brush);
            }
        }
    };
    // Mouse events of a table arrive at its viewport, and `rowAt` expects viewport coordinates, so
    // the filter has to sit there and not on the table.
    table->viewport()->installEventFilter(new MiddleClickClose(state, *table, shown));
    QObject::connect(tab, &QPushButton::clicked, tab,
                     [&state] { set_document_list_sort(state, DocumentListSort::tab_order); });
    QObject::connect(ext, &QPushButton::clicked, ext, [&state] { toggle_document_list_flag(state, true); });
    QObject::connect(path, &QPushButton::clicked, path, [&state] { toggle_document_list_flag(state, false); });
    QObject::connect(close, &QPushButton::clicked, close, [&state] { set_document_list_visible(state, false); });
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table, [&state](int section) {
        // Sections 0 to 2 stand for the sort values 1 to 3, the same shift by one that places the
        // arrow in the header. The Tab button sets the tab order.
        if (section >= 0 && section < 3)
            sort_document_list_by_column(state, static_cast<DocumentListSort>(section + 1));
    });
    QObject::connect(table, &QTableWidget::cellClicked, table, [&state, shown](int row, int) {
        if (row < 0 || static_cast<std::size_t>(row) >= shown->size()) return;
        // A copy, as selecting the row can refill `shown` while the call is still running.
        const auto key = (*shown)[static_cast<std::size_t>(row)].key;
        if (!key) return;
        const Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
        select_document_list_row(
            state, *key,
            {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::MetaModifier)});
    });
    QObject::connect(table, &QWidget::customContextMenuRequested, table, [&state, table, shown](const QPoint& at) {
        // Qt reports this position in viewport coordinates for a scroll area, which suits both
        // `rowAt` and the mapping to the screen.
        const int row = table->rowAt(at.y());
        if (row < 0 || static_cast<std::size_t>(row) >= shown->size()) return;
        if (const auto key = (*shown)[static_cast<std::size_t>(row)].key) {
            show_row_menu(state, state, *key, table->viewport()->mapToGlobal(at));
        }
    });

    // The activated tab becomes the one selected row while the page is shown.
    bind_effect(panel, [&cells, &panel] {
        const SplitLayout& layout = cells.split_layout.get();
        const bool visible = cells.document_list_shown.get();
        const auto active = layout.view(layout.active_view).active;
        if (!visible || !active) return;
        const DocumentListKey row{*active, layout.active_view};
        // Keeps the panel's own cells out of this effect's subscriptions. If it followed the
        // selection, every Ctrl or Shift click would be undone at once.
        untrack([&] {
            // An equal selection is not set again, which spares the table a needless refill.
            if (panel.selection.peek() != std::vector<DocumentListKey>{row}) {
                batch([&] {
                    panel.selection.set({row});
                    panel.anchor.set(row);
                });
            }
        });
    });

    const Theme theme = state.handles.settings.settings.editor.theme;
    bind_effect(*table, [&state, &cells, &panel, table, summary, tab, ext, path, shown, palette, theme, paint_rows] {
        // A hidden page is brought up to date when it shows: with thousands of tabs, rebuilding
        // its rows after every change would take most of the window's time.
        if (!cells.document_list_shown.get()) return;
        (void)cells.settings_revision.get();
        (void)cells.editor_revision.get();
        // Read with `get` for the subscription, because `document_list_rows` and the summary only
        // peek at the layout.
        const SplitLayout& layout = cells.split_layout.get();
        // Also a subscription: each change of the selection refills the table, which is how the
        // highlight moves.
        const std::vector<DocumentListKey>& selection = panel.selection.get();
        const DocumentListPreferences& options = state.handles.settings.settings.document_list;
        const DocumentManager& manager = state.handles.document_store;
        const auto sorted = [&](int column) {
            const QString titles[] = {QStringLiteral("Name"), QStringLiteral("Ext."), QStringLiteral("Path")};
            QString label = titles[column];
            // Column 1, the extension, carries the arrow when the sort value is 2.
            if (static_cast<int>(options.sort) == column + 1)
                label += options.descending ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
            return label;
        };
        table->setHorizontalHeaderLabels({sorted(0), sorted(1), sorted(2)});
        table->setColumnHidden(1, !options.show_extension);
        table->setColumnHidden(2, !options.show_path);
        const auto lit = [&](QPushButton* b, bool on) {
            const Rgba fill = at_percent(palette.accent, 54), border = at_percent(palette.accent, 72);
            // An empty style sheet gives the button its normal look back.
            b->setStyleSheet(
                on ? qtext(fmt::format("background: rgba({},{},{},{}); border: 1px solid rgba({},{},{},{});", fill.r,
                                       fill.g, fill.b, fill.a, border.r, border.g, border.b, border.a))
                   : QString());
        };
        lit(tab, options.sort == DocumentListSort::tab_order);
        lit(ext, options.show_extension);
        lit(path, options.show_path);
        summary->setText(qtext(document_list_summary(state)));

        const std::vector<DocumentListKey> rows = document_list_rows(state);
        // `shown`, `texts` and `bolds` each get one entry for every table row, headers included.
        // Whatever adds a row must add to all three, or the indices below no longer match.
        shown->clear();
        // Header spans of the previous fill would otherwise stay and cover rows that now hold
        // documents.
        table->clearSpans();
        std::vector<std::array<QString, 3>> texts;
        std::vector<bool> bolds;
        for (const SplitPane pane : {SplitPane::primary, SplitPane::secondary}) {
            // The primary view has its header even with no tabs; the secondary one appears only
            // while the window is split.
            if (pane == SplitPane::secondary && !layout.is_split()) continue;
            const std::size_t count = layout.view(pane).tabs.size();
            // A header has no key, so clicks on it do nothing, and it is not plain, so the pointer
            // does not tint it. The header of the active view has a light accent fill.
            shown->push_back({std::nullopt,
                              layout.active_view == pane ? QBrush(qt_colour(at_percent(palette.accent, 18))) : QBrush(),
                              false});
            texts.push_back(
                {qtext(fmt::format("{}  ·  {} tab{}", pane == SplitPane::primary ? "Primary view" : "Secondary view",
                                   count, count == 1 ? "" : "s")),
                 {},
                 {}});
            bolds.push_back(false);
            // The keys are sorted over both views together; taking only those of one pane keeps
            // that order within the group.
            for (const DocumentListKey& key : rows) {
                if (key.pane != pane) continue;
                const DocumentEntry* entry = manager.find_document_entry(key.document);
                if (entry == nullptr) continue;
                texts.push_back({qtext((entry->dirty ? "● " : "  ") + entry_name(manager, key.document)),
                                 qtext(document_list_extension(entry->path)),
                                 qtext(entry->path ? display_path(*entry->path) : std::string())});
                // Only the active view's current tab counts as active; the current tab of the
                // other view looks like an ordinary row.
                const bool active = layout.active_view == pane && layout.view(pane).active == key.document;
                const bool selected = std::ranges::find(selection, key) != selection.end();
                QBrush background;
                if (active || selected) {
                    // The accent wins over a tab colour. A `tab_color` of `tab_colour_count` or
                    // more gets no fill.
                    background = QBrush(qt_colour(palette.accent));
                } else if (entry->tab_color < tab_colour_count) {
                    background = QBrush(qt_colour(tab_colour_fill(entry->tab_color, Active::no, theme)));
                }
                // A row with a tab colour is still plain, so under the pointer the hover tint
                // replaces that colour until the pointer leaves.
                shown->push_back({key, background, !(active || selected)});
                bolds.push_back(active || selected);
            }
        }
        // Drops surplus rows along with their items. In the rows that remain, `setItem` deletes
        // the old item and takes ownership of the new one.
        table->setRowCount(static_cast<int>(texts.size()));
        for (std::size_t r = 0; r < texts.size(); ++r) {
            for (int c = 0; c < 3; ++c) {
                auto* item = new QTableWidgetItem(texts[r][static_cast<std::size_t>(c)]);
                // `bolds` decides the text colour: rows filled with the accent need the colour
                // meant to be read on it.
                if (bolds[r]) item->setForeground(qt_colour(palette.on_accent));
                if (!(*shown)[r].key) {
                    QFont small = item->font();
                    small.setPixelSize(10);
                    item->setFont(small);
                }
                table->setItem(static_cast<int>(r), c, item);
            }
            // A group header is 25 high, a row 27.
            table->setRowHeight(static_cast<int>(r), (*shown)[r].key ? 27 : 25);
            // The header's text sits in column 0 and may be wider than it, so the cell stretches
            // over all three columns.
            if (!(*shown)[r].key) table->setSpan(static_cast<int>(r), 0, 1, 3);
        }
        (*paint_rows)();
    });
}

}  // namespace

// The theme is read from the settings while the panel is being built, so they must be loaded
// before this is called. Once the page is in the main window, `document_list_panel` can find it.
void install_document_list(AppState& state) {
    auto* panel = new DocumentListPanel();
    panel->setObjectName(QStringLiteral("document_list_panel"));
    build_panel(state, *panel);
    install_side_panel_page(state, SidePanelTab::documents, *panel);
}

}  // namespace quillmark::app
