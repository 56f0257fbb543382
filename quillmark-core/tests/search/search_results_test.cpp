/*
 * Checks how search hits become grouped rows, how a selection moves over those rows and which text
 * describes the result. Hits pass through group_results_by_path into a state,
 * build_search_result_rows flattens that state into header and match rows, and the selection
 * functions then work on positions in that row list. Because positions belong to one particular
 * list, a rebuild that folds or unfolds a group is followed by fix_selection_after_rebuild before
 * the selection is read again. Each test builds its own state, so their order does not matter.
 */
#include "quillmark/search/search_results.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

// Puts the same path in the shown text and in the target, so a label and its grouping key agree
// unless a test overwrites one of them afterwards.
SearchResultHit file_hit(std::string path, std::uint64_t line = 1,
                         std::optional<SearchResultAvailability> availability = std::nullopt) {
    SearchResultHit hit;
    hit.display_path = path;
    hit.target = FileTarget{path};
    hit.line = line;
    hit.availability = availability;
    return hit;
}

// Without header rows a row's position equals its hit index, which lets the selection tests use
// one number for both.
std::vector<SearchResultRow> match_rows(std::size_t n) {
    std::vector<SearchResultRow> rows;
    for (std::size_t i = 0; i < n; ++i) rows.push_back({SearchResultRowKind::match, i});
    return rows;
}

// Hits 0 and 2 share /a, so the third hit joins group 0 instead of opening a new one. The two
// mappings must mirror each other: groups[0].hits lists {0, 2}, and group_of_hit holds 0 at
// indexes 0 and 2.
TEST(SearchResultGrouping, GroupsByFirstAppearanceAndKeepsHitOrder) {
    const SearchResultsState state =
        group_results_by_path("t", {}, {file_hit("/a"), file_hit("/b"), file_hit("/a"), file_hit("/c")});
    ASSERT_EQ(state.groups.size(), 3u);
    EXPECT_EQ(state.groups[0].hits, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(state.groups[1].hits, (std::vector<std::size_t>{1}));
    EXPECT_EQ(state.group_of_hit, (std::vector<std::size_t>{0, 1, 0, 2}));
    EXPECT_EQ(state.results->size(), 4u);

    // Even with no hits, results must hold a list that can be dereferenced.
    const SearchResultsState empty = group_results_by_path("", {}, {});
    EXPECT_TRUE(empty.groups.empty());
    EXPECT_TRUE(empty.group_of_hit.empty());
    EXPECT_TRUE(empty.results->empty());
}

TEST(SearchResultGrouping, FileKeysCompareComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"/x/y/f.txt", "/x/y/f.txt", true},         {R"(C:\x\f.txt)", "C:/x/f.txt", true},
        {"/x//y/f.txt", "/x/y/f.txt", true},        {"/x/./y/f.txt", "/x/y/f.txt", true},
        {"/x/y/F.txt", "/x/y/f.txt", false},        {"/x/y/f.txt", "x/y/f.txt", false},
        {R"(\\?\C:\x\f)", R"(\\?\C:\x\\f)", false}, {R"(\\?\C:\x\f)", R"(\\?\C:/x\f)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(group_keys_equal(FileTarget{c.a}, FileTarget{c.b}), c.same) << c.a << " vs " << c.b;
        // Runs each pair through the grouping as well, so that grouping and the key comparison
        // cannot drift apart.
        const auto state = group_results_by_path("", {}, {file_hit(c.a), file_hit(c.b)});
        EXPECT_EQ(state.groups.size(), c.same ? 1u : 2u) << c.a << " vs " << c.b;
    }
    // A document and a file of the same name are different kinds.
    EXPECT_FALSE(group_keys_equal(DocumentTarget{1}, FileTarget{"/a"}));
    // Keeps /a as the display path and changes only the target, which shows that grouping follows
    // the target and not the shown text.
    SearchResultHit document = file_hit("/a");
    document.target = DocumentTarget{1};
    EXPECT_EQ(group_results_by_path("", {}, {document, file_hit("/a")}).groups.size(), 2u);
}

TEST(SearchResultGrouping, FirstHitAvailabilitySetsTheLabel) {
    // The second /m hit is current, yet the label keeps the "missing" of the first. A current
    // first hit adds no suffix.
    const auto state = group_results_by_path(
        "", {},
        {file_hit("/m", 1, SearchResultAvailability::missing), file_hit("/m", 2, SearchResultAvailability::current),
         file_hit("/c", 1, SearchResultAvailability::current),
         file_hit("/u", 1, SearchResultAvailability::unsafe_path)});
    ASSERT_EQ(state.groups.size(), 3u);
    EXPECT_EQ(state.groups[0].label, "/m [missing]");
    EXPECT_EQ(state.groups[1].label, "/c");
    EXPECT_EQ(state.groups[2].label, "/u [unsafe path]");
}

