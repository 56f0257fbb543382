// The thin handles that resize the left, right and bottom docks, and the corner "+" button that
// leaves full screen, Post-It and distraction-free modes. A dock's size changes once, where the
// drag is released, within bounds that keep room for the editor; it is stored in the settings.
#pragma once

#include <QWidget>

#include <cstdint>

#include "shell/root_view.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

enum class DockHandleSide : std::uint8_t { left, right, bottom };

inline constexpr int dock_handle_thickness = 6;

struct DockHandles {
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    QWidget* bottom = nullptr;
    QWidget* restore_chrome = nullptr;
};

// Inserts the three handles beside their docks and the "+" button over the window; once, after
// the root view.
DockHandles install_dock_handles(AppState& state, const RootView& view);

// A side dock's width for a drag that asks for `requested` pixels: within minimum … maximum, and
// below maximum only as far as the other dock and the editor area leave room in the window.
[[nodiscard]] std::uint16_t dock_width_from_drag(double requested, double other, double window_width, double minimum,
                                                 double maximum);

// The size a release at `pointer` (x for the side docks, y for the bottom one) gives the dock,
// in a container `extent` wide (or high); `other` is the opposite side dock's width while it shows.
[[nodiscard]] std::uint16_t dock_size_after_release(DockHandleSide side, double pointer, double extent, double other);

// Writes the three dock sizes into the interface preferences and persists them.
void store_dock_sizes(SettingsAccess settings);

}  // namespace quillmark::app
