// The line-number gutter of large files as a user sees it after Ctrl+End: the numbers of the last
// lines read whole in the screenshot and stand clear of the gutter's left edge, at the default
// font size and at 18 pt, in a log read in the background and in a file whose long line is shown
// in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/text/display_breaks.hpp"
#include "quillmark/ui/editor_styles.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

struct GutterCase {
    const char* name;
    int font_size;  // 0: the default
    int short_lines;
    std::size_t short_line_bytes;  // the line break included
    std::size_t long_line_bytes;   // 0: none; else one line of this many bytes after the short ones
    const char* above_number;      // the number on the row above the caret's, or none (a piece)
    const char* caret_number;      // the number of the last, empty line, where Ctrl+End puts the caret
};

// A log line of the given length, its line break included.
std::string log_line(int number, std::size_t bytes) {
    std::string line = "2026-12-28T02:43:51.123Z INFO  quillmark.service request " + std::to_string(number) +
                       " served from the cache ";
    line.resize(bytes - 1, '.');
    return line + '\n';
}

void write_file(const std::filesystem::path& path, const GutterCase& c) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (int line = 1; line <= c.short_lines; ++line) {
        block += log_line(line, c.short_line_bytes);
        if (block.size() >= (std::size_t{1} << 20)) out << std::exchange(block, {});
    }
    out << block;
    if (c.long_line_bytes > 0) {
        std::string line;
        while (line.size() < c.long_line_bytes) line += "The quick brown fox jumps over the lazy dog. ";
        line.resize(c.long_line_bytes);
        out << line << '\n';
    }
}

// A stretch of the shot's columns, as a shot of its own.
Screenshot columns_of(const Screenshot& shot, int left, int right) {
    Screenshot part;
    part.width = right - left;
    part.height = shot.height;
    for (int y = 0; y < shot.height; ++y) {
        const auto row = shot.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * shot.width + left) * 3;
        part.rgb.insert(part.rgb.end(), row, row + static_cast<std::ptrdiff_t>(part.width) * 3);
    }
    return part;
}

Rgb opaque(Rgba colour) { return {colour.r, colour.g, colour.b}; }

void PrintTo(const GutterCase& c, std::ostream* out) { *out << c.name; }

class LineNumbers : public ::testing::TestWithParam<GutterCase> {};

TEST_P(LineNumbers, TheLastLinesNumbersShowEveryDigitAfterCtrlEnd) {
    const GutterCase& c = GetParam();
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    if (c.font_size > 0) {
        std::ofstream(folder.path / "profile" / "settings.json")
            << R"({"version": 66, "editor": {"font_size": )" << c.font_size << "}}";
    }
    const auto file = folder.path / "service.log";
    write_file(file, c);
    EditorRun editor(folder.path, "LineNumbers", {file.string()}, file);
    ASSERT_TRUE(editor.window.has_value());
    const std::string& display = editor.display.display();
    const unsigned long window = *editor.window;
    std::filesystem::create_directories("screenshots");
    const std::string png = std::string("screenshots/line-numbers-") + c.name + ".png";
    // The second line shows once the text is in: until then the view holds an empty document,
    // whose placeholder stands on the first line.
    const EditorLook look = editor_look(Theme::light);
    ASSERT_TRUE(wait_until(60s, [&] {
        const auto shot = capture_window(display, window, png);
        const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        return text && ink_extent(*shot, *text, look, 2).has_value();
    })) << "the text never showed";
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+End"}));

    const DocumentEditorStyle style = document_editor_style({}, LargeDocument::no, false, std::nullopt);
    const Rgb gutter = opaque(style.gutter_background);
    const Rgb gutter_band = opaque(*style.gutter_current_line_background);
    std::vector<std::string> numbers = {c.caret_number};
    if (c.above_number != nullptr) numbers.emplace_back(c.above_number);
    int gutter_left = -1;
    int ink_left = -1;
    std::vector<std::vector<ScreenBox>> read(numbers.size());
    wait_until(60s, [&] {
        const auto shot = capture_window(display, window, png);
        // The caret's line, the last, is the band's row at the bottom of the view.
        const auto band = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        if (!band || band->top < shot->height / 2) return false;
        // The gutter begins where its own band does on that row and ends where the text area's does.
        const int middle = band->top + band->line_height / 2;
        gutter_left = -1;
        for (int x = 0; x < band->left && gutter_left < 0; ++x) {
            if (shot->at(x, middle) == gutter_band) gutter_left = x;
        }
        if (gutter_left < 0) return false;
        // The leftmost glyph pixel of the numbers on the caret's row and the rows above it.
        ink_left = -1;
        for (int y = std::max(0, band->top - 4 * band->line_height); y < band->top + band->line_height; ++y) {
            for (int x = gutter_left; x < band->left && (ink_left < 0 || x < ink_left); ++x) {
                const Rgb pixel = shot->at(x, y);
                if (colour_distance(pixel, gutter) > 60 && colour_distance(pixel, gutter_band) > 60) ink_left = x;
            }
        }
        read = find_phrases_in_shot(columns_of(*shot, gutter_left, band->left), numbers,
                                    std::string("screenshots/line-numbers-") + c.name + "-gutter.png");
        return std::ranges::all_of(read, [](const auto& boxes) { return !boxes.empty(); });
    });
    const auto probe = read_window_probe(editor.environment);
    const auto summary = probe ? probe->find("qm_status_summary") : WindowProbe::const_iterator();
    ASSERT_GE(gutter_left, 0) << "no gutter band on the caret's line in " << png << "; the status bar reads "
                              << (probe && summary != probe->end() ? summary->second : "nothing");
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_FALSE(read[i].empty()) << numbers[i] << " does not read whole in the gutter of " << png;
    }
    // A number cut by too narrow a gutter starts at its left edge; one that fits leaves the
    // bookmark column before it.
    EXPECT_GE(ink_left - gutter_left, 12) << "the numbers start " << ink_left - gutter_left << " px into the gutter";
    EXPECT_EQ(editor.close().status, 0);
}

// 500,000 lines of 95 bytes (47 MB, read in the background); a file whose last long line is
// shown in pieces after 100,000 short lines.
INSTANTIATE_TEST_SUITE_P(LargeFiles, LineNumbers,
                         ::testing::Values(GutterCase{"log_default", 0, 500'000, 95, 0, "500000", "500001"},
                                           GutterCase{"log_18pt", 18, 500'000, 95, 0, "500000", "500001"},
                                           GutterCase{"pieces", 0, 100'000, 40,
                                                      long_line_bytes + (std::size_t{64} << 10), nullptr, "100002"}),
                         [](const ::testing::TestParamInfo<GutterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmark::system_test
