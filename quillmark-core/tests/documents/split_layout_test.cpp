/*
 * Checks the model of tabs in one or two views, where a view holds its tabs in order, the pinned
 * ones among them and an active tab. The early tests change tabs inside a view and follow the
 * effect on the active tab and the active view. Later ones rebuild a layout from saved positions
 * and choose where a document is activated or navigation leads. The last test mixes the operations
 * at random and checks after each step that the layout's rules still hold.
 */
#include "quillmark/documents/split_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_random.hpp"

namespace quillmark {
namespace {

using Ids = std::vector<DocumentId>;

// Takes the tabs first for readable cases, while SplitView itself starts with the active tab, so
// the order changes here.
SplitView view_of(Ids tabs, Ids pinned = {}, std::optional<DocumentId> active = std::nullopt) {
    return {active, std::move(tabs), std::move(pinned)};
}

// Removing the active tab activates a neighbour: the one before it for the last tab, the one that
// moves into its place for the first. Removing an inactive tab leaves the active one alone. Id 7
// is pinned but not among the tabs, so the removal reports false and changes nothing.
TEST(SplitLayout, RemoveTabChoosesTheNeighbour) {
    struct Case {
        std::string name;
        SplitView view;
        DocumentId removed;
        SplitView expected;
        bool result;
    };
    for (const auto& c : std::vector<Case>{
             {"active last", view_of({1, 2, 3}, {}, 3), 3, view_of({1, 2}, {}, 2), true},
             {"active first", view_of({1, 2, 3}, {}, 1), 1, view_of({2, 3}, {}, 2), true},
             {"only tab", view_of({1}, {1}, 1), 1, view_of({}, {}, std::nullopt), true},
             {"not shown keeps pinned", view_of({1}, {1, 7}, 1), 7, view_of({1}, {1, 7}, 1), false},
             {"inactive tab", view_of({1, 2}, {}, 1), 2, view_of({1}, {}, 1), true},
         }) {
        // The cases are const and the removal works in place, so each one runs on a copy.
        SplitView view = c.view;
        EXPECT_EQ(remove_tab(view, c.removed), c.result) << c.name;
        EXPECT_EQ(view, c.expected) << c.name;
    }
}

TEST(SplitLayout, RemovingTheLastTabOfTheActiveViewSettles) {
    // Emptying the active view hands activity to the other one, which still has a tab.
    SplitLayout split{{view_of({1}, {}, 1), view_of({2}, {}, 2)}, SplitPane::primary, SplitOrientation::side_by_side};
    EXPECT_TRUE(remove_tab_from_view(split, SplitPane::primary, 1));
    EXPECT_EQ(split.active_view, SplitPane::secondary);

    // Without a split there is no other view to turn to, so the primary view stays active even
    // when empty.
    SplitLayout single{{view_of({1}, {}, 1), {}}, SplitPane::primary, std::nullopt};
    EXPECT_TRUE(remove_tab_from_view(single, SplitPane::primary, 1));
    EXPECT_EQ(single.active_view, SplitPane::primary);

    // Document 1 is shown in both views and must leave both. The primary view moves on to tab 2,
    // while the secondary one ends up empty and gives up being the active view.
    SplitLayout cloned{{view_of({1, 2}, {}, 1), view_of({1}, {}, 1)}, SplitPane::secondary, SplitOrientation::stacked};
    remove_document_from_views(cloned, 1);
    EXPECT_EQ(cloned.views[0], view_of({2}, {}, 2));
    EXPECT_EQ(cloned.views[1], view_of({}, {}, std::nullopt));
    EXPECT_EQ(cloned.active_view, SplitPane::primary);
}

TEST(SplitLayout, PinningKeepsPinnedTabsFirst) {
    SplitView view = view_of({1, 2, 3}, {}, 1);
    // A newly pinned tab goes to the end of the pinned group, not to the front: pinning 3 and then
    // 2 gives 3, 2, 1. Pinning does not change which tab is active.
    EXPECT_TRUE(set_tab_pinned(view, 3, true));
    EXPECT_EQ(view.tabs, (Ids{3, 1, 2}));
    EXPECT_TRUE(set_tab_pinned(view, 2, true));
    EXPECT_EQ(view.tabs, (Ids{3, 2, 1}));
    EXPECT_EQ(view.pinned, (Ids{3, 2}));
    // False means nothing changed, either because the tab is already pinned or because the view
    // does not show it.
    EXPECT_FALSE(set_tab_pinned(view, 2, true));
    EXPECT_FALSE(set_tab_pinned(view, 9, true));
    EXPECT_TRUE(set_tab_pinned(view, 3, false));
    // The unpinned tab lands just behind the tabs still pinned, so 3 moves from the front to the
    // place after 2.
    EXPECT_EQ(view.tabs, (Ids{2, 3, 1}));
    EXPECT_EQ(view.pinned, (Ids{2}));
    EXPECT_EQ(view.active, 1u);
}

// A move reports false and leaves the order alone when it would mix pinned and unpinned tabs,
// change nothing, or name a tab that is not there. Moving 3 after 4 and moving 4 before 3 lead to
// the same order.
TEST(SplitLayout, MoveTabRelative) {
    struct Case {
        std::string name;
        DocumentId moved, target;
        Placement placement;
        bool result;
        Ids tabs;
    };
    for (const auto& c : std::vector<Case>{
             {"pinned next to unpinned", 1, 3, Placement::after, false, {1, 2, 3, 4}},
             {"already after", 3, 2, Placement::after, false, {1, 2, 3, 4}},
             {"already before", 3, 4, Placement::before, false, {1, 2, 3, 4}},
             {"same tab", 3, 3, Placement::before, false, {1, 2, 3, 4}},
             {"unknown", 9, 3, Placement::before, false, {1, 2, 3, 4}},
             {"after", 3, 4, Placement::after, true, {1, 2, 4, 3}},
             {"before", 4, 3, Placement::before, true, {1, 2, 4, 3}},
             {"within pinned", 2, 1, Placement::before, true, {2, 1, 3, 4}},
         }) {
        SplitLayout layout{{view_of({1, 2, 3, 4}, {1, 2}, 3), {}}, SplitPane::primary, std::nullopt};
        EXPECT_EQ(move_tab_relative(layout, SplitPane::primary, c.moved, c.target, c.placement), c.result) << c.name;
        EXPECT_EQ(layout.views[0].tabs, c.tabs) << c.name;
        // The pinned list stays 1, 2 even when the tabs become 2, 1, so it tells which tabs are
        // pinned and not how they are ordered. The display order comes from the tabs.
        EXPECT_EQ(layout.views[0].pinned, (Ids{1, 2})) << c.name;
    }
}

TEST(SplitLayout, InsertTabAt) {
    SplitView view = view_of({1, 2, 3}, {1, 2});
    // The index is held within the tab's own group: an unpinned tab asked for at 0 goes behind the
    // two pinned ones, to index 2, and index 99 means the end.
    insert_tab_at(view, 9, 0, false);
    EXPECT_EQ(view.tabs, (Ids{1, 2, 9, 3}));
    insert_tab_at(view, 8, 99, false);
    EXPECT_EQ(view.tabs.back(), 8u);
    SplitView one_pinned = view_of({1, 2}, {1});
    // A pinned tab at index 9 goes to the end of the pinned group, index 1, and not to the end of
    // the view.
    insert_tab_at(one_pinned, 7, 9, true);
    EXPECT_EQ(one_pinned.tabs, (Ids{1, 7, 2}));
    EXPECT_EQ(one_pinned.pinned, (Ids{1, 7}));
    // Re-inserting moves the tab.
    insert_tab_at(one_pinned, 2, 0, true);
    EXPECT_EQ(one_pinned.tabs, (Ids{2, 1, 7}));
}

TEST(SplitLayout, OpenTabsAndQueries) {
    SplitLayout layout;
    EXPECT_TRUE(open_tab_in_active_view(layout, 1));
    EXPECT_FALSE(open_tab_in_active_view(layout, 1));
    layout.active_view = SplitPane::secondary;  // ignored while not split
    EXPECT_TRUE(open_tab_in_active_view(layout, 2));
    EXPECT_EQ(layout.views[0], view_of({1, 2}, {}, 2));
    // Once the window is split, the secondary view set as active above counts, so document 1 opens
    // there as well and is shown twice.
    layout.orientation = SplitOrientation::side_by_side;
    EXPECT_TRUE(open_tab_in_active_view(layout, 1));
    EXPECT_EQ(count_views_with_document(layout, 1), 2);
    EXPECT_EQ(tab_position(layout, 2, SplitPane::primary), (TabPosition{1, false}));
    EXPECT_EQ(tab_position(layout, 2, SplitPane::secondary), std::nullopt);
    const Ids ids{5, 1, 2};
    // The result holds positions in the list of open documents, not in the view: tabs 1 and 2 are
    // at 1 and 2 because 5 comes first.
    EXPECT_EQ(view_tab_indices(layout.views[0], ids), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(optional_document_index(2, ids), 2u);
    EXPECT_EQ(optional_document_index(std::nullopt, ids), std::nullopt);
}

TEST(RestoreSplitLayout, WithoutSavedLayout) {
    // The old layout must not show through: its tabs, pinned state, active view and orientation
    // are all replaced.
    SplitLayout layout{{view_of({9}, {9}, 9), view_of({8}, {}, 8)}, SplitPane::secondary, SplitOrientation::stacked};
    restore_split_layout(layout, Ids{10, 11, 12}, std::nullopt, 11);
    EXPECT_EQ(layout, (SplitLayout{{view_of({10, 11, 12}, {}, 11), {}}, SplitPane::primary, std::nullopt}));
    // Document 99 is not open, so the first tab becomes active instead.
    restore_split_layout(layout, Ids{10, 11}, std::nullopt, 99);
    EXPECT_EQ(layout.views[0].active, 10u);
}

// Saved views hold positions in the list of open documents, and these may no longer fit it. After
// the clean-up each open document appears in a view, and an unusable active position gives way to
// the view's first tab.
TEST(RestoreSplitLayout, CleansSavedIndices) {
    struct Case {
        std::string name;
        SavedSplitLayout saved;
        SplitLayout expected;
    };
    // Positions 0 to 3 stand for documents 10 to 13. In the first case the primary view saved 2,
    // 9, 2: position 9 does not exist and the second 2 repeats, which leaves 12. Positions 0 and 3
    // are in neither view, so 10 and 13 are appended to the primary one.
    const Ids ids{10, 11, 12, 13};
    // In the last case the primary view pinned 2, 3, 0, but 3 is not among its tabs and is
    // dropped. The tabs become 12, 10, 11, with the pinned ones first in their saved order. The
    // active position 3 is not in the view, so 12 is active.
    for (const auto& c : std::vector<Case>{
             {"out of range and repeats dropped, missing appended",
              {{SavedSplitView{7, {2, 9, 2}, {}}, SavedSplitView{1, {1, 1}, {}}},
               SplitPane::secondary,
               SplitOrientation::side_by_side},
              {{view_of({12, 10, 13}, {}, 12), view_of({11}, {}, 11)},
               SplitPane::secondary,
               SplitOrientation::side_by_side}},
             {"no orientation merges the secondary view",
              {{SavedSplitView{0, {0, 1}, {}}, SavedSplitView{2, {2, 1, 3}, {}}}, SplitPane::secondary, std::nullopt},
              {{view_of({10, 11, 12, 13}, {}, 10), {}}, SplitPane::primary, std::nullopt}},
             {"secondary empty yields primary",
              {{SavedSplitView{0, {0, 1, 2, 3}, {}}, SavedSplitView{std::nullopt, {}, {}}},
               SplitPane::secondary,
               SplitOrientation::stacked},
              {{view_of({10, 11, 12, 13}, {}, 10), {}}, SplitPane::primary, SplitOrientation::stacked}},
             {"pinned first, stray pinned dropped, bad active is first tab",
              {{SavedSplitView{3, {0, 1, 2}, {2, 3, 0}}, SavedSplitView{2, {3}, {}}},
               SplitPane::primary,
               SplitOrientation::side_by_side},
              {{view_of({12, 10, 11}, {12, 10}, 12), view_of({13}, {}, 13)},
               SplitPane::primary,
               SplitOrientation::side_by_side}},
         }) {
        SplitLayout layout;
        restore_split_layout(layout, ids, c.saved, std::nullopt);
        EXPECT_EQ(layout, c.expected) << c.name;
    }
}

TEST(TabActivation, ChoosesTheViewThatShowsTheDocument) {
    SplitLayout layout{
        {view_of({1, 2}, {}, 1), view_of({3}, {}, 3)}, SplitPane::primary, SplitOrientation::side_by_side};
    // Placing finds a view that shows the document and opens it in the active view if there is
    // none. Document 4 goes to the primary view right after the secondary one was the answer, so
    // placing by itself does not switch the active view.
    EXPECT_EQ(place_document_for_activation(layout, 2), SplitPane::primary);
    EXPECT_EQ(place_document_for_activation(layout, 3), SplitPane::secondary);
    EXPECT_EQ(place_document_for_activation(layout, 4), SplitPane::primary);
    EXPECT_EQ(layout.views[0].tabs, (Ids{1, 2, 4}));
    // This counts as a change although 3 was already the active tab of its view, because the
    // active view switches. Repeating it changes nothing and gives false.
    EXPECT_TRUE(activate_in_pane(layout, SplitPane::secondary, 3));
    EXPECT_EQ(layout.active_view, SplitPane::secondary);
    EXPECT_FALSE(activate_in_pane(layout, SplitPane::secondary, 3));
    // Activation does not open tabs: a document the view does not show is refused, so it has to be
    // placed first.
    EXPECT_FALSE(activate_in_pane(layout, SplitPane::secondary, 1));

    SplitLayout single{{view_of({1}, {}, 1), {}}, SplitPane::primary, std::nullopt};
    EXPECT_FALSE(activate_in_pane(single, SplitPane::secondary, 1));
    EXPECT_EQ(single.active_view, SplitPane::primary);
}

TEST(TabActivation, NavigationTargets) {
    struct Case {
        SplitView view;
        TabNavigation kind;
        std::size_t index;
        std::optional<DocumentId> expected;
    };
    // Next and previous wrap around at the ends. Without an active tab, next gives the first tab
    // and previous the last. The index starts at 0, so 4 is the fifth tab, and one past the end
    // gives nothing rather than the last tab.
    for (const auto& c : std::vector<Case>{
             {view_of({1, 2, 3}, {}, 3), TabNavigation::next, 0, 1},
             {view_of({1, 2, 3}, {}, 1), TabNavigation::previous, 0, 3},
             {view_of({1}, {}, 1), TabNavigation::next, 0, 1},
             {view_of({1, 2, 3}, {}, std::nullopt), TabNavigation::next, 0, 1},
             {view_of({1, 2, 3}, {}, std::nullopt), TabNavigation::previous, 0, 3},
             {view_of({1, 2, 3, 4, 5}, {}, 1), TabNavigation::by_index, 8, std::nullopt},
             {view_of({1, 2, 3, 4, 5}, {}, 1), TabNavigation::by_index, 4, 5},
             {view_of({1, 2}, {}, 1), TabNavigation::last, 0, 2},
             {view_of({}, {}, std::nullopt), TabNavigation::first, 0, std::nullopt},
         }) {
        const SplitLayout layout{{c.view, {}}, SplitPane::primary, std::nullopt};
        EXPECT_EQ(navigation_target(layout, SplitPane::primary, c.kind, c.index), c.expected);
    }
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Returns the first broken rule as text, or an empty string, so that a failed check prints the
// reason.
std::string broken_invariant(const SplitLayout& layout) {
    for (std::size_t v = 0; v < 2; ++v) {
        const SplitView& view = layout.views[v];
        for (std::size_t i = 0; i < view.tabs.size(); ++i) {
            if (std::count(view.tabs.begin(), view.tabs.end(), view.tabs[i]) != 1) return "repeated tab";
        }
        // With n pinned ids, the first n tabs must be among them. As tabs were found to be unique
        // above, this also rules out repeated or stray pinned ids. For tabs 3, 1, 2 with 3 and 2
        // pinned, index 1 holds 1 and fails. The size test comes first to keep the index within
        // the tabs.
        for (std::size_t i = 0; i < view.pinned.size(); ++i) {
            if (i >= view.tabs.size() ||
                std::find(view.pinned.begin(), view.pinned.end(), view.tabs[i]) == view.pinned.end()) {
                return "pinned tabs are not the first tabs";
            }
        }
        if (view.active && std::find(view.tabs.begin(), view.tabs.end(), *view.active) == view.tabs.end()) {
            return "active tab not in the view";
        }
    }
    // Without a split, nothing may remain in the secondary view, since its tabs could not be
    // reached.
    if (!layout.is_split() && (!layout.views[1].tabs.empty() || layout.active_view != SplitPane::primary)) {
        return "unsplit window with a secondary view";
    }
    return {};
}

// Random operations keep the layout's invariants.
TEST(SplitLayout, RandomOperationsKeepTheInvariants) {
    const testing::RandomRun run(5000);
    std::mt19937_64 random(run.seed);
    // The upper bound of the distribution is inclusive, hence n - 1: pick(8) gives 0 to 7, and the
    // ids run from 1 to 8. So few ids make repeats and tabs shared between views frequent.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    SplitLayout layout;
    for (int step = 0; step < run.iterations; ++step) {
        const DocumentId id = static_cast<DocumentId>(1 + pick(8));
        const DocumentId other = static_cast<DocumentId>(1 + pick(8));
        // The secondary view is chosen only while the window is split. Adding a tab to it before
        // that would break the last rule by the test's own doing.
        const SplitPane pane = layout.is_split() && pick(2) == 1 ? SplitPane::secondary : SplitPane::primary;
        switch (pick(9)) {
            case 0:
                open_tab_in_active_view(layout, id);
                break;
            case 1:
                set_tab_pinned(layout.view(pane), id, pick(2) == 1);
                break;
            case 2:
                move_tab_relative(layout, pane, id, other, pick(2) == 1 ? Placement::after : Placement::before);
                break;
            case 3:
                insert_tab_at(layout.view(pane), id, static_cast<std::size_t>(pick(10)), pick(2) == 1);
                break;
            case 4:
                remove_tab_from_view(layout, pane, id);
                break;
            case 5:
                remove_document_from_views(layout, id);
                break;
            case 6:
                // No case here sets the orientation back, so the steps before the first split are
                // the ones that exercise a single view.
                layout.orientation = SplitOrientation::side_by_side;
                break;
            case 7:
                activate_in_pane(layout, pane, id);
                break;
            case 8:
                place_document_for_activation(layout, id);
                break;
        }
        // Checking after each step stops the run at the operation that broke a rule, before later
        // ones can hide it.
        ASSERT_EQ(broken_invariant(layout), "") << "step " << step;
    }
}

}  // namespace
}  // namespace quillmark
