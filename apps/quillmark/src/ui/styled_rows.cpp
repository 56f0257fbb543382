/*
 * Carries a row style through the item's data to the painting code. apply_row_style writes
 * colours, font and padding into the item's roles, and the delegate reads them back by index for
 * both painting and measuring, so the two work from the same padding.
 */
#include "ui/styled_rows.hpp"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <cmath>

#include "ui/style_adapter.hpp"

namespace quillmark::app {
namespace {

// The row's padding, kept beside the item's colours.
constexpr int row_padding_role = Qt::UserRole + 40;

// An unset length counts as 0; 2.5 becomes 3.
int whole(const std::optional<float>& v) { return static_cast<int>(std::lround(v.value_or(0))); }

}  // namespace

void apply_row_style(QListWidgetItem& item, const Style& style) {
    if (style.background) item.setBackground(to_qcolor(*style.background));
    if (style.text_colour) item.setForeground(to_qcolor(*style.text_colour));
    // The list's font is the base only once the item belongs to a list, so add the item before
    // styling it.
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
    painter->fillRect(option.rect, row.backgroundBrush);
    // The row is already filled edge to edge; a brush left here would be painted again inside the
    // narrowed rectangle.
    row.backgroundBrush = QBrush();
    // The row's own fill marks the selection; the toolkit's highlight would cover it.
    row.state &= ~QStyle::State_Selected;
    const auto padding = index.data(row_padding_role).value<QMargins>();
    // Only the sides are cut here; top and bottom padding takes effect through the height from
    // sizeHint.
    row.rect = option.rect.marginsRemoved(QMargins(padding.left(), 0, padding.right(), 0));
    const QWidget* view = option.widget;
    QStyle* style = view != nullptr ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
}

QSize StyledRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    const auto padding = index.data(row_padding_role).value<QMargins>();
    const QFontMetrics metrics(row.font);
    return {metrics.horizontalAdvance(row.text) + padding.left() + padding.right(),
            metrics.height() + padding.top() + padding.bottom()};
}

// The list does not take ownership of a delegate; being the list's child is what frees it.
void use_styled_rows(QListWidget& list) { list.setItemDelegate(new StyledRowDelegate(&list)); }

}  // namespace quillmark::app
