/*
 * Builds a side-panel page that lists a document's outline symbols. Data flows one way: buttons,
 * the filter field and the empty-state card write cells, and effects bound to the widgets read
 * those cells and fill in texts, looks and rows. The model keeps outline indices and looks each
 * symbol up at drawing time, so a click hands an index, not a symbol, to the jump function. That
 * function checks the index against the current outline, opens folds, selects the symbol and
 * reports the result. The two effects that read the outline return early while the page is not
 * drawn.
 */
#include "panels/function_list_panel.hpp"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "panels/side_panel.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/documents/popup_texts.hpp"
#include "quillmark/panels/function_list.hpp"
#include "quillmark/panels/panel_texts.hpp"
#include "quillmark/ui/side_panel_styles.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "widgets/panel_parts.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// The length is passed explicitly because a string_view need not end in a zero byte.
QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The outline of a document, or none when it is not open.
std::optional<std::span<const OutlineSymbol>> outline_of(AppState& state, std::optional<DocumentId> id) {
    // Two different results matter to callers: none means no document or no view parts for it,
    // while an empty span means an open document without symbols.
    if (!id) return std::nullopt;
    DocumentWindowParts* parts = state.document_views().find(*id);
    if (parts == nullptr) return std::nullopt;
    // The span points into the outline vector held by the document's parts and owns nothing. Use
    // it at once and fetch it again next time; do not keep it in a field or across anything that
    // may replace the outline.
    return std::span<const OutlineSymbol>(parts->styling.requests.outline);
}

// Starts above Qt::UserRole so these values cannot collide with Qt's own roles, such as
// DisplayRole, which carries the name.
enum Role { glyph_role = Qt::UserRole + 1, line_role, highlight_role, index_role };

// Rows are outline indices of the shown document; texts are looked up as they are drawn.
class FunctionListModel final : public QAbstractListModel {
public:
    explicit FunctionListModel(AppState& state, QObject* parent) : QAbstractListModel(parent), state_(state) {}

    // The document and its rows change together between the begin and end of the reset, because an
    // index only means something within its own document's outline. The highlight is left as it
    // is; `set_highlight` changes it separately.
    void set_rows(std::optional<DocumentId> document, std::vector<std::size_t> rows) {
        beginResetModel();
        document_ = document;
        rows_ = std::move(rows);
        endResetModel();
    }

    // Takes an outline index, not a row, so it stays valid when the filter or order changes, and
    // may name a symbol that no row shows.
    void set_highlight(std::optional<std::size_t> index) {
        if (index == highlight_) return;
        highlight_ = index;
        // The symbol's row is not searched for; the whole range is announced instead, which covers
        // both the old and the new highlighted row. With no rows the last index would be row -1,
        // hence the check.
        if (!rows_.empty()) emit dataChanged(this->index(0), this->index(rowCount() - 1), {highlight_role});
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: a valid parent is itself a row, and rows have no children.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const std::size_t outline_index = rows_[static_cast<std::size_t>(index.row())];
        const auto outline = outline_of(state_, document_);
        // Covers three cases with one null pointer: no document, a closed document, and an outline
        // that has become shorter than when the rows were made. With rows {4, 0} and an outline
        // now of 3 symbols, row 0 shows the unavailable texts while row 1 still shows symbol 0.
        const OutlineSymbol* symbol = outline && outline_index < outline->size() ? &(*outline)[outline_index] : nullptr;
        switch (role) {
            case Qt::DisplayRole:
                return QString::fromStdString(
                    function_list_name_cell(symbol ? std::optional<std::string_view>(symbol->name) : std::nullopt));
            case glyph_role:
                return text_of(symbol ? outline_symbol_glyph(symbol->kind) : unavailable_symbol_glyph);
            case line_role:
                return QString::fromStdString(
                    function_list_line_cell(symbol ? std::optional<std::uint64_t>(symbol->line) : std::nullopt));
            case highlight_role:
                // Compares an optional with a plain index: with no highlight the result is false
                // for each row.
                return highlight_ == outline_index;
            case index_role:
                // Answers even when the symbol is gone, so a click on an unavailable row still
                // reaches `function_list_jump`, which reports it.
                return static_cast<qulonglong>(outline_index);
            default:
                return {};
        }
    }

private:
    AppState& state_;
    // The document whose outline `rows_` indexes; none gives unavailable texts for any row left.
    std::optional<DocumentId> document_;
    // Outline indices in display order: with {4, 0, 2} the second row shows outline symbol 0.
    std::vector<std::size_t> rows_;
    std::optional<std::size_t> highlight_;
};

