/*
 * Builds the left dock: a strip of two switch buttons above the workspace page and the project
 * panels. The workspace page is built once; after that a single effect redraws its texts, buttons
 * and rows from the workspace model when the session's revision or the settings change. Clicks and
 * keys on the rows go the other way: they call workspace commands, which change the model, and the
 * bumped revision brings the result back to the screen. The row list therefore holds no selection
 * of its own, only the nodes of the rows last set, which turn a row number back into a node.
 * Widgets and handlers keep references to the app state, so it must outlive the dock.
 */
#include "sessions/workspace_panel.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/menu_items.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/panels/panel_empty_state.hpp"
#include "quillmark/panels/panel_texts.hpp"
#include "sessions/project_panels.hpp"
#include "sessions/workspace_commands.hpp"
#include "widgets/dock_pages.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/styled_rows.hpp"
#include "widgets/tooltip_view.hpp"

namespace fs = std::filesystem;

namespace quillmark::app {

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Shift is tested first, so Ctrl+Shift gives a range and not a toggle. Ctrl held together with
// Meta falls through to replace. On macOS Qt reports the Command key as ControlModifier, so the
// same test serves Cmd-click there.
WorkspaceSelectMode mode_from(Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ShiftModifier) return WorkspaceSelectMode::range;
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::MetaModifier)) return WorkspaceSelectMode::toggle;
    return WorkspaceSelectMode::replace;
}

// The labels of the rows, each as the row shows it.
QString row_label(const WorkspaceModel& model, const WorkspaceRow& row, bool filtered, bool selected) {
    // A row without an index is a root row. Its expansion is kept under the root with an empty
    // relative path, the same shape of key as an entry's.
    if (!row.index) return qt(workspace_root_row_text(row.root, model.expanded.contains({row.root, {}}), selected));
    const WorkspaceRootIndex* record = find_workspace_record(model.index, row.root);
    // The entry starts without a path and stays so when the root has no record or the index lies
    // past its entries; the row still gets a label, so it keeps its place in the list.
    WorkspaceEntryRow entry{row.root, std::nullopt, false, false, selected};
    if (record && *row.index < record->entries.size()) {
        const WorkspaceEntry& e = record->entries[*row.index];
        entry.relative_path = plain_display_text(e.relative_path);
        entry.directory = !e.is_file;
        // The lookup takes the raw relative path, not the display text made above: a path whose
        // display text differs would otherwise not be found among the expanded ones.
        entry.expanded = model.expanded.contains({row.root, e.relative_path});
    }
    return qt(workspace_entry_row_text(entry, filtered ? WorkspaceFilter::active : WorkspaceFilter::blank));
}

// A container whose box layout a style arranges.
template <class Box>
std::pair<QWidget*, Box*> styled_box(QWidget* parent) {
    // Parent ownership covers both objects: the box belongs to the parent and the layout to the
    // box. The returned pointers are for further building only and must not be deleted.
    auto* box = new QWidget(parent);
    auto* layout = new Box(box);
    layout->setContentsMargins(0, 0, 0, 0);
    return {box, layout};
}

// The property of the empty state's button that holds the state it is shown for.
constexpr const char* empty_state_kind = "empty_state_kind";

