// How the main window is described to the window layer before it is created: title, size,
// optional position, level and theme. Pure data, computed from the launch options.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmark/base/theme.hpp"
#include "quillmark/startup/command_line.hpp"

namespace quillmark {

inline constexpr double main_window_width = 1100.0;
inline constexpr double main_window_height = 760.0;

struct WindowPosition {
    double left = 0;
    double top = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

enum class WindowLevel { normal, always_on_top };

struct MainWindowConfig {
    std::string title;
    double width = main_window_width;
    double height = main_window_height;
    std::optional<WindowPosition> position;  // absent: the window layer chooses
    WindowLevel level = WindowLevel::normal;
    Theme theme = Theme::light;
};

// "Quillmark", or "Quillmark — " and the suffix.
[[nodiscard]] std::string base_window_title(std::optional<std::string_view> suffix);
// The title while a document is active: "*" when it is modified, its title-bar name and
// " — Quillmark", then " — " and the suffix when one was given.
[[nodiscard]] std::string document_window_title(std::string_view name, bool modified,
                                                std::optional<std::string_view> suffix);

[[nodiscard]] MainWindowConfig main_window_config(const LaunchOptions& options, Theme theme);

}  // namespace quillmark