TEST(SearchResultSelection, ReplaceAndToggle) {
    const auto rows = match_rows(5);
    SearchResultsSelection s;
    EXPECT_EQ(select_search_result_rows(s, rows, 2, SelectMode::replace), SelectAnswer::changed);
    EXPECT_EQ(select_search_result_rows(s, rows, 2, SelectMode::replace), SelectAnswer::unchanged);
    EXPECT_EQ(select_search_result_rows(s, rows, 3, SelectMode::replace), SelectAnswer::changed);
    EXPECT_EQ(s.selected.size(), 1u);
    EXPECT_EQ(select_search_result_rows(s, rows, 1, SelectMode::toggle), SelectAnswer::changed);
    EXPECT_EQ(s.selected.size(), 2u);
    // Toggling row 1 off leaves only row 3 selected, but focus stays on row 1: the focused row
    // need not be a selected one.
    EXPECT_EQ(select_search_result_rows(s, rows, 1, SelectMode::toggle), SelectAnswer::changed);
    EXPECT_EQ(s.selected.size(), 1u);
    EXPECT_EQ(s.focus_position, 1u);
}

TEST(SearchResultSelection, LimitsOfTenThousandRows) {
    const auto rows = match_rows(20'001);
    SearchResultsSelection s;
    ASSERT_EQ(select_search_result_rows(s, rows, 0, SelectMode::replace), SelectAnswer::changed);
    // Both ends count, so 0 to 10,000 is 10,001 rows, one too many. The request is refused whole,
    // not cut short, and the single selected row remains; 9,999 gives exactly 10,000.
    EXPECT_EQ(select_search_result_rows(s, rows, 10'000, SelectMode::extend), SelectAnswer::limit_reached);
    EXPECT_EQ(s.selected.size(), 1u);
    EXPECT_EQ(select_search_result_rows(s, rows, 9'999, SelectMode::extend), SelectAnswer::changed);
    EXPECT_EQ(s.selected.size(), 10'000u);
    EXPECT_EQ(select_search_result_rows(s, rows, 9'999, SelectMode::extend), SelectAnswer::unchanged);
    // Full: a toggle may remove but not add.
    const SearchResultsSelection full = s;
    EXPECT_EQ(select_search_result_rows(s, rows, 15'000, SelectMode::toggle), SelectAnswer::limit_reached);
    EXPECT_EQ(s, full);
    // Row 5 lies inside the selected range 0 to 9,999, so this toggle removes it and is allowed at
    // the limit.
    EXPECT_EQ(select_search_result_rows(s, rows, 5, SelectMode::toggle), SelectAnswer::changed);
    EXPECT_EQ(s.selected.size(), 9'999u);
}

// With no anchor yet, the first extend selects just row 2 and makes it the anchor. The next one
// runs from there back to row 0, giving three rows; the anchor stays while the focus moves.
TEST(SearchResultSelection, ExtendWithoutBaseActsAsReplace) {
    const auto rows = match_rows(4);
    SearchResultsSelection s;
    EXPECT_EQ(select_search_result_rows(s, rows, 2, SelectMode::extend), SelectAnswer::changed);
    EXPECT_EQ(s.selected, (std::set<SearchResultRow>{{SearchResultRowKind::match, 2}}));
    EXPECT_EQ(s.anchor_position, 2u);
    EXPECT_EQ(select_search_result_rows(s, rows, 0, SelectMode::extend), SelectAnswer::changed);
    EXPECT_EQ(s.selected.size(), 3u);
    EXPECT_EQ(s.anchor_position, 2u);
    EXPECT_EQ(s.focus_position, 0u);
}

TEST(SearchResultRows, CollapseMovesFocusToTheHeader) {
    const auto state = group_results_by_path("t", {}, {file_hit("/a"), file_hit("/a"), file_hit("/b")});
    auto rows = build_search_result_rows(state, {});
    ASSERT_EQ(rows.size(), 5u);
    SearchResultsSelection s;
    // Rows are header /a, hits 0 and 1, header /b, hit 2, so position 2 is hit 1.
    ASSERT_EQ(select_search_result_rows(s, rows, 2, SelectMode::replace), SelectAnswer::changed);
    rows = build_search_result_rows(state, {0});
    ASSERT_EQ(rows.size(), 3u);
    // Hit 1 no longer has a row; group_of_hit[1] is 0, so focus and anchor both fall back to the
    // header of group 0.
    fix_selection_after_rebuild(s, rows, state.group_of_hit);
    EXPECT_EQ(s.focused_row, (SearchResultRow{SearchResultRowKind::file_header, 0}));
    EXPECT_EQ(s.focus_position, 0u);
    EXPECT_EQ(s.anchor_position, 0u);
    // Unfolding does not bring the old focus back: it stays on the header, which the text counts
    // from one as row 1 of 5.
    rows = build_search_result_rows(state, {});
    fix_selection_after_rebuild(s, rows, state.group_of_hit);
    EXPECT_EQ(s.focus_position, 0u);
    EXPECT_EQ(search_results_navigation_text(state, s, rows), "1 selected. document /a, row 1 of 5");
}

TEST(SearchResultTexts, EmptyStatesSummaryAndRows) {
    struct Case {
        std::string title;
        std::size_t hits;
        int state;
    };
    // Hits outrank the title: a blank title with two hits still gives 0. Without hits, a blank or
    // all-space title gives 1, "Find" gives 2 and the replace summary gives 3.
    const Case cases[] = {{"", 0, 1},     {"   ", 0, 1},  {"Replace in Files — 0 replacements in 0 files", 0, 3},
                          {"Find", 0, 2}, {"Find", 1, 0}, {"", 2, 0}};
    for (const Case& c : cases) {
        std::vector<SearchResultHit> hits(c.hits, file_hit("/a"));
        EXPECT_EQ(search_results_empty_state(group_results_by_path(c.title, {}, std::move(hits))), c.state) << c.title;
    }
    const auto one = group_results_by_path("", {}, {file_hit("/a", 7)});
    EXPECT_EQ(search_results_summary_text(one), "1 match in 1 document");
    EXPECT_EQ(search_results_title_text(one), "Search Results");
    EXPECT_EQ(search_result_header_text(one, {}, {}, 0), "Expanded, /a \u2014 1 match");
    // Group 5 does not exist, but the fold word still comes from the collapsed set, and the
    // missing group is reported in words.
    EXPECT_EQ(search_result_header_text(one, {}, {5}, 5), "Collapsed, document unavailable");
    SearchResultsSelection s;
    const auto rows = build_search_result_rows(one, {});
    EXPECT_EQ(search_results_navigation_text(one, s, rows), "Use arrow keys to navigate Search Results");
    (void)select_search_result_rows(s, rows, 1, SelectMode::replace);
    // Row 1 is the match below its header, while the text functions take a hit index, hence 0
    // here.
    EXPECT_EQ(search_result_position_text(one, s, 0), "Selected, focused, 7:1");
    EXPECT_EQ(search_result_position_text(one, s, 3), "unavailable");
    // What the rows show: no state words, the fold as an arrow.
    EXPECT_EQ(search_result_position_label(one, 0), "7:1");
    EXPECT_EQ(search_result_position_label(one, 3), "unavailable");
    EXPECT_EQ(search_result_header_label(one, {}, 0), "Expanded, /a \u2014 1 match");
    EXPECT_EQ(search_result_header_label(one, {0}, 0), "Collapsed, /a \u2014 1 match");
    EXPECT_EQ(search_result_header_label(one, {5}, 5), "Collapsed, document unavailable");
    EXPECT_EQ(search_results_navigation_text(one, s, rows), "1 selected. result at line 7, column 1, row 2 of 2");
    const auto imported = group_results_by_path(
        "", {}, {file_hit("/a", 2, SearchResultAvailability::changed), file_hit("/b", 3), file_hit("/b", 4)});
    EXPECT_EQ(search_result_position_text(imported, {}, 0), "2:1 \u00b7 changed");
    EXPECT_EQ(search_results_summary_text(imported), "3 matches in 2 documents");
}

TEST(SearchResultKeys, NavigationTargets) {
    using K = ResultsNavigationKey;
    // An empty focus means no row is focused yet.
    struct Case {
        K key;
        std::optional<std::size_t> focus;
        std::size_t expected;
    };
    // 20 rows, a page of 5.
    const Case cases[] = {
        {K::down, std::nullopt, 0},
        {K::down, 3, 4},
        {K::down, 19, 19},
        {K::up, std::nullopt, 0},
        {K::up, 0, 0},
        {K::up, 3, 2},
        {K::home, 7, 0},
        {K::end, std::nullopt, 19},
        {K::page_down, 3, 8},
        {K::page_down, 17, 19},
        {K::page_up, 3, 0},
        {K::page_up, 12, 7},
        {K::page_down, std::nullopt, 0},
        {K::down, 25, 0},
    };
    // Moves stop at the ends: page_down from 17 would reach 22 and gives 19, page_up from 3 gives
    // 0. A focus of 25 lies outside the 20 rows and acts like no focus, so down starts at 0. In
    // the failure message, -1 stands for no focus.
    for (const Case& c : cases) {
        EXPECT_EQ(results_navigation_target(c.key, c.focus, 20, 5), c.expected)
            << static_cast<int>(c.key) << " from " << (c.focus ? static_cast<long>(*c.focus) : -1);
    }
}

}  // namespace
}  // namespace quillmark
