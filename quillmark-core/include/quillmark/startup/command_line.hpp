// The program's command line: the Windows argument splitter, the one-pass option parser and
// the fixed help texts. Everything here is pure; the same parser serves the first launch and
// every command line that a later launch forwards to the running instance.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quillmark/files/open_options.hpp"

namespace quillmark {

// One argument as the system gave it (`native`, used for paths) and as UTF-8 text with
// U+FFFD in place of anything that does not convert (`text`, read by the parser).
struct RawArgument {
    std::string native;
    std::string text;
};

[[nodiscard]] RawArgument raw_argument_from_native(std::string native);
[[nodiscard]] RawArgument raw_argument_from_utf16(std::u16string_view argument);

struct SplitCommandLine {
    std::u16string program;
    std::vector<std::u16string> arguments;
};

// Splits a whole Windows command line the way the C runtime does; `executable` names the
// program when the line is empty.
[[nodiscard]] SplitCommandLine split_windows_command_line(std::u16string_view line,
                                                          std::u16string_view executable = {});

struct ByteSelection {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const ByteSelection&, const ByteSelection&) = default;
};

inline constexpr std::size_t max_byte_selections = 256;

struct LaunchOptions {
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> column;
    std::optional<std::uint64_t> position;
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> workspaces;
    std::optional<std::filesystem::path> session;
    std::optional<std::vector<ByteSelection>> byte_selections;
    std::optional<std::string> language;
    std::optional<std::string> settings_dir;
    std::optional<std::string> title_suffix;
    std::optional<std::int32_t> window_x;
    std::optional<std::int32_t> window_y;
    bool monitor = false;
    bool read_only = false;
    bool multi_instance = false;
    bool no_plugins = false;
    bool no_session = false;
    bool no_tab_bar = false;
    bool system_tray = false;
    bool always_on_top = false;
    bool open_session = false;
    bool open_folders_as_workspace = false;
    ReadOnlyPolicy read_only_policy = ReadOnlyPolicy::none;

    friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

struct HelpRequest {
    friend bool operator==(const HelpRequest&, const HelpRequest&) = default;
};

struct CommandLineError {
    std::string message;
    friend bool operator==(const CommandLineError&, const CommandLineError&) = default;
};

using CommandLineOutcome = std::variant<LaunchOptions, HelpRequest, CommandLineError>;

[[nodiscard]] CommandLineOutcome parse_command_line(std::span<const RawArgument> arguments);
// The places of the arguments the parser takes as paths (files and folders, --workspace and
// --session values), as far as it reads before an error or a help request.
[[nodiscard]] std::vector<std::size_t> command_line_path_indices(std::span<const RawArgument> arguments);
[[nodiscard]] std::expected<std::vector<ByteSelection>, std::string> parse_byte_selections(std::string_view ranges);

// The 32-line help text, each line ended by LF (printing adds one more line break).
[[nodiscard]] std::string_view command_line_help_text();

struct CommandLineOptionRow {
    std::string_view option;
    std::string_view description;
};

// The twenty rows of the Command Line Arguments tool window, in order.
[[nodiscard]] std::span<const CommandLineOptionRow> command_line_option_list();

}  // namespace quillmark
