/*
 * Pins down the encoding menu as data: which items exist, their labels and order, and how they
 * react to the current document's encoding. The first test counts items per encoding, the second
 * compares the full tables with literal copies, and the third derives marks and disabled convert
 * items from a given encoding. Adding, renaming or reordering a menu item therefore means updating
 * the expected values here as well.
 */
#include "quillmark/files/encoding_menu.hpp"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

TEST(EncodingMenuModel, EveryChoosableEncodingHasAnItemAndOnlyAnsiRepeats) {
    // These are fatal assertions, so a wrong table size ends the test before the per-encoding
    // counts are compared.
    ASSERT_EQ(top_encoding_entries().size(), 5U);
    ASSERT_EQ(encoding_regions().size(), 16U);
    std::size_t region_items = 0;
    // A multiset keeps repeats, so an encoding listed twice by mistake shows up as a count of 2; a
    // plain set would hide it.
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
        // The two BOM-less UTF-16 forms have no menu item. Windows-1252 has two, as ANSI at the
        // top level and under its own name in Western European. With 5 top items and 49 region
        // items that makes 54 items for 53 distinct encodings.
        const std::size_t expected = bomless ? 0 : encoding == TextEncoding::windows1252 ? 2 : 1;
        EXPECT_EQ(seen.count(encoding), expected) << encoding_display_name(encoding);
    }
}

TEST(EncodingMenuModel, TheItemTablesInFull) {
    using enum TextEncoding;
    // Copies each label and encoding into an ordinary vector of pairs, so that one comparison
    // covers content, length and order.
    const auto rows = [](std::span<const EncodingMenuEntry> entries) {
        std::vector<std::pair<std::string, TextEncoding>> out;
        for (const auto& entry : entries) out.emplace_back(entry.label, entry.encoding);
        return out;
    };
    using Rows = std::vector<std::pair<std::string, TextEncoding>>;
    EXPECT_EQ(rows(top_encoding_entries()), (Rows{{"ANSI", windows1252},
                                                  {"UTF-8", utf8},
                                                  {"UTF-8-BOM", utf8_bom},
                                                  {"UTF-16 BE BOM", utf16_be},
                                                  {"UTF-16 LE BOM", utf16_le}}));
    // The convert items list the same five encodings in the same order as the top-level items,
    // with "Convert to " before each label.
    EXPECT_EQ(rows(convert_encoding_entries()), (Rows{{"Convert to ANSI", windows1252},
                                                      {"Convert to UTF-8", utf8},
                                                      {"Convert to UTF-8-BOM", utf8_bom},
                                                      {"Convert to UTF-16 BE BOM", utf16_be},
                                                      {"Convert to UTF-16 LE BOM", utf16_le}}));
    // Order is part of the expectation and is not strictly alphabetical: Cyrillic comes before
    // Central European, and Windows 949 before EUC-KR. Sorting the menu tables would make this
    // comparison fail.
    const std::vector<std::pair<std::string, Rows>> regions = {
        {"Arabic", {{"ISO 8859-6", iso8859_6}, {"OEM 720", oem720}, {"Windows-1256", windows1256}}},
        {"Baltic",
         {{"ISO 8859-4", iso8859_4}, {"ISO 8859-13", iso8859_13}, {"OEM 775", oem775}, {"Windows-1257", windows1257}}},
        {"Celtic", {{"ISO 8859-14", iso8859_14}}},
        {"Cyrillic",
         {{"ISO 8859-5", iso8859_5},
          {"KOI8-R", koi8_r},
          {"KOI8-U", koi8_u},
          {"Macintosh", mac_cyrillic},
          {"OEM 855", oem855},
          {"OEM 866", oem866},
          {"Windows-1251", windows1251}}},
        {"Central European", {{"OEM 852", oem852}, {"Windows-1250", windows1250}}},
        {"Chinese", {{"Big5 (Traditional)", big5}, {"GB2312 (Simplified)", gb2312}, {"GB18030 (Extended)", gb18030}}},
        {"Eastern European", {{"ISO 8859-2", iso8859_2}}},
        {"Greek", {{"ISO 8859-7", iso8859_7}, {"OEM 737", oem737}, {"OEM 869", oem869}, {"Windows-1253", windows1253}}},
        {"Hebrew", {{"ISO 8859-8", iso8859_8}, {"OEM 862", oem862}, {"Windows-1255", windows1255}}},
        {"Japanese", {{"EUC-JP", euc_jp}, {"ISO-2022-JP", iso2022_jp}, {"Shift-JIS", shift_jis}}},
        {"Korean", {{"Windows 949", windows949}, {"EUC-KR", euc_kr}}},
        {"North European", {{"OEM 861 : Icelandic", oem861}, {"OEM 865 : Nordic", oem865}}},
        {"Thai", {{"TIS-620", tis620}}},
        {"Turkish",
         {{"ISO 8859-3", iso8859_3}, {"ISO 8859-9", iso8859_9}, {"OEM 857", oem857}, {"Windows-1254", windows1254}}},
        {"Western European",
         {{"ISO 8859-1", iso8859_1},
          {"ISO 8859-15", iso8859_15},
          {"OEM 850", oem850},
          {"OEM 858", oem858},
          {"OEM 860 : Portuguese", oem860},
          {"OEM 863 : French", oem863},
          {"OEM-US", oem437},
          {"Windows-1252", windows1252}}},
        {"Vietnamese", {{"Windows-1258", windows1258}}},
    };
    // Rebuilds the region list in the shape of the literal table, so the names and the items under
    // them are checked together.
    std::vector<std::pair<std::string, Rows>> built;
    for (const auto& region : encoding_regions()) built.emplace_back(region.name, rows(region.entries));
    EXPECT_EQ(built, regions);
}

TEST(EncodingMenuModel, MarksAndConvertStatesFollowTheDocumentsEncoding) {
    // Walks the top-level items first and then the regions, which fixes the order of the labels
    // returned. An item without the bullet must instead start with three spaces, so each label is
    // checked whether it is marked or not.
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
    // Collects the convert items that are switched off for the given encoding; the cases below
    // expect that only for the target the document already uses.
    const auto disabled_converts = [](std::optional<TextEncoding> current) {
        std::vector<std::string_view> disabled;
        for (const auto& entry : convert_encoding_entries()) {
            if (!convert_item_enabled(entry, current)) disabled.push_back(entry.label);
        }
        return disabled;
    };
    // Windows-1252 marks two items because it is listed twice, yet it disables a single convert
    // item. OEM 861 is marked but has no convert item, so nothing is disabled. BOM-less UTF-16 LE
    // must not be taken for the BOM form: no item is marked and converting to UTF-16 LE BOM stays
    // enabled. With no current encoding, nothing is marked and nothing is disabled.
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
