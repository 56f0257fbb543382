/*
 * Builds window titles and the main window's starting settings from the launch options. Both kinds
 * of title go through base_window_title, so a suffix looks the same in each.
 */
#include "quillmark/startup/main_window_config.hpp"

namespace quillmark {

std::string base_window_title(std::optional<std::string_view> suffix) {
    std::string title = "Quillmark";
    if (suffix) {
        title += " \u2014 ";
        title += *suffix;
    }
    return title;
}

// A modified "a.md" with the suffix "x" gives "*a.md — Quillmark — x".
std::string document_window_title(std::string_view name, bool modified, std::optional<std::string_view> suffix) {
    std::string title = modified ? "*" : "";
    title += name;
    title += " \u2014 ";
    title += base_window_title(suffix);
    return title;
}

MainWindowConfig main_window_config(const LaunchOptions& options, Theme theme) {
    MainWindowConfig config;
    config.title =
        base_window_title(options.title_suffix ? std::optional<std::string_view>(*options.title_suffix) : std::nullopt);
    // One coordinate is enough, and the other becomes 0: -x40 alone gives (40, 0). With neither,
    // the position keeps its default.
    if (options.window_x || options.window_y) {
        config.position = WindowPosition{static_cast<double>(options.window_x.value_or(0)),
                                         static_cast<double>(options.window_y.value_or(0))};
    }
    if (options.always_on_top) config.level = WindowLevel::always_on_top;
    config.theme = theme;
    return config;
}

}  // namespace quillmark
