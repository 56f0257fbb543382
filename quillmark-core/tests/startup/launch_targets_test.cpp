/*
 * Checks how parsed launch options become the things to open: either a single session, or
 * documents together with workspace roots. start_choice yields just the session path, if there is
 * one, while resolve_launch_targets gives the full result as one of two target types. Both read
 * the same options and extension list, so the tests often ask both about one setup. The fixture
 * gives each test fresh options and a scratch folder, where real files are needed because the
 * expected paths are canonical.
 */
#include "quillmark/startup/launch_targets.hpp"

#include <gtest/gtest.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

const std::vector<std::string> default_extensions = {"qmsession"};

TEST(HasSessionExtension, Cases) {
    struct Case {
        std::string path;
        bool expected;
    };
    // Case is ignored, and only the last path component counts, so a folder named "dir.qmsession"
    // does not qualify. ".qmsession" is a bare name without an extension, and a name that is not
    // valid UTF-8 is refused even though its ending matches.
    const std::vector<Case> cases = {
        {"work.qmsession", true},    {"WORK.QMSESSION", true}, {"a.QmSession", true},
        {".qmsession", false},       {"qmsession", false},     {"work.qmsession.bak", false},
        {"workqmsession", false},    {"work.txt", false},      {std::string("\xFF.qmsession"), false},
        {"/dir.qmsession/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_session_extension(c.path, default_extensions), c.expected) << c.path;
    // Extensions are listed without their dot.
    const std::vector<std::string> two = {"a", "bb"};
    EXPECT_TRUE(has_session_extension("x.BB", two));
    EXPECT_FALSE(has_session_extension("x.c", two));
}

class LaunchTargetsTest : public ::testing::Test {
protected:
    testing::ScratchDir dir;
    LaunchOptions options;
};

TEST_F(LaunchTargetsTest, SingleSessionFileOpensAsSession) {
    const auto session = dir.write("work.qmsession", "{}");
    options.files = {session};
    EXPECT_EQ(start_choice(options, default_extensions), std::filesystem::canonical(session));
    EXPECT_EQ(resolve_launch_targets(options, default_extensions),
              LaunchTargets(SessionLaunchTarget{std::filesystem::canonical(session)}));

    // With a second file both are documents.
    const auto other = dir.write("b.txt", "");
    options.files = {session, other};
    EXPECT_EQ(start_choice(options, default_extensions), std::nullopt);
    const auto targets = std::get<DocumentLaunchTargets>(resolve_launch_targets(options, default_extensions));
    EXPECT_EQ(targets.files.size(), 2u);
}

TEST_F(LaunchTargetsTest, SessionOptionWinsAndNeedsTheExtension) {
    const auto session = dir.write("s.qmsession", "{}");
    const auto plain = dir.write("plain.txt", "");
    // The session from the option is chosen even though a document is also given.
    options.session = session;
    options.files = {plain};
    EXPECT_TRUE(std::holds_alternative<SessionLaunchTarget>(resolve_launch_targets(options, default_extensions)));

    options.session = plain;  // no session extension: opens nothing from the option
    options.files = {};
    EXPECT_EQ(start_choice(options, default_extensions), std::nullopt);
    // A refused session is no error: the result is an empty set of documents.
    EXPECT_EQ(resolve_launch_targets(options, default_extensions), LaunchTargets(DocumentLaunchTargets{}));
}

TEST_F(LaunchTargetsTest, FoldersBecomeRootsOnceAndFilesKeepRepeats) {
    std::filesystem::create_directories(dir / "root");
    const auto file = dir.write("a.txt", "x");
    const auto root = std::filesystem::canonical(dir / "root");
    options.workspaces = {dir / "root"};
    // The root arrives both as a workspace and as a path but is listed once, while the repeated
    // file is kept twice. The missing file cannot be made canonical, so it stays as written.
    options.files = {file, dir / "root", file, dir / "missing.txt"};
    const auto targets = std::get<DocumentLaunchTargets>(resolve_launch_targets(options, default_extensions));
    EXPECT_EQ(targets.roots, std::vector<std::filesystem::path>{root});
    EXPECT_EQ(targets.files,
              (std::vector<std::filesystem::path>{std::filesystem::canonical(file), std::filesystem::canonical(file),
                                                  dir / "missing.txt"}));
}

TEST_F(LaunchTargetsTest, OpenFoldersAsWorkspaceDropsFilesAndSessions) {
    std::filesystem::create_directories(dir / "root");
    const auto session = dir.write("s.qmsession", "{}");
    options.open_folders_as_workspace = true;
    options.files = {session};
    // The flag also switches off the rule that a lone session file opens as a session.
    EXPECT_EQ(start_choice(options, default_extensions), std::nullopt);
    options.files = {session, dir / "root"};
    const auto targets = std::get<DocumentLaunchTargets>(resolve_launch_targets(options, default_extensions));
    EXPECT_TRUE(targets.files.empty());
    EXPECT_EQ(targets.roots, std::vector<std::filesystem::path>{std::filesystem::canonical(dir / "root")});
}

}  // namespace
}  // namespace quillmark
