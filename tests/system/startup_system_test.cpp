/*
 * Runs the built program as a child process and checks what a start shows: help and option errors
 * as exact text and exit status, windows by title, a first start by the permissions of the files
 * it leaves, and themes and interface language by the pixels of a screenshot. Runs without a
 * window go through run() with an environment from headless() or on(), and windowed ones through
 * EditorRun. The colour and language tests share look_at_window, which polls until a caller's
 * condition holds and hands back the last look, so the tests judge that look after the window has
 * closed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "quillmark/base/theme.hpp"
#include "quillmark/startup/command_line.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

const std::string binary = QUILLMARK_BINARY;

// A home folder of the tests' own, so no run reads or writes the developer's profile.
const std::filesystem::path& scratch_home() {
    // Made at the first call and shared by the runs that use headless() or on(); the folder is
    // removed when the test process ends.
    static const ScratchFolder home;
    return home.path;
}

// Without a display the environment takes DISPLAY away from the child, so these runs cannot reach
// a desktop the developer has open.
std::map<std::string, std::string> headless() { return program_environment(scratch_home()); }

std::map<std::string, std::string> on(const VirtualDisplay& display) {
    return program_environment(scratch_home(), &display);
}

TEST(Startup, HelpPrintsTheExactTextAndEndsWithZero) {
    const std::string expected = std::string(command_line_help_text()) + "\n";
    // The help option stands before "-bad" here, and the run still ends with 0: the unsupported
    // option after it is not reported.
    for (const char* help : {"--help", "-?", "/?"}) {
        const auto result = run({binary, "a.txt", help, "-bad"}, headless());
        EXPECT_EQ(result.status, 0) << help;
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
    }
}

TEST(Startup, OptionErrorGoesToStandardErrorWithStatusTwo) {
    // The reverse order of the help test: "-bad" comes first, so the error wins and the help on
    // standard output stays empty.
    const auto result = run({binary, "-bad", "--help"}, headless());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Quillmark: unsupported command-line option: -bad\n\n" + std::string(command_line_help_text()) + "\n");

    // "-n" is the last argument, so nothing follows that could be its value.
    const auto missing = run({binary, "-n"}, headless());
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.starts_with("Quillmark: -n requires a value\n\nQuillmark command-line arguments\n"));
}

TEST(Startup, OptionErrorOpensNoWindowOnADisplay) {
    VirtualDisplay display;
    // A program that did open a window would stay until the 30 seconds are over and be killed,
    // giving status 137 (128 + SIGKILL's 9) instead of 2.
    const auto result = run({binary, "-loadingTime"}, on(display), 30s);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(
        result.err.starts_with("Quillmark: -loadingTime is not supported yet; use Debug Info for runtime details\n\n"));
}

TEST(Startup, HelpShowsTheMessageBoxOnADisplay) {
    const ScratchFolder folder;
    // No active document is named, so EditorRun starts the program without looking for a main
    // window. The box's window is filled in by hand below, because close() sends its request to
    // whatever window is set.
    EditorRun help(folder.path, "", {"-?"}, std::nullopt, {},
                   LaunchOptions{.own_instance = false, .own_profile = false});
    help.window = find_window(help.display.display(), "Quillmark Command Line Arguments", 30s);
    ASSERT_TRUE(help.window.has_value());
    EXPECT_TRUE(help.process->running());
    const auto result = help.close();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(command_line_help_text()) + "\n");
}

TEST(Startup, MainWindowOpensWithItsTitleAndClosesWithStatusZero) {
    const ScratchFolder folder;
    EditorRun editor(folder.path, "System run", {"-x10", "-y20"}, "new 1", {}, LaunchOptions{.own_profile = false});
    ASSERT_TRUE(editor.window.has_value());
    const auto result = editor.close();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
}

// A first start with a fresh home: the profile and data folders it makes are the user's alone,
// and so is every file in them (settings.json with the recent files and search history, the
// instance token, recovery and log files).
TEST(Startup, AFirstStartMakesTheProfileAndDataFoldersTheUsersAlone) {
    const ScratchFolder folder;
    EditorRun editor(folder.path, "first start", {}, "new 1", {},
                     LaunchOptions{.own_instance = false, .own_profile = false});
    ASSERT_TRUE(editor.window.has_value());
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;

    const auto home = folder.path / "home";
    const auto product = std::filesystem::path("Quillmark") / "Quillmark";
    const auto config = home / ".config" / product / "config";
    const auto data = home / ".local/share" / product / "data";
    ASSERT_TRUE(std::filesystem::exists(config / "settings.json"));
    ASSERT_TRUE(std::filesystem::is_directory(data));
    // The mask can only be read by setting one, so it is put back at once; folders are then
    // expected to have 0700 less the bits it takes away.
    const ::mode_t mask = ::umask(0);
    ::umask(mask);
    for (const auto& top : {home / ".config" / "Quillmark", home / ".local/share" / "Quillmark"}) {
        EXPECT_EQ(std::filesystem::status(top).permissions(), std::filesystem::perms(0700 & ~mask)) << top;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            // Folders may lose bits to the mask, but a file must have exactly 0600 whatever the
            // mask is.
            const auto expected = entry.is_directory() ? 0700 & ~mask : 0600;
            EXPECT_EQ(entry.symlink_status().permissions(), std::filesystem::perms(expected)) << entry.path();
        }
    }
}

// A look at a started window: the screenshot and its focused editor's text area.
struct WindowLook {
    Screenshot shot;
    std::optional<EditorText> text;
};

// Opens the window with the profile and gives it the focus; waits (bounded) until its editor shows
// the current line in the theme's colours and `ready` holds for what the window shows. Keeps the
// last look under screenshots/ and closes the window.
WindowLook look_at_window(const std::string& name, const std::string& settings_json, Theme theme,
                          const std::function<bool(const WindowLook&)>& ready) {
    const ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json") << settings_json;
    EditorRun editor(folder.path, name, {}, "new 1");
    EXPECT_TRUE(editor.window.has_value()) << name;
    if (!editor.window) return {};
    const std::string& display = editor.display.display();
    const unsigned long window = *editor.window;
    std::filesystem::create_directories("screenshots");
    WindowLook last;
    wait_until(30s, [&] {
        auto shot = capture_window(display, window, "screenshots/" + name + ".png");
        if (!shot) return false;
        // Replaced on each captured attempt, with the text cleared first, so a timeout leaves the
        // newest picture and never an older text area beside it.
        last = {std::move(*shot), std::nullopt};
        last.text = find_editor_text(last.shot, editor_look(theme), 1);
        return last.text && ready(last);
    });
    // Only a missing text area fails here. If `ready` never held, the look is returned all the
    // same, and the caller's own checks tell what was wrong with it.
    EXPECT_TRUE(last.text) << name << ": no focused editor with its current line in the theme's colour";
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
    return last;
}

// Named parts of the window against the colours the core's style data gives them for the theme;
// answers whether all match, and adds a failure for each that does not when reporting.
bool theme_colours_show(const WindowLook& seen, Theme theme, bool report) {
    const UiPalette palette = make_ui_palette(theme);
    const auto of = [](Rgba colour) { return Rgb{colour.r, colour.g, colour.b}; };
    const Screenshot& shot = seen.shot;
    const EditorText& text = *seen.text;
    // Each point is chosen to lie on plain fill, away from glyphs, because the comparison below
    // asks for the exact colour and an antialiased edge would fail it.
    const struct {
        const char* part;
        int x, y;
        Rgb expected;
    } parts[] = {
        {"editor background below the text", shot.width / 2, text.line_top(12), editor_look(theme).background},
        {"menu bar right of the titles", shot.width - 20, 10, of(palette.surface)},
        {"tab bar right of the tabs", shot.width / 2, text.top - 12, of(palette.sunken)},
        {"status bar left of the texts", 4, shot.height - 8, of(palette.surface)},
    };
    bool all = true;
    for (const auto& part : parts) {
        const Rgb shown = shot.at(part.x, part.y);
        all = all && shown == part.expected;
        if (report && shown != part.expected) {
            ADD_FAILURE() << (theme == Theme::dark ? "dark" : "light") << " " << part.part << " at " << part.x << ","
                          << part.y << " shows " << colour_text(shown) << ", not " << colour_text(part.expected);
        }
    }
    return all;
}

// The columns of the menu bar's first rows where title glyphs show.
std::vector<bool> menu_title_columns(const Screenshot& shot, Theme theme) {
    const UiPalette palette = make_ui_palette(theme);
    const Rgb bar{palette.surface.r, palette.surface.g, palette.surface.b};
    std::vector<bool> inked(static_cast<std::size_t>(shot.width), false);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // A column counts once a single pixel in its 24 rows differs from the bar by more than
            // 60 in some channel; fainter differences are ignored.
            if (colour_distance(shot.at(x, y), bar) > 60) inked[static_cast<std::size_t>(x)] = true;
        }
    }
    return inked;
}

class StartupTheme : public ::testing::TestWithParam<std::string> {};

TEST_P(StartupTheme, WindowPartsShowTheThemesColours) {
    const std::string& name = GetParam();
    const Theme theme = name == "dark" ? Theme::dark : Theme::light;
    // For "dark" the pieces join to {"version": 66, "editor": {"theme": "dark"}}.
    const std::string settings = R"({"version": 66, "editor": {"theme": ")" + name + R"("}})";
    const WindowLook seen = look_at_window(
        name, settings, theme, [&](const WindowLook& look) { return theme_colours_show(look, theme, false); });
    ASSERT_TRUE(seen.text) << name;
    EXPECT_EQ(seen.shot.width, 1100);
    // The polling above ran the same check silently, as colours may be wrong while the window is
    // still being drawn; only this last look adds failures.
    theme_colours_show(seen, theme, true);
}

// The generator uses the theme's name as the last part of the test's name, so a failure says which
// look it was.
INSTANTIATE_TEST_SUITE_P(Startup, StartupTheme, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(Startup, InterfaceLanguageShowsInTheMenuBar) {
    // The German titles stand elsewhere in the menu bar than the English ones.
    const auto titles_shown = [](const WindowLook& look) {
        // More than 100 inked columns mean that titles have been drawn; without this wait two
        // pictures could differ just because one was taken too early.
        return std::ranges::count(menu_title_columns(look.shot, Theme::light), true) > 100;
    };
    const WindowLook english = look_at_window("english", R"({"version": 66})", Theme::light, titles_shown);
    const WindowLook german =
        look_at_window("german", R"({"version": 66, "ui_language": "german"})", Theme::light, titles_shown);
    ASSERT_TRUE(english.text && german.text);
    // Both lists must come from finished windows of the same theme, so a difference in them comes
    // from the titles and not from the bar's colour.
    EXPECT_NE(menu_title_columns(english.shot, Theme::light), menu_title_columns(german.shot, Theme::light));
}

}  // namespace
}  // namespace quillmark::system_test
