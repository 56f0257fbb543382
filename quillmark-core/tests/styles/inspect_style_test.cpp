// qm-inspect style and untitled-name as a reviewer runs them, on a real settings folder: the
// fields a pair loads with, Apply and Reset with what they wrote, refusals that leave
// settings.json as it was, and a settings file with more overrides than can be kept.
#include <gtest/gtest.h>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Each call is a separate run of the tool, so a style stored by one call reaches the next through
// the settings folder.
testing::InspectOutput inspect(const ScratchDir& dir, std::vector<std::string> arguments) {
    return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments);
}

// Puts the mode and the settings folder in front of the caller's arguments: "load" with ada and
// keywords becomes style load --settings-dir <dir>/profile ada keywords. The list is taken by
// value because it is changed here.
testing::InspectOutput style(const ScratchDir& dir, std::string_view mode, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"style", std::string(mode), "--settings-dir", (dir / "profile").string()});
    return inspect(dir, arguments);
}

// Builds the one JSON line that apply and reset print. The texts are inserted without escaping, so
// they must not contain quotes or backslashes.
std::string result_line(bool ok, std::string_view message, std::string_view status, bool saved) {
    return std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"message\":\"" + std::string(message) +
           "\",\"status\":\"" + std::string(status) + "\",\"saved\":" + (saved ? "true" : "false") + "}\n";
}

TEST(InspectStyle, HexTextsAndUntitledNames) {
    ScratchDir dir;
    // Spaces around the colour are dropped and its letters become capitals. Only one "#" is
    // accepted.
    const std::pair<std::string, std::string> colours[] = {
        {" #c678dd ", "#C678DD\n"},
        {"##123456", "none\n"},
    };
    for (const auto& [text, out] : colours) EXPECT_EQ(inspect(dir, {"style", "hex", text}).out, out) << text;

    // Outer spaces are trimmed, but a tab inside the name is refused with the same message as a
    // line break. 129 characters is one over the limit.
    const std::pair<std::string, std::string> names[] = {
        {"  Scratch notes ", R"({"name":"Scratch notes"})"},
        {"a\tb", R"({"error":"Untitled display name must stay on one line"})"},
        {std::string(129, 'n'), R"({"error":"Untitled display name must be at most 128 characters"})"},
    };
    for (const auto& [text, out] : names) EXPECT_EQ(inspect(dir, {"untitled-name", text}).out, out + "\n") << text;
}

TEST(InspectStyle, LoadReadsTheNormalisedOverrideOrTheThemeDefaults) {
    ScratchDir dir;
    // Duplicates (the later wins), a style-level font, a blank family, a size of 0.
    (void)dir.write("profile/settings.json", R"({"editor": {"theme": "dark", "font_size": 13}, "styles": {"overrides": [
        {"language": "python", "category": "keywords", "style": {"bold": true}},
        {"language": "python", "category": "keywords", "style": {"italic": true, "font_family": " Fira ", "font_size": 20}},
        {"language": "python", "category": "strings", "style": {"underline": false}, "font_family": "   ", "font_size": 0},
        {"language": "rust", "category": "types", "font_size": 0}]}})");
    // The later duplicate replaces the earlier one and is not merged with it, so bold is false
    // again. Font settings inside "style" count as the override's own, and " Fira " loses its
    // spaces. A colour that is off still shows the theme's value.
    EXPECT_EQ(style(dir, "load", {"python", "keywords"}).out,
              R"({"foreground_on":false,"foreground":"#C678DD","background_on":false,"background":"#282C34",)"
              R"("bold":false,"italic":true,"underline":false,"font_family_on":true,"font_family":"Fira",)"
              R"("font_size_on":true,"font_size":"20"})"
              "\n");
    // The blank family and the size 0 are dropped, so both fields are off and show defaults; 13 is
    // the editor font size from the file.
    EXPECT_EQ(style(dir, "load", {"python", "strings"}).out,
              R"({"foreground_on":false,"foreground":"#98C379","background_on":false,"background":"#282C34",)"
              R"("bold":false,"italic":false,"underline":false,"font_family_on":false,"font_family":"Consolas",)"
              R"("font_size_on":false,"font_size":"13"})"
              "\n");
    // A pair whose override only set what normalising drops loads as the defaults.
    EXPECT_EQ(style(dir, "load", {"rust", "types"}).out,
              R"({"foreground_on":false,"foreground":"#56B6C2","background_on":false,"background":"#282C34",)"
              R"("bold":false,"italic":false,"underline":false,"font_family_on":false,"font_family":"Consolas",)"
              R"("font_size_on":false,"font_size":"13"})"
              "\n");
    // A pair the tool does not accept ends with status 2 instead of loading as defaults.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"python", "keyword"}, {"plain-text", "keywords"}})
        EXPECT_EQ(style(dir, "load", bad).status, 2);
}

