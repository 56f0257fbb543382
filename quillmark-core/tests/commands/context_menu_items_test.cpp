/*
 * Checks that each context menu item kind survives the trip to its label and back, that labels
 * match by exact letter case, and that normalising a stored list in place drops repeated items and
 * leaves separators only between two kept ones.
 */
#include "quillmark/commands/context_menu_items.hpp"

#include <gtest/gtest.h>

#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark {
namespace {

using I = ContextMenuItemKind;

TEST(ContextMenuItems, LabelsRoundTripAndOnlyCommandsHaveShortcuts) {
    for (std::size_t i = 0; i < context_menu_item_kind_count; ++i) {
        const auto kind = static_cast<I>(i);
        EXPECT_EQ(context_menu_item_from_label(context_menu_item_label(kind)), kind);
    }
    EXPECT_EQ(context_menu_item_label(I::select_all), "Select all");
    EXPECT_EQ(context_menu_item_from_label("select all"), std::nullopt);
    EXPECT_EQ(context_menu_item_command(I::duplicate_line), ShortcutCommand::duplicate_line);
    EXPECT_EQ(context_menu_item_command(I::separator), std::nullopt);
    EXPECT_EQ(context_menu_item_command(I::delete_), std::nullopt);
}

TEST(ContextMenuItems, StoredListsAreNormalised) {
    struct Case {
        std::vector<I> stored;
        std::vector<I> kept;
    };
    std::vector<I> forty;
    // Even places hold separators and odd ones the kinds 1 to 15 in turn: place 29 gives 1 + 14 =
    // 15, and place 31 wraps round to 1.
    for (std::size_t i = 0; i < 40; ++i) forty.push_back(i % 2 == 0 ? I::separator : static_cast<I>(1 + i / 2 % 15));
    std::vector<I> forty_kept;
    for (std::size_t i = 1; i < 30; i += 2) {  // item 31 repeats Undo
        if (!forty_kept.empty()) forty_kept.push_back(I::separator);
        forty_kept.push_back(static_cast<I>(1 + i / 2 % 15));
    }
    // In the third case dropping the second copy brings two separators together, which then merge
    // into one.
    const Case cases[] = {
        {{}, {}},
        {{I::separator, I::separator}, {}},
        {{I::separator, I::copy, I::separator, I::copy, I::separator, I::paste, I::separator},
         {I::copy, I::separator, I::paste}},
        {forty, forty_kept},
    };
    for (const Case& c : cases) {
        std::vector<I> items = c.stored;
        normalize_context_menu_items(items);
        EXPECT_EQ(items, c.kept);
    }
}

}  // namespace
}  // namespace quillmark
