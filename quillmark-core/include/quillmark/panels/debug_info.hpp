// The Debug Info window's fourteen lines, computed afresh from the facts the window gathers each
// time, and the finding of the program's README.md for the About window's Documentation button.
// Pure functions, except the file-type checks of the documentation candidates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/theme.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

inline constexpr std::string_view quillmark_version = QUILLMARK_VERSION;

// "debug" or "release": how this binary was built.
[[nodiscard]] std::string_view build_profile_name();
// "linux (x86_64)": the operating system and processor this binary was built for.
[[nodiscard]] std::string build_platform_text();

struct DebugInfoFacts {
    std::optional<std::filesystem::path> executable;
    std::filesystem::path profile_folder;
    std::string settings_source;  // the profile source's name ("local", "custom", …)
    std::optional<std::filesystem::path> settings_path;
    Theme theme = Theme::light;
    std::uint64_t open_documents = 0;
    // The active document's encoding and its detection record; none without one.
    std::optional<TextEncoding> active_encoding;
    std::optional<EncodingDetectionReport> detection;
    std::uint64_t loaded_plugins = 0;
    std::uint64_t plugin_issues = 0;
    bool recovery_store = false;
    std::string renderer;  // toolkit name and version, platform plugin, paint engine, " · " between
};

[[nodiscard]] std::vector<std::string> build_debug_info_text(const DebugInfoFacts& facts);
// The lines joined with single line feeds, none after the last: what the copy puts on the clipboard.
[[nodiscard]] std::string join_debug_info(const std::vector<std::string>& lines);
// The row number of the 0-based position, at least two digits: "01", "02", … "10".
[[nodiscard]] std::string debug_info_ordinal(std::size_t position);

// Where README.md is looked for, in order; a candidate counts only when it is a regular file.
struct DocumentationPlaces {
    std::optional<std::filesystem::path> executable_folder;
    std::optional<std::filesystem::path> source_folder;  // the application's source folder, recorded by the build
    std::filesystem::path working_folder;
};
[[nodiscard]] std::optional<std::filesystem::path> find_documentation(const DocumentationPlaces& places);
inline constexpr std::string_view documentation_missing_text =
    "README.md was not found beside Quillmark or in the source workspace";

}  // namespace quillmark
