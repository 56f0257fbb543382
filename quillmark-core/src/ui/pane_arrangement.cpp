#include "quillmark/ui/pane_arrangement.hpp"

#include <algorithm>

namespace quillmark {

PaneArrangement pane_arrangement(const SplitLayout& layout) {
    if (!layout.is_split()) return PaneArrangement::not_split;
    return *layout.orientation == SplitOrientation::stacked ? PaneArrangement::stacked : PaneArrangement::side_by_side;
}

PaneVisibility visible_panes(PaneArrangement arrangement, SplitPane active_view, WindowMode mode) {
    const bool split = arrangement != PaneArrangement::not_split;
    if (!split) return {true, false};
    if (mode == WindowMode::distraction_free) {
        const bool secondary_active = active_view == SplitPane::secondary;
        return {!secondary_active, secondary_active};
    }
    return {true, true};
}

bool dock_shown(bool any_panel_shown, WindowMode mode) {
    return any_panel_shown && mode != WindowMode::distraction_free;
}

SideDockWidths shown_side_dock_widths(int row_width, std::uint16_t left, std::uint16_t right, int handle) {
    if (row_width <= 0) return {left, right};
    const int handles = (left > 0 ? handle : 0) + (right > 0 ? handle : 0);
    const std::int64_t wanted = std::int64_t{left} + right;
    // The centre column's half is rounded up: an odd row gives the docks the smaller part.
    const std::int64_t room = std::max(0, row_width - (row_width + 1) / 2 - handles);
    if (wanted <= room) return {left, right};
    const auto share = [&](std::uint16_t width) { return static_cast<std::uint16_t>(width * room / wanted); };
    return {share(left), share(right)};
}

}  // namespace quillmark
