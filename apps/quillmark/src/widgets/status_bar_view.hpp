// The main window's status bar: three plain-text cells (document path, document summary, view
// options) in a row whose look follows the palette, the `show_status_bar` preference and the
// window mode. When the row is too narrow the cells give way in order: the path first (down to
// its least width), then the summary (down to the outcome of the last command, which it keeps
// whole at its end), then the view options, then the rest of the summary.
#pragma once

#include <QFrame>

#include "quillmark/startup/window_mode.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/plain_label.hpp"

namespace quillmark::app {

class StatusBarView : public QFrame {
    Q_OBJECT

public:
    explicit StatusBarView(QWidget* parent = nullptr);

    [[nodiscard]] PlainLabel* path_cell() const { return path_; }
    [[nodiscard]] PlainLabel* summary_cell() const { return summary_; }
    [[nodiscard]] PlainLabel* options_cell() const { return options_; }

    // `summary_tail` is the end of the summary that stays in sight while the rest gives way.
    void set_texts(const QString& path, const QString& summary, const QString& options,
                   const QString& summary_tail = {});
    // Re-applies the looks; the caller's effect calls it after a theme or settings change.
    void apply_look(const UiPalette& palette, bool show_status_bar, WindowMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_cells();

    PlainLabel* path_;
    PlainLabel* summary_;
    PlainLabel* options_;
};

}  // namespace quillmark::app
