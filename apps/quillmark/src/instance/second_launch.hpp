// Later launches applied to the running window: command lines handed over by a second process
// of the same profile and file lists the system hands to the running program both arrive as
// argument lists and are applied as if the window had been launched with them. Refusals are
// status texts: nobody watches the second process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_core/app_state.hpp"
#include "window_core/launch_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

inline constexpr std::string_view second_launch_results_thread_name = "quillmark-results-second-launch";
inline constexpr std::string_view launch_request_results_thread_name = "quillmark-results-launch-requests";

struct SecondLaunchStreams {
    std::unique_ptr<ResultStream<LaunchRequest>> second_launches;
    std::unique_ptr<ResultStream<LaunchRequest>> launch_requests;
};

// Turns both channels of the launch, where present, into streams of `apply_second_launch`.
void install_second_launch(AppState& state, LaunchState& launch);

void apply_second_launch(AppState& state, const std::vector<std::string>& arguments);

}  // namespace quillmark::app
