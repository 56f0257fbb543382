/*
 * Checks the lines of a debug report built from a struct of facts, and the search for a README.md
 * across several folders. The report tests cover a filled struct and one left mostly at its
 * defaults, where missing facts keep their lines. The search test works on real files in a scratch
 * folder and changes them step by step, so each expectation depends on the files left by the steps
 * before it.
 */
#include "quillmark/panels/debug_info.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_paths.hpp"

namespace quillmark {
namespace {

TEST(DebugInfo, FourteenLinesInOrder) {
    DebugInfoFacts facts;
    facts.executable = "/opt/qm/quillmark";
    facts.profile_folder = "/home/u/.config/Quillmark";
    facts.settings_source = "local";
    facts.settings_path = "/home/u/.config/Quillmark/settings.json";
    facts.theme = Theme::dark;
    facts.open_documents = 3;
    facts.active_encoding = TextEncoding::utf8;
    facts.detection = EncodingDetectionReport{12, 0, DetectionEvidence::valid_utf8, DetectionConfidence::certain};
    facts.loaded_plugins = 2;
    facts.plugin_issues = 1;
    facts.recovery_store = true;
    facts.renderer = "Qt 6.4.2 \u00b7 offscreen \u00b7 Raster";
    // The whole list is compared, so a moved line fails as well as a changed one. Build profile
    // and platform are computed because they vary with the build; the version is a literal and
    // must change along with the reported one.
    const std::vector<std::string> expected = {
        "Quillmark v0.1.0-alpha.218",
        std::string("Build profile: ") + std::string(build_profile_name()),
        "Platform: " + build_platform_text(),
        "Executable: /opt/qm/quillmark",
        "Effective profile: /home/u/.config/Quillmark (local)",
        "Settings: /home/u/.config/Quillmark/settings.json",
        "Theme: Dark",
        "Open documents: 3",
        "Active encoding: UTF-8",
        "Encoding detection: certain confidence; valid UTF-8; sampled 12 byte(s), 0 non-ASCII",
        "Loaded plugins: 2",
        "Plugin issues: 1",
        "Recovery store: available",
        "Renderer: Qt 6.4.2 \u00b7 offscreen \u00b7 Raster",
    };
    const auto lines = build_debug_info_text(facts);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(join_debug_info({"a", "b", "c"}), "a\nb\nc");
    EXPECT_EQ(join_debug_info({}), "");
    // The argument is a zero-based index and the text a one-based number padded to two digits: 0
    // gives 01 and 9 gives 10.
    EXPECT_EQ(debug_info_ordinal(0), "01");
    EXPECT_EQ(debug_info_ordinal(9), "10");
    EXPECT_EQ(debug_info_ordinal(13), "14");
}

TEST(DebugInfo, UnavailableFacts) {
    DebugInfoFacts facts;
    facts.profile_folder = "/p";
    facts.settings_source = "custom unavailable; read-only fallback";
    facts.active_encoding = TextEncoding::utf8;  // without its record it is not shown
    const auto lines = build_debug_info_text(facts);
    // An assertion rather than an expectation, because the lines below index up to 12 and would
    // read out of range in a shorter list.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[3], "Executable: Unavailable");
    EXPECT_EQ(lines[4], "Effective profile: /p (custom unavailable; read-only fallback)");
    EXPECT_EQ(lines[5], "Settings: Unavailable");
    EXPECT_EQ(lines[6], "Theme: Light");
    EXPECT_EQ(lines[7], "Open documents: 0");
    EXPECT_EQ(lines[8], "Active encoding: Unavailable");
    EXPECT_EQ(lines[9], "Encoding detection: Unavailable");
    EXPECT_EQ(lines[12], "Recovery store: unavailable");
}

TEST(DebugInfo, DocumentationCandidatesInOrderAndOnlyRegularFiles) {
    testing::ScratchDir root;
    const auto exe = root / "bin";
    // Two levels below `work`, because the search climbs two parents from the source folder to
    // reach work/README.md.
    const auto source = root / "work" / "apps" / "quillmark";
    const auto cwd = root / "cwd";
    for (const auto& folder : {exe, source, cwd}) std::filesystem::create_directories(folder);
    const DocumentationPlaces places{exe, source, cwd};
    EXPECT_EQ(find_documentation(places), std::nullopt);

    // A folder and a FIFO named README.md are passed over.
    std::filesystem::create_directory(exe / "README.md");
    ASSERT_EQ(::mkfifo((root / "work" / "README.md").c_str(), 0600), 0);
    EXPECT_EQ(find_documentation(places), std::nullopt);

    // The folder and the FIFO are still in place, so reaching this last candidate means both were
    // passed over without ending the search.
    root.write("cwd/README.md", "cwd");
    EXPECT_EQ(find_documentation(places), cwd / "README.md");
    std::filesystem::remove(root / "work" / "README.md");
    root.write("work/README.md", "workspace");
    // Path equality compares the elements as written, so the result must keep its two parent
    // steps; a normalized work/README.md would not compare equal.
    EXPECT_EQ(find_documentation(places), source / ".." / ".." / "README.md");
    // The folder holding this name has to go before a regular file can be written under it.
    std::filesystem::remove(exe / "README.md");
    root.write("bin/README.md", "beside");
    EXPECT_EQ(find_documentation(places), exe / "README.md");
    // Without a recorded source folder the workspace is not looked at.
    std::filesystem::remove(exe / "README.md");
    // work/README.md still exists at this point, so an answer from `cwd` shows that the missing
    // source folder, not a missing file, rules it out.
    EXPECT_EQ(find_documentation({exe, std::nullopt, cwd}), cwd / "README.md");
}

}  // namespace
}  // namespace quillmark
