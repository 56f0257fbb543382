#include "quillmark/files/encoding_menu.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quillmark {
namespace {

TEST(EncodingMenuModel, EveryChoosableEncodingHasAnItemAndOnlyAnsiRepeats) {
    ASSERT_EQ(top_encoding_entries().size(), 5U);
    ASSERT_EQ(encoding_regions().size(), 16U);
    std::size_t region_items = 0;
    std::multiset<TextEncoding> seen;
    for (const auto& entry : top_encoding_entries()) seen.insert(entry.encoding);
    for (const auto& region : encoding_regions()) {
        EXPECT_FALSE(region.entries.empty()) << region.name;
        region_items += region.entries.size();
        for (const auto& entry : region.entries) seen.insert(entry.encoding);
    }
    EXPECT_EQ(region_items, 49U);
    EXPECT_EQ(encoding_regions().front().name, "Arabic");
    EXPECT_EQ(encoding_regions().back().name, "Vietnamese");
    for (const TextEncoding encoding : all_text_encodings()) {
        const bool bomless = encoding == TextEncoding::utf16_le_bomless || encoding == TextEncoding::utf16_be_bomless;
        const std::size_t expected = bomless ? 0 : encoding == TextEncoding::windows1252 ? 2 : 1;
        EXPECT_EQ(seen.count(encoding), expected) << encoding_display_name(encoding);
    }
}

TEST(EncodingMenuModel, MarksAndConvertStatesFollowTheDocumentsEncoding) {
    const auto marked_labels = [](std::optional<TextEncoding> current) {
        std::vector<std::string> marked;
        const auto collect = [&](const EncodingMenuEntry& entry) {
            const std::string label = encoding_item_label(entry, current);
            if (label.starts_with("● ")) {
                marked.push_back(label);
            } else {
                EXPECT_EQ(label, "   " + std::string(entry.label));
            }
        };
        for (const auto& entry : top_encoding_entries()) collect(entry);
        for (const auto& region : encoding_regions()) {
            for (const auto& entry : region.entries) collect(entry);
        }
        return marked;
    };
    const auto disabled_converts = [](std::optional<TextEncoding> current) {
        std::vector<std::string_view> disabled;
        for (const auto& entry : convert_encoding_entries()) {
            if (!convert_item_enabled(entry, current)) disabled.push_back(entry.label);
        }
        return disabled;
    };
    const struct {
        std::optional<TextEncoding> current;
        std::vector<std::string> marked;
        std::vector<std::string_view> disabled;
    } cases[] = {
        {TextEncoding::windows1252, {"● ANSI", "● Windows-1252"}, {"Convert to ANSI"}},
        {TextEncoding::utf16_le, {"● UTF-16 LE BOM"}, {"Convert to UTF-16 LE BOM"}},
        {TextEncoding::oem861, {"● OEM 861 : Icelandic"}, {}},
        {TextEncoding::utf16_le_bomless, {}, {}},
        {std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marked_labels(c.current), c.marked);
        EXPECT_EQ(disabled_converts(c.current), c.disabled);
    }
}

}  // namespace
}  // namespace quillmark
