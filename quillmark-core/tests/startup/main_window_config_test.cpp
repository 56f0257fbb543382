/*
 * Checks the window settings derived from launch options and a theme, and the titles built around
 * the product name.
 */
#include "quillmark/startup/main_window_config.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(MainWindowConfig, TitlePositionAndLevel) {
    EXPECT_EQ(base_window_title(std::nullopt), "Quillmark");
    EXPECT_EQ(base_window_title("Build 7"), "Quillmark \xE2\x80\x94 Build 7");

    LaunchOptions options;
    auto config = main_window_config(options, Theme::dark);
    EXPECT_EQ(config.title, "Quillmark");
    EXPECT_EQ(config.width, 1100.0);
    EXPECT_EQ(config.height, 760.0);
    // Without either coordinate there is no position at all, rather than 0, 0.
    EXPECT_EQ(config.position, std::nullopt);
    EXPECT_EQ(config.level, WindowLevel::normal);
    EXPECT_EQ(config.theme, Theme::dark);

    struct Case {
        std::optional<std::int32_t> x, y;
        WindowPosition expected;
    };
    // One coordinate is enough to set a position, and the absent one becomes 0. Negative values
    // pass through unchanged.
    for (const auto& c :
         {Case{100, std::nullopt, {100, 0}}, Case{std::nullopt, 50, {0, 50}}, Case{-1920, -20, {-1920, -20}}}) {
        options.window_x = c.x;
        options.window_y = c.y;
        EXPECT_EQ(main_window_config(options, Theme::light).position, c.expected);
    }
    options.always_on_top = true;
    options.title_suffix = "x";
    config = main_window_config(options, Theme::light);
    EXPECT_EQ(config.level, WindowLevel::always_on_top);
    EXPECT_EQ(config.title, "Quillmark \xE2\x80\x94 x");
}

// The star comes directly before the name, even when that is a full path, and the suffix follows
// the product name.
TEST(DocumentWindowTitle, MarkNameProductAndSuffix) {
    EXPECT_EQ(document_window_title("new 1", false, std::nullopt), "new 1 \u2014 Quillmark");
    EXPECT_EQ(document_window_title("new 1", true, std::nullopt), "*new 1 \u2014 Quillmark");
    EXPECT_EQ(document_window_title("/d/a.txt", true, "Build 7"), "*/d/a.txt \u2014 Quillmark \u2014 Build 7");
}

}  // namespace
}  // namespace quillmark
