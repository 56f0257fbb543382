/*
 * Lays three labels out in a row and styles them from the palette. The constructor builds the
 * cells once, set_texts replaces their contents, and apply_look can run again when palette,
 * visibility or window mode changes, since it touches only looks and size behaviour.
 */
#include "ui/status_bar_view.hpp"

#include <QHBoxLayout>

#include "quillmark/ui/main_window_styles.hpp"
#include "ui/style_adapter.hpp"

namespace quillmark::app {

StatusBarView::StatusBarView(QWidget* parent)
    : QFrame(parent), path_(new PlainLabel), summary_(new PlainLabel), options_(new PlainLabel) {
    // The labels are created without a parent; adding them to this layout makes the bar their
    // owner.
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(path_);
    layout->addWidget(summary_);
    layout->addWidget(options_);
    // The stretch takes spare width, so the cells stay together at the left.
    layout->addStretch(1);
    path_->setObjectName(QStringLiteral("qm_status_path"));
    summary_->setObjectName(QStringLiteral("qm_status_summary"));
    options_->setObjectName(QStringLiteral("qm_status_options"));
    setObjectName(QStringLiteral("qm_status_bar"));
}

void StatusBarView::set_texts(const QString& path, const QString& summary, const QString& options) {
    path_->setText(path);
    summary_->setText(summary);
    options_->setText(options);
}

void StatusBarView::apply_look(const UiPalette& palette, bool show_status_bar, WindowMode mode) {
    apply_style(*this, style_status_bar(palette, show_status_bar, mode));
    apply_style(*path_, style_status_path_cell(palette));
    apply_style(*summary_, style_status_cell(palette));
    apply_style(*options_, style_status_cell(palette));
    // The path gives way first when the window is narrow; the long document summary ends in an
    // ellipsis rather than widening the window.
    path_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    summary_->set_elide(true);
}

}  // namespace quillmark::app
