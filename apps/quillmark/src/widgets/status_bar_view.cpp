/*
 * Lays out the three status cells by hand instead of with a Qt layout. Whatever can change their
 * widths (new texts, a new look, a resize) therefore has to end in place_cells, which shares out
 * the row from the cells' size hints.
 */
#include "widgets/status_bar_view.hpp"

#include <algorithm>
#include <array>

#include "quillmark/ui/main_window_styles.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {

StatusBarView::StatusBarView(QWidget* parent)
    : QFrame(parent),
      path_(new PlainLabel({}, this)),
      summary_(new PlainLabel({}, this)),
      options_(new PlainLabel({}, this)) {
    path_->setObjectName(QStringLiteral("qm_status_path"));
    summary_->setObjectName(QStringLiteral("qm_status_summary"));
    options_->setObjectName(QStringLiteral("qm_status_options"));
    setObjectName(QStringLiteral("qm_status_bar"));
    // Ignoring the width hint keeps a long path from widening the window; the height stays at the
    // hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusBarView::set_texts(const QString& path, const QString& summary, const QString& options,
                              const QString& summary_tail) {
    path_->setText(path);
    summary_->setText(summary);
    // Must be set before place_cells, which asks for the width this tail needs.
    summary_->set_kept_tail(summary_tail);
    options_->setText(options);
    // The whole text stays at hand where the cell is cut.
    summary_->setToolTip(summary);
    path_->setToolTip(path);
    place_cells();
}

void StatusBarView::apply_look(const UiPalette& palette, bool show_status_bar, WindowMode mode) {
    apply_style(*this, style_status_bar(palette, show_status_bar, mode));
    apply_style(*path_, style_status_path_cell(palette));
    apply_style(*summary_, style_status_cell(palette));
    apply_style(*options_, style_status_cell(palette));
    // apply_style sets eliding from each style's ellipsis setting, so it is turned on again
    // afterwards; cut cells depend on it.
    path_->set_elide(true);
    summary_->set_elide(true);
    options_->set_elide(true);
    updateGeometry();
    place_cells();
}

QSize StatusBarView::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const PlainLabel* cell : {path_, summary_, options_}) {
        const QSize hint = cell->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
    }
    // The style sheet's padding and border lie between the frame and its contents.
    const QRect inner = contentsRect();
    return {width + rect().width() - inner.width(), height + rect().height() - inner.height()};
}

QSize StatusBarView::minimumSizeHint() const { return {0, sizeHint().height()}; }

void StatusBarView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    place_cells();
}

// With hints of 300, 200 and 100 in a row of 400, the excess is 200. A path with a least width of
// 150 gives 150, a summary with a tail of 120 gives the other 50, and the options keep their 100.
// With room to spare the cells keep their hints and the rest stays empty on the right.
void StatusBarView::place_cells() {
    const QRect area = contentsRect();
    std::array<int, 3> widths{path_->sizeHint().width(), summary_->sizeHint().width(), options_->sizeHint().width()};
    int excess = widths[0] + widths[1] + widths[2] - area.width();
    const auto give_way = [&excess](int& width, int least) {
        if (excess <= 0) return;
        // A cell already below its least width gives nothing, rather than growing.
        const int cut = std::min(excess, std::max(0, width - least));
        width -= cut;
        excess -= cut;
    };
    give_way(widths[0], path_->minimumWidth());
    give_way(widths[1], summary_->kept_tail_width());
    give_way(widths[2], 0);
    // The floors are dropped only now, when the row is too narrow even with all of them reached.
    give_way(widths[1], 0);
    give_way(widths[0], 0);
    int x = area.left();
    const std::array<PlainLabel*, 3> cells{path_, summary_, options_};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int height = std::min(area.height(), cells[i]->sizeHint().height());
        cells[i]->setGeometry(x, area.top() + (area.height() - height) / 2, widths[i], height);
        x += widths[i];
    }
}

}  // namespace quillmark::app