// Kind badge, name cut with an ellipsis, ":line" in a field 43 wide, in the row's look.
class FunctionListDelegate final : public QStyledItemDelegate {
public:
    FunctionListDelegate(AppState& state, QObject* parent) : QStyledItemDelegate(parent), state_(state) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Only the height is taken from this style, and the palette is there because the style
        // function needs one. The style must set a height, as it is read without a check.
        const Style row = style_function_list_row(make_ui_palette(Theme::light), Active::no);
        return {option.rect.width(), static_cast<int>(row.height->value)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The theme is read at each paint and not stored, so a theme change needs a repaint but no
        // new delegate.
        const UiPalette palette = make_ui_palette(state_.handles.settings.settings.editor.theme);
        const bool lit = index.data(highlight_role).toBool();
        const Style row_look = style_function_list_row(palette, lit ? Active::yes : Active::no);
        const Style badge_look = style_function_list_badge(palette);
        const Style name_look = style_function_list_name();
        const Style line_look = style_function_list_line();
        const int gap = static_cast<int>(style_function_list_row_parts().gap.value_or(0));
        // A missing value counts as 0 and halves round away from zero, so 10.5 becomes 11. The
        // values read with `*` or `->` below have no such fallback: the styles must set them.
        const auto px = [](std::optional<float> value) { return static_cast<int>(std::lround(value.value_or(0))); };
        const QColor text = to_qcolor(*row_look.text_colour);
        // The view's painter goes on to other rows, so the pen, brush, fonts and render hint set
        // here are undone by the restore at the end.
        painter->save();
        painter->fillRect(option.rect, to_qcolor(*row_look.background));
        const QRect row = option.rect.adjusted(px(row_look.padding.left), px(row_look.padding.top),
                                               -px(row_look.padding.right), -px(row_look.padding.bottom));
        const int badge_side = static_cast<int>(badge_look.width->value);
        // The +1 makes up for QRect's centre rounding down. In a row from 0 with height 20 the
        // centre is 9; a badge of side 16 starts at 9 - 8 + 1 = 2 and ends at 17, leaving 2 pixels
        // above and below.
        const QRect badge(row.left(), row.center().y() - badge_side / 2 + 1, badge_side, badge_side);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(to_qcolor(*badge_look.background));
        painter->drawRoundedRect(badge, *badge_look.radius, *badge_look.radius);
        QFont badge_font = option.font;
        badge_font.setPixelSize(px(badge_look.font_size));
        badge_font.setBold(badge_look.bold.value_or(false));
        painter->setFont(badge_font);
        painter->setPen(text);
        painter->drawText(badge, Qt::AlignCenter, index.data(glyph_role).toString());
        QFont line_font = option.font;
        line_font.setPixelSize(px(line_look.font_size));
        const int line_width = static_cast<int>(line_look.width->value);
        // QRect's right() is the last pixel inside, so +1 makes the field end exactly there. For a
        // row 300 wide from 0, right() is 299 and a 43 wide field covers 257 to 299.
        const QRect line_field(row.right() - line_width + 1, row.top(), line_width, row.height());
        painter->setFont(line_font);
        painter->drawText(line_field, Qt::AlignRight | Qt::AlignVCenter, index.data(line_role).toString());
        QFont name_font = option.font;
        name_font.setPixelSize(px(name_look.font_size));
        painter->setFont(name_font);
        // The name gets what lies between badge and line field, less a gap on each side. With the
        // badge ending at 15, the field starting at 257 and a gap of 6, it starts at 22 and is 257
        // - 15 - 1 - 12 = 229 wide, ending at 250.
        const QRect name(badge.right() + 1 + gap, row.top(), line_field.left() - badge.right() - 1 - 2 * gap,
                         row.height());
        // Measured with the same font the painter now holds; with another size the cut would not
        // match the drawn width.
        const QString elided =
            QFontMetrics(name_font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, name.width());
        painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter, elided);
        painter->restore();
    }