QWidget* build_workspace_page(AppState& state, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("workspace_panel"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);

    auto [header_row, header] = styled_box<QHBoxLayout>(page);
    header_row->setObjectName(QStringLiteral("workspace_header"));
    auto* title = new PlainLabel({}, header_row);
    title->setObjectName(QStringLiteral("workspace_title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* add = new QPushButton(QStringLiteral("Add…"), header_row);
    add->setObjectName(QStringLiteral("workspace_add"));
    auto* refresh = new QPushButton(QStringLiteral("↻"), header_row);
    refresh->setObjectName(QStringLiteral("workspace_refresh"));
    auto* close = new QPushButton(QStringLiteral("×"), header_row);
    close->setObjectName(QStringLiteral("workspace_close"));
    header->addWidget(title, 1);
    header->addWidget(add);
    header->addWidget(refresh);
    header->addWidget(close);
    column->addWidget(header_row);
    // The page is the context object of these connections, so they end with it and no handler runs
    // after the page is gone.
    QObject::connect(add, &QPushButton::clicked, page, [&state] { add_workspace_folder(state); });
    QObject::connect(refresh, &QPushButton::clicked, page, [&state] { refresh_workspace(state); });
    QObject::connect(close, &QPushButton::clicked, page, [&state] { close_folder_workspace(state); });

    auto [filter_row, filter_box] = styled_box<QHBoxLayout>(page);
    filter_row->setObjectName(QStringLiteral("workspace_filter_row"));
    auto* filter = new QLineEdit(filter_row);
    filter->setObjectName(QStringLiteral("workspace_filter"));
    filter->setPlaceholderText(QStringLiteral("Quick open files…"));
    filter_box->addWidget(filter);
    filter_box->addStretch(1);
    column->addWidget(filter_row);
    // textEdited fires for the user's typing but not for setText, so the effect below can write
    // the model's filter into the field without coming back here.
    QObject::connect(filter, &QLineEdit::textEdited, page, [&state](const QString& text) {
        workspace_session(state).model.filter = text.toStdString();
        // The filter was written straight into the model, past the commands, so the revision has
        // to be bumped here; without it the rows would not follow the typing.
        workspace_session(state).revision.update([](std::uint64_t& n) { ++n; });
    });

    auto* status = new PlainLabel({}, page);
    status->setObjectName(QStringLiteral("workspace_status"));
    column->addWidget(status);

    // The row list and the empty state below both take the spare height. The effect styles them
    // from the same list state, so that one gives way to the other.
    auto* rows = new WorkspaceRowList(state, page);
    rows->setObjectName(QStringLiteral("workspace_rows"));
    column->addWidget(rows, 1);

    auto* empty = new QWidget(page);
    empty->setObjectName(QStringLiteral("workspace_empty_state"));
    auto* empty_column = new QVBoxLayout(empty);
    auto* badge = new PlainLabel({}, empty);
    auto* empty_title = new PlainLabel({}, empty);
    empty_title->setObjectName(QStringLiteral("workspace_empty_title"));
    empty_title->setFont(bold);
    auto* description = new PlainLabel({}, empty);
    description->setWordWrap(true);
    auto* action = new QPushButton(empty);
    action->setObjectName(QStringLiteral("workspace_empty_action"));
    set_tooltip_text(*action, QStringLiteral("Recover the workspace panel"));
    for (QWidget* w : {static_cast<QWidget*>(badge), static_cast<QWidget*>(empty_title),
                       static_cast<QWidget*>(description), static_cast<QWidget*>(action)}) {
        empty_column->addWidget(w);
    }
    empty_column->addStretch(1);
    column->addWidget(empty, 1);
    // The button acts for the state it was last shown for, which the effect below stores on it.
    QObject::connect(action, &QPushButton::clicked, page, [&state, action] {
        // Reads back the number that the effect stored with setProperty. Taking the stored state
        // and not computing a new one ties the click to the label the user saw, even if the model
        // has moved on since.
        const auto kind = static_cast<WorkspaceListState>(action->property(empty_state_kind).toInt());
        run_workspace_empty_state_action(state, kind);
    });

    auto* hint = new PlainLabel(
        QStringLiteral("Click to select · Ctrl/Cmd-click toggles · Shift-click or Shift+Arrow selects a range"), page);
    hint->setObjectName(QStringLiteral("workspace_hint"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    // The panel cells are read inside the style function, so the page's look is worked out again
    // when a panel is shown or hidden or the dock switches pages.
    bind_style(*page,
               [&state] { return style_workspace_body(left_dock_palette(state), left_dock_panels(state.cells())); });
    bind_style(*header_row, [] { return style_panel_header_row(); });
    bind_style(*filter_row, [&state] { return style_workspace_filter_row(left_dock_palette(state)); });
    bind_style(*filter, [&state] { return style_workspace_filter_field(left_dock_palette(state)); });
    bind_style(*status, [] { return style_workspace_status_line(); });
    bind_style(*hint, [&state] { return style_workspace_hint(left_dock_palette(state)); });
    // The model is plain data that cannot announce a change, so the revision is read first and its
    // value dropped: that read is what makes the effect run again. Code that changes the model
    // without bumping the revision leaves this page stale.
    bind_effect(
        *page, [&state, title, refresh, close, filter, status, rows, empty, badge, empty_title, description, action] {
            (void)workspace_session(state).revision.get();
            const UiPalette palette = left_dock_palette(state);
            const WorkspaceModel& model = workspace_session(state).model;
            title->setText(qt(workspace_header_text(model.roots.size())));
            refresh->setEnabled(!model.roots.empty());
            close->setEnabled(!model.roots.empty());
            // Written only when it differs, which happens when something other than typing changed
            // the filter. Setting the text on each run would move the cursor to the end and drop
            // the undo history while the user types.
            if (filter->text().toStdString() != model.filter) filter->setText(qt(model.filter));
            status->setText(qt(workspace_status_line(model.status, model.selection.selected.size())));
            const WorkspaceListState list = compute_workspace_list_state(model);
            apply_style(*rows, style_full_size_hidden_unless_tree(static_cast<std::uint8_t>(list)));
            Style empty_look = style_page_column_24();
            apply_style(*empty, empty_look.hide_when(list == WorkspaceListState::rows));
            // A state without texts falls back to a default value, so the labels are still
            // overwritten and do not keep the words of the state shown before.
            const auto text = panel_empty_state(EmptyStatePanel::folder_as_workspace, static_cast<std::uint8_t>(list))
                                  .value_or(PanelEmptyState{});
            badge->setText(qt(text.glyph));
            empty_title->setText(qt(text.title));
            description->setText(qt(text.body));
            // Must be stored in the same run that sets the button's label, as the click handler
            // acts on this value.
            action->setProperty(empty_state_kind, static_cast<int>(list));
            const std::string_view action_label = workspace_panel_action_label(list);
            action->setText(qt(action_label));
            apply_style(*action, style_hidden_without_action_label(action_label));
            // A filter of nothing but spaces counts as blank here, so the labels keep their
            // unfiltered form.
            const bool filtered = !trim_unicode(model.filter).empty();
            std::vector<WorkspaceNode> nodes;
            std::vector<QString> labels;
            std::vector<Style> looks;
            // Each row adds exactly one label, one node and one look, so the three lists stay
            // parallel; set_rows relies on that.
            for (const WorkspaceRow& row : visible_workspace_rows(model)) {
                const auto node = workspace_row_node(model.index, row);
                const bool is_selected = node && model.selection.selected.contains(*node);
                labels.push_back(row_label(model, row, filtered, is_selected));
                // A row that no longer resolves to a node gets an empty one as a placeholder.
                // Skipping it would shift the nodes after it against their labels, and a click
                // would reach the wrong row.
                nodes.push_back(node.value_or(WorkspaceNode{}));
                // Root rows stand out in bold.
                looks.push_back(row.index ? style_selectable_row_full_width(palette, is_selected)
                                          : style_selectable_row_flex_bold(palette, is_selected));
            }
            rows->set_rows(std::move(nodes), labels, looks);
            // set_rows has just thrown away all items and with them Qt's current row, so it is
            // restored from the model's focus. Key presses start from that row. If the filter
            // hides the focused node, nothing is restored and there is no current row.
            if (const auto& focus = model.selection.focus) {
                // The nodes are read back from the list because the local vector was moved into
                // it.
                const auto& all = rows->nodes();
                if (const auto it = std::find(all.begin(), all.end(), *focus); it != all.end()) {
                    const int index = static_cast<int>(it - all.begin());
                    // NoUpdate moves the current row without touching Qt's own selection, since
                    // the selection lives in the model.
                    rows->setCurrentRow(index, QItemSelectionModel::NoUpdate);
                    rows->scrollToItem(rows->item(index));
                }
            }
        });
    return page;
}

QPushButton* make_switch_button(SettingsAccess settings, QWidget* parent, bool projects) {
    auto* button = new QPushButton(projects ? QStringLiteral("Projects") : QStringLiteral("Workspace"), parent);
    button->setObjectName(projects ? QStringLiteral("dock_switch_projects") : QStringLiteral("dock_switch_workspace"));
    set_tooltip_text(*button,
                     projects ? QStringLiteral("Show Project Panels") : QStringLiteral("Show Folder as Workspace"));
    button->setCheckable(true);
    // The click only sets the cell and the status text. The styles and check marks that read the
    // cell follow from it.
    QObject::connect(button, &QPushButton::clicked, button, [settings, projects] {
        settings.cells.left_dock_project_page.set(projects);
        set_status_text(settings.cells, projects ? "Projects panel" : "Workspace panel");
    });
    const LeftDockPage page = projects ? LeftDockPage::projects : LeftDockPage::workspace;
    bind_style(*button, [settings, page] {
        const LeftDockPanels panels = left_dock_panels(settings.cells);
        Style style = style_compact_toggle_button_page(left_dock_palette(settings), page, panels.page);
        return std::move(style.apply(style_shown_with_side_panel(page, panels)));
    });
    // Both buttons compare the same cell with their own side: when it turns true, Projects becomes
    // checked and Workspace unchecked, whether a click or other code set it.
    bind_effect(*button, [settings, button, projects] {
        button->setChecked(settings.cells.left_dock_project_page.get() == projects);
    });
    return button;
}

}  // namespace

WorkspaceRowList::WorkspaceRowList(AppState& state, QWidget* parent) : QListWidget(parent), state_(state) {
    // Qt's selection is off because the selected rows are those in the model, drawn through each
    // row's style. Turning it on would give a second selection that the commands know nothing of.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Lets Qt take one row's size for the others instead of measuring each, which matters with up
    // to 10,000 rows. It holds only while the rows share one height.
    setUniformItemSizes(true);
    use_styled_rows(*this);
}

// Replaces all rows. The nodes and looks must be at least as long as the labels, since the loop
// counts by the labels and indexes all three.
void WorkspaceRowList::set_rows(std::vector<WorkspaceNode> nodes, const std::vector<QString>& labels,
                                const std::vector<Style>& looks) {
    // Deletes the items together with the remove buttons set on them, so pointers to either are
    // dead after this call.
    clear();
    available_.clear();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Giving the list as parent appends the item, so item i, nodes_[i] and available_[i]
        // describe the same row.
        auto* item = new QListWidgetItem(labels[i], this);
        apply_row_style(*item, looks[i]);
        // Availability is judged by the exact label text. A change of that wording where the
        // labels are made must be matched here, or such rows would begin to answer clicks and
        // keys.
        available_.push_back(labels[i] != QStringLiteral("Unavailable"));
        const WorkspaceNode& node = nodes[i];
        // Only root rows go on to get a button: a placeholder has an empty root, and an entry has
        // a relative path.
        if (node.root.empty() || !node.relative_path.empty()) continue;
        // The root row's own remove button, at its right end over the row's label.
        auto* cell = new QWidget(this);
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 4, 0);
        layout->addStretch(1);
        auto* remove = new QPushButton(QStringLiteral("×"), cell);
        remove->setObjectName(QStringLiteral("workspace_root_remove"));
        layout->addWidget(remove);
        // Queued: removing the root rebuilds the rows, this button among them.
        QObject::connect(
            remove, &QPushButton::clicked, this,
            [this, root = node.root] { remove_workspace_roots(state_, std::span(&root, 1), 0); }, Qt::QueuedConnection);
        setItemWidget(item, cell);
    }
    // Moved only after the loop, which reads the nodes by reference. The button handlers hold
    // their own copy of the root and do not depend on this vector.
    nodes_ = std::move(nodes);
}

// Gives null for row -1, which Qt reports for a point below the last row or when there is no
// current row, for a row past the end and for an unavailable row. The pointer reaches into nodes_
// and is good only until the next set_rows.
const WorkspaceNode* WorkspaceRowList::node_at(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= nodes_.size() || !available_[static_cast<std::size_t>(row)]) {
        return nullptr;
    }
    return &nodes_[static_cast<std::size_t>(row)];
}

