/*
 * Gathers facts about the build and the running program into labelled text lines, which can be
 * joined into one block. Optional facts that are absent read "Unavailable", so the list keeps its
 * length and order. A separate search picks the README to open from a few candidate folders.
 */
#include "quillmark/panels/debug_info.hpp"

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"

namespace quillmark {

namespace {

// The preprocessor picks the branch, so this names the system the program was built for, not one
// detected at run time.
constexpr std::string_view build_os() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#elif defined(__linux__)
    return "linux";
#else
    return "unknown";
#endif
}

constexpr std::string_view build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#else
    return "unknown";
#endif
}

std::string path_or_unavailable(const std::optional<std::filesystem::path>& path) {
    return path ? display_path(*path) : std::string("Unavailable");
}

// The error_code overload makes a missing or inaccessible path give false instead of throwing, so
// the search can go on to the next candidate.
bool regular_file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// Follows NDEBUG, the macro that also turns assert off, and so says nothing about the optimisation
// level.
std::string_view build_profile_name() {
#ifdef NDEBUG
    return "release";
#else
    return "debug";
#endif
}

std::string build_platform_text() { return fmt::format("{} ({})", build_os(), build_architecture()); }

std::vector<std::string> build_debug_info_text(const DebugInfoFacts& facts) {
    std::vector<std::string> lines;
    // One slot for each of the 14 lines pushed below; the number only saves reallocations.
    lines.reserve(14);
    lines.push_back(fmt::format("Quillmark v{}", quillmark_version));
    lines.push_back(fmt::format("Build profile: {}", build_profile_name()));
    lines.push_back(fmt::format("Platform: {}", build_platform_text()));
    lines.push_back(fmt::format("Executable: {}", path_or_unavailable(facts.executable)));
    lines.push_back(
        fmt::format("Effective profile: {} ({})", display_path(facts.profile_folder), facts.settings_source));
    lines.push_back(fmt::format("Settings: {}", path_or_unavailable(facts.settings_path)));
    lines.push_back(fmt::format("Theme: {}", facts.theme == Theme::light ? "Light" : "Dark"));
    lines.push_back(fmt::format("Open documents: {}", facts.open_documents));
    // Encoding and detection are shown together or not at all: if either is missing, both lines
    // read "Unavailable".
    const bool known = facts.active_encoding && facts.detection;
    lines.push_back(
        fmt::format("Active encoding: {}", known ? encoding_display_name(*facts.active_encoding) : "Unavailable"));
    lines.push_back(
        fmt::format("Encoding detection: {}", known ? describe_detection_report(*facts.detection) : "Unavailable"));
    lines.push_back(fmt::format("Loaded plugins: {}", facts.loaded_plugins));
    lines.push_back(fmt::format("Plugin issues: {}", facts.plugin_issues));
    lines.push_back(fmt::format("Recovery store: {}", facts.recovery_store ? "available" : "unavailable"));
    lines.push_back(fmt::format("Renderer: {}", facts.renderer));
    return lines;
}

std::string join_debug_info(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before each line but the first, so the text has no trailing line feed
        // and an empty list gives an empty string.
        if (i > 0) text.push_back('\n');
        text += lines[i];
    }
    return text;
}

// Turns a zero-based position into a one-based label of at least two digits: 0 gives "01", 9 gives
// "10" and 99 gives "100".
std::string debug_info_ordinal(std::size_t position) { return fmt::format("{:02}", position + 1); }

// The order of the candidates is their priority: beside the executable, then two levels above the
// source folder, then the working folder. The first regular file wins, and nullopt means none was
// found.
std::optional<std::filesystem::path> find_documentation(const DocumentationPlaces& places) {
    std::vector<std::filesystem::path> candidates;
    if (places.executable_folder) candidates.push_back(*places.executable_folder / "README.md");
    if (places.source_folder) candidates.push_back(*places.source_folder / ".." / ".." / "README.md");
    candidates.push_back(places.working_folder / "README.md");
    for (const auto& candidate : candidates) {
        // A folder or a FIFO of that name is not the documentation.
        if (regular_file_exists(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace quillmark
