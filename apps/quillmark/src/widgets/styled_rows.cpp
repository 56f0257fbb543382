/*
 * Draws list and table rows through item delegates that paint their own fills and leave only the
 * cell's contents to the widget style. For lists, a row style is first stored in the item's roles,
 * which the delegate reads back for measuring and painting. For tables, the delegate holds the
 * chosen row, the hovered row and two theme colours; changing any of them repaints the viewport,
 * and painting only reads them.
 */
#include "widgets/styled_rows.hpp"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <cmath>

#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"

namespace quillmark::app {
namespace {

// The row's padding, kept beside the item's colours.
constexpr int row_padding_role = Qt::UserRole + 40;

// An unset side counts as 0, and halves round away from zero, so 2.5 becomes 3.
int whole(const std::optional<float>& v) { return static_cast<int>(std::lround(v.value_or(0))); }

}  // namespace

void apply_row_style(QListWidgetItem& item, const Style& style) {
    if (style.background) item.setBackground(to_qcolor(*style.background));
    if (style.text_colour) item.setForeground(to_qcolor(*style.text_colour));
    // Starts from the list's font, so an item should be in its list before it is styled; otherwise
    // its own font is the base. Bold is set either way, which lets a later style without it turn
    // it off.
    QFont font = item.listWidget() != nullptr ? item.listWidget()->font() : item.font();
    font.setBold(style.bold.value_or(false));
    item.setFont(font);
    item.setData(row_padding_role,
                 QVariant::fromValue(QMargins(whole(style.padding.left), whole(style.padding.top),
                                              whole(style.padding.right), whole(style.padding.bottom))));
}

void StyledRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    // The fill covers the full rectangle before the padding is taken off, so the padding is
    // coloured too. The brush is then cleared to keep the style from filling again.
    painter->fillRect(option.rect, row.backgroundBrush);
    row.backgroundBrush = QBrush();
    // The row's own fill marks the selection; the toolkit's highlight would cover it.
    row.state &= ~QStyle::State_Selected;
    const auto padding = index.data(row_padding_role).value<QMargins>();
    // Only the sides shrink here, as sizeHint already added top and bottom to the row's height.
    // With 8 left and right, a row 200 wide leaves 184 for the contents.
    row.rect = option.rect.marginsRemoved(QMargins(padding.left(), 0, padding.right(), 0));
    const QWidget* view = option.widget;
    QStyle* style = view != nullptr ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
}

QSize StyledRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    const auto padding = index.data(row_padding_role).value<QMargins>();
    // Measures with the item's own font, so bold text gets its greater width. Text 60 wide and 16
    // high with padding 8, 4, 8, 4 gives 76 by 24.
    const QFontMetrics metrics(row.font);
    return {metrics.horizontalAdvance(row.text) + padding.left() + padding.right(),
            metrics.height() + padding.top() + padding.bottom()};
}

// The view does not take ownership of a delegate, so the list is made its parent.
void use_styled_rows(QListWidget& list) { list.setItemDelegate(new StyledRowDelegate(&list)); }

ChosenRowDelegate::ChosenRowDelegate(AppState& state, QTableWidget& table)
    : QStyledItemDelegate(&table), table_(table) {
    table.setItemDelegate(this);
    table.setShowGrid(false);
    // Without tracking, move events arrive only while a button is held, and the hovered row would
    // not follow the pointer.
    table.setMouseTracking(true);
    table.viewport()->installEventFilter(this);
    // Reading the revision is what makes the effect run again after a settings change. The
    // delegate owns the effect, so both end together.
    bind_effect(*this, [this, &state] {
        (void)state.cells().settings_revision.get();
        const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
        accent_ = to_qcolor(palette.accent);
        rule_ = to_qcolor(at_percent(palette.text, 10));
        table_.viewport()->update();
    });
}

void ChosenRowDelegate::set_chosen_row(int row) {
    chosen_ = row;
    table_.viewport()->update();
}

// Positions are in viewport coordinates, which rowAt expects; it gives -1 below the last row, the
// same value as no hover. A repaint is asked for only when the row changes, and the event is
// passed on.
bool ChosenRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The whole row under the pointer is tinted, not only the cell.
    int row = hovered_;
    if (event->type() == QEvent::MouseMove)
        row = table_.rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
    if (event->type() == QEvent::Leave) row = -1;
    if (row != hovered_) {
        hovered_ = row;
        table_.viewport()->update();
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void ChosenRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool chosen = index.row() == chosen_;
    const auto tint = [this](int percent) {
        QColor c = accent_;
        // Scales the accent's own alpha: at 34 percent an opaque accent gets 0.34, a
        // half-transparent one 0.17.
        c.setAlphaF(accent_.alphaF() * percent / 100.0);
        return c;
    };
    if (index.row() == hovered_) {
        painter->fillRect(option.rect, tint(chosen ? 48 : 20));
    } else if (chosen) {
        painter->fillRect(option.rect, tint(34));
    }
    // Painting runs once per cell, so the bar is limited to the first column; otherwise it would
    // appear in every cell of the row.
    if (chosen && index.column() == 0)
        painter->fillRect(option.rect.left(), option.rect.top(), 3, option.rect.height(), accent_);
    // The bottom edge is the last pixel line inside the cell: top 30 and height 24 put the rule at
    // 53.
    painter->fillRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1, chosen ? accent_ : rule_);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.backgroundBrush = QBrush();
    // With these flags left on, the style would add its own selection, hover and focus looks over
    // the tints above.
    cell.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    cell.font.setBold(cell.font.bold() || chosen);
    cell.rect = option.rect.marginsRemoved(QMargins(8, 3, 8, 3));
    const QWidget* view = option.widget;
    QStyle* style = view != nullptr ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
}

}  // namespace quillmark::app
