// How the editor area is split and which of the main window's editor panes and docks show:
// pure rules of the split layout and the window mode. The root view and the editor area follow
// them; nothing here keeps state.
#pragma once

#include <cstdint>

#include "quillmark/documents/split_layout.hpp"
#include "quillmark/startup/window_mode.hpp"

namespace quillmark {

// Side by side, stacked, or not split (only the primary view shows).
enum class PaneArrangement : std::uint8_t { side_by_side, stacked, not_split };

[[nodiscard]] PaneArrangement pane_arrangement(const SplitLayout& layout);

struct PaneVisibility {
    bool primary = true;
    bool secondary = false;

    friend constexpr bool operator==(const PaneVisibility&, const PaneVisibility&) = default;
};

// The secondary pane shows only while the window is split. Distraction-free mode keeps only
// the active pane of a split window; the primary pane always shows when the window is not split.
[[nodiscard]] PaneVisibility visible_panes(PaneArrangement arrangement, SplitPane active_view, WindowMode mode);

// A dock shows while one of its panels does, never in distraction-free mode.
[[nodiscard]] bool dock_shown(bool any_panel_shown, WindowMode mode);

}  // namespace quillmark
