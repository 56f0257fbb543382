/*
 * Extracts the chosen printer's name from a Windows device-names block and returns it as UTF-8.
 * The block's fields are checked before they are used, then the name is collected as UTF-16 units
 * up to its terminator and converted. Each failure returns its own message.
 */
#include "quillmark/printing/printer_names.hpp"

#include <cstdint>
#include <vector>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// The index counts 16-bit units, not bytes, and the caller keeps it below the unit count. Bytes 34
// 12 (hex) give 0x1234.
std::uint16_t unit_at(std::span<const std::byte> bytes, std::size_t index) {
    // Windows blocks are little-endian.
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[2 * index]) |
                                      (std::to_integer<unsigned>(bytes[2 * index + 1]) << 8U));
}

}  // namespace

std::expected<std::string, std::string> printer_name_from_device_names(const DeviceNamesBlock& block) {
    if (!block.bytes) return std::unexpected(std::string("Windows did not return the selected printer"));
    const std::span<const std::byte> bytes = *block.bytes;
    if (bytes.size() < 8) return std::unexpected(std::string("Windows returned incomplete printer information"));
    if (!block.locked) return std::unexpected(std::string("Windows could not read the selected printer"));
    // An odd last byte is left out: 9 bytes hold 4 units.
    const std::size_t units = bytes.size() / 2;
    const std::size_t offset = unit_at(bytes, 1);
    if (offset >= units) return std::unexpected(std::string("Windows returned an invalid printer-name offset"));
    std::vector<char16_t> name;
    std::size_t index = offset;
    for (; index < units; ++index) {
        const std::uint16_t unit = unit_at(bytes, index);
        if (unit == 0) break;
        name.push_back(static_cast<char16_t>(unit));
    }
    // Reaching the end without a zero unit means the name may be cut short, so it is refused.
    if (index == units) return std::unexpected(std::string("Windows returned an unterminated printer name"));
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            // A surrogate pair becomes one code point: D83D DDA8 gives 0x10000 + 0xF400 + 0x1A8 =
            // 0x1F5A8.
            c = 0x10000 + ((c - 0xD800) << 10U) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return std::unexpected(std::string("Windows returned an invalid printer name"));
        }
        append_utf8(text, c);
    }
    // Trimming serves only this test; the name is returned with its spaces.
    if (trim_unicode(text).empty()) return std::unexpected(std::string("Windows returned an empty printer name"));
    return text;
}

}  // namespace quillmark
