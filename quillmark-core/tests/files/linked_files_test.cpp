/*
 * Sorts paths into the ways a followed link can open: in the editor, with the default application,
 * with it after a question, as a shortcut, or not at all because nothing is there. Real files and
 * folders are made in a scratch directory, since the answer depends on existence, file type and
 * execute permission as well as on the name.
 */
#include "quillmark/files/linked_files.hpp"

#include <gtest/gtest.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

TEST(LinkedFiles, EachPathTakesItsRoad) {
    ScratchDir dir;
    const auto write = [&](const char* name, bool executable = false) {
        const auto path = dir.write(name, "x");
        if (executable) std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    };
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory(dir / "folder.exe");
    // Rows that fit two roads fix which rule wins. "missing.lnk" is missing before it is a
    // shortcut, "folder.exe" is a folder before it is a program, and the execute permission turns
    // "picture.png" into a question but leaves "build.sh" in the editor. Upper-case names check
    // that case does not matter.
    const struct {
        std::filesystem::path path;
        LinkedFileRoad road;
    } cases[] = {
        {dir / "missing.txt", LinkedFileRoad::missing},
        {dir / "missing.lnk", LinkedFileRoad::missing},
        {write("shortcut.LNK"), LinkedFileRoad::shortcut},
        {write("notes.txt"), LinkedFileRoad::editor},
        {write("main.py"), LinkedFileRoad::editor},
        {write("MAKEFILE"), LinkedFileRoad::editor},
        {write("Dockerfile"), LinkedFileRoad::editor},
        {write("Cargo.lock"), LinkedFileRoad::editor},
        {write("build.sh", true), LinkedFileRoad::editor},  // text first: the editor never runs it
        {write("paper.pdf"), LinkedFileRoad::opener},
        {dir / "folder", LinkedFileRoad::opener},
        {dir / "folder.exe", LinkedFileRoad::opener},
        {write("tool", true), LinkedFileRoad::opener_after_question},
        {write("setup.EXE"), LinkedFileRoad::opener_after_question},
        {write("app.AppImage"), LinkedFileRoad::opener_after_question},
        {write("launcher.desktop"), LinkedFileRoad::opener_after_question},
        {write("tool.jar"), LinkedFileRoad::opener_after_question},
        {write("picture.png", true), LinkedFileRoad::opener_after_question},
    };
    for (const auto& c : cases) EXPECT_EQ(linked_file_road(c.path), c.road) << c.path;
    EXPECT_FALSE(opens_in_editor(dir / "folder"));
    EXPECT_FALSE(opens_in_editor(dir / "missing.txt"));
    // The last byte makes the extension ".txt\xff", not ".txt", and a name that is not valid UTF-8
    // must still give a plain false.
    EXPECT_FALSE(opens_in_editor(write("name\xff.txt\xff")));
}

TEST(LinkedFiles, TheQuestionNamesTheDisplayPath) {
    EXPECT_EQ(linked_file_question("/home/me/tool"), "Open /home/me/tool with its default application?");
    EXPECT_EQ(linked_file_question("\\\\?\\C:\\x\\run.exe"), "Open C:\\x\\run.exe with its default application?");
}

}  // namespace
}  // namespace quillmark
