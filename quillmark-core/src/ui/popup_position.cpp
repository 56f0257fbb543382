/*
 * Places a popup in pane coordinates just below the caret, or above it when the room underneath is
 * too small.
 */
#include "quillmark/ui/popup_position.hpp"

#include <algorithm>

namespace quillmark {

PopupPoint popup_position_near_caret(const PanePlacement& pane, const CaretBox& caret, float w, float h) {
    const float rx = caret.left - pane.origin_x;
    const float ry = caret.bottom - pane.origin_y;
    const float available_w = pane.width > 0 ? pane.width : w + rx + 4;
    const float available_h = pane.height > 0 ? pane.height : h + ry + 4;
    // The inner max keeps the bounds in order, because std::clamp is undefined when the upper one
    // is below the lower, as with a popup wider than its pane.
    const float x = std::clamp(rx, 4.0f, std::max(available_w - w - 4, 4.0f));
    const float y = available_h - 4 >= ry + 2 + h ? ry + 2 : std::max(ry - caret.line_height - h - 2, 4.0f);
    return {x, y};
}

}  // namespace quillmark
