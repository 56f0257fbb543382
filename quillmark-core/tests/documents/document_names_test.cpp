/*
 * Checks the functions that turn a document's remote origin, path and untitled metadata into names
 * for the user, and those that compare, shorten or copy paths. They take plain values, so no
 * document manager is set up here. The rules build on one another: a free untitled name is
 * proposed, a typed one is validated, the display name picks the first source that is present, and
 * the title bar falls back to the display name when there is no path. The last test builds an
 * ordered list of ids without repeats.
 */
#include "quillmark/documents/document_names.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// A length check comes before trimming: 513 spaces are too long, while three spaces are trimmed to
// nothing and reported as empty. 513 is one byte more than 128 characters of four bytes can take.
// Trimming covers U+3000 as well as ASCII spaces, and a tab inside the name is refused like a
// newline.
TEST(ValidateUntitledName, Cases) {
    struct Case {
        std::string input;
        std::expected<std::string, UntitledNameError> expected;
    };
    // The limit counts characters, not bytes: 128 of these three-byte characters make 384 bytes
    // and pass, while 129 ASCII letters fail.
    std::string cjk;
    for (int i = 0; i < 128; ++i) cjk += "漢";
    for (const auto& c : std::vector<Case>{
             {std::string(513, ' '), std::unexpected(UntitledNameError::too_long)},
             {"  notes  ", "notes"},
             {"   ", std::unexpected(UntitledNameError::empty)},
             {"a\tb", std::unexpected(UntitledNameError::multiline)},
             {"line\nbreak", std::unexpected(UntitledNameError::multiline)},
             {cjk, cjk},
             {cjk + "漢", std::unexpected(UntitledNameError::too_long)},
             {std::string(129, 'a'), std::unexpected(UntitledNameError::too_long)},
             {"\u3000wide\u3000", "wide"},
         }) {
        EXPECT_EQ(validate_untitled_name(c.input), c.expected) << c.input;
    }
    EXPECT_EQ(untitled_name_error_text(UntitledNameError::too_long),
              "Untitled display name must be at most 128 characters");
    EXPECT_EQ(untitled_name_error_text(UntitledNameError::empty), "Untitled display name cannot be empty");
    EXPECT_EQ(untitled_name_error_text(UntitledNameError::multiline), "Untitled display name must stay on one line");
}

TEST(DocumentDisplayName, FirstRuleThatApplies) {
    UntitledDocumentMetadata untitled{std::nullopt, "new 4", "Notes"};
    EXPECT_EQ(document_display_name(std::nullopt, std::nullopt, untitled, 9), "Notes");
    // Without a custom name the stored fallback "new 4" is used, although the id passed is 9. The
    // id makes the name once the metadata is empty too.
    untitled.custom_name.reset();
    EXPECT_EQ(document_display_name(std::nullopt, std::nullopt, untitled, 9), "new 4");
    EXPECT_EQ(document_display_name(std::nullopt, std::nullopt, {}, 9), "new 9");
    // A path or a remote origin wins over untitled metadata that is still filled in.
    EXPECT_EQ(document_display_name(std::nullopt, std::filesystem::path("/home/u/a.txt"), untitled, 1), "a.txt");
    const auto remote = [](std::string name) { return RemoteFileOrigin{.relative_name = std::move(name)}; };
    EXPECT_EQ(document_display_name(remote("www/index.html"), std::nullopt, untitled, 1), "index.html");
    EXPECT_EQ(document_display_name(remote("notes.txt"), std::nullopt, untitled, 1), "notes.txt");
    // The byte 0xFF cannot occur in UTF-8, so the name shows U+FFFD in its place instead of
    // failing.
    EXPECT_EQ(document_display_name(std::nullopt, std::filesystem::path("bad\xFF.txt"), untitled, 1), "bad\uFFFD.txt");
}

TEST(TitleBarName, ThePathUnlessTheNameAloneIsAskedForOrThereIsNoPath) {
    const std::filesystem::path path("/home/u/notes.txt");
    EXPECT_EQ(title_bar_name(std::nullopt, path, {}, 2, TitleName::full_path), "/home/u/notes.txt");
    EXPECT_EQ(title_bar_name(std::nullopt, path, {}, 2, TitleName::file_name_only), "notes.txt");
    EXPECT_EQ(title_bar_name(std::nullopt, std::nullopt, {}, 2, TitleName::full_path), "new 2");
    EXPECT_EQ(title_bar_name(std::nullopt, std::filesystem::path("\\\\?\\C:\\a.txt"), {}, 1, TitleName::full_path),
              "C:\\a.txt");
    // A remote document has no path: its display name, the file name of its remote path.
    const RemoteFileOrigin remote{.profile = SftpProfile{.host = "example.org", .port = 2222, .root = "/srv/www/"},
                                  .relative_name = "docs/index.html"};
    EXPECT_EQ(title_bar_name(remote, std::nullopt, {}, 1, TitleName::full_path), "index.html");
    EXPECT_EQ(title_bar_name(remote, std::nullopt, {}, 1, TitleName::file_name_only), "index.html");
}