// The base class is not called, so a press does not move Qt's current row by itself; that follows
// from the model's focus when the effect runs.
void WorkspaceRowList::mousePressEvent(QMouseEvent* event) {
    const WorkspaceNode* node = node_at(indexAt(event->position().toPoint()).row());
    if (!node) return;
    // Copied before any command runs: a change of selection can rebuild the rows and replace
    // nodes_, which would leave the pointer dangling. The double-click and key handlers copy for
    // the same reason.
    const WorkspaceNode clicked = *node;
    if (event->button() == Qt::LeftButton) {
        apply_workspace_selection(state_, clicked, mode_from(event->modifiers()));
    } else if (event->button() == Qt::RightButton &&
               !workspace_session(state_).model.selection.selected.contains(clicked)) {
        // A right click on an unselected row selects just that row. On a selected one the
        // selection stays, so with three files selected the context menu still offers all three.
        apply_workspace_selection(state_, clicked, WorkspaceSelectMode::replace);
    }
}

void WorkspaceRowList::mouseDoubleClickEvent(QMouseEvent* event) {
    const WorkspaceNode* node = node_at(indexAt(event->position().toPoint()).row());
    if (!node || event->button() != Qt::LeftButton) return;
    const WorkspaceNode clicked = *node;
    // The selection is applied before the activation, so the activated row is handled with the
    // selection already up to date.
    apply_workspace_selection(state_, clicked, mode_from(event->modifiers()));
    activate_workspace_row(state_, file_commands(state_), clicked);
}

