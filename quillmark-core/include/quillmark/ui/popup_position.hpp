// Where a popup that follows the caret goes inside its editor pane: below the caret line when
// it fits, otherwise above it, never closer than 4 px to the pane's left or top edge.
// Coordinates are logical pixels; the caret box and pane origin are in window coordinates.
#pragma once

namespace quillmark {

struct CaretBox {
    float left = 0, bottom = 0, line_height = 0;
};

struct PanePlacement {
    float origin_x = 0, origin_y = 0;  // pane origin in the window
    float width = 0, height = 0;       // 0 while the pane is not laid out yet
};

struct PopupPoint {
    float x = 0, y = 0;

    friend constexpr bool operator==(const PopupPoint&, const PopupPoint&) = default;
};

// The popup's top-left corner relative to the pane's origin.
[[nodiscard]] PopupPoint popup_position_near_caret(const PanePlacement& pane, const CaretBox& caret, float width,
                                                   float height);

}  // namespace quillmark
