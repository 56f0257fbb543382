// The window configuration of a start with no command-line options, in the light theme, which most
// window tests build their window from.
#pragma once

#include <variant>

#include "quillmark/startup/command_line.hpp"
#include "quillmark/startup/main_window_config.hpp"

namespace quillmark::app {

[[nodiscard]] inline MainWindowConfig plain_config() {
    return main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light);
}

}  // namespace quillmark::app
