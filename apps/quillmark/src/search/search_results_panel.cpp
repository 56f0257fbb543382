/*
 * Shows the search results as a list of file headers and matches, and turns clicks and keys on it
 * into selecting, folding and opening. The state sits in the session's SearchResultsPanelModel,
 * whose fields are mostly plain values: a function changes them, refreshes the navigation text,
 * then bumps view_revision, and an effect bound to the panel copies the model into the widgets.
 * Opening a match in a file that is not open yet parks it in pending_navigation; a second effect
 * reveals it once that document is active. results_generation tells a late reveal that its results
 * were replaced.
 */
#include "search/search_results_panel.hpp"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/text/text_source.hpp"
#include "quillmark/ui/search_results_styles.hpp"
#include "search/find_window_commands.hpp"
#include "search/search_results_actions.hpp"
#include "widgets/dock_pages.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"

namespace quillmark::app {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Headers and matches share one height, which the list relies on: it is set to uniform item sizes.
// Only the wrap setting changes the height, for all rows together.
constexpr int row_height_plain = 30;
constexpr int row_height_wrapped = 52;
constexpr int position_width = 124;
constexpr int match_row_padding = 12;
constexpr int file_row_padding = 9;

int row_height(const SearchResultsPanelModel& model) { return model.wrap ? row_height_wrapped : row_height_plain; }

// Makes the panel's effect run again. The rows, selection, collapsed groups and wrap flag are
// plain fields that nothing watches, so a change to them shows up only after this call. Call it
// last, when the model is consistent again.
void changed_view(SearchResultsPanelModel& model) {
    model.view_revision.update([](std::uint64_t& value) { ++value; });
}

// The text is kept in the model and the effect merely copies it to the label. It depends on the
// results, the selection and the rows, so it has to be rebuilt after any of them changes and
// before changed_view.
void update_navigation_text(SearchResultsPanelModel& model) {
    model.navigation_text = search_results_navigation_text(model.results, model.selection, model.rows);
}

// Finds a row by value with a linear search. Nothing comes back when the row is not listed now,
// for instance a match whose group is collapsed or a row kept from earlier results.
std::optional<std::size_t> position_of(const SearchResultsPanelModel& model, SearchResultRow row) {
    const auto at = std::ranges::find(model.rows, row);
    if (at == model.rows.end()) return std::nullopt;
    return static_cast<std::size_t>(at - model.rows.begin());
}

// The last step of opening a result, once its document is open: reveal the hit there when the text
// at its range still is the match, and say the result is stale otherwise.
void reveal_hit_in_document(FindAccess search, const SearchResultHit& hit, DocumentId id) {
    const DocumentEntry* entry = search.documents.store.find_document_entry(id);
    // The entry is tested first, as its text is read right after. Comparing the bytes at the
    // stored range catches edits made since the search: if ten bytes were typed above the hit, the
    // range 200 to 205 now covers other text and nothing is revealed.
    if (entry == nullptr || !rope_range_equals(TextSource(entry->text), hit.byte_start, hit.byte_end, hit.match_text)) {
        set_status_text(search.documents.cells, "Search result is stale; run Find All again");
        return;
    }
    reveal_document_range(search, LastSearchMatch{id, hit.byte_start, hit.byte_end});
    set_status_text(search.documents.cells, fmt::format("{}:{}:{}", hit.display_path, hit.line, hit.column));
}

// The list's rows, drawn from the model: a header label, or the position and the context with
// the first occurrence of the match text in bold.
class ResultsListModel final : public QAbstractListModel {
public:
    explicit ResultsListModel(AppState& state, QObject* parent) : QAbstractListModel(parent), state_(state) {}
    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(search_results_model(state_).rows.size());
    }
    // Besides the standard roles there are four of its own, which the delegate reads: UserRole is
    // the context of a match, +1 its match text, +2 whether the row is selected and +3 whether it
    // has the focus. A header answers UserRole with an invalid QVariant, and that is how the
    // delegate tells the two kinds of row apart.
    QVariant data(const QModelIndex& index, int role) const override {
        const SearchResultsPanelModel& model = search_results_model(state_);
        // The view may still hold an index from before the rows were replaced, as the reset comes
        // later, from the effect. Such an index gets an empty answer instead of reading past the
        // end.
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= model.rows.size()) return {};
        const SearchResultRow row = model.rows[static_cast<std::size_t>(index.row())];
        // The row shows its selection and focus by its colours; the words are for assistive tools.
        if (role == Qt::DisplayRole) {
            if (row.kind == SearchResultRowKind::file_header) {
                return qt(search_result_header_label(model.results, model.collapsed, row.index));
            }
            return qt(search_result_position_label(model.results, row.index));
        }
        if (role == Qt::AccessibleTextRole) {
            if (row.kind == SearchResultRowKind::file_header) {
                return qt(search_result_header_text(model.results, model.selection, model.collapsed, row.index));
            }
            return qt(search_result_position_text(model.results, model.selection, row.index));
        }
        if (role == Qt::UserRole && row.kind == SearchResultRowKind::match) {
            // A text and not an empty QVariant, because without a valid context the delegate would
            // draw this match as a file header.
            if (row.index >= model.results.results->size()) return QStringLiteral("Result no longer available");
            return qt((*model.results.results)[row.index].context);
        }
        if (role == Qt::UserRole + 1 && row.kind == SearchResultRowKind::match &&
            row.index < model.results.results->size()) {
            return qt((*model.results.results)[row.index].match_text);
        }
        if (role == Qt::UserRole + 2) return model.selection.selected.contains(row);
        if (role == Qt::UserRole + 3) return model.selection.focused_row == row;
        return {};
    }
    // Tells the view to drop what it knows and ask again. The rows have been swapped in the panel
    // model by then, so no single insertions or removals are reported.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    AppState& state_;
};

