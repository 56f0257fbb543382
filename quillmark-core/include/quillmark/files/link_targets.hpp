// What a followed link leads to: http and https addresses go to the system's handler at once, a
// file: URL names a local path whose road `linked_file_road` decides (text in the editor; a file
// that could run code only after a question), and any other scheme goes to the system's handler
// after a question.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

enum class LinkRoad : std::uint8_t {
    web,            // http or https: opened at once
    local_file,     // a file: URL of this machine: `path` holds the decoded path
    refused,        // a file: URL of another host, or one that names no usable path
    after_question  // another scheme: opened once the user agrees
};

struct LinkTarget {
    LinkRoad road = LinkRoad::refused;
    std::filesystem::path path;
};

[[nodiscard]] LinkTarget link_target(std::string_view link);

inline constexpr std::string_view open_link_title = "Open link";
// "Open <link> with its default handler?"
[[nodiscard]] std::string open_link_question(std::string_view link);
// "Could not open <link>: not a regular file"
[[nodiscard]] std::string link_not_a_regular_file_text(std::string_view link);

}  // namespace quillmark
