// Group normalisers at and beyond their limits, called directly as the dialogs call them.
#include "quillmark/settings/settings_normalize.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quillmark {
namespace {

// Of the 73 entries, the empty root and the relative "work" are dropped and the earlier C:\r5
// gives way to the later one, which leaves 70. The cap then keeps the last 64, so r0 to r4 and r6
// fall off and r7 comes first.
TEST(SettingsNormalize, WorkspaceTree) {
    WorkspaceTreeState state;
    for (int i = 0; i < 70; ++i) state.roots.push_back({fmt::format("C:\\r{}", i), {}});
    state.roots.push_back({"C:\\r5", {"z"}});  // repeats an earlier root: the later one stays
    state.roots.push_back({"", {}});
    state.roots.push_back({"work", {}});
    state.selected = SavedWorkspaceNode{"D:\\elsewhere", "a/b"};
    normalize_workspace_tree(state);
    ASSERT_EQ(state.roots.size(), 64u);
    EXPECT_EQ(state.roots.front().root, "C:\\r7");
    EXPECT_EQ(state.roots.back().root, "C:\\r5");
    EXPECT_EQ(state.roots.back().expanded, std::vector<std::string>{"z"});
    EXPECT_TRUE(state.selected.has_value());  // need not be one of the roots

    // These break one rule apiece: a backslash, a parent step, a leading slash, a trailing slash,
    // an empty part, a "." part, a colon and a control character.
    for (const std::string_view bad : {"a\\b", "../x", "/a", "a/", "a//b", "a/./b", "c:d", "a\x7f"}) {
        EXPECT_FALSE(check_workspace_relative_path(bad)) << bad;
    }
    // The empty path is valid as a relative path, although an empty root is dropped above.
    EXPECT_TRUE(check_workspace_relative_path(""));
    EXPECT_TRUE(check_workspace_relative_path(std::string(4096, 'a')));
    EXPECT_FALSE(check_workspace_relative_path(std::string(4097, 'a')));
    // 256 parts joined by 255 slashes take 511 bytes, far below the 4096 allowed, so the refusal
    // of one more part comes from the part count and not from the length.
    std::string parts = "a";
    for (int i = 1; i < 256; ++i) parts += "/a";
    EXPECT_TRUE(check_workspace_relative_path(parts));
    EXPECT_FALSE(check_workspace_relative_path(parts + "/a"));
    EXPECT_TRUE(is_valid_workspace_root("/home/u"));
    EXPECT_TRUE(is_valid_workspace_root("\\\\server\\share"));
    // A drive letter without a following separator is relative to that drive's current directory,
    // so it does not count as absolute.
    EXPECT_FALSE(is_valid_workspace_root("C:relative"));
}

// Eight entries become five, ordered by language. The rust entry sets nothing, the c comments
// entry has only a size of 5, which is out of range, and the two ada entries share one language
// and category.
TEST(SettingsNormalize, StyleOverrides) {
    const SyntaxTextStyle bold{.bold = true};
    std::vector<SyntaxStyleOverride> overrides = {
        {LanguageId::python, SyntaxCategory::keywords, {.font_size = 14}, std::nullopt, std::nullopt},
        {LanguageId::rust, SyntaxCategory::types, {}, std::nullopt, std::nullopt},
        {LanguageId::c, SyntaxCategory::comments, {.font_size = 5}, std::nullopt, std::nullopt},
        {LanguageId::c, SyntaxCategory::strings, bold, std::nullopt, 73},
        {LanguageId::go, SyntaxCategory::comments, {.font_family = "Style"}, "  ", 12},
        {LanguageId::go, SyntaxCategory::strings, {}, std::string(100, 'f'), 6},
        {LanguageId::ada, SyntaxCategory::comments, {.foreground = SyntaxColor{1, 2, 3}}, std::nullopt, std::nullopt},
        {LanguageId::ada, SyntaxCategory::comments, {.foreground = SyntaxColor{4, 5, 6}}, std::nullopt, 72},
    };
    normalize_style_overrides(overrides);
    ASSERT_EQ(overrides.size(), 5u);
    EXPECT_EQ(overrides[0].language, LanguageId::ada);
    EXPECT_EQ(overrides[0].style.foreground, (SyntaxColor{4, 5, 6}));  // the later one wins
    EXPECT_EQ(overrides[0].font_size, 72);
    EXPECT_EQ(overrides[1].language, LanguageId::c);
    // A size of 73 is discarded while 72 is kept above. The entry itself survives because its bold
    // style still says something.
    EXPECT_EQ(overrides[1].font_size, std::nullopt);
    EXPECT_EQ(overrides[2].font_family, std::nullopt);  // the override's blank family is taken and found empty
    EXPECT_EQ(overrides[2].font_size, 12);
    // A family that is too long is cut to 80 characters, unlike a size out of range, which is
    // discarded.
    EXPECT_EQ(overrides[3].font_family, std::string(80, 'f'));
    EXPECT_EQ(overrides[4].language, LanguageId::python);
    // The size arrived inside the style. Normalising moves it to the override's own field and
    // clears it in the style, so it is held in one place.
    EXPECT_EQ(overrides[4].font_size, 14);
    EXPECT_EQ(overrides[4].style.font_size, std::nullopt);

    // The first 101 entries share one language and category and collapse into one. Were index 101
    // read, its different language would give a second entry.
    std::vector<SyntaxStyleOverride> many(120, SyntaxStyleOverride{LanguageId::c, SyntaxCategory::comments, bold});
    many[101].language = LanguageId::d;
    normalize_style_overrides(many);
    EXPECT_EQ(many.size(), 1u);  // the 102nd entry is never looked at
}

TEST(SettingsNormalize, ListsAtTheirLimits) {
    using I = ContextMenuItemKind;
    // The cut to 32 items comes before the separators are tidied. Tidying first would leave just
    // copy and paste, and paste would survive. With no item before them, the 31 separators go as
    // well.
    std::vector<I> items(31, I::separator);
    items.push_back(I::copy);
    items.push_back(I::paste);  // the 33rd is never looked at
    normalize_context_menu_items(items);
    EXPECT_EQ(items, std::vector<I>{I::copy});
    std::vector<I> only = {I::search_internet};
    normalize_context_menu_items(only);
    EXPECT_EQ(only, std::vector<I>{I::search_internet});

    std::vector<std::string> schemes;
    for (int i = 0; i < 40; ++i) schemes.push_back(fmt::format("s{}", i));
    // This normaliser returns its list, while the others in this test change their argument in
    // place.
    EXPECT_EQ(normalize_custom_link_schemes(schemes).size(), 32u);

    DelimiterPreferences delimiter;
    // The 40 characters run from 'A' to 'h'. The first 32 end at the backquote, so the lower-case
    // letters are cut.
    for (char32_t c = U'A'; c < U'A' + 40; ++c) delimiter.additional_word_characters += static_cast<char>(c);
    delimiter.additional_word_characters += " ";
    normalize_delimiter_preferences(delimiter);
    EXPECT_EQ(delimiter.additional_word_characters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`");

    std::vector<std::string> find;
    for (int i = 0; i < 12; ++i) find.push_back(fmt::format("f{}", i));
    // After both inserts the order is 2047 characters, 2048 characters, f0 to f11. The 2048 entry
    // is dropped whole, so f0 moves up to second place, and the cap keeps the front of the list:
    // the long entry and f0 to f8.
    find.insert(find.begin(), std::string(2048, 'x'));
    find.insert(find.begin(), std::string(2047, 'x'));
    normalize_search_history(find, SearchHistoryList::find);
    ASSERT_EQ(find.size(), 10u);
    EXPECT_EQ(find[0].size(), 2047u);
    EXPECT_EQ(find[1], "f0");

    std::vector<std::string> plugins;
    for (int i = 0; i < 130; ++i) plugins.push_back(fmt::format("p{}", i));
    plugins.push_back(std::string(65, 'a'));
    normalize_disabled_plugin_ids(plugins);
    EXPECT_EQ(plugins.size(), 128u);
    EXPECT_TRUE(is_valid_plugin_id(std::string(64, 'a')));
    EXPECT_FALSE(is_valid_plugin_id(std::string(65, 'a')));

    PrintPreferences print;
    print.header = std::string(256, 'h');
    // An empty footer is a valid choice and must stay empty rather than be replaced by a default.
    print.footer = "";
    print.margin_bottom_mm = 75;
    // A margin below the range is raised to its lower bound, so 4 becomes 5, while 75 is accepted
    // as it is.
    print.margin_right_mm = 4;
    normalize_print_preferences(print);
    EXPECT_EQ(print.header.size(), 256u);
    EXPECT_EQ(print.footer, "");
    EXPECT_EQ(print.margin_bottom_mm, 75);
    EXPECT_EQ(print.margin_right_mm, 5);
}

TEST(SettingsNormalize, SftpProfiles) {
    const SftpProfile good{"Site", "h", 22, "u", "/", std::nullopt, SftpAgentLogin{}};
    // Every call changes a fresh copy of the valid profile, so a refusal can be put down to the
    // one field that was changed.
    const auto with = [&](auto change) {
        SftpProfile profile = good;
        change(profile);
        return profile;
    };
    EXPECT_TRUE(sftp_profile_is_valid(good));
    EXPECT_TRUE(sftp_profile_is_valid(with([](SftpProfile& p) { p.name = std::string(80, 'n'); })));
    EXPECT_FALSE(sftp_profile_is_valid(with([](SftpProfile& p) { p.name = std::string(81, 'n'); })));
    EXPECT_FALSE(sftp_profile_is_valid(with([](SftpProfile& p) { p.name = " \t"; })));
    EXPECT_FALSE(sftp_profile_is_valid(with([](SftpProfile& p) { p.host = " "; })));
    EXPECT_FALSE(sftp_profile_is_valid(with([](SftpProfile& p) { p.username = ""; })));
    EXPECT_FALSE(sftp_profile_is_valid(with([](SftpProfile& p) { p.port = 0; })));
    EXPECT_FALSE(sftp_profile_is_valid(with([](SftpProfile& p) { p.root = "srv"; })));
    // The explicit length keeps the NUL inside the string. Built from the bare literal, the root
    // would end at "/a" and the embedded NUL would go untested.
    EXPECT_FALSE(sftp_profile_is_valid(with([](SftpProfile& p) { p.root = std::string("/a\0b", 4); })));
}

TEST(SettingsNormalize, RecentListsComparePathsAsThePlatformDoes) {
    std::vector<std::filesystem::path> recent = {"C:/Work/A.txt",
                                                 "c:\\work\\a.TXT",
                                                 "\\\\?\\C:\\x",
                                                 "C:\\X",
                                                 "\\\\?\\UNC\\server\\share\\f",
                                                 "\\\\server\\share\\F",
                                                 "C:\\b"};
    limit_recent_lists(recent, {"c:\\b"}, 30);
    EXPECT_EQ(recent,
              (std::vector<std::filesystem::path>{"C:/Work/A.txt", "\\\\?\\C:\\x", "\\\\?\\UNC\\server\\share\\f"}));
    std::vector<std::filesystem::path> pinned;
    // The 130 entries hold 129 different names, since the last repeats p0. That is still one more
    // than the limit of 128.
    for (int i = 0; i < 130; ++i) pinned.push_back(fmt::format("p{}", i % 129));
    limit_recent_lists(pinned, {}, 128);
    EXPECT_EQ(pinned.size(), 128u);
}

}  // namespace
}  // namespace quillmark
