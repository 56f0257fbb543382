// Fills every port of the window (window_core/window_ports.hpp) with the area that answers it, in
// one place: a reader finds here who hears each call that climbs the tiers. Once, as the state is
// built, before any area is installed; each answer waits for its area to be built. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

// Aborts with the names of any port left unfilled.
void wire_window_ports(AppState& state);

}  // namespace quillmark::app
