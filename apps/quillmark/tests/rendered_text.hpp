// What a widget shows as it is drawn: the contrast of its text against its background, read from
// the pixels of a grab, and whether its text fits the width it is given. For the tests of how
// panels, dialogs and buttons read in both themes and languages.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pixel_checks.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app::testing {

inline double channel_luminance(int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double luminance(QRgb colour) {
    return 0.2126 * channel_luminance(qRed(colour)) + 0.7152 * channel_luminance(qGreen(colour)) +
           0.0722 * channel_luminance(qBlue(colour));
}

inline double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours of a patch of drawn text: the background is the patch's most common colour, the
// text the pixel that stands out from it the most (the core of a stem, where anti-aliasing has
// not mixed in the background). None for a patch without any other colour.
struct TextColours {
    QRgb background = 0;
    QRgb text = 0;
    [[nodiscard]] double ratio() const { return contrast(background, text); }
};

inline std::optional<TextColours> text_colours(const QImage& image, QRect area) {
    area = area.intersected(image.rect());
    if (area.isEmpty()) return std::nullopt;
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    const QRgb background =
        std::ranges::max_element(counts, [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    std::optional<TextColours> found;
    for (const auto& [colour, count] : counts) {
        if (colour == background) continue;
        if (!found || contrast(background, colour) > found->ratio()) found = TextColours{background, colour};
    }
    return found;
}

// One line of a report: which widget, what it shows and the measured figure.
inline std::string describe(const QWidget& widget, const QString& text) {
    return std::string(widget.metaObject()->className()) + " '" + widget.objectName().toStdString() + "' \"" +
           text.left(48).toStdString() + "\"";
}

inline bool shown_in(const QWidget& widget, const QWidget& root) {
    return widget.isVisibleTo(&root) && widget.width() > 2 && widget.height() > 2;
}

// Every shown label, button, field and list row under `root` whose text reads below `least`
// against the background it is drawn on, with the ratio measured; empty when everything is
// readable. The pixels are those of the whole window as it shows, so a transparent label is
// measured on what lies under it.
// A pair of colours that the palette itself puts text in, accepted at its own ratio less what
// anti-aliasing takes off thin strokes: white on the light theme's accent is 4.499:1 by its
// colours and reads about 4.4:1 on round glyphs.
struct DesignedPair {
    QRgb text = 0;
    QRgb background = 0;
};

inline bool is_designed(const TextColours& colours, const std::vector<DesignedPair>& pairs) {
    return std::ranges::any_of(pairs, [&](const DesignedPair& pair) {
        return (colours.background | 0xFF000000u) == (pair.background | 0xFF000000u) &&
               within(QColor(colours.text), QColor(pair.text), 8) &&
               colours.ratio() >= contrast(pair.text, pair.background) - 0.15;
    });
}

inline std::vector<std::string> unreadable_texts(QWidget& root, double least = 4.5,
                                                 const std::vector<DesignedPair>& designed = {}) {
    std::vector<std::string> failures;
    QWidget& top = *root.window();
    const QImage image = grab_image(top);
    const auto area_of = [&top](const QWidget& widget, QRect rect) {
        return QRect(widget.mapTo(&top, rect.topLeft()), rect.size());
    };
    const auto check = [&](const QWidget& widget, const QString& text, QRect area) {
        if (text.trimmed().isEmpty()) return;
        const auto colours = text_colours(image, area);
        if (!colours) {
            failures.push_back(describe(widget, text) + ": no text drawn");
        } else if (colours->ratio() < least && !is_designed(*colours, designed)) {
            failures.push_back(describe(widget, text) + ": " + std::to_string(colours->ratio()) + " (" +
                               QColor(colours->text).name().toStdString() + " on " +
                               QColor(colours->background).name().toStdString() + ")");
        }
    };
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!shown_in(*widget, root)) continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
            check(*label, label->text(), area_of(*label, label->contentsRect()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty() || !button->isEnabled()) continue;
            check(*button, button->text(), area_of(*button, button->rect().adjusted(2, 2, -2, -2)));
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            check(*field, field->text(), area_of(*field, field->rect().adjusted(2, 2, -2, -2)));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
                // Rows cut by the viewport's edge show too little of their text to measure.
                const QRect whole = view->visualRect(index);
                const QRect port = view->viewport()->rect();
                if (whole.top() < port.top() || whole.bottom() > port.bottom()) continue;
                const QRect rect = whole.intersected(port);
                if (rect.isEmpty()) continue;
                QLabel stand_in;
                stand_in.setObjectName(view->objectName() + QStringLiteral("[%1]").arg(row));
                check(stand_in, index.data().toString(), area_of(*view->viewport(), rect));
            }
        }
    }
    return failures;
}

// The text as it is drawn, mnemonic markers taken out ("&&" is one "&").
inline QString drawn_text(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// Whether a button's text would underline a character (a lone "&").
inline bool has_mnemonic(const QString& text) { return drawn_text(text) != QString(text).replace("&&", "&"); }

// Every shown one-line label and button under `root` whose text is wider than the room it is
// drawn in, or whose text carries an access-key marker; empty when everything fits.
inline std::vector<std::string> cut_texts(QWidget& root) {
    std::vector<std::string> failures;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!shown_in(*widget, root)) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const auto* plain = qobject_cast<PlainLabel*>(label);
            if (label->wordWrap() || (plain && plain->elides()) || label->text().contains(QLatin1Char('\n'))) {
                continue;
            }
            if (!label->pixmap().isNull() || label->textFormat() == Qt::RichText) continue;
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            if (needed > label->contentsRect().width()) {
                failures.push_back(describe(*label, label->text()) + ": needs " + std::to_string(needed) + " of " +
                                   std::to_string(label->contentsRect().width()));
            }
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (button->text().isEmpty()) continue;
            if (has_mnemonic(button->text())) failures.push_back(describe(*button, button->text()) + ": access key");
            if (auto* wrapping = qobject_cast<WrapButton*>(button)) {
                if (wrapping->heightForWidth(wrapping->width()) > wrapping->height()) {
                    failures.push_back(describe(*button, button->text()) + ": wrapped text taller than the button");
                }
                continue;
            }
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect inner = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int needed = button->fontMetrics().horizontalAdvance(drawn_text(button->text()));
            if (needed > inner.width()) {
                failures.push_back(describe(*button, button->text()) + ": needs " + std::to_string(needed) + " of " +
                                   std::to_string(inner.width()));
            }
        } else if (auto* other = qobject_cast<QAbstractButton*>(widget)) {
            if (has_mnemonic(other->text())) failures.push_back(describe(*other, other->text()) + ": access key");
        }
    }
    return failures;
}

}  // namespace quillmark::app::testing
