// Opened files are coloured as the user sees them: Python, C++, JSON and Markdown files are
// opened in the built program under a virtual display, in the light and the dark look; each
// window is kept as a screenshot under screenshots/, and named words of the file must show in
// the colours the core gives their kinds. The files part the words they name by four spaces,
// so each word is a stretch of glyphs of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillmark/languages/highlight_kind.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// The `run`th stretch of glyphs (from 0) on a 1-based line, and the kind it must be coloured as.
struct NamedSpan {
    const char* word;
    int line;
    int run;
    HighlightKind kind;
};

struct Sample {
    const char* file;
    const char* text;
    std::vector<NamedSpan> spans;
};

const std::vector<Sample> samples = {
    {"sample.py",
     "#    greeting\n"
     "def    greet(name):\n"
     "    return    \"hello\"    +    name\n"
     "count    =    42\n",
     {{"greeting", 1, 1, HighlightKind::comment},
      {"def", 2, 0, HighlightKind::keyword},
      {"return", 3, 0, HighlightKind::keyword},
      {"\"hello\"", 3, 1, HighlightKind::string},
      {"42", 4, 2, HighlightKind::number}}},
    {"sample.cpp",
     "//    sums\n"
     "int    main()    {\n"
     "    const    char*    name    =    \"quillmark\"    ;\n"
     "    return    42    ;\n"
     "}\n",
     {{"sums", 1, 1, HighlightKind::comment},
      {"int", 2, 0, HighlightKind::type},
      {"const", 3, 0, HighlightKind::keyword},
      {"\"quillmark\"", 3, 4, HighlightKind::string},
      {"return", 4, 0, HighlightKind::keyword},
      {"42", 4, 1, HighlightKind::number}}},
    {"sample.json",
     "{\n"
     "  \"name\"    :    \"quillmark\"    ,\n"
     "  \"version\"    :    3    ,\n"
     "  \"enabled\"    :    true\n"
     "}\n",
     {{"\"name\"", 2, 0, HighlightKind::string},
      {"\"quillmark\"", 2, 2, HighlightKind::string},
      {"3", 3, 2, HighlightKind::number},
      {"true", 4, 2, HighlightKind::constant}}},
    {"sample.md",
     "#    Quillmark\n"
     "\n"
     "```\n"
     "fenced\n"
     "```\n"
     "\n"
     "    indented\n",
     {{"Quillmark", 1, 1, HighlightKind::type},
      {"fenced", 4, 0, HighlightKind::string},
      {"indented", 7, 0, HighlightKind::string}}},
};

// Answers whether every named span shows; adds a failure for each that shows in a colour other
// than its kind's, naming the colour it was taken for.
bool expect_span_colours(const Screenshot& shot, const EditorText& text, const EditorLook& look, Theme theme,
                         const Sample& sample, bool report) {
    // What a span may be taken for: every kind's colour and that of text without a kind.
    std::vector<std::pair<std::string, Rgb>> candidates = {{"plain text", look.text}};
    for (std::size_t k = 0; k < highlight_kind_count; ++k) {
        const auto kind = static_cast<HighlightKind>(k);
        candidates.emplace_back(highlight_kind_name(kind), rgb_of(highlight_kind_look(kind, theme).rgb));
    }
    bool all = true;
    for (const NamedSpan& span : sample.spans) {
        const auto runs = ink_runs(shot, text, look, span.line);
        const auto colour = span.run < static_cast<int>(runs.size())
                                ? glyph_colour(shot, text, look, span.line, runs[static_cast<std::size_t>(span.run)])
                                : std::nullopt;
        const Rgb expected = rgb_of(highlight_kind_look(span.kind, theme).rgb);
        const auto nearest =
            colour ? std::ranges::min(candidates, {}, [&](const auto& c) { return colour_distance(*colour, c.second); })
                   : candidates.front();
        const bool right = colour && nearest.second == expected && colour_distance(*colour, expected) <= 40;
        all = all && right;
        if (report && !colour) {
            ADD_FAILURE() << sample.file << ": " << span.word << " (line " << span.line << ") does not show; "
                          << runs.size() << " stretches of glyphs on its line";
        } else if (report && !right) {
            ADD_FAILURE() << sample.file << ": " << span.word << " (line " << span.line << ") shows "
                          << colour_text(*colour) << ", nearest " << nearest.first << ", not "
                          << highlight_kind_name(span.kind) << " " << colour_text(expected);
        }
    }
    return all;
}

// Opens the file in a fresh, focused window with the given settings and waits (bounded) until the
// named spans show in their colours; reports those that never do.
void expect_coloured_window(const ScratchFolder& folder, const Sample& sample, Theme theme,
                            const std::string& look_name, const std::string& settings_json) {
    const auto run_folder = folder.path / ("run-" + look_name);
    std::filesystem::create_directories(run_folder / "profile");
    std::ofstream(run_folder / "profile" / "settings.json") << settings_json;
    const auto file = folder.path / sample.file;
    std::ofstream(file, std::ios::binary) << sample.text;
    const std::string name = std::string("Syntax ") + sample.file + " " + look_name;
    EditorRun editor(run_folder, name, {file.string()}, file);
    ASSERT_TRUE(editor.window.has_value()) << name;
    std::filesystem::create_directories("screenshots");
    const std::string png = "screenshots/syntax-" +
                            std::string(sample.file).substr(std::string(sample.file).find('.') + 1) + "-" + look_name +
                            ".png";
    const EditorLook look = editor_look(theme);
    Screenshot last;
    std::optional<EditorText> text;
    wait_until(30s, [&] {
        auto shot = capture_window(editor.display.display(), *editor.window, png);
        if (!shot) return false;
        last = std::move(*shot);
        text = find_editor_text(last, look, 1);
        return text && expect_span_colours(last, *text, look, theme, sample, false);
    });
    if (text) {
        expect_span_colours(last, *text, look, theme, sample, true);
    } else {
        ADD_FAILURE() << name << ": no focused editor with its current line in " << png;
    }
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// One window a case, so that each has the whole time budget of a test.
struct LookCase {
    std::size_t sample;
    Theme theme;
    friend void PrintTo(const LookCase& c, std::ostream* out) {
        *out << samples[c.sample].file << (c.theme == Theme::dark ? " dark" : " light");
    }
};

class SyntaxColours : public ::testing::TestWithParam<LookCase> {};

TEST_P(SyntaxColours, NamedWordsShowInTheirKindsColours) {
    const ScratchFolder folder;
    const LookCase& c = GetParam();
    const std::string look_name = c.theme == Theme::dark ? "dark" : "light";
    expect_coloured_window(folder, samples[c.sample], c.theme, look_name,
                           R"({"version": 66, "editor": {"theme": ")" + look_name + R"("}})");
}

INSTANTIATE_TEST_SUITE_P(Syntax, SyntaxColours,
                         ::testing::Values(LookCase{0, Theme::light}, LookCase{1, Theme::light},
                                           LookCase{2, Theme::light}, LookCase{3, Theme::light},
                                           LookCase{1, Theme::dark}, LookCase{2, Theme::dark}),
                         [](const ::testing::TestParamInfo<LookCase>& info) {
                             const std::string file = samples[info.param.sample].file;
                             return file.substr(file.find('.') + 1) +
                                    (info.param.theme == Theme::dark ? "_dark" : "_light");
                         });

}  // namespace
}  // namespace quillmark::system_test