void WorkspaceRowList::keyPressEvent(QKeyEvent* event) {
    const WorkspaceNode* node = node_at(currentRow());
    // Without a usable current row, or with Alt held, the key goes to Qt's own handling.
    if (!node || (event->modifiers() & Qt::AltModifier)) {
        QListWidget::keyPressEvent(event);
        return;
    }
    const WorkspaceNode current = *node;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Up:
            navigate_workspace_rows(state_, current, WorkspaceStep::up, extend);
            return;
        case Qt::Key_Down:
            navigate_workspace_rows(state_, current, WorkspaceStep::down, extend);
            return;
        case Qt::Key_Home:
            navigate_workspace_rows(state_, current, WorkspaceStep::home, extend);
            return;
        case Qt::Key_End:
            navigate_workspace_rows(state_, current, WorkspaceStep::end, extend);
            return;
        case Qt::Key_Space:
            // Space acts like a click on the current row with the same modifiers: alone it
            // replaces the selection, with Ctrl it toggles the row, with Shift it selects a range.
            apply_workspace_selection(state_, current, mode_from(event->modifiers()));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The current row can lie outside the selection, for instance after it was toggled
            // off. It is then selected alone first; if it is already selected, a selection of
            // several rows is kept.
            if (!workspace_session(state_).model.selection.selected.contains(current)) {
                apply_workspace_selection(state_, current, WorkspaceSelectMode::replace);
            }
            activate_workspace_row(state_, file_commands(state_), current);
            return;
        default:
            QListWidget::keyPressEvent(event);
    }
}

