// List rows that take their look from a row style: the fill and the text colour go into the
// item's roles, bold into its font, and the delegate keeps the style's padding around the text.
// Window thread only.
#pragma once

#include <QStyledItemDelegate>

#include "quillmark/ui/style.hpp"
#include "window_core/app_state.hpp"

class QListWidget;
class QListWidgetItem;
class QTableWidget;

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

// The rows of a tool window's table (the Shortcut Mapper's commands, the context-menu editor's
// items): a 1-px rule below each row, text inside 8 px left and right; the chosen row on the
// accent at 34 % with a 3-px accent border on its left and an accent rule, a row under the
// pointer on the accent at 48 % (the chosen one) or 20 %; the rules of the others in text at 10 %.
// The colours follow the interface theme while the table is shown.
class ChosenRowDelegate final : public QStyledItemDelegate {
public:
    ChosenRowDelegate(AppState& state, QTableWidget& table);
    void set_chosen_row(int row);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor accent_, rule_;
    QTableWidget& table_;
    int chosen_ = -1;
    int hovered_ = -1;
};

}  // namespace quillmark::app
