/*
 * Decides which editor panes and docks are visible from the split layout, the active pane and the
 * window mode.
 */
#include "quillmark/ui/pane_arrangement.hpp"

namespace quillmark {

PaneArrangement pane_arrangement(const SplitLayout& layout) {
    if (!layout.is_split()) return PaneArrangement::not_split;
    // The orientation is read only after the split check, which relies on a split layout having
    // one.
    return *layout.orientation == SplitOrientation::stacked ? PaneArrangement::stacked : PaneArrangement::side_by_side;
}

PaneVisibility visible_panes(PaneArrangement arrangement, SplitPane active_view, WindowMode mode) {
    const bool split = arrangement != PaneArrangement::not_split;
    if (!split) return {true, false};
    if (mode == WindowMode::distraction_free) {
        // Distraction-free mode shows just the active half of a split.
        const bool secondary_active = active_view == SplitPane::secondary;
        return {!secondary_active, secondary_active};
    }
    return {true, true};
}

bool dock_shown(bool any_panel_shown, WindowMode mode) {
    return any_panel_shown && mode != WindowMode::distraction_free;
}

}  // namespace quillmark
