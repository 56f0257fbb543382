// Pixel probes for the widget tests: a widget's grab at the device pixel ratio 1 the tests run at,
// the colour a translucent look shows on its opaque fill, and a comparison of drawn pixels that
// allows for anti-aliasing and rounding by a few steps per channel.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>

#include "quillmark/ui/ui_palette.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app::testing {

// A widget's grab, inside its frame and padding.
inline QImage grab_image(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The colour `over` at its alpha on the opaque `under`.
inline QColor blended(Rgba over, Rgba under) { return to_qcolor(composite_over(over, under)); }

// Whether every channel of `actual` lies within `tolerance` of `expected`; alpha is not compared.
inline bool within(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// `within` as an assertion whose failure names both colours.
inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 2) {
    if (within(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.name().toStdString() << " expected "
                                         << expected.name().toStdString();
}

}  // namespace quillmark::app::testing
