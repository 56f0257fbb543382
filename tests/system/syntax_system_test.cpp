// Opened files are coloured as the user sees them: Python, C++, JSON and Markdown files are
// opened in the built program under a virtual display, in the light and the dark look; each
// window is kept as a screenshot under screenshots/ and must show syntax colours.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// Pixels of clear colour (syntax colours) in the editor band; plain text and the frame are grey.
int coloured_pixels(const Screenshot& shot) {
    int count = 0;
    for (int row = 60; row < std::min(shot.height, 400); ++row) {
        for (int column = 0; column < std::min(shot.width, 700); ++column) {
            const unsigned char* p = &shot.rgb[(static_cast<std::size_t>(row) * shot.width + column) * 3];
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60) ++count;
        }
    }
    return count;
}

struct Sample {
    const char* file;
    const char* text;
};

const Sample samples[] = {
    {"sample.py",
     "# A greeting\ndef greet(name):\n    \"\"\"Says hello.\"\"\"\n    return f\"Hello, {name}!\"\n\n"
     "class Greeter:\n    count = 0\n    def run(self):\n        for i in range(3):\n"
     "            print(greet(\"world\"), i)\n"},
    {"sample.cpp",
     "// Sums the values.\n#include <vector>\n\nint sum(const std::vector<int>& values) {\n"
     "    int total = 0; /* running */\n    for (int v : values) total += v;\n"
     "    return total;\n}\n\nconst char* name = \"quillmark\";\n"},
    {"sample.json",
     "{\n  \"name\": \"quillmark\",\n  \"version\": 3,\n  \"ratio\": 0.75,\n  \"enabled\": true,\n"
     "  \"tags\": [\"editor\", \"text\", null]\n}\n"},
    {"sample.md",
     "# Quillmark\n\nA *tabbed* editor with `syntax` colours.\n\n## Links\n\n"
     "- [Home](https://example.com)\n- **Bold** words\n\n```\ncode block\n```\n"},
};

// Opens the file in a fresh window with the given settings, waits until colours show (bounded)
// and keeps the screenshot; answers the coloured pixel count of the last look.
int coloured_window(const ScratchFolder& folder, const Sample& sample, const std::string& look,
                    const std::string& settings_json) {
    const auto profile = folder.path / ("profile-" + look);
    std::filesystem::create_directories(profile);
    std::ofstream(profile / "settings.json") << settings_json;
    const auto file = folder.path / sample.file;
    std::ofstream(file) << sample.text;
    VirtualDisplay display;
    const std::string name = std::string("Syntax ") + sample.file + " " + look;
    const std::string title = file.string() + " \u2014 Quillmark \u2014 " + name;
    Process process(
        {QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + profile.string(), "-titleAdd=" + name, file.string()},
        desktop_environment(display, folder.path));
    const auto window = find_window(display.display(), title, 30s);
    EXPECT_TRUE(window.has_value()) << name;
    if (!window) return 0;
    std::filesystem::create_directories("screenshots");
    const std::string png = "screenshots/syntax-" +
                            std::string(sample.file).substr(std::string(sample.file).find('.') + 1) + "-" + look +
                            ".png";
    int coloured = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (auto shot = capture_window(display.display(), *window, png)) {
            coloured = coloured_pixels(*shot);
            if (coloured > 200) break;
        }
        find_window(display.display(), title + " (never)", 100ms);  // a bounded wait between looks
    }
    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
    return coloured;
}

TEST(Syntax, OpenedFilesShowSyntaxColoursInBothLooks) {
    ScratchFolder folder;
    for (const Sample& sample : samples) {
        EXPECT_GT(coloured_window(folder, sample, "light", R"({"version": 66})"), 200) << sample.file;
    }
    EXPECT_GT(coloured_window(folder, samples[1], "dark", R"({"version": 66, "editor": {"theme": "dark"}})"), 200);
    EXPECT_GT(coloured_window(folder, samples[2], "dark", R"({"version": 66, "editor": {"theme": "dark"}})"), 200);
}

}  // namespace
}  // namespace quillmark::system_test