private:
    AppState& state_;
};

QPushButton* compact_button(QWidget* parent, const QString& text, std::string_view tooltip, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Without focus on click, pressing a button leaves the keyboard where it was, for instance in
    // the filter field.
    button->setFocusPolicy(Qt::NoFocus);
    set_tooltip_text(*button, text_of(tooltip));
    return button;
}

bool page_drawn(AppSignals& cells) {
    // Inside an effect these reads also decide when it runs again. The page cell is read only when
    // the list is shown, which is enough: while hidden, the first cell alone must change before
    // the answer can.
    return cells.function_list_shown.get() && cells.side_panel_page.get() == SidePanelTab::functions;
}

// The caret's byte offset in the active view's editor of the active document.
std::optional<std::size_t> active_caret(AppState& state) {
    const auto editor = active_editor(state);
    if (!editor) return std::nullopt;
    const long caret = editor->view->SendScintilla(Sci::SCI_GETCURRENTPOS);
    // Clamped before the cast, since a negative long would turn into a huge unsigned offset.
    return static_cast<std::size_t>(std::max(0l, caret));
}

}  // namespace

// The index may come from a row made for an earlier outline, so it is checked here and not trusted
// to fit. Without an active document or its view parts nothing happens, not even a status text.
void function_list_jump(AppState& state, std::size_t index) {
    const std::optional<DocumentId> id = state.handles.document_store.active_id();
    if (!id) return;
    DocumentWindowParts* parts = state.document_views().find(*id);
    if (parts == nullptr) return;
    const std::vector<OutlineSymbol>& outline = parts->styling.requests.outline;
    // An outline of 5 symbols accepts 0 to 4; index 5 ends here with the unavailable text and
    // leaves caret and focus alone.
    if (index >= outline.size()) {
        set_status_text(state, std::string(symbol_unavailable_text));
        return;
    }
    // A copy, not a reference: the selection, scrolling and status text below then do not depend
    // on the outline staying unchanged while the layout is refreshed and the trigger is updated.
    const OutlineSymbol symbol = outline[index];
    // Folds open before the selection is made, so the scroll works on the final layout. The
    // refresh and the trigger are needed only when a fold did open; the rows and position effects
    // read that trigger.
    if (parts->styling.syntax.expand_folds_hiding_position(symbol.line) > 0) {
        refresh_document_layout(state, *id);
        state.cells().editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
    }
    run_on_active_editor(state, [&symbol](EditorView& view) {
        // The second argument is the caret's end, so the caret lands after the symbol. SETSEL and
        // SCROLLRANGE both get the same two positions, and the latter favours the second if the
        // range does not fit.
        view.SendScintilla(Sci::SCI_SETSEL, symbol.start, static_cast<long>(symbol.end));
        view.SendScintilla(Sci::SCI_SCROLLRANGE, symbol.start, static_cast<long>(symbol.end));
    });
    refocus_active_editor(state);
    set_status_text(state, function_list_jump_text(symbol));
}