void WorkspaceRowList::contextMenuEvent(QContextMenuEvent* event) {
    const WorkspaceNode* node = node_at(indexAt(event->pos()).row());
    if (!node) return;
    QMenu* menu = build_workspace_context_menu(state_, workspace_session(state_).model, *node, this);
    // popup returns at once while the menu stays open, so the menu cannot be a local object; it
    // deletes itself on closing instead of piling up under the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

LeftDockPanels left_dock_panels(const AppSignals& cells) {
    LeftDockPanels panels;
    panels.workspace_shown = cells.workspace_panel_shown.get();
    // The cell is read on the left of the || so that each one is read even after a shown panel was
    // found. The other way round, a first panel that is shown would cut off the reads of the rest,
    // and a style using this would miss their changes.
    for (const auto& shown : cells.project_panel_shown)
        panels.any_project_shown = shown.get() || panels.any_project_shown;
    panels.page = cells.left_dock_project_page.get() ? LeftDockPage::projects : LeftDockPage::workspace;
    return panels;
}

// The theme comes from plain settings, so the settings revision is read first for the sake of the
// effect or style that calls this; that is how a change of theme reaches it.
UiPalette left_dock_palette(SettingsAccess settings) {
    (void)settings.cells.settings_revision.get();
    return make_ui_palette(settings.cell.settings.editor.theme);
}

QMenu* build_workspace_context_menu(MenuCommands table, const WorkspaceModel& model, const WorkspaceNode& clicked,
                                    QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("workspace_context_menu"));
    menu->setTitle(QStringLiteral("Workspace"));
    // What the menu acts on is gathered once, here, and shared read-only by all its items. A
    // selection that changes while the menu is open alters neither the labels nor what the items
    // work on.
    const WorkspaceMenuOffer offer =
        std::make_shared<const WorkspaceMenuGathering>(gather_workspace_menu(model, clicked));
    const WorkspaceMenuGathering& g = *offer;
    const auto add = [&](std::string_view label, WindowCommand command) {
        add_item_command(*menu, table, label, command, offer);
    };
    // The singular is used for exactly one file; both none and several give the plural. The folder
    // and root labels below follow the same rule.
    add(g.selected_files == 1 ? "Open File" : "Open Selected Files", WindowCommand::workspace_open_files);
    add(g.folders_to_reveal.size() == 1 ? "Open Containing Folder" : "Open Containing Folders",
        WindowCommand::workspace_reveal_folders);
    menu->addSeparator();
    add("Copy Relative Path(s)", WindowCommand::workspace_copy_relative_paths);
    add("Copy Full Path(s)", WindowCommand::workspace_copy_full_paths);
    menu->addSeparator();
    add(g.roots_to_remove.size() == 1 ? "Remove Root" : "Remove Selected Roots", WindowCommand::workspace_remove_roots);
    return menu;
}

void build_left_dock(AppState& state, QWidget& dock) {
    auto* column = new QVBoxLayout(&dock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* strip = new QWidget(&dock);
    strip->setObjectName(QStringLiteral("left_dock_strip"));
    auto* switches = new QHBoxLayout(strip);
    // The last argument picks the side: false makes the Workspace button, true the Projects
    // button.
    switches->addWidget(make_switch_button(state, strip, false));
    switches->addWidget(make_switch_button(state, strip, true));
    switches->addStretch(1);
    column->addWidget(strip);
    bind_dock_switch_row_style(state, *strip);
    // Both pages are built at once and stay in the column with equal stretch. Switching sets a
    // cell that their styles can react to; nothing is rebuilt or taken out of the layout here.
    column->addWidget(build_workspace_page(state, &dock), 1);
    column->addWidget(build_project_panels(state, &dock), 1);
}

}  // namespace quillmark::app
