/*
 * Reads a Windows shortcut file and extracts its target and arguments as UTF-8 text, without
 * resolving or running either. The two read functions fetch the bytes of a regular file under a
 * size limit. parse_shell_link then walks the header, the ID list, LinkInfo and the counted
 * strings in file order, because each part begins where the one before it ends. Numbers and
 * strings are read through Block, which yields none outside its bounds, and a part that does not
 * fit makes the whole parse yield none. A target from LinkInfo goes before the relative path.
 */
#include "quillmark/files/shell_link.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace quillmark {

namespace {

// Used in two ways: as the value the file's first four bytes must hold, and as the offset at which
// the optional parts begin.
constexpr std::size_t header_size = 0x4C;
constexpr std::array<unsigned char, 16> shell_link_class_id = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Bits of the flags word at offset 20 of the header. The five from has_name to has_icon_location
// each announce one counted string, and the strings lie in the file in this order.
enum LinkFlag : std::uint32_t {
    has_id_list = 0x1,
    has_link_info = 0x2,
    has_name = 0x4,
    has_relative_path = 0x8,
    has_working_dir = 0x10,
    has_arguments = 0x20,
    has_icon_location = 0x40,
    is_unicode = 0x80,
    force_no_link_info = 0x100,
};

enum LinkInfoFlag : std::uint32_t {
    volume_id_and_local_base_path = 0x1,
    common_network_relative_link_and_path_suffix = 0x2,
};

// The header is made of four-byte fields. The last one of the short form is read at 24, so it ends
// at 28, or 0x1C; the Unicode offsets at 28 and 32 extend it to 36, or 0x24.
constexpr std::uint32_t link_info_short_header = 0x1C;
constexpr std::uint32_t link_info_unicode_header = 0x24;
constexpr std::uint32_t volume_id_min_size = 0x10;
constexpr std::uint32_t network_link_min_size = 0x14;
constexpr std::uint32_t network_link_valid_device = 0x1;

// A bounded window of the file; every read outside it fails.
struct Block {
    std::string_view bytes;

    // Compares by subtraction, which cannot wrap once the first test has passed; at + count could
    // wrap for a huge count and let a bad read through.
    [[nodiscard]] bool has(std::size_t at, std::size_t count) const {
        return at <= bytes.size() && bytes.size() - at >= count;
    }
    [[nodiscard]] std::optional<std::uint16_t> u16(std::size_t at) const {
        if (!has(at, 2)) return std::nullopt;
        // Low byte first: 0x34 0x12 reads as 0x1234. The casts keep bytes from 0x80 up from being
        // sign-extended where char is signed.
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          (static_cast<unsigned char>(bytes[at + 1]) << 8));
    }
    [[nodiscard]] std::optional<std::uint32_t> u32(std::size_t at) const {
        if (!has(at, 4)) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        return value;
    }
    // The bytes of a NUL-terminated ANSI string starting at `at`, terminator excluded.
    [[nodiscard]] std::optional<std::string_view> ansi_string(std::size_t at) const {
        if (at >= bytes.size()) return std::nullopt;
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string_view::npos) return std::nullopt;
        return bytes.substr(at, end - at);
    }
    // The bytes of a NUL-terminated UTF-16LE string starting at `at`, terminator excluded.
    [[nodiscard]] std::optional<std::string_view> unicode_string(std::size_t at) const {
        // Advances in whole units from `at`, so zero bytes of two neighbouring units are not taken
        // for the terminator: in 41 00 00 01 the middle pair belongs to U+0041 and U+0100.
        for (std::size_t i = at; has(i, 2); i += 2) {
            if (bytes[i] == '\0' && bytes[i + 1] == '\0') return bytes.substr(at, i - at);
        }
        return std::nullopt;
    }
    // Callers check the range with has first, because substr throws when `at` lies past the end
    // and silently shortens a count that is too long.
    [[nodiscard]] Block sub(std::size_t at, std::size_t count) const { return {bytes.substr(at, count)}; }
};