// Widgets and their connections come first, effects last. The handlers capture `cells` or `state`
// by reference, so the application state must outlive the page.
QWidget* build_function_list_panel(AppState& state, QWidget& parent) {
    AppSignals& cells = state.cells();
    auto* panel = new QWidget(&parent);
    panel->setObjectName(QStringLiteral("function_list_panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    add_panel_header(*column, *panel, QStringLiteral("Function List"), QStringLiteral("Close Function List"),
                     QStringLiteral("function_list_close"), [&state] { close_function_list(state); });

    auto* document_line = new PlainLabel(QString(), panel);
    document_line->setObjectName(QStringLiteral("function_list_document"));
    document_line->set_elide(true);
    document_line->setContentsMargins(8, 0, 8, 0);
    column->addWidget(document_line);

    // Orders and the follow toggle.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 0, 8, 0);
    toolbar->setSpacing(3);
    std::array<QPushButton*, function_list_order_count> orders{};
    for (std::size_t i = 0; i < orders.size(); ++i) {
        // Relies on the order enum running from 0 without holes up to the count. The effect on the
        // follow button uses the same numbering to light the current order.
        const auto order = static_cast<FunctionListOrder>(i);
        orders[i] = compact_button(panel, text_of(function_list_order_label(order)), function_list_order_tooltip(order),
                                   "function_list_order");
        orders[i]->setCheckable(true);
        toolbar->addWidget(orders[i]);
        QObject::connect(orders[i], &QPushButton::clicked, panel,
                         [&cells, order] { cells.function_list_order.set(order); });
    }
    toolbar->addStretch(1);
    QPushButton* follow =
        compact_button(panel, QString(), "Highlight the symbol nearest the caret", "function_list_follow");
    toolbar->addWidget(follow);
    column->addLayout(toolbar);
    // Only flips the cell; the button has no text of its own until the effect below writes its
    // label.
    QObject::connect(follow, &QPushButton::clicked, panel,
                     [&cells] { cells.function_list_follow.update([](bool& on) { on = !on; }); });

    // Filter field and its clear button.
    auto* filter_row = new QHBoxLayout;
    filter_row->setContentsMargins(8, 0, 8, 0);
    filter_row->setSpacing(3);
    auto* filter = new QLineEdit(panel);
    filter->setObjectName(QStringLiteral("function_list_filter"));
    filter->setPlaceholderText(QStringLiteral("Filter symbols…"));
    filter->setFixedWidth(238);
    QPushButton* clear = compact_button(panel, QStringLiteral("×"), "Clear symbol filter", "function_list_clear");
    clear->setFixedSize(24, 24);
    filter_row->addWidget(filter);
    filter_row->addWidget(clear);
    filter_row->addStretch(1);
    column->addLayout(filter_row);
    // textChanged also fires when code sets the text. The loop from field to cell to field ends in
    // the effect below, which leaves an equal text alone.
    QObject::connect(filter, &QLineEdit::textChanged, panel,
                     [&cells](const QString& text) { cells.function_list_filter.set(text.toStdString()); });
    QObject::connect(clear, &QPushButton::clicked, panel, [&cells] { cells.function_list_filter.set(std::string()); });

    // The rows, or the empty state in their place.
    auto* list = new QListView(panel);
    list->setObjectName(QStringLiteral("function_list_rows"));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFocusPolicy(Qt::NoFocus);
    auto* model = new FunctionListModel(state, list);
    list->setModel(model);
    list->setItemDelegate(new FunctionListDelegate(state, list));
    column->addWidget(list, 1);
    // The rows are painted in the current theme: a theme change repaints them.
    bind_effect(*list->viewport(), [&state, list] {
        (void)state.cells().settings_revision.get();
        list->viewport()->update();
    });
    // The row number is not the outline index once a filter or order applies, so the index is read
    // from the model's own role.
    QObject::connect(list, &QListView::clicked, panel, [&state](const QModelIndex& index) {
        function_list_jump(state, static_cast<std::size_t>(index.data(index_role).toULongLong()));
    });
    auto* card = new EmptyStateCard([&cells] { cells.function_list_filter.set(std::string()); }, panel);
    set_tooltip_text(*card->button(), QStringLiteral("Clear the symbol filter"));
    column->addWidget(card, 1);

    // Footer: count and position texts.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 2, 8, 4);
    auto* count = new PlainLabel(QString(), panel);
    count->setObjectName(QStringLiteral("function_list_count"));
    auto* position = new PlainLabel(QString(), panel);
    position->setObjectName(QStringLiteral("function_list_position"));
    footer->addWidget(count, 1);
    footer->addWidget(position);
    column->addLayout(footer);

    bind_effect(*document_line, [&state, document_line] {
        AppSignals& c = state.cells();
        const std::optional<DocumentId> id = c.active_document.get();
        (void)c.editor_revision.get();
        const DocumentManager& manager = state.handles.document_store;
        const DocumentEntry* entry = id ? manager.find_document_entry(*id) : nullptr;
        // Stays empty when there is no active document or its entry is not found, and the header
        // function is given that empty name.
        std::optional<std::string> name;
        if (entry != nullptr) name = document_position_name(manager.documents(), entry->id);
        document_line->setText(QString::fromStdString(function_list_document_header(name)));
    });
    // The button array is captured by value because the local one is gone when this function
    // returns; the buttons themselves belong to the panel.
    bind_effect(*follow, [&state, &cells, follow, orders] {
        const bool following = cells.function_list_follow.get();
        follow->setText(QString::fromStdString(active_toggle_label("Follow", following)));
        apply_tab_look(state, *follow, following);
        const auto order = static_cast<std::size_t>(cells.function_list_order.get());
        for (std::size_t i = 0; i < orders.size(); ++i) apply_tab_look(state, *orders[i], i == order);
    });
    bind_effect(*filter, [&cells, filter] {
        const QString text = QString::fromStdString(cells.function_list_filter.get());
        // Skipping an equal text matters while typing: setText would move the cursor to the end
        // after each key pressed in the middle of the field.
        if (filter->text() != text) filter->setText(text);
    });
    // Rows, state and count: only while the page is drawn; showing it derives them again.
    bind_effect(*list, [&state, list, model, card, count] {
        AppSignals& c = state.cells();
        // Returning before the other reads keeps this effect from depending on the document,
        // filter or syntax cells while the page is hidden.
        if (!page_drawn(c)) return;
        const std::optional<DocumentId> id = c.active_document.get();
        (void)c.editor_state_trigger.get();
        (void)c.syntax_revision.get();
        const std::string filter_text = c.function_list_filter.get();
        const FunctionListOrder order = c.function_list_order.get();
        const auto outline = outline_of(state, id);
        const FunctionListState shown = function_list_state(outline, filter_text);
        std::vector<std::size_t> rows;
        if (outline) rows = function_list_entries(*outline, filter_text, order);
        // Must come before the rows are moved into the model, since the count text needs their
        // number.
        count->setText(QString::fromStdString(
            function_list_count_text(outline.has_value(), outline ? outline->size() : 0, filter_text, rows.size())));
        model->set_rows(id, std::move(rows));
        list->setVisible(shown == FunctionListState::rows);
        card->show_state(panel_empty_state(EmptyStatePanel::function_list, static_cast<std::uint8_t>(shown)));
    });
    // The symbol at the caret and the position text.
    bind_effect(*position, [&state, model, position] {
        AppSignals& c = state.cells();
        if (!page_drawn(c)) return;
        const std::optional<DocumentId> id = c.active_document.get();
        (void)c.editor_state_trigger.get();
        (void)c.syntax_revision.get();
        (void)c.caret_revision.get();
        (void)c.split_layout.get();
        const bool follow_caret = c.function_list_follow.get();
        const auto order = c.function_list_order.get();
        // Stays empty when following is off, the document has no outline or there is no active
        // editor; passing it on below then clears the earlier highlight.
        std::optional<std::size_t> nearest;
        std::optional<CaretSymbol> at_caret;
        const auto outline = outline_of(state, id);
        if (follow_caret && outline) {
            if (const auto caret = active_caret(state)) nearest = nearest_outline_symbol(*outline, *caret);
            if (nearest)
                at_caret = CaretSymbol{outline_symbol_kind_label((*outline)[*nearest].kind), (*outline)[*nearest].line};
        }
        model->set_highlight(nearest);
        position->setText(QString::fromStdString(function_list_caption(follow_caret, at_caret, order)));
    });
    return panel;
}

}  // namespace quillmark::app