TEST(InspectStyle, ApplyAndResetWriteTheFileOnlyWhenTheyStore) {
    ScratchDir dir;
    const auto file = dir.write("profile/settings.json", "{}");
    // The input is cleaned up on the way in: the load below gives back " #abcdef" as "#ABCDEF" and
    // "+12" as "12".
    EXPECT_EQ(style(dir, "apply", {"ada", "keywords", "--foreground", " #abcdef", "--bold", "--font-size", "+12"}).out,
              result_line(true, "Applied Ada / Keywords.", "Syntax style applied", true));
    // Kept as the reference for the refusals below, which must leave these exact bytes in place.
    const std::string stored = testing::read_file_bytes(file);
    EXPECT_NE(stored.find(R"("language": "ada",)"), std::string::npos) << stored;
    EXPECT_EQ(style(dir, "load", {"ada", "keywords"}).out,
              R"({"foreground_on":true,"foreground":"#ABCDEF","background_on":false,"background":"#FFFFFF",)"
              R"("bold":true,"italic":false,"underline":false,"font_family_on":false,"font_family":"Consolas",)"
              R"("font_size_on":true,"font_size":"12"})"
              "\n");

    struct Refusal {
        std::vector<std::string> options;
        std::string message;
    };
    // Checking stops at the first bad field, so the row with two bad colours names only the
    // foreground. The short form "#abc" is not accepted, a family of spaces counts as empty, and
    // "12.0" is refused although 12 is in range.
    const Refusal refusals[] = {
        {{"--foreground", "#"}, "Foreground must use #RRGGBB notation."},
        {{"--foreground", "#abc", "--background", "nope"}, "Foreground must use #RRGGBB notation."},
        {{"--font-family", "  "}, "Font name must contain 1–80 characters."},
        {{"--font-size", "12.0"}, "Font size must be 6–72."},
    };
    for (const auto& [options, message] : refusals) {
        std::vector<std::string> arguments = {"ada", "keywords"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        EXPECT_EQ(style(dir, "apply", arguments).out, result_line(false, message, "", false)) << message;
    }
    // Comparing bytes also catches a rewrite that would leave the settings equal but change their
    // layout.
    EXPECT_EQ(testing::read_file_bytes(file), stored);
    // An unknown option fails with status 2, unlike a bad value, which gets a result line with ok
    // set to false.
    EXPECT_EQ(style(dir, "apply", {"ada", "keywords", "--colour", "red"}).status, 2);

    EXPECT_EQ(style(dir, "reset", {"ada", "keywords"}).out,
              result_line(true, "Restored the built-in style.", "", true));
    EXPECT_EQ(testing::read_file_bytes(file).find(R"("language": "ada")"), std::string::npos);
    // All fields are back to defaults, the size to 15 because this file sets no editor font size.
    EXPECT_EQ(style(dir, "load", {"ada", "keywords"}).out,
              R"({"foreground_on":false,"foreground":"#8135A8","background_on":false,"background":"#FFFFFF",)"
              R"("bold":false,"italic":false,"underline":false,"font_family_on":false,"font_family":"Consolas",)"
              R"("font_size_on":false,"font_size":"15"})"
              "\n");
}

TEST(InspectStyle, AFullListRefusesANewPairAndANewerFileRefusesEveryWrite) {
    ScratchDir dir;
    // 101 distinct pairs: the loader keeps the first 100 (the 101st is python keywords).
    std::string overrides;
    // Counts the entries so that a comma goes before each one but the first. Ten languages times
    // ten categories fill the list with exactly 100 pairs.
    int written = 0;
    for (const char* language :
         {"ada", "assembly", "auto-it", "batch", "bash", "c", "c-make", "cobol", "common-lisp", "c-sharp"})
        for (const char* category : {"comments", "keywords", "strings", "numbers", "functions", "types", "constants",
                                     "properties", "operators", "embedded"}) {
            overrides += std::string(written++ ? "," : "") + R"({"language": ")" + language + R"(", "category": ")" +
                         category + R"(", "style": {"bold": true}})";
        }
    overrides += R"(,{"language": "python", "category": "keywords", "style": {"italic": true}})";
    const auto file = dir.write("profile/settings.json", R"({"styles": {"overrides": [)" + overrides + "]}}");
    // The 101st pair was dropped on loading, so its italic is absent, and the apply below counts
    // as adding a new pair to a full list.
    EXPECT_EQ(style(dir, "load", {"python", "keywords"}).out.find(R"("italic":true)"), std::string::npos);
    EXPECT_EQ(style(dir, "apply", {"python", "keywords", "--italic"}).out,
              result_line(false, "At most 100 style overrides can be stored.", "", false));
    // This is the 100th pair and already stored, so changing it needs no new place and works at
    // the limit.
    EXPECT_EQ(style(dir, "apply", {"c-sharp", "embedded", "--underline"}).out,
              result_line(true, "Applied C# / Embedded code and escapes.", "Syntax style applied", true));

    const std::string newer =
        R"({"version": 9999, "styles": {"overrides": [{"language": "go", "style": {"bold": true}}]}})";
    (void)dir.write("profile/settings.json", newer);
    // The same text is expected twice in each result line, as message and as status.
    const std::string refusal =
        "Settings are read-only because settings.json was written by a newer version of Quillmark; this change was "
        "not saved";
    EXPECT_EQ(style(dir, "apply", {"go", "comments", "--italic"}).out, result_line(false, refusal, refusal, false));
    EXPECT_EQ(style(dir, "reset", {"go", "comments"}).out, result_line(false, refusal, refusal, false));
    // Neither apply nor reset may touch a file with a newer version number, since rewriting it
    // could lose settings this program does not know.
    EXPECT_EQ(testing::read_file_bytes(file), newer);
}

}  // namespace
}  // namespace quillmark