std::optional<std::string> decode_ansi(std::string_view bytes) {
    auto text = decode_with_encoding(bytes, TextEncoding::windows1252);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::optional<std::string> decode_unicode(std::string_view bytes) {
    auto text = decode_utf16(bytes, Endianness::little);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// The limits on target and arguments are given in UTF-16 units, not bytes: a character outside the
// basic plane takes 4 bytes in UTF-8 but counts as 2 here.
std::size_t utf16_units(std::string_view utf8) { return utf16_from_utf8(utf8).size(); }

// Half-open, so blocks that merely touch, such as 28 to 44 and 44 to 64, do not overlap.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    [[nodiscard]] bool contains(std::size_t at) const { return at >= begin && at < end; }
    [[nodiscard]] bool overlaps(const Range& other) const { return begin < other.end && other.begin < end; }
};

// The target text that LinkInfo names, "" when it names none; none when the block is inconsistent.
std::optional<std::string> read_link_info(Block info) {
    const auto size = info.u32(0);
    const auto header = info.u32(4);
    if (!size || !header || *size != info.bytes.size()) return std::nullopt;
    // A size from 0x1D to 0x23 would end within the two Unicode offsets, and one below 0x1C within
    // the fixed fields, so neither is accepted.
    if (*header != link_info_short_header && *header < link_info_unicode_header) return std::nullopt;
    if (*header > *size) return std::nullopt;
    const bool unicode = *header >= link_info_unicode_header;
    const auto flags = info.u32(8);
    const auto volume_offset = info.u32(12);
    const auto base_offset = info.u32(16);
    const auto network_offset = info.u32(20);
    const auto suffix_offset = info.u32(24);
    if (!flags || !volume_offset || !base_offset || !network_offset || !suffix_offset) return std::nullopt;
    std::optional<std::uint32_t> base_unicode_offset;
    std::optional<std::uint32_t> suffix_unicode_offset;
    if (unicode) {
        base_unicode_offset = info.u32(28);
        suffix_unicode_offset = info.u32(32);
        if (!base_unicode_offset || !suffix_unicode_offset) return std::nullopt;
    }
    // Offsets point past the header and inside the block.
    const auto inside = [&](std::uint32_t offset) { return offset >= *header && offset < *size; };
    // string_at sees these through its captures and refuses a string that starts inside either
    // block. They must therefore be filled in before the suffix and base path are read.
    std::optional<Range> volume_block;
    std::optional<Range> network_block;

    const auto string_at = [&](std::uint32_t offset, bool wide) -> std::optional<std::string> {
        if (!inside(offset)) return std::nullopt;
        if ((volume_block && volume_block->contains(offset)) || (network_block && network_block->contains(offset))) {
            return std::nullopt;
        }
        if (wide) {
            const auto bytes = info.unicode_string(offset);
            if (!bytes) return std::nullopt;
            return decode_unicode(*bytes);
        }
        const auto bytes = info.ansi_string(offset);
        if (!bytes) return std::nullopt;
        return decode_ansi(*bytes);
    };

    if (*flags & volume_id_and_local_base_path) {
        if (!inside(*volume_offset)) return std::nullopt;
        const auto volume_size = info.u32(*volume_offset);
        if (!volume_size || *volume_size < volume_id_min_size || !info.has(*volume_offset, *volume_size)) {
            return std::nullopt;
        }
        const Block volume = info.sub(*volume_offset, *volume_size);
        const auto label_offset = volume.u32(12);
        if (!label_offset) return std::nullopt;
        // The value 0x14 says that the label is Unicode and that its real offset is in the next
        // field, at 16. Either way the label is only checked to end inside the volume block; its
        // text is not used.
        if (*label_offset == 0x14) {
            const auto label_unicode = volume.u32(16);
            if (!label_unicode || *label_unicode < 0x14 || !volume.unicode_string(*label_unicode)) return std::nullopt;
        } else if (*label_offset < volume_id_min_size || !volume.ansi_string(*label_offset)) {
            return std::nullopt;
        }
        volume_block = Range{*volume_offset, std::size_t{*volume_offset} + *volume_size};
    }
    if (*flags & common_network_relative_link_and_path_suffix) {
        if (!inside(*network_offset)) return std::nullopt;
        const auto network_size = info.u32(*network_offset);
        if (!network_size || *network_size < network_link_min_size || !info.has(*network_offset, *network_size)) {
            return std::nullopt;
        }
        const Range range{*network_offset, std::size_t{*network_offset} + *network_size};
        // Two blocks that claim the same bytes make LinkInfo inconsistent.
        if (volume_block && volume_block->overlaps(range)) return std::nullopt;
        network_block = range;
    }

    // The suffix is always present, possibly empty.
    const auto suffix = string_at(unicode ? *suffix_unicode_offset : *suffix_offset, unicode);
    if (!suffix) return std::nullopt;
    // The wide suffix is the one used. The ANSI copy is still read, so that a block with a
    // misplaced or unterminated copy is refused; the base path below is treated the same way.
    if (unicode && !string_at(*suffix_offset, false)) return std::nullopt;

    std::string target;
    if (volume_block) {
        const auto base = string_at(unicode ? *base_unicode_offset : *base_offset, unicode);
        if (!base) return std::nullopt;
        if (unicode && !string_at(*base_offset, false)) return std::nullopt;
        // Joined with nothing in between, so the base has to bring its own separator: "C:\docs\"
        // and "a.txt" give "C:\docs\a.txt".
        target = *base + *suffix;
    }
    if (network_block) {
        const Block network = info.sub(network_block->begin, network_block->end - network_block->begin);
        const auto link_flags = network.u32(4);
        const auto name_offset = network.u32(8);
        const auto device_offset = network.u32(12);
        if (!link_flags || !name_offset || !device_offset) return std::nullopt;
        const auto name_inside = [&](std::uint32_t offset) {
            return offset >= network_link_min_size && offset < network.bytes.size();
        };
        if (!name_inside(*name_offset)) return std::nullopt;
        auto ansi_name = network.ansi_string(*name_offset);
        if (!ansi_name) return std::nullopt;
        // A failed decoding is not final yet, since a Unicode name may replace this one; the test
        // after that block covers both cases.
        std::optional<std::string> name = decode_ansi(*ansi_name);
        // The device name does not enter the target. It only has to lie inside the block and be
        // terminated when the flag announces it.
        if (*link_flags & network_link_valid_device) {
            if (!name_inside(*device_offset) || !network.ansi_string(*device_offset)) return std::nullopt;
        }
        // Offsets past the fixed part announce the Unicode names.
        if (*name_offset > network_link_min_size) {
            const auto name_unicode = network.u32(20);
            if (!name_unicode || !name_inside(*name_unicode)) return std::nullopt;
            const auto bytes = network.unicode_string(*name_unicode);
            if (!bytes) return std::nullopt;
            name = decode_unicode(*bytes);
            if (*link_flags & network_link_valid_device) {
                const auto device_unicode = network.u32(24);
                if (!device_unicode || !name_inside(*device_unicode) || !network.unicode_string(*device_unicode)) {
                    return std::nullopt;
                }
            }
        }
        if (!name) return std::nullopt;
        // A local path goes before the network name. Here a backslash is put in between, so
        // "\\host\share" and "a.txt" give "\\host\share\a.txt"; an empty suffix leaves the name
        // without a trailing one.
        if (target.empty()) target = suffix->empty() ? *name : *name + "\\" + *suffix;
    }
    return target;
}

// One counted string of StringData at `at`, advancing `at` past it.
std::optional<std::string_view> counted_string(Block file, std::size_t& at, bool unicode) {
    const auto count = file.u16(at);
    if (!count) return std::nullopt;
    // The count is in characters, not bytes. A Unicode string with count 3 at offset 100 takes 2 +
    // 6 bytes and moves `at` to 108; on failure `at` stays where it was.
    const std::size_t bytes = std::size_t{*count} * (unicode ? 2 : 1);
    if (!file.has(at + 2, bytes)) return std::nullopt;
    const std::string_view text = file.bytes.substr(at + 2, bytes);
    at += 2 + bytes;
    return text;
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

}  // namespace

std::optional<ShellLinkContents> parse_shell_link(std::string_view bytes) {
    const Block file{bytes};
    if (bytes.size() > max_shell_link_bytes) return std::nullopt;
    // The first test also fails for a file under four bytes, where u32 gives none. The second
    // covers the whole header, which the comparison and the unchecked read of the flags below
    // depend on.
    if (file.u32(0) != header_size || !file.has(0, header_size)) return std::nullopt;
    if (std::memcmp(bytes.data() + 4, shell_link_class_id.data(), shell_link_class_id.size()) != 0) return std::nullopt;
    const std::uint32_t flags = *file.u32(20);
    std::size_t at = header_size;

    if (flags & has_id_list) {
        const auto size = file.u16(at);
        if (!size || !file.has(at + 2, *size)) return std::nullopt;
        // The size of the ID list leaves out its own two-byte field, so 2 is added. LinkInfo's
        // size includes its size field, so there `at` moves by the size alone.
        at += 2 + std::size_t{*size};
    }

    std::string target;
    if (flags & has_link_info) {
        const auto size = file.u32(at);
        if (!size || !file.has(at, *size)) return std::nullopt;
        auto info_target = read_link_info(file.sub(at, *size));
        if (!info_target) return std::nullopt;
        // With force_no_link_info the block is still checked and stepped over, and only its target
        // is ignored.
        if (!(flags & force_no_link_info)) target = std::move(*info_target);
        at += *size;
    }

    const bool unicode = (flags & is_unicode) != 0;
    const auto decode = [&](std::string_view raw) { return unicode ? decode_unicode(raw) : decode_ansi(raw); };
    std::string arguments;
    // Each announced string has to be consumed, even one that is not used, because the next begins
    // right after it. Reordering this list would assign the strings to the wrong flags.
    for (const std::uint32_t flag : {has_name, has_relative_path, has_working_dir, has_arguments, has_icon_location}) {
        if (!(flags & flag)) continue;
        const auto raw = counted_string(file, at, unicode);
        if (!raw) return std::nullopt;
        // The relative path is only a fallback for a LinkInfo that is absent, ignored or without a
        // target.
        if (flag == has_relative_path && target.empty()) {
            auto relative = decode(*raw);
            if (!relative) return std::nullopt;
            target = std::move(*relative);
        } else if (flag == has_arguments) {
            auto text = decode(*raw);
            // Measured before the blank test, so an overlong run of spaces is refused as well,
            // while a shorter one counts as no arguments.
            if (!text || utf16_units(*text) > max_shell_link_argument_units) return std::nullopt;
            if (!is_blank(*text)) arguments = std::move(*text);
        }
    }
    // Extra data blocks follow; nothing in them is used.

    if (target.empty() || utf16_units(target) > max_shell_link_target_units) return std::nullopt;
    return ShellLinkContents{std::move(target), std::move(arguments)};
}

std::optional<std::string> read_shell_link_file(const std::filesystem::path& path) {
    // Non-blocking, so a FIFO or device named like a shortcut cannot hold the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // Closes the descriptor on return; read_shell_link_fd does not close the one it is given.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    return read_shell_link_fd(fd);
}

std::optional<std::string> read_shell_link_fd(int fd) {
    struct stat info {};
    // Asked of the open descriptor, so type and size belong to the very file that is read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > max_shell_link_bytes) return std::nullopt;
    // Read one byte past the size fstat gave, so a file that grew since is still bounded: past the
    // limit it is refused, and below it the reader sees only what is complete.
    const auto expected = static_cast<std::size_t>(info.st_size);
    auto bytes = read_at_most(fd, std::min(expected, max_shell_link_bytes) + 1, expected);
    if (!bytes || bytes->size() > max_shell_link_bytes) return std::nullopt;
    // A file that grew past its fstat size is changing under us: not read safely.
    if (bytes->size() > expected) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace quillmark
