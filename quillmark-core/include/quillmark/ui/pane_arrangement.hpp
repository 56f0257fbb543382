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

// The widths the two side docks show at in a main row `row_width` px wide, from their own widths
// (0 for a dock that is hidden; each shown dock brings a resize handle `handle` px wide). While
// they leave the centre column at least half of the row they keep their widths; beyond that both
// give way in proportion, so that the editor keeps half of the row. A row not laid out yet (0)
// leaves them as they are.
struct SideDockWidths {
    std::uint16_t left = 0;
    std::uint16_t right = 0;
    friend constexpr bool operator==(const SideDockWidths&, const SideDockWidths&) = default;
};
[[nodiscard]] SideDockWidths shown_side_dock_widths(int row_width, std::uint16_t left, std::uint16_t right, int handle);

}  // namespace quillmark