// Draws `text` in `area` with [at, at + length) in bold and `emphasis`: wrapped over as many lines
// as fit when `wrap`, else on one line that ends in an ellipsis where it does not fit.
void draw_context(QPainter& painter, const QRect& area, QString text, qsizetype at, qsizetype length, const QFont& font,
                  const QColor& normal, const QColor& emphasis, bool wrap) {
    const QFontMetrics metrics(font);
    if (!wrap && metrics.horizontalAdvance(text) > area.width()) {
        // Example: 80 characters are cut to 50, the last being the ellipsis, so 49 are kept. A
        // match at 45 of length 10 keeps min(10, 49 - 45) = 4 bold characters; one at 60 is gone,
        // and at becomes -1, which means no bold at all.
        text = metrics.elidedText(text, Qt::ElideRight, area.width());
        // The ellipsis may cut into the match, or drop it.
        const qsizetype kept = text.size() - 1;
        if (at >= kept) at = -1;
        if (at >= 0) length = std::min(length, kept - at);
    }
    QTextLayout layout(text, font);
    QTextOption options;
    options.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(options);
    // A position of -1 comes from an empty match text, from a match text that does not occur in
    // the context, or from the cut above. The text is then drawn in the normal colour throughout.
    if (at >= 0 && length > 0) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(at);
        range.length = static_cast<int>(length);
        range.format.setFontWeight(QFont::Bold);
        range.format.setForeground(emphasis);
        layout.setFormats({range});
    }
    qreal height = 0;
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop. Each line
    // is placed below the sum of the heights before it, and the final sum serves to centre the
    // block.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    painter.save();
    painter.setClipRect(area);
    painter.setPen(normal);
    // Centres the block: 42 pixels of text in an area 52 high start 5 below its top. Text taller
    // than the area starts at the top instead, so the first lines stay readable and the clip cuts
    // off the last ones.
    const qreal top = area.top() + std::max<qreal>(0, (area.height() - height) / 2);
    layout.draw(&painter, QPointF(area.left(), top));
    painter.restore();
}