TEST(DisplayPath, StripsVerbatimPrefixes) {
    // Extra backslashes after the UNC prefix collapse, so the result still starts with exactly
    // two.
    EXPECT_EQ(display_path(R"(\\?\UNC\\\server\x)"), R"(\\server\x)");
    EXPECT_EQ(display_path(R"(\\?\UNC\server\share)"), R"(\\server\share)");
    EXPECT_EQ(display_path(R"(\\?\C:\a)"), R"(C:\a)");
    EXPECT_EQ(display_path("/home/u/a.txt"), "/home/u/a.txt");
}

TEST(SamePath, NormalisingComparesSeparatorsPrefixesAndCase) {
    // Four differences vanish at once here: slash against backslash, the verbatim prefix, the case
    // of the drive letter and the case of the names.
    EXPECT_TRUE(same_path(PathNormalisation::normalise, "C:/Temp/A.TXT", R"(\\?\c:\temp\a.txt)"));
    EXPECT_FALSE(same_path(PathNormalisation::none, "C:/Temp/A.TXT", R"(\\?\c:\temp\a.txt)"));
    EXPECT_TRUE(same_path(PathNormalisation::normalise, "/tmp/ÄÖ.txt", "/tmp/äö.txt"));
    // Even without normalising, a doubled separator makes no difference, because paths compare by
    // component and not as text.
    EXPECT_TRUE(same_path(PathNormalisation::none, "/tmp//a", "/tmp/a"));
    // Not valid UTF-8: compared component by component.
    EXPECT_FALSE(same_path(PathNormalisation::normalise,
                           "/tmp/\xFF"
                           "A",
                           "/tmp/\xFF"
                           "a"));
    EXPECT_TRUE(path_differs(PathNormalisation::normalise, "/a", "/b"));
}

// A path ending in a separator has no file name, a bare file name has no directory, and an empty
// path has nothing to copy even as a full path. These give no value rather than an empty string.
TEST(PathCopyText, EachKindOrNoneWithoutThatPart) {
    const struct {
        const char* path;
        PathCopyKind kind;
        std::optional<std::string> text;
    } cases[] = {
        {"/home/u/notes.txt", PathCopyKind::full_path, "/home/u/notes.txt"},
        {"/home/u/notes.txt", PathCopyKind::file_name, "notes.txt"},
        {"/home/u/notes.txt", PathCopyKind::directory, "/home/u"},
        {"\\\\?\\C:\\a.txt", PathCopyKind::full_path, "C:\\a.txt"},
        {"/home/u/", PathCopyKind::file_name, std::nullopt},
        {"notes.txt", PathCopyKind::directory, std::nullopt},
        {"", PathCopyKind::full_path, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(path_copy_text(c.path, c.kind), c.text) << c.path;
}

TEST(UntitledNameCandidate, Cases) {
    const std::vector<std::optional<std::string>> none;
    EXPECT_EQ(untitled_name_candidate(1, none, 0), "new 1");
    const std::vector<std::optional<std::string>> taken{"new 5", std::nullopt};
    // A taken name yields nothing for that attempt, so the caller goes on with the next one: id 5
    // with attempt 1 gives "new 6". The empty entry in the list blocks no name.
    EXPECT_EQ(untitled_name_candidate(5, taken, 0), std::nullopt);
    EXPECT_EQ(untitled_name_candidate(5, taken, 1), "new 6");
    // Id plus attempt would pass the 64-bit range here, so the id stays as it is and the attempt
    // plus 2 goes in parentheses: 2 + 2 = 4. In the next case that suffix would overflow as well
    // and stays at the maximum.
    EXPECT_EQ(untitled_name_candidate(18446744073709551614ull, none, 2), "new 18446744073709551614 (4)");
    EXPECT_EQ(untitled_name_candidate(std::numeric_limits<DocumentId>::max(), none,
                                      std::numeric_limits<std::uint64_t>::max()),
              "new 18446744073709551615 (18446744073709551615)");
}

TEST(AppendOpenDocumentOnce, BuildsTheSwitchOrder) {
    const std::vector<DocumentId> candidates{1, 2, 3, 4};
    std::vector<DocumentId> order;
    // The second 4 is a repeat and 9 is not a candidate, so this pass leaves 4, 2. The next pass
    // adds the remaining candidates 1 and 3 in their own order.
    for (const DocumentId id : {4, 2, 4, 9}) order = append_open_document_once(order, candidates, id);
    for (const DocumentId id : candidates) order = append_open_document_once(order, candidates, id);
    EXPECT_EQ(order, (std::vector<DocumentId>{4, 2, 1, 3}));
}

}  // namespace
}  // namespace quillmark
