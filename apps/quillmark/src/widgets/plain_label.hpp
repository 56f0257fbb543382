// A label that always shows its text as plain text (file names, document and plugin text never
// render as rich text) and that can end a text that does not fit in an ellipsis.
#pragma once

#include <QLabel>

namespace quillmark::app {

class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(const QString& text = {}, QWidget* parent = nullptr);

    void set_elide(bool elide);
    [[nodiscard]] bool elides() const { return elide_; }
    // The end of the text that an elided text still shows whole: the ellipsis then cuts the text
    // before it. Nothing is kept when the text does not end with it.
    void set_kept_tail(const QString& tail);
    // The width the kept tail needs with an ellipsis before it, padding included; 0 without one.
    [[nodiscard]] int kept_tail_width() const;
    // The text as drawn now (elided or whole).
    [[nodiscard]] QString shown_text() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool elide_ = false;
    QString kept_tail_;
};

}  // namespace quillmark::app
