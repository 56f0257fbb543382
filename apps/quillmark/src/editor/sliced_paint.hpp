// Paints an editor view whose screen shows long lines a few rows at a time. The component lays
// out a whole line before it draws any of it, at a cost that grows with the line's bytes, so a
// screen of long lines painted at once keeps the window thread for seconds. Rows are painted top
// to bottom within a time budget per turn of the event loop; rows left over show the page colour
// and come on the next turns, while keys, clicks and scrolling still reach the window between
// them. Rows of short lines are painted together, as the component paints them anyway.
// Viewport coordinates; window thread only.
#pragma once

#include <QRect>

#include <chrono>
#include <functional>
#include <vector>

class QsciScintillaBase;
class QPaintEvent;

namespace quillmark::app {

// From this many bytes on a line gets a paint of its own (its layout takes milliseconds).
inline constexpr long sliced_paint_line_bytes = 4096;
// What one turn of the event loop may spend on painting before later rows wait for the next.
inline constexpr std::chrono::milliseconds sliced_paint_budget{40};

// The stretches of a repaint, top to bottom: rows of short lines together, each long line's rows
// apart. Empty when no row of the repaint shows a long line (the component paints it whole).
[[nodiscard]] std::vector<QRect> paint_slices(QsciScintillaBase& view, const QRect& area);

class SlicedPaint {
public:
    using PaintRect = std::function<void(const QRect&)>;
    // `paint` hands a rectangle to the component's own painting.
    SlicedPaint(QsciScintillaBase& view, PaintRect paint);

    // Handles a paint event of the view's viewport; false when the component should paint it
    // whole itself.
    bool paint(const QPaintEvent& event);

    // Off, every paint is the component's whole (a rendering into an image wants all of it).
    bool enabled = true;

private:
    QsciScintillaBase& view_;
    PaintRect paint_;
    bool painting_ = false;
};

}  // namespace quillmark::app
