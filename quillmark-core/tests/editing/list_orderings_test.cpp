/*
 * Checks the orders used for completions, document and dialog rows, keywords, symbols, suggestions
 * and workspace items. The cases fill a small list with ties on the leading key, sort it, and
 * compare the outcome with the expected places, so the later keys have to decide. The order
 * functions sort in place, except order_workspace_filter_results, which takes the items with the
 * filter text and returns the list.
 */
#include "quillmark/editing/list_orderings.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Names = std::vector<std::string>;

TEST(ListOrderings, FoldedTextThenBytes) {
    Names names{"src", "readme.md", "Readme.md"};
    order_path_completions(names);
    // The two readme names tie once case is folded, so bytes decide: R is 0x52 and r is 0x72.
    EXPECT_EQ(names, (Names{"Readme.md", "readme.md", "src"}));
    EXPECT_EQ(compare_folded_text("\u00c9a", "\u00e9b"), std::strong_ordering::less);
    EXPECT_EQ(compare_folded_text("a", "a"), std::strong_ordering::equal);
}

TEST(ListOrderings, WordCompletionsPutExactPrefixesFirst) {
    Names words{"foo", "fold", "Format", "Foo"};
    order_word_completions(words, "Fo");
    // Foo and Format start with exactly "Fo", so they come before fold and foo, which match only
    // when case is ignored.
    EXPECT_EQ(words, (Names{"Foo", "Format", "fold", "foo"}));
}

TEST(ListOrderings, DocumentListKeepsViewsApartInEveryDirection) {
    std::vector<DocumentListRow> rows{
        {1, 0, "a", "", ""}, {0, 0, "b", "", ""}, {0, 1, "c", "", ""}, {1, 1, "z", "", ""}};
    order_document_list_rows(rows, DocumentListSortKey::name, true);
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    // Descending turns the names round inside each view, not the views themselves: view 0 gives c,
    // b and view 1 gives z, a. Reversing the whole ascending list would give z, a, c, b.
    EXPECT_EQ(names, (Names{"c", "b", "z", "a"}));
}

TEST(ListOrderings, WindowsDialogTiesKeepTheListOrder) {
    for (const bool descending : {false, true}) {
        std::vector<WindowsDialogRow> rows{
            {"same", "", "", 0, {}, 0}, {"same", "", "", 0, {}, 1}, {"other", "", "", 0, {}, 2}};
        order_windows_dialog_rows(rows, WindowsDialogColumn::name, descending);
        const auto first_same = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == "same"; });
        EXPECT_EQ(first_same->list_position, 0u);
        // Equal rows are neighbours after the sort, so the second "same" directly follows the
        // first.
        EXPECT_EQ((first_same + 1)->list_position, 1u);
    }
    std::vector<WindowsDialogRow> timed{{"a", "", "", 0, 5, 0}, {"b", "", "", 0, std::nullopt, 1}};
    order_windows_dialog_rows(timed, WindowsDialogColumn::modified, false);
    // An empty optional compares less than one with a value, so the row without a time leads when
    // ascending.
    EXPECT_EQ(timed.front().name, "b");
}

TEST(ListOrderings, KeywordsSymbolsAndSuggestions) {
    std::vector<ApiKeyword> keywords{{"b", false, {}}, {"A", false, {}}, {"a", false, {}}};
    order_api_keywords(keywords, true);
    EXPECT_EQ(keywords[0].name, "A");
    EXPECT_EQ(keywords[1].name, "a");
    order_api_keywords(keywords, false);
    EXPECT_EQ(keywords[0].name, "A");
    EXPECT_EQ(keywords[2].name, "b");

    std::vector<MultiPartKeyword> parts{{{"a", "b"}, true}, {{"a"}, false}, {{"a", "b"}, false}};
    order_multi_part_keywords(parts);
    // A list that is a prefix of another comes first, and between equal lists the false flag goes
    // ahead.
    EXPECT_EQ(parts, (std::vector<MultiPartKeyword>{{{"a"}, false}, {{"a", "b"}, false}, {{"a", "b"}, true}}));

    std::vector<FunctionListSymbol> symbols{{4, 9, "Method", "m"}, {4, 9, "Function", "f"}, {1, 2, "Class", "c"}};
    order_function_list_symbols(symbols);
    EXPECT_EQ(symbols[0].name, "c");
    EXPECT_EQ(symbols[1].name, "f");

    std::vector<SpellingSuggestion> suggestions{{"b", 2}, {"c", 1}, {"a", 2}};
    order_spelling_suggestions(suggestions);
    EXPECT_EQ(suggestions[0].text, "c");
    EXPECT_EQ(suggestions[1].text, "a");
}

TEST(ListOrderings, WorkspaceSelectionByPathComponents) {
    std::vector<WorkspaceItem> items{{"/r", "/r/b"}, {"/r", "/r/a/z"}, {"/q", "/q/z"}, {"/r", "/r/a"}};
    order_workspace_selection(items);
    EXPECT_EQ(items, (std::vector<WorkspaceItem>{{"/q", "/q/z"}, {"/r", "/r/a"}, {"/r", "/r/a/z"}, {"/r", "/r/b"}}));
    EXPECT_EQ(compare_paths("a/b", "a\\b"), std::strong_ordering::equal);
    // Components, not characters: "a" (of "a/b") is before "a-b".
    EXPECT_EQ(compare_paths("a-b", "a/b"), std::strong_ordering::greater);
}

TEST(ListOrderings, WorkspaceFilterRanksNameMatchesFirst) {
    const auto ordered = order_workspace_filter_results(
        {{"/w", "reader/notes.txt"}, {"/w", "docs/areas.txt"}, {"/w", "README.md"}, {"/w", "other.txt"}}, " REA ");
    // The filter is trimmed and ignores case. README.md starts with it, areas.txt has it inside
    // the name, reader/notes.txt has it only in the folder, and other.txt drops out.
    EXPECT_EQ(ordered,
              (std::vector<WorkspaceItem>{{"/w", "README.md"}, {"/w", "docs/areas.txt"}, {"/w", "reader/notes.txt"}}));
}

}  // namespace
}  // namespace quillmark
