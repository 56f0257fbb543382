// A view that shows one inline icon at its own size, drawn in the text colour its style gives
// it, so the icon follows the light and dark theme with its view.
#pragma once

#include <QWidget>

#include "widgets/icons.hpp"

namespace quillmark::app {

class IconView : public QWidget {
    Q_OBJECT

public:
    explicit IconView(IconName icon, QWidget* parent = nullptr);

    void set_icon(IconName icon);
    [[nodiscard]] IconName icon() const { return icon_; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconName icon_;
};

}  // namespace quillmark::app
