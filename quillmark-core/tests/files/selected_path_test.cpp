/*
 * Builds small folder trees on disk and checks which path resolve_selected_path picks for a piece
 * of selected text, and which status text it gives when it refuses. Both tests feed a table of
 * cases through that one call. The order under test is the document's folder, then the roots as
 * listed, then the current folder.
 */
#include "quillmark/files/selected_path.hpp"

#include <gtest/gtest.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

TEST(SelectedPath, TheFirstExistingCandidateWinsInItsOrder) {
    ScratchDir dir;
    // Paths are compared by their text, so a symbolic link in the scratch folder's own path could
    // make the same file look different.
    const auto root = std::filesystem::canonical(dir.path());
    dir.write("proj/notes.txt", "document folder");
    dir.write("ws1/notes.txt", "first root");
    dir.write("ws1/only_root.txt", "x");
    dir.write("ws2/second.txt", "x");
    dir.write("cwd/notes.txt", "current folder");
    dir.write("cwd/only_cwd.txt", "x");
    std::filesystem::create_directory(dir / "ws1/folder");
    const std::vector<std::filesystem::path> roots = {root / "ws1", root / "ws2"};
    const std::optional<std::filesystem::path> document = root / "proj/doc.txt";
    const std::optional<std::filesystem::path> untitled;

    const struct {
        const char* text;
        // A reference, so the optional a row names must outlive the table. The untitled one has no
        // folder, which moves the search straight to the roots.
        const std::optional<std::filesystem::path>& document;
        std::filesystem::path expected;
    } cases[] = {
        {"notes.txt", document, root / "proj/notes.txt"},
        {"notes.txt", untitled, root / "ws1/notes.txt"},
        {"second.txt", document, root / "ws2/second.txt"},
        {"only_cwd.txt", document, root / "cwd/only_cwd.txt"},
        {"  \t notes.txt \u00a0", document, root / "proj/notes.txt"},
        {"folder", document, root / "ws1/folder"},
        {"../ws1/only_root.txt", document, root / "ws1/only_root.txt"},
    };
    for (const auto& c : cases) {
        const auto result = resolve_selected_path(c.text, c.document, roots, root / "cwd");
        ASSERT_TRUE(result) << c.text << ": " << result.error();
        EXPECT_EQ(result->path, c.expected) << c.text;
    }
    // The leading space must be gone from the returned text, and an absolute path needs neither a
    // document nor roots.
    const auto absolute = resolve_selected_path(" " + (root / "ws2/second.txt").string(), untitled, {}, root / "cwd");
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->text, (root / "ws2/second.txt").string());
}

TEST(SelectedPath, RefusalsGiveTheirStatusTexts) {
    ScratchDir dir;
    dir.write("a.txt", "x");
    const struct {
        const char* text;
        const char* status;
    } cases[] = {
        {"a.txt\n", "The selected text contains a line break"},
        {"a.txt\r", "The selected text contains a line break"},
        {"a\nb", "The selected text contains a line break"},
        {"", "Select one file path or search phrase first"},
        {" \t\u3000", "Select one file path or search phrase first"},
        {"  missing.txt ", "No existing file or folder matches 'missing.txt'"},
        {"/no/such/file", "No existing file or folder matches '/no/such/file'"},
    };
    for (const auto& c : cases) {
        // The document's folder holds a.txt, so the rows with a trailing line break would match
        // after trimming; they must be refused all the same.
        const auto result = resolve_selected_path(c.text, dir / "doc.txt", {}, dir.path());
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error(), c.status) << c.text;
    }
}

}  // namespace
}  // namespace quillmark