class ResultsRowDelegate final : public QStyledItemDelegate {
public:
    ResultsRowDelegate(AppState& state, QObject* parent) : QStyledItemDelegate(parent), state_(state) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), row_height(search_results_model(state_))};
    }
    // Colours come from the model's own selection and focus roles, not from the style option's
    // selected state, since the view's built-in selection is switched off. A header is drawn and
    // left early; both ways out restore the painter saved at the start.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const UiPalette palette = make_ui_palette(state_.handles.settings.settings.editor.theme);
        const bool selected = index.data(Qt::UserRole + 2).toBool();
        const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
        const QString label = index.data(Qt::DisplayRole).toString();
        const QVariant context = index.data(Qt::UserRole);
        QFont bold = option.font;
        bold.setBold(true);
        // No context means a file header: one bold label over the full width with a border line
        // along the bottom.
        if (!context.isValid()) {
            const SearchResultRowColours colours = search_result_file_row_colours(palette, selected, hovered);
            painter->fillRect(option.rect, to_qcolor(colours.background));
            painter->setPen(to_qcolor(search_result_file_row_border(palette)));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->setPen(to_qcolor(colours.text));
            painter->setFont(bold);
            painter->drawText(option.rect.adjusted(file_row_padding, 0, -file_row_padding, 0),
                              Qt::AlignVCenter | Qt::AlignLeft, label);
            painter->restore();
            return;
        }
        const auto* view = qobject_cast<const QWidget*>(option.widget);
        // The focus mark needs both the focused row in the model and keyboard focus in the view,
        // so it disappears while the user works elsewhere although the model still remembers the
        // row.
        const SearchResultRowColours colours = search_result_row_colours(
            palette, {.selected = selected,
                      .stripe = index.row() % 2 == 1,
                      .hovered = hovered,
                      .focused = view && view->hasFocus() && index.data(Qt::UserRole + 3).toBool()});
        painter->fillRect(option.rect, to_qcolor(colours.background));
        // The position label: 124 wide, padded 6 × 2, on a faint tint of the text colour.
        const QRect position(option.rect.left() + match_row_padding, option.rect.top() + 2, position_width,
                             option.rect.height() - 4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(to_qcolor(at_percent(palette.text, 8)));
        painter->drawRoundedRect(position, 3, 3);
        QFont position_font = bold;
        position_font.setPixelSize(10);
        painter->setFont(position_font);
        painter->setPen(to_qcolor(colours.text));
        const QRect position_text = position.adjusted(6, 0, -6, 0);
        painter->drawText(position_text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(position_font).elidedText(label, Qt::ElideRight, position_text.width()));
        // The context starts after the padding, the position label and a gap of 8, so 12 + 124 + 8
        // = 144 from the left, and stops 12 before the right edge. A row 600 wide leaves 444 for
        // it.
        const QRect rest = option.rect.adjusted(match_row_padding + position_width + 8, 0, -match_row_padding, 0);
        const QString text = context.toString();
        const QString match = index.data(Qt::UserRole + 1).toString();
        QFont context_font = option.font;
        context_font.setPixelSize(11);
        const QColor normal = to_qcolor(colours.text);
        // On a selected row accent text would vanish into the accent fill: the weight alone marks it.
        const QColor emphasis = selected ? normal : to_qcolor(palette.accent);
        draw_context(*painter, rest, text, match.isEmpty() ? -1 : text.indexOf(match), match.size(), context_font,
                     normal, emphasis, search_results_model(state_).wrap);
        painter->restore();
    }

private:
    AppState& state_;
};

// A primary click extends with Shift, toggles with Ctrl (without the Windows key), else replaces.
SelectMode click_mode(Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ShiftModifier)) return SelectMode::extend;
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::MetaModifier)) return SelectMode::toggle;
    return SelectMode::replace;
}

// Passes input on to the panel's functions and keeps no selection of its own. The built-in
// selection is off and mouse presses do not reach the base class, so the selection in the model is
// the one that counts for painting, keys and actions.
class ResultsListView final : public QListView {
public:
    ResultsListView(AppState& state, QWidget* parent) : QListView(parent), state_(state) {
        setObjectName(QStringLiteral("search_results_list"));
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The panel's keys go first. What the handler turns down, such as arrows with Alt held or
        // plain letters, gets the usual QListView treatment.
        if (handle_search_results_key(state_, *event)) return;
        QListView::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Taken before the row is looked up, so a click on the empty space below the last row
        // still brings the keyboard to the list.
        setFocus(Qt::MouseFocusReason);
        const auto row = row_at(event->position().toPoint());
        if (!row) return;
        SearchResultsPanelModel& model = search_results_model(state_);
        if (event->button() == Qt::LeftButton) {
            // A right click on a row that is already selected leaves the selection alone, so the
            // menu can act on several files. On an unselected row it first makes that row the
            // selection, and the menu then opens for what was clicked.
            select_search_result(state_, *row, click_mode(event->modifiers()));
        } else if (event->button() == Qt::RightButton && !model.selection.selected.contains(*row)) {
            select_search_result(state_, *row, SelectMode::replace);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        const auto row = row_at(event->position().toPoint());
        if (!row || event->button() != Qt::LeftButton) return;
        select_search_result(state_, *row, click_mode(event->modifiers()));
        open_search_result(state_, *row);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        const auto row = row_at(event->pos());
        if (!row) return;
        QMenu* menu = build_search_results_context_menu(state_, state_, *row, this);
        // popup returns at once, so nobody is left here to delete the menu. Without this attribute
        // each menu would live on as a child of the list until the list itself goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        // Measured after the base class has laid out the view. The key handler divides this height
        // by the row height to learn how many rows Page Up and Page Down move.
        search_results_model(state_).viewport_height = viewport()->height();
    }

private:
    // Maps a point to a row by value, so callers can keep using it after a selection or a fold has
    // rebuilt the rows. The bounds check covers an index the view still holds for a longer, older
    // list.
    std::optional<SearchResultRow> row_at(QPoint point) const {
        const QModelIndex index = indexAt(point);
        const SearchResultsPanelModel& model = search_results_model(state_);
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= model.rows.size()) return std::nullopt;
        return model.rows[static_cast<std::size_t>(index.row())];
    }
    AppState& state_;
};

