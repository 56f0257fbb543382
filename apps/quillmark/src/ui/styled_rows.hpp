// List rows that take their look from a row style: the fill and the text colour go into the
// item's roles, bold into its font, and the delegate keeps the style's padding around the text.
// Window thread only.
#pragma once

#include <QStyledItemDelegate>

#include "quillmark/ui/style.hpp"

class QListWidget;
class QListWidgetItem;

namespace quillmark::app {

// Gives the item the style's background, text colour, weight and padding.
void apply_row_style(QListWidgetItem& item, const Style& style);

// Paints each row on its own fill, its text inside the row's padding.
class StyledRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Installs the delegate on the list.
void use_styled_rows(QListWidget& list);

}  // namespace quillmark::app
