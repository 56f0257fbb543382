// One extension's rule and the normalisation of an extension list.
#include "quillmark/preferences/session_extensions.hpp"

#include <gtest/gtest.h>

#include <array>

namespace quillmark {
namespace {

// One leading dot is removed and letters are lowered; dots inside the name stay, so "tar.gz" is a
// single extension.
TEST(SessionExtensions, OneExtension) {
    EXPECT_EQ(normalize_extension(".QMSession"), "qmsession");
    EXPECT_EQ(normalize_extension("C++"), "c++");
    EXPECT_EQ(normalize_extension("tar.gz"), "tar.gz");
    // One character over the limit; the last check of this test accepts 64.
    const std::string long_name(65, 'a');
    // Only one leading dot is forgiven: "..x" still begins with a dot after the removal, and "."
    // becomes empty. A trailing dot, a doubled dot and a space are refused as well.
    for (const std::string_view bad :
         {std::string_view("..x"), std::string_view("x."), std::string_view("a..b"), std::string_view("a b"),
          std::string_view(), std::string_view("."), std::string_view(long_name)}) {
        EXPECT_FALSE(normalize_extension(bad).has_value()) << bad;
    }
    EXPECT_TRUE(normalize_extension(std::string(64, 'a')).has_value());
}

// Repairing a stored list does not report errors: unusable entries vanish, and the required
// defaults are added if they are absent.
TEST(SessionExtensions, ListKeepsSixteenAndItsDefaults) {
    constexpr std::array<std::string_view, 1> defaults = {"qmsession"};
    std::vector<std::string> list;
    for (int i = 0; i < 16; ++i) list.push_back("e" + std::to_string(i));
    list.push_back("e99");  // a seventeenth entry is never looked at
    // Replaces e3 with a name that holds a space. Of the sixteen entries read, fifteen survive (e0
    // to e2 and e4 to e15), so e15 moves to index 14 and the default takes the free last place.
    list[3] = "bad ext";
    normalize_extension_list(list, defaults);
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list[14], "e15");  // e3 was dropped, e99 never read
    EXPECT_EQ(list[15], "qmsession");
    std::vector<std::string> empty;
    normalize_extension_list(empty, defaults);
    EXPECT_EQ(empty, std::vector<std::string>{"qmsession"});
}

// Text typed by a user is treated more strictly than a stored list: the first problem refuses the
// whole text with a message, and nothing is dropped silently except duplicates.
TEST(SessionExtensions, TypedListsAndTheirErrors) {
    struct Case {
        std::string_view text;
        ExtensionListKind kind;
        std::vector<std::string> list;  // empty: refused with `error`
        std::string_view error;
    };
    const std::string seventeen = "a b c d e f g h i j k l m n o p q";
    // Seventeen entries that would shrink to one if duplicates were merged first. The refusal
    // shows that the limit applies to the entries as typed.
    const std::string sixteen_dupes = "a a a a a a a a a a a a a a a a a";
    // One byte past the accepted length. As a single name it would also break the 64-character
    // rule, so the expected message shows that the length of the whole text is checked first.
    const std::string too_long(1041, 'a');
    // In the first case spaces, commas and semicolons all separate, the second foo is merged, and
    // qmsession is not added again because it was typed. The fifteen names for the project list
    // are refused because its two required defaults would make seventeen. Positions in messages
    // count from 1, so "a/b" is extension 2.
    const Case cases[] = {
        {" .Foo, bar;baz  QMSESSION foo", ExtensionListKind::session, {"foo", "bar", "baz", "qmsession"}, ""},
        {" ,; ", ExtensionListKind::session, {}, "the session extension list must contain at least one extension"},
        {seventeen, ExtensionListKind::session, {}, "the session extension list is limited to 16 entries"},
        {sixteen_dupes, ExtensionListKind::session, {}, "the session extension list is limited to 16 entries"},
        {"a b c d e f g h i j k l m n o",
         ExtensionListKind::project_workspace,
         {},
         "the project-workspace extension list is limited to 16 entries"},
        {"ok a/b",
         ExtensionListKind::project_workspace,
         {},
         "project-workspace extension 2 is invalid; use 1-64 ASCII letters, digits, '.', '-', '_', or '+' without path "
         "separators"},
        {too_long,
         ExtensionListKind::session,
         {},
         "the session extension list is too long; at most 1040 bytes are accepted"},
    };
    for (const auto& c : cases) {
        // Each kind brings its own required defaults; both branches become a span because the
        // arrays may differ in length.
        const auto required = c.kind == ExtensionListKind::session
                                  ? std::span<const std::string_view>(default_session_extensions)
                                  : std::span<const std::string_view>(default_project_workspace_extensions);
        const auto list = parse_extension_list(c.text, c.kind, required);
        if (c.error.empty()) {
            ASSERT_TRUE(list.has_value()) << c.text;
            EXPECT_EQ(*list, c.list);
        } else {
            ASSERT_FALSE(list.has_value()) << c.text;
            EXPECT_EQ(extension_list_error_text(list.error()), c.error);
        }
    }
    // The comparison ignores case, so BAK and bak count as the same extension.
    EXPECT_TRUE(lists_overlap({"qmsession", "BAK"}, {"bak"}));
    EXPECT_FALSE(lists_overlap({"qmsession"}, {"xml"}));
    // The case of the file's extension does not matter. A name that merely starts with a dot, like
    // ".qmsession", has no extension, and "aqmsession" has no dot to start one.
    EXPECT_TRUE(has_session_extension("/x/a.QMSESSION", {"qmsession"}));
    EXPECT_FALSE(has_session_extension("/x/.qmsession", {"qmsession"}));
    EXPECT_FALSE(has_session_extension("/x/aqmsession", {"qmsession"}));
}

// The two lists' defaults, the refusals of entries by position, and the repair of stored lists.
TEST(SessionExtensions, DefaultsAndStoredListsKeepTheListsApart) {
    // The defaults exist twice, as arrays for the parser and as lists in the preferences. Both are
    // compared, so a change to one alone fails.
    const SessionExtensionPreferences defaults = default_session_extension_preferences();
    EXPECT_EQ(defaults.session, (std::vector<std::string>{"qmsession"}));
    EXPECT_EQ(defaults.project_workspace, (std::vector<std::string>{"workspace", "xml"}));
    EXPECT_EQ(std::vector<std::string>(default_session_extensions.begin(), default_session_extensions.end()),
              defaults.session);
    EXPECT_EQ(std::vector<std::string>(default_project_workspace_extensions.begin(),
                                       default_project_workspace_extensions.end()),
              defaults.project_workspace);
    // Pairs of a text and the position, counted from 1, of the entry that is refused. Valid
    // entries before it count too: in "a b ..gz" the bad one is third.
    const std::pair<std::string, std::size_t> refused[] = {
        {"ok tar..gz", 2}, {"gz.", 1}, {"a b ..gz", 3}, {"c:gz", 1}, {"x " + std::string(65, 'e'), 2}};
    for (const auto& [text, position] : refused) {
        const auto list = parse_extension_list(text, ExtensionListKind::session, default_session_extensions);
        ASSERT_FALSE(list) << text;
        EXPECT_EQ(list.error().kind, ExtensionListError::Kind::invalid_entry) << text;
        EXPECT_EQ(list.error().position, position) << text;
    }
    // A required default that was not typed is appended after the typed entries, so the user's
    // order is kept.
    EXPECT_EQ(parse_extension_list("foo", ExtensionListKind::session, default_session_extensions),
              (std::vector<std::string>{"foo", "qmsession"}));
    EXPECT_EQ(parse_extension_list("tar.gz", ExtensionListKind::session, default_session_extensions),
              (std::vector<std::string>{"tar.gz", "qmsession"}));

    // Both stored lists break the separation. "WORKSPACE" equals a default of the project list and
    // leaves the session list, qmsession leaves the project list for the mirrored reason, and bak,
    // present in both, stays with the session. The missing project defaults are then appended
    // after proj.
    SessionExtensionPreferences stored;
    stored.session = {"WORKSPACE", "bak", "qmsession"};
    stored.project_workspace = {"qmsession", "bak", "proj"};
    normalize_extension_preferences(stored);
    EXPECT_EQ(stored.session, (std::vector<std::string>{"bak", "qmsession"}));
    EXPECT_EQ(stored.project_workspace, (std::vector<std::string>{"proj", "workspace", "xml"}));
    // A path without a file name has no extension.
    EXPECT_FALSE(has_session_extension(std::filesystem::path("/x/"), {"qmsession"}));
    // The byte FF never occurs in UTF-8; such a name is refused even though its ending matches.
    EXPECT_FALSE(has_session_extension(std::filesystem::path("/x/a\xff.qmsession"), {"qmsession"}));
    EXPECT_FALSE(has_session_extension(std::filesystem::path("qmsession"), {"qmsession"}));
}

}  // namespace
}  // namespace quillmark