QPushButton* toolbar_button(QWidget* parent, const QString& label, const QString& tooltip, const char* name) {
    auto* button = new QPushButton(label, parent);
    set_tooltip_text(*button, tooltip);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// What the page shown instead of the list says, and which tab of the find dialog its button opens.
// The pointers refer to string literals in UTF-8, so nothing has to be freed.
struct EmptyStateTexts {
    const char* heading;
    const char* hint;
    const char* button;
    FindDialogTab tab;
};

// The number comes from search_results_empty_state, where 0 means the list is shown. The effect
// asks for texts in that case too; it gets the default ones and sets them on a page that stays
// hidden.
EmptyStateTexts empty_state_texts(int state) {
    switch (state) {
        case 1:
            return {"No search results yet", "Run Find All to collect navigable matches here.", "Open Find\u2026",
                    FindDialogTab::find};
        case 3:
            return {"Search operation complete", "Review the summary above or adjust the search options.",
                    "Open Replace\u2026", FindDialogTab::replace};
        default:
            return {"No matches found", "Adjust the search text or options, then try again.", "Edit search\u2026",
                    FindDialogTab::find};
    }
}

// Creates the toolbar, the list, the empty page and the summary strip, connects the buttons, and
// binds two effects that keep the widgets in step with the model. The widgets are children of the
// panel and go with it. The callbacks hold the state and the model by reference, so both must
// outlive the panel.
QWidget* build_panel(AppState& state, QWidget& host) {
    SearchResultsPanelModel& model = search_results_model(state);
    auto* panel = new QWidget(&host);
    panel->setObjectName(QStringLiteral("search_results_panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QWidget(panel);
    toolbar->setObjectName(QStringLiteral("search_results_toolbar"));
    toolbar->setFixedHeight(34);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(7, 0, 7, 0);
    bar->setSpacing(3);
    // The three texts end in an ellipsis where they do not fit: a long query or path must never
    // widen the panel, and with it the main window, past the screen.
    auto* title = new PlainLabel(QString(), toolbar);
    title->set_elide(true);
    title->setObjectName(QStringLiteral("search_results_title"));
    QFont title_font = title->font();
    title_font.setBold(true);
    title->setFont(title_font);
    bar->addWidget(title, 1);
    QPushButton* collapse = toolbar_button(toolbar, QStringLiteral("\u2212"),
                                           QStringLiteral("Collapse all result groups"), "results_collapse");
    QPushButton* expand =
        toolbar_button(toolbar, QStringLiteral("+"), QStringLiteral("Expand all result groups"), "results_expand");
    QPushButton* copy =
        toolbar_button(toolbar, QStringLiteral("Copy"), QStringLiteral("Copy search results"), "results_copy");
    QPushButton* export_button =
        toolbar_button(toolbar, QStringLiteral("Export\u2026"),
                       QStringLiteral("Export Search Results as text, CSV, or Quillmark JSON"), "results_export");
    QPushButton* import_button =
        toolbar_button(toolbar, QStringLiteral("Import\u2026"),
                       QStringLiteral("Open a Quillmark Search Results JSON file"), "results_import");
    QPushButton* open_files =
        toolbar_button(toolbar, QStringLiteral("Open"), QStringLiteral("Open selected result files"), "results_open");
    QPushButton* paths =
        toolbar_button(toolbar, QStringLiteral("Paths"), QStringLiteral("Copy selected full paths"), "results_paths");
    QPushButton* wrap = toolbar_button(toolbar, QStringLiteral("Wrap"),
                                       QStringLiteral("Wrap long Search Results lines"), "results_wrap");
    // A click flips the button's own check mark as well as model.wrap. The effect then sets the
    // mark from the model, so the two agree even when wrapping was toggled from elsewhere.
    wrap->setCheckable(true);
    QPushButton* clear =
        toolbar_button(toolbar, QStringLiteral("Clear"), QStringLiteral("Clear search results"), "results_clear");
    QPushButton* close =
        toolbar_button(toolbar, QStringLiteral("\u00d7"), QStringLiteral("Close search results"), "results_close");
    close->setFixedSize(24, 24);
    for (QPushButton* button :
         {collapse, expand, copy, export_button, import_button, open_files, paths, wrap, clear, close}) {
        bar->addWidget(button);
    }
    column->addWidget(toolbar);

    auto* list_model = new ResultsListModel(state, panel);
    auto* list = new ResultsListView(state, panel);
    list->setModel(list_model);
    list->setItemDelegate(new ResultsRowDelegate(state, list));
    column->addWidget(list, 1);

    auto* empty = new QWidget(panel);
    empty->setObjectName(QStringLiteral("search_results_empty"));
    auto* empty_column = new QVBoxLayout(empty);
    empty_column->addStretch(1);
    auto* icon = new QLabel(QStringLiteral("\u2315"), empty);
    auto* heading = new QLabel(empty);
    heading->setObjectName(QStringLiteral("search_results_empty_heading"));
    auto* hint = new QLabel(empty);
    hint->setObjectName(QStringLiteral("search_results_empty_hint"));
    auto* open = new QPushButton(empty);
    open->setObjectName(QStringLiteral("search_results_empty_button"));
    set_tooltip_text(*open, QStringLiteral("Open search options"));
    open->setAutoDefault(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{icon, heading, hint, open}) {
        empty_column->addWidget(widget, 0, Qt::AlignHCenter);
    }
    empty_column->addStretch(1);
    column->addWidget(empty, 1);

    auto* strip = new QWidget(panel);
    strip->setObjectName(QStringLiteral("search_results_strip"));
    auto* strip_row = new QHBoxLayout(strip);
    strip_row->setContentsMargins(9, 5, 9, 5);
    strip_row->setSpacing(8);
    auto* summary = new PlainLabel(QString(), strip);
    summary->set_elide(true);
    summary->setObjectName(QStringLiteral("search_results_summary"));
    QFont small = summary->font();
    small.setPointSize(10);
    QFont small_bold = small;
    small_bold.setBold(true);
    summary->setFont(small_bold);
    auto* navigation = new PlainLabel(QString(), strip);
    navigation->set_elide(true);
    navigation->setObjectName(QStringLiteral("search_results_navigation"));
    navigation->setFont(small);
    strip_row->addWidget(summary, 1);
    strip_row->addWidget(navigation, 1, Qt::AlignRight);
    column->addWidget(strip);

    // The panel is the context object of these connections, so Qt drops them when it is destroyed
    // and none can run with it gone.
    QObject::connect(collapse, &QPushButton::clicked, panel, [&state] { collapse_all_result_groups(state); });
    QObject::connect(expand, &QPushButton::clicked, panel, [&state] { expand_all_result_groups(state); });
    QObject::connect(copy, &QPushButton::clicked, panel,
                     [&state] { copy_search_results(state, state.clipboard.get()); });
    QObject::connect(export_button, &QPushButton::clicked, panel, [&state] { export_search_results(state); });
    QObject::connect(import_button, &QPushButton::clicked, panel, [&state] { import_search_results(state); });
    QObject::connect(open_files, &QPushButton::clicked, panel, [&state] {
        // No row is named here, unlike in the context menu. The snapshot is taken at the click and
        // used in the same call, so the results cannot change in between.
        open_selected_result_files(state, snapshot_search_results_action(state, std::nullopt));
    });
    QObject::connect(paths, &QPushButton::clicked, panel, [&state] {
        copy_selected_result_paths(state, state.clipboard.get(), snapshot_search_results_action(state, std::nullopt));
    });
    QObject::connect(wrap, &QPushButton::clicked, panel, [&state] { toggle_search_results_wrap(state); });
    // Done while the panel is being built, before a click on Export or Import can start a thread
    // that needs somewhere to reply.
    install_search_results_hand_off(model, *panel);
    // The way to the row's menu from the keyboard, called by handle_search_results_key. A key
    // press has no mouse position, so the menu opens at the centre of the row. It does nothing if
    // the row is no longer listed.
    model.show_context_menu = [&state, list, list_model](SearchResultRow row) {
        const auto position = position_of(search_results_model(state), row);
        if (!position) return;
        const QRect area = list->visualRect(list_model->index(static_cast<int>(*position)));
        QMenu* menu = build_search_results_context_menu(state, state, row, list);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list->viewport()->mapToGlobal(area.center()));
    };
    QObject::connect(clear, &QPushButton::clicked, panel, [&state] { clear_search_results(state); });
    QObject::connect(close, &QPushButton::clicked, panel,
                     [&state] { set_search_results_visible(state.cells(), false); });
    QObject::connect(open, &QPushButton::clicked, panel, [&state, &model] {
        // The state is worked out again at the click and yields the same tab the button's text
        // announces: Replace for state 3, Find for the others.
        open_find_dialog(state, empty_state_texts(search_results_empty_state(model.results)).tab);
    });

    // Reading view_revision ties this effect to changed_view; the rest of what it reads from the
    // model is plain data. It rewrites all the widgets on each run instead of tracking what
    // changed.
    bind_effect(*panel, [&model, list, list_model, title, collapse, expand, copy, export_button, wrap, clear, empty,
                         heading, hint, open, strip, summary, navigation] {
        (void)model.view_revision.get();
        const SearchResultsState& results = model.results;
        const int empty_state = search_results_empty_state(results);
        const bool any = !results.results->empty();
        title->setText(qt(search_results_title_text(results)));
        collapse->setEnabled(any);
        expand->setEnabled(any);
        copy->setEnabled(any);
        export_button->setEnabled(any);
        wrap->setChecked(model.wrap);
        // Results can have a title and no hits, as after a search that found nothing. Clear stays
        // available then, so that message can be removed too.
        clear->setEnabled(any || !results.title.empty());
        // Has to come before the scroll below, which needs an index into the new rows. It also
        // makes the view ask for row heights again after wrapping was toggled.
        list_model->reset();
        list->setWordWrap(model.wrap);
        list->setVisible(empty_state == 0);
        empty->setVisible(empty_state != 0);
        strip->setVisible(empty_state == 0);
        const EmptyStateTexts texts = empty_state_texts(empty_state);
        heading->setText(QString::fromUtf8(texts.heading));
        hint->setText(QString::fromUtf8(texts.hint));
        open->setText(QString::fromUtf8(texts.button));
        summary->setText(qt(search_results_summary_text(results)));
        navigation->setText(qt(model.navigation_text));
        // A request is a position in model.rows and serves once. It is cleared whether or not it
        // was in range, so a later refresh for some other reason does not pull the list back to an
        // old place.
        if (model.scroll_request && *model.scroll_request < model.rows.size()) {
            list->scrollTo(list_model->index(static_cast<int>(*model.scroll_request)));
        }
        model.scroll_request.reset();
    });
    // A hit whose file was being opened is revealed once its document is active.
    // The open finishes its own work (the view's text, its status) first, so the reveal is queued.
    bind_effect(*panel, [&state, &model, panel] {
        // Read ahead of the early returns, so every run of the effect reads it, including those
        // with nothing pending.
        const auto active = state.cells().active_document.get();
        if (!model.pending_navigation || !active) return;
        // Another document may become active while the file is still loading. The pending hit then
        // stays where it is and waits for its own document.
        if (state.handles.document_store.find_document_by_path(model.pending_navigation->path) != *active) return;
        // Taken out of the model before the call is queued, so activating the same document again
        // later does not jump to the hit a second time. The queued call works on its own copy.
        const PendingResultNavigation pending = *std::exchange(model.pending_navigation, std::nullopt);
        QMetaObject::invokeMethod(
            panel,
            [&state, &model, pending, id = *active] {
                // Both are checked on arrival, as things may have changed while the call was
                // queued. A hit taken at generation 4 is dropped if a new search has raised it to
                // 5, and so is one whose document has been closed meanwhile.
                if (pending.generation != model.results_generation) return;
                if (!state.handles.document_store.find_document_entry(id)) return;
                reveal_hit_in_document(state, pending.hit, id);
            },
            Qt::QueuedConnection);
    });
    return panel;
}

}  // namespace

SearchResultsPanelModel& search_results_model(AppState& state) { return find_session(state).results; }
SearchResultsPanelModel& search_results_model(FindSession& session) { return session.results; }

// Replaces the whole result set. Collapsed groups are remembered by index and the selection by
// row, and both would point at unrelated entries in the new results, so they are emptied before
// the rows are built. Raising the generation makes a reveal still pending from the old results
// drop out.
void show_search_results(FindAccess search, SearchResultsState results) {
    SearchResultsPanelModel& model = search.session.results;
    model.results = std::move(results);
    model.collapsed.clear();
    model.selection = {};
    refresh_search_results_view(search);
    set_search_results_visible(search.documents.cells, true);
    ++model.results_generation;
}

// Also hides the panel and raises the generation, so a file still loading for an old result opens
// without a jump. With no results left there is nothing to build, so the rows are emptied
// directly.
void clear_search_results(FindAccess search) {
    SearchResultsPanelModel& model = search.session.results;
    model.results = SearchResultsState{};
    model.collapsed.clear();
    model.selection = {};
    model.rows.clear();
    update_navigation_text(model);
    changed_view(model);
    set_search_results_visible(search.documents.cells, false);
    ++model.results_generation;
}

void set_search_results_visible(AppSignals& cells, bool visible) {
    batch([&] {
        cells.search_results_shown.set(visible);
        if (visible) {
            cells.bottom_panel_page.set(BottomPanelTab::results);
        } else if (cells.bottom_panel_page.peek() == BottomPanelTab::results && cells.command_output_shown.peek()) {
            cells.bottom_panel_page.set(BottomPanelTab::output);
        }
    });
}

void toggle_search_results_wrap(FindAccess search) {
    SearchResultsPanelModel& model = search.session.results;
    model.wrap = !model.wrap;
    changed_view(model);
}

// Rebuilds what follows from the results and the collapsed groups, and has to run after either
// changes. The order matters: the selection is fixed against the new rows, the navigation text
// reads both, and the view is told last.
void refresh_search_results_view(FindAccess search) {
    SearchResultsPanelModel& model = search.session.results;
    model.rows = build_search_result_rows(model.results, model.collapsed);
    fix_selection_after_rebuild(model.selection, model.rows, model.results.group_of_hit);
    update_navigation_text(model);
    changed_view(model);
}

void toggle_result_group(FindAccess search, std::size_t group) {
    SearchResultsPanelModel& model = search.session.results;
    // erase returns 0 when the group was not in the set, meaning it was expanded, and then it is
    // added. One call thus flips either state. A group's number is also the index of its header
    // row.
    if (!model.collapsed.erase(group)) model.collapsed.insert(group);
    refresh_search_results_view(search);
}

void collapse_all_result_groups(FindAccess search) {
    SearchResultsPanelModel& model = search.session.results;
    // Emptied first so that the set ends up holding exactly the current groups: 0, 1 and 2 when
    // there are three.
    model.collapsed.clear();
    for (std::size_t g = 0; g < model.results.groups.size(); ++g) model.collapsed.insert(g);
    refresh_search_results_view(search);
}

void expand_all_result_groups(FindAccess search) {
    search.session.results.collapsed.clear();
    refresh_search_results_view(search);
}

// The row is looked up by value, and one that is no longer listed is ignored. An unchanged
// selection causes no refresh, and a selection over the limit only shows a message. No scroll is
// requested here, so a click does not move the list.
void select_search_result(FindAccess search, SearchResultRow row, SelectMode mode) {
    SearchResultsPanelModel& model = search.session.results;
    const auto position = position_of(model, row);
    if (!position) return;
    switch (select_search_result_rows(model.selection, model.rows, *position, mode)) {
        case SelectAnswer::limit_reached:
            set_status_text(search.documents.cells, selection_limit_text());
            return;
        case SelectAnswer::unchanged:
            return;
        case SelectAnswer::changed:
            update_navigation_text(model);
            changed_view(model);
            return;
    }
}

// Folds or unfolds a header; for a match it goes by the target. An unresolved one gets a message,
// an open document is revealed at once, and a file is either found among the open documents or
// requested, with the reveal left to the panel's effect. Each outcome for a match except a
// successful reveal leaves it to the status text to explain.
void open_search_result(FindAccess search, SearchResultRow row) {
    SearchResultsPanelModel& model = search.session.results;
    if (row.kind == SearchResultRowKind::file_header) {
        toggle_result_group(search, row.index);
        return;
    }
    // The row may come from an earlier, longer list, so its index is checked before use.
    if (row.index >= model.results.results->size()) {
        set_status_text(search.documents.cells, "Search result is unavailable");
        return;
    }
    // The list is shared: the hit stays valid whatever the handlers below show next.
    const auto results = model.results.results;
    const SearchResultHit& hit = (*results)[row.index];
    if (const auto* unresolved = std::get_if<UnresolvedTarget>(&hit.target)) {
        (void)unresolved;
        set_status_text(search.documents.cells, fmt::format("This imported Search Result cannot be opened ({})",
                                                            availability_word(hit.availability)));
        return;
    }
    if (const auto* document = std::get_if<DocumentTarget>(&hit.target)) {
        reveal_hit_in_document(search, hit, document->id);
        return;
    }
    // The same file can be spelled in several ways. The canonical form is what the lookup of open
    // documents, the check for a running load and the pending hit all use from here on.
    const std::filesystem::path path = canonical_path_or_original(std::get<FileTarget>(hit.target).path);
    if (const auto open = search.documents.store.find_document_by_path(path)) {
        activate_document_tab(search.documents, *open);
        reveal_hit_in_document(search, hit, *open);
        return;
    }
    // Needed for file targets that are not open yet: search.files must be set by the time one is
    // activated.
    FileCommandState& files = *search.files;
    // A second activation during the load starts nothing and leaves pending_navigation untouched,
    // so a hit that is already waiting is still the one revealed.
    if (files.files.is_opening(path)) {
        set_status_text(
            search.documents.cells,
            fmt::format("Already opening {}; activate the result again after loading finishes", display_path(path)));
        return;
    }
    // Stored before the request, so it is in place however soon the document becomes active. The
    // generation and path go with it, for the effect to compare.
    model.pending_navigation = PendingResultNavigation{hit, row.index, model.results_generation, path};
    if (const auto refusal = request_open_file(files.host(), files.files, path, {})) {
        // Without this the hit would stay parked, and opening the same file by hand later would
        // jump to it unexpectedly.
        model.pending_navigation.reset();
        set_status_text(search.documents.cells, fmt::format("Could not open Search Result file: {}", *refusal));
    } else if (files.files.is_opening(path)) {
        set_status_text(search.documents.cells, fmt::format("Opening Search Result file {}\u2026", display_path(path)));
    }
}

// Returns true when the key is used up, which includes keys that apply to the list but have
// nothing to act on, and false to let the list view handle it. Navigation keys work without a
// focused row; the keys that act on a row need one.
bool handle_search_results_key(FindAccess search, const QKeyEvent& event) {
    SearchResultsPanelModel& model = search.session.results;
    const auto modifiers = event.modifiers();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const std::size_t count = model.rows.size();
    const bool focused = model.selection.focus_position && *model.selection.focus_position < count;
    std::optional<ResultsNavigationKey> navigation;
    switch (event.key()) {
        case Qt::Key_Down:
            navigation = ResultsNavigationKey::down;
            break;
        case Qt::Key_Up:
            navigation = ResultsNavigationKey::up;
            break;
        case Qt::Key_Home:
            navigation = ResultsNavigationKey::home;
            break;
        case Qt::Key_End:
            navigation = ResultsNavigationKey::end;
            break;
        case Qt::Key_PageDown:
            navigation = ResultsNavigationKey::page_down;
            break;
        case Qt::Key_PageUp:
            navigation = ResultsNavigationKey::page_up;
            break;
        default:
            break;
    }
    if (navigation) {
        // Arrow and page keys with Alt or AltGr are not taken here and go on to the base class.
        if (modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::GroupSwitchModifier)) return false;
        if (count == 0) return true;
        // Whole rows that fit the view: 310 pixels give 310 / 30 = 10 plain rows or 310 / 52 = 5
        // wrapped ones, the fraction being cut. At least 1, so paging still moves in a very low
        // view or before its height is known.
        const auto page = static_cast<std::size_t>(std::max(1.0, model.viewport_height / row_height(model)));
        const std::size_t target = results_navigation_target(*navigation, model.selection.focus_position, count, page);
        // Extending needs a fixed end. With the focus on row 4 and no anchor yet, Shift+Down first
        // makes row 4 the anchor and then extends to the target, row 5.
        if (shift && !model.selection.anchor_row && focused) {
            model.selection.anchor_row = model.rows[*model.selection.focus_position];
            model.selection.anchor_position = model.selection.focus_position;
        }
        const SelectAnswer answer = select_search_result_rows(model.selection, model.rows, target,
                                                              shift ? SelectMode::extend : SelectMode::replace);
        if (answer == SelectAnswer::limit_reached) {
            set_status_text(search.documents.cells, selection_limit_text());
            return true;
        }
        // Reached even when the selection did not change, so pressing End on the last row brings
        // it back into view after the user has scrolled away.
        model.scroll_request = model.selection.focus_position;
        update_navigation_text(model);
        changed_view(model);
        return true;
    }
    const bool needs_focus = event.key() == Qt::Key_Left || event.key() == Qt::Key_Right ||
                             event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ||
                             event.key() == Qt::Key_Space || event.key() == Qt::Key_Menu ||
                             (event.key() == Qt::Key_F10 && shift);
    if (!needs_focus) return false;
    // With no focused row these keys do nothing, yet they count as handled, so the base class does
    // not apply its own meaning to them.
    if (!focused || !model.selection.focused_row) return true;
    const SearchResultRow row = *model.selection.focused_row;
    switch (event.key()) {
        case Qt::Key_Left:
            // Left climbs one step at a time: from a match to its file's header, then from an
            // expanded header to a collapsed one. On a collapsed header it does nothing. Right
            // only undoes the last step and leaves a match alone.
            if (row.kind == SearchResultRowKind::match && row.index < model.results.group_of_hit.size()) {
                select_search_result(search, {SearchResultRowKind::file_header, model.results.group_of_hit[row.index]},
                                     SelectMode::replace);
            } else if (row.kind == SearchResultRowKind::file_header && !model.collapsed.contains(row.index)) {
                toggle_result_group(search, row.index);
            }
            return true;
        case Qt::Key_Right:
            if (row.kind == SearchResultRowKind::file_header && model.collapsed.contains(row.index)) {
                toggle_result_group(search, row.index);
            }
            return true;
        case Qt::Key_Space:
            // With Shift or Ctrl, Space follows the same rules as a click in click_mode. Plain
            // Space opens the row as Enter does, so on a header it folds or unfolds the group.
            if (shift) {
                select_search_result(search, row, SelectMode::extend);
            } else if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::MetaModifier)) {
                select_search_result(search, row, SelectMode::toggle);
            } else {
                open_search_result(search, row);
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            open_search_result(search, row);
            return true;
        default:
            // Only the Menu key and Shift+F10 get this far, as needs_focus let no other key
            // through. The callback is empty until build_panel has set it.
            if (model.show_context_menu) model.show_context_menu(row);
            return true;
    }
}

// The menu entries are installed even when the bottom panel has no page for the results, in which
// case no panel is built. A host that is returned must already have a layout, since the panel is
// added to it.
void install_search_results_panel(AppState& state) {
    install_search_results_menu_commands(state);
    QWidget* host = bottom_panel_page_host(state, BottomPanelTab::results);
    if (host == nullptr) return;
    QWidget* panel = build_panel(state, *host);
    host->layout()->addWidget(panel);
}

}  // namespace quillmark::app
