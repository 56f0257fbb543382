// Writes Windows shortcut files for the tests, field by field as the Shell Link format lays them
// out. It shares no code with the reader, and `lnkinfo` checks its output, so the two cannot
// agree on a misreading of the format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace quillmark::testing {

struct ShellLinkFields {
    bool unicode_strings = true;         // StringData as UTF-16LE
    std::optional<std::string> id_list;  // raw item bytes, size-prefixed when present
    std::optional<std::u16string> local_base_path;
    std::optional<std::u16string> network_name;
    std::u16string common_path_suffix;
    bool link_info_unicode = false;  // LinkInfo header 0x24 with the Unicode paths
    bool force_no_link_info = false;
    std::optional<std::u16string> name;
    std::optional<std::u16string> relative_path;
    std::optional<std::u16string> working_dir;
    std::optional<std::u16string> arguments;
    std::optional<std::u16string> icon_location;
    std::string extra_data;  // blocks before the terminal block
};

// Where the blocks of a built link start.
struct BuiltShellLink {
    std::string bytes;
    std::size_t link_info_at = 0;
    std::size_t string_data_at = 0;
};

namespace shell_link_detail {

inline void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}
inline void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
// Test strings hold only characters up to U+00FF in their ANSI form.
inline std::string ansi(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) out.push_back(static_cast<char>(unit & 0xFF));
    return out;
}
inline std::string wide(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) put16(out, static_cast<std::uint16_t>(unit));
    return out;
}

}  // namespace shell_link_detail

inline void patch32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline BuiltShellLink build_shell_link(const ShellLinkFields& link) {
    using namespace shell_link_detail;
    const bool has_link_info = link.local_base_path || link.network_name;
    std::uint32_t flags = 0;
    if (link.id_list) flags |= 0x1;
    if (has_link_info) flags |= 0x2;
    if (link.name) flags |= 0x4;
    if (link.relative_path) flags |= 0x8;
    if (link.working_dir) flags |= 0x10;
    if (link.arguments) flags |= 0x20;
    if (link.icon_location) flags |= 0x40;
    if (link.unicode_strings) flags |= 0x80;
    if (link.force_no_link_info) flags |= 0x100;

    BuiltShellLink built;
    std::string& out = built.bytes;
    put32(out, 0x4C);
    const unsigned char class_id[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    out.append(reinterpret_cast<const char*>(class_id), 16);
    put32(out, flags);
    put32(out, 0x20);                 // FILE_ATTRIBUTE_ARCHIVE
    out.append(24, '\0');             // creation, access and write times
    put32(out, 0);                    // file size
    put32(out, 0);                    // icon index
    put32(out, 1);                    // SW_SHOWNORMAL
    out.append(2 + 2 + 4 + 4, '\0');  // hot key, reserved

    if (link.id_list) {
        put16(out, static_cast<std::uint16_t>(link.id_list->size() + 2));
        out += *link.id_list;
        put16(out, 0);  // terminal item
    }

    if (has_link_info) {
        built.link_info_at = out.size();
        const std::uint32_t header = link.link_info_unicode ? 0x24 : 0x1C;
        std::string body;  // everything after the header
        std::uint32_t volume_offset = 0, base_offset = 0, network_offset = 0, suffix_offset = 0;
        std::uint32_t base_unicode_offset = 0, suffix_unicode_offset = 0;
        std::uint32_t info_flags = 0;
        const auto here = [&] { return static_cast<std::uint32_t>(header + body.size()); };
        if (link.local_base_path) {
            info_flags |= 0x1;
            volume_offset = here();
            put32(body, 0x11);  // VolumeIDSize
            put32(body, 3);     // DRIVE_FIXED
            put32(body, 0x1234ABCD);
            put32(body, 0x10);     // VolumeLabelOffset
            body.push_back('\0');  // empty label
            base_offset = here();
            body += ansi(*link.local_base_path);
            body.push_back('\0');
        }
        if (link.network_name) {
            info_flags |= 0x2;
            network_offset = here();
            const std::string name = ansi(*link.network_name);
            put32(body, static_cast<std::uint32_t>(0x14 + name.size() + 1));
            put32(body, 0x2);         // ValidNetType
            put32(body, 0x14);        // NetNameOffset
            put32(body, 0);           // DeviceNameOffset
            put32(body, 0x00020000);  // WNNC_NET_LANMAN
            body += name;
            body.push_back('\0');
        }
        suffix_offset = here();
        body += ansi(link.common_path_suffix);
        body.push_back('\0');
        if (link.link_info_unicode) {
            if (link.local_base_path) {
                base_unicode_offset = here();
                body += wide(*link.local_base_path);
                put16(body, 0);
            }
            suffix_unicode_offset = here();
            body += wide(link.common_path_suffix);
            put16(body, 0);
        }
        put32(out, static_cast<std::uint32_t>(header + body.size()));
        put32(out, header);
        put32(out, info_flags);
        put32(out, volume_offset);
        put32(out, base_offset);
        put32(out, network_offset);
        put32(out, suffix_offset);
        if (link.link_info_unicode) {
            put32(out, base_unicode_offset);
            put32(out, suffix_unicode_offset);
        }
        out += body;
    }

    built.string_data_at = out.size();
    for (const auto* text :
         {&link.name, &link.relative_path, &link.working_dir, &link.arguments, &link.icon_location}) {
        if (!*text) continue;
        put16(out, static_cast<std::uint16_t>((*text)->size()));
        out += link.unicode_strings ? wide(**text) : ansi(**text);
    }
    out += link.extra_data;
    put32(out, 0);  // terminal block
    return built;
}

// An environment-variables block (signature 0xA0000001) naming a target, for links that have
// nothing else.
inline std::string environment_block(const std::string& ansi_target) {
    using namespace shell_link_detail;
    std::string block;
    put32(block, 0x314);
    put32(block, 0xA0000001);
    std::string ansi_part = ansi_target;
    ansi_part.resize(260, '\0');
    block += ansi_part;
    block.append(520, '\0');
    return block;
}

// Bytes of a hand-written fixture file: hex pairs, "#" starts a comment; empty when unreadable.
inline std::string read_hex_fixture(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string bytes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word) bytes.push_back(static_cast<char>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

}  // namespace quillmark::testing
