/*
 * Checks how the selected printer's name is taken out of the device-names block Windows returns.
 * The block helper lays out raw bytes, and printer_name_from_device_names gets them together with
 * a flag saying whether the block could be read. The result is either the name as UTF-8 or an
 * error text, and the table covers offsets, the terminator, surrogates and blank names.
 */
#include "quillmark/printing/printer_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

// A device-names block: the four offsets, then the given 16-bit units.
std::vector<std::byte> block(std::uint16_t device_offset, const std::u16string& units) {
    // Units are stored low byte first. Only the device offset varies between cases; it counts
    // 16-bit units from the start of the block, so the text begins at 4, and a name after "drv"
    // and its NUL begins at 8.
    std::vector<std::byte> bytes;
    const auto put = [&](std::uint16_t unit) {
        bytes.push_back(static_cast<std::byte>(unit & 0xFFU));
        bytes.push_back(static_cast<std::byte>(unit >> 8U));
    };
    for (const std::uint16_t unit : {std::uint16_t{4}, device_offset, std::uint16_t{4}, std::uint16_t{0}}) put(unit);
    for (const char16_t unit : units) put(unit);
    return bytes;
}

TEST(PrinterNames, FromTheDeviceNamesBlock) {
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        std::expected<std::string, std::string> result;
    };
    // The explicit lengths keep the NULs, at which a plain literal would stop; "unterminated" has
    // no length and therefore no NUL. Seven bytes are one short of the four offsets. In "offset
    // past the end" the block has 4 + 5 = 9 units, so 8 is the last valid index. Blanks around a
    // name are kept, but a name of nothing else counts as empty.
    const std::vector<Case> cases = {
        {"plain", block(8, std::u16string(u"drv\0Office Laser\0", 17)), "Office Laser"},
        {"spaces kept", block(4, std::u16string(u" Lab \0", 6)), " Lab "},
        {"surrogate pair", block(4, std::u16string(u"P\U0001F5A8\0", 4)), "P\xF0\x9F\x96\xA8"},
        {"too small", std::vector<std::byte>(7), std::unexpected("Windows returned incomplete printer information")},
        {"offset past the end", block(9, std::u16string(u"abcd\0", 5)),
         std::unexpected("Windows returned an invalid printer-name offset")},
        {"unterminated", block(4, u"abc"), std::unexpected("Windows returned an unterminated printer name")},
        {"lone surrogate",
         block(4, std::u16string(u"a\xD800"
                                 u"b\0",
                                 4)),
         std::unexpected("Windows returned an invalid printer name")},
        {"empty", block(4, std::u16string(u"\0", 1)), std::unexpected("Windows returned an empty printer name")},
        {"white space", block(4, std::u16string(u" \t\x3000\0", 4)),
         std::unexpected("Windows returned an empty printer name")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printer_name_from_device_names({std::span<const std::byte>(c.bytes), true}), c.result) << c.name;
    }
    // No block at all is reported apart from a block that is too small.
    EXPECT_EQ(printer_name_from_device_names({std::nullopt, true}),
              std::unexpected(std::string("Windows did not return the selected printer")));
    // The block is valid here, yet the false flag decides: its name is not used.
    const auto good = block(4, std::u16string(u"P\0", 2));
    EXPECT_EQ(printer_name_from_device_names({std::span<const std::byte>(good), false}),
              std::unexpected(std::string("Windows could not read the selected printer")));
}

}  // namespace
}  // namespace quillmark
