// The profile switches the Cloud & Link page starts: each runs on its own thread of the window's
// thread group with owned copies only, and its one result is handled on the window thread (the
// in-progress flag cleared, the outcome in the status bar), also after the Preferences window
// closed. A result that arrives after the main window is gone is dropped.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quillmark/preference_pages/preference_engine.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

using ProfileSwitchWork = std::function<ProfileSwitchResult(const ProfileSwitchRequest&)>;

// What a switch thread runs: the core's validation and commit. Tests put a latch in front of it.
[[nodiscard]] ProfileSwitchWork& profile_switch_work();
[[nodiscard]] ProfileSwitchResult run_profile_switch(const ProfileSwitchRequest& request);

// Starts the switch's thread, whose result comes back to the main window; the system's reason
// when it refuses.
[[nodiscard]] std::optional<std::string> start_profile_switch_thread(SettingsAccess settings, QWidget* main_window,
                                                                     ThreadGroup& threads,
                                                                     ProfileSwitchRequest request);

}  // namespace quillmark::app
