/*
 * Turns launch arguments into LaunchOptions, a help request or an error, and supplies the texts
 * that describe the options. Each RawArgument carries a native form, used for paths, and a UTF-8
 * text form, used to recognise options and read their values. One left-to-right walk tries the
 * kinds of option in a fixed order and ends at the first error or help request. The same walk also
 * reports which arguments are paths, so both answers follow the same rules. Splitting a Windows
 * command line is a separate step that yields the program name and UTF-16 arguments.
 */
#include "quillmark/startup/command_line.hpp"

#include <charconv>

#include "quillmark/base/text_excerpt.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

RawArgument raw_argument_from_native(std::string native) {
    // The text is made before the native string is moved away; the other order would convert an
    // emptied string.
    std::string text = utf8_lossy(native);
    return RawArgument{std::move(native), std::move(text)};
}

RawArgument raw_argument_from_utf16(std::u16string_view argument) {
    std::string text = utf8_lossy_from_utf16(argument);
    return RawArgument{text, text};
}

// Splits a line into the program name and its arguments, by different quoting rules for each. For
// example, q.exe "a b" c gives the program q.exe and the arguments a b and c.
SplitCommandLine split_windows_command_line(std::u16string_view line, std::u16string_view executable) {
    SplitCommandLine result;
    // With no line to read, the executable's own path stands in for the program name and there are
    // no arguments.
    if (line.empty()) {
        result.program = executable;
        return result;
    }
    const auto is_blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    std::size_t i = 0;
    // The program name: quotes toggle and vanish, backslashes are plain characters.
    bool quoted = false;
    // Quotes only protect blanks here, so "C:\a b\q.exe" x gives C:\a b\q.exe. A line that starts
    // with a blank leaves the program empty, and its first word becomes an argument.
    while (i < line.size()) {
        const char16_t c = line[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && is_blank(c)) {
            break;
        } else {
            result.program += c;
        }
        ++i;
    }
    // Each pass skips blanks and then reads one argument. Trailing blanks reach the break and add
    // nothing, while a bare pair of quotes adds an empty argument.
    while (true) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        std::u16string argument;
        quoted = false;
        while (i < line.size()) {
            const char16_t c = line[i];
            if (!quoted && is_blank(c)) break;
            if (c == u'\\') {
                // Backslashes are special only when a quote follows the run. Each pair then
                // becomes one backslash, and an odd one left over makes the quote literal: three
                // backslashes and a quote give one backslash and a quote. Without a quote after
                // it, the run is kept as it stands, as in C:\dir.
                std::size_t run = 0;
                while (i + run < line.size() && line[i + run] == u'\\') ++run;
                if (i + run < line.size() && line[i + run] == u'"') {
                    argument.append(run / 2, u'\\');
                    i += run;
                    if (run % 2 == 1) {
                        argument += u'"';
                        ++i;
                    }
                    // With an even run the quote is read next as a quote.
                } else {
                    argument.append(run, u'\\');
                    i += run;
                }
                continue;
            }
            if (c == u'"') {
                // Inside quotes, a doubled quote stands for one literal quote and the quoted part
                // goes on, so "a""b" gives a"b. Outside quotes, the first of two quotes opens a
                // quoted part and the second closes it.
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            argument += c;
            ++i;
        }
        // An unclosed quote runs to the end of the line, and what was read still counts as an
        // argument.
        result.arguments.push_back(std::move(argument));
    }
    return result;
}

namespace {

bool all_ascii_digits(std::string_view text) {
    // Without this an option with no digits, or a lone sign, would pass as a number.
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// An optional "+" then one or more ASCII digits, fitting in 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    // Only one sign is removed, so "++5" fails the digit test.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (!all_ascii_digits(text)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text is known to be all digits by now, so what fails here is a value too large for 64
    // bits, such as 18446744073709551616.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An optional "+" or "-" then one or more ASCII digits, within the signed 32-bit range.
std::optional<std::int32_t> parse_signed32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!all_ascii_digits(text)) return std::nullopt;
    // The magnitude is read without its sign, because the negative side of the range reaches one
    // further than the positive side.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // The limit is 2147483648 after a minus and 2147483647 otherwise, so "-2147483648" is accepted
    // and "2147483648" is not.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (magnitude > limit) return std::nullopt;
    // The negation is done in 64 bits, since 2147483648 itself does not fit in a signed 32-bit
    // value.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

std::string invalid_value(std::string_view value_name, std::string_view value) {
    return "invalid " + std::string(value_name) + ": " + error_excerpt(value);
}

std::string missing_value(std::string_view option) { return std::string(option) + " requires a value"; }

std::string empty_value(std::string_view option) { return std::string(option) + " requires a non-empty value"; }

// Applies the value of -n, -c, -p, -x, -y or -l; `option` is the two-character option.
std::optional<std::string> apply_short_value(LaunchOptions& options, std::string_view option, std::string_view value) {
    // Both helpers return an error text, or nullopt on success, and write the field only once the
    // value has passed. A refused value leaves the options as they were.
    const auto at_least_one = [&](std::string_view name,
                                  std::optional<std::uint64_t>& field) -> std::optional<std::string> {
        const auto parsed = parse_unsigned(value);
        if (!parsed) return invalid_value(name, value);
        if (*parsed == 0) return std::string(name) + " must be at least 1";
        field = *parsed;
        return std::nullopt;
    };
    const auto signed_value = [&](std::string_view name,
                                  std::optional<std::int32_t>& field) -> std::optional<std::string> {
        const auto parsed = parse_signed32(value);
        if (!parsed) return invalid_value(name, value);
        field = *parsed;
        return std::nullopt;
    };
    // Reads the second character, so the option must be one of short_value_options or equal to
    // one.
    switch (option[1]) {
        case 'n':
            return at_least_one("line", options.line);
        case 'c':
            return at_least_one("column", options.column);
        // A position counts from zero, so 0 is accepted here but refused for a line or a column.
        case 'p': {
            const auto parsed = parse_unsigned(value);
            if (!parsed) return invalid_value("position", value);
            options.position = *parsed;
            return std::nullopt;
        }
        case 'x':
            return signed_value("left position", options.window_x);
        case 'y':
            return signed_value("top position", options.window_y);
        // This is -l by elimination. An option added to short_value_options without its own case
        // would end up here and set the language.
        default:
            if (value.empty()) return empty_value("-l");
            options.language = std::string(value);
            return std::nullopt;
    }
}

// Matched in two ways: as a whole argument whose value comes next, and as a prefix with the value
// attached.
constexpr std::array<std::string_view, 6> short_value_options = {"-n", "-c", "-p", "-x", "-y", "-l"};

// Applies a flag; returns false when `text` is no flag, or an error through `error`.
bool apply_flag(LaunchOptions& options, std::string_view text, std::optional<std::string>& error) {
    if (text == "-multiInst")
        options.multi_instance = true;
    else if (text == "-noPlugin")
        options.no_plugins = true;
    else if (text == "-monitor" || text == "--monitor")
        options.monitor = true;
    else if (text == "-nosession")
        options.no_session = true;
    else if (text == "-notabbar")
        options.no_tab_bar = true;
    else if (text == "-systemtray")
        options.system_tray = true;
    else if (text == "-ro")
        options.read_only = true;
    else if (text == "-alwaysOnTop")
        options.always_on_top = true;
    else if (text == "-openSession")
        options.open_session = true;
    else if (text == "-openFoldersAsWorkspace")
        options.open_folders_as_workspace = true;
    else if (text == "-fullReadOnly") {
        // The two policies exclude each other in either order, but repeating the same one is
        // harmless.
        if (options.read_only_policy == ReadOnlyPolicy::saving_forbidden) {
            error = "-fullReadOnly conflicts with -fullReadOnlySavingForbidden; choose one launch policy";
        } else {
            options.read_only_policy = ReadOnlyPolicy::read_only_by_default;
        }
    } else if (text == "-fullReadOnlySavingForbidden") {
        if (options.read_only_policy == ReadOnlyPolicy::read_only_by_default) {
            error = "-fullReadOnlySavingForbidden conflicts with -fullReadOnly; choose one launch policy";
        } else {
            options.read_only_policy = ReadOnlyPolicy::saving_forbidden;
        }
    } else if (text == "-loadingTime") {
        // The answer is still true, because the option was recognised and the caller then returns
        // the error. With false it would go on to the -l prefix and set the language "oadingTime".
        error = "-loadingTime is not supported yet; use Debug Info for runtime details";
    } else {
        return false;
    }
    return true;
}

}  // namespace

namespace {

// `path_indices`, when given, receives the place of every argument taken as a path.
CommandLineOutcome parse_arguments(std::span<const RawArgument> arguments, std::vector<std::size_t>* path_indices) {
    LaunchOptions options;
    bool options_ended = false;
    std::size_t i = 0;
    const auto path_of = [&](const RawArgument& argument) {
        // The index is the distance from the start of the span, so this must be given an element
        // of the span itself, never a copy.
        if (path_indices) path_indices->push_back(static_cast<std::size_t>(&argument - arguments.data()));
        // The path comes from the native form, because the lossy text may no longer name the same
        // file.
        return std::filesystem::path(argument.native);
    };
    while (i < arguments.size()) {
        const RawArgument& argument = arguments[i];
        const std::string_view a = argument.text;
        const bool has_next = i + 1 < arguments.size();
        // After "--" everything is a file, even "--help" or a name that starts with a dash.
        if (options_ended) {
            options.files.push_back(path_of(argument));
            ++i;
            continue;
        }
        if (a == "--") {
            options_ended = true;
            ++i;
            continue;
        }
        // Help wins only if the walk gets this far: "-n abc --help" has already failed on the line
        // number, and in "--workspace --help" the second word is taken as the folder.
        if (a == "--help" || a == "-?" || a == "/?") return HelpRequest{};
        std::optional<std::string> error;
        // Whole flags must be tried before the attached short values. Otherwise "-noPlugin" would
        // be read as -n with the value "oPlugin" and fail as an invalid line.
        if (apply_flag(options, a, error)) {
            if (error) return CommandLineError{*error};
            ++i;
            continue;
        }
        if (a == "--workspace" || a == "--session") {
            if (!has_next) return CommandLineError{missing_value(a)};
            if (a == "--workspace") {
                options.workspaces.push_back(path_of(arguments[i + 1]));
            } else {
                // A second --session replaces the first, whereas workspaces add up. The index list
                // keeps the places of both session paths.
                options.session = path_of(arguments[i + 1]);
            }
            i += 2;
            continue;
        }
        if (a == "--select-bytes") {
            if (!has_next) return CommandLineError{missing_value(a)};
            // Here the ranges are present but the file is not, which gets a message of its own.
            if (i + 2 >= arguments.size()) {
                return CommandLineError{"--select-bytes requires ranges and a file path"};
            }
            auto ranges = parse_byte_selections(arguments[i + 1].text);
            if (!ranges) return CommandLineError{ranges.error()};
            // Repeating the option replaces the earlier ranges, while each file is still added to
            // the list.
            options.byte_selections = std::move(*ranges);
            options.files.push_back(path_of(arguments[i + 2]));
            i += 3;
            continue;
        }
        // This is the form with a separate value, as in "-n 12". The next argument is taken
        // whatever it looks like, so "-x -20" works.
        bool exact_short = false;
        for (const auto option : short_value_options) exact_short = exact_short || a == option;
        if (exact_short) {
            if (!has_next) return CommandLineError{missing_value(a)};
            if (auto failed = apply_short_value(options, a, arguments[i + 1].text)) return CommandLineError{*failed};
            i += 2;
            continue;
        }
        bool handled = false;
        for (const std::string_view prefix : {std::string_view{"-settingsDir="}, std::string_view{"-titleAdd="}}) {
            if (!a.starts_with(prefix)) continue;
            const std::string_view value = a.substr(prefix.size());
            if (value.empty()) return CommandLineError{empty_value(prefix)};
            (prefix == "-settingsDir=" ? options.settings_dir : options.title_suffix) = std::string(value);
            handled = true;
            break;
        }
        if (handled) {
            ++i;
            continue;
        }
        // This is the attached form, where "-x-20" splits into -x and "-20". The size test leaves
        // at least one character for the value.
        if (a.size() > 2) {
            for (const auto option : short_value_options) {
                if (!a.starts_with(option)) continue;
                if (auto failed = apply_short_value(options, option, a.substr(2))) return CommandLineError{*failed};
                handled = true;
                break;
            }
            if (handled) {
                ++i;
                continue;
            }
        }
        // Nothing has recognised the argument, so a leading dash is an error rather than a file
        // name. That includes a lone "-"; such names can be given after "--".
        if (a.starts_with("-")) return CommandLineError{"unsupported command-line option: " + error_excerpt(a)};
        options.files.push_back(path_of(argument));
        ++i;
    }
    // Done after the walk, so -openSession may come before or after the files. With the files a
    // and b, a becomes the session and b stays a file; an explicit --session takes precedence and
    // leaves the files alone.
    if (options.open_session && !options.session && !options.files.empty()) {
        options.session = options.files.front();
        options.files.erase(options.files.begin());
    }
    return options;
}

}  // namespace

CommandLineOutcome parse_command_line(std::span<const RawArgument> arguments) {
    return parse_arguments(arguments, nullptr);
}

// The outcome is ignored, so after an error or a help request the list holds just the paths met
// before that point. The indices rise, and a file later turned into the session is included.
std::vector<std::size_t> command_line_path_indices(std::span<const RawArgument> arguments) {
    std::vector<std::size_t> indices;
    (void)parse_arguments(arguments, &indices);
    return indices;
}

// Reads comma-separated start:end pairs, so "0:5,9:9" gives two ranges, the second of them empty.
// One bad piece fails the whole list. Empty input or a trailing comma leaves a piece without a
// colon, which is an error.
std::expected<std::vector<ByteSelection>, std::string> parse_byte_selections(std::string_view ranges) {
    std::vector<ByteSelection> result;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = ranges.find(',', begin);
        const std::string_view piece =
            ranges.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        // The split is at the first colon; in "1:2:3" the end would be "2:3", which is not a
        // number and is refused.
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) {
            return std::unexpected("invalid byte selection: " + error_excerpt(piece));
        }
        const auto start = parse_unsigned(piece.substr(0, colon));
        if (!start) return std::unexpected(invalid_value("selection start", piece.substr(0, colon)));
        const auto end = parse_unsigned(piece.substr(colon + 1));
        if (!end) return std::unexpected(invalid_value("selection end", piece.substr(colon + 1)));
        if (*end < *start) return std::unexpected("selection start exceeds end: " + error_excerpt(piece));
        result.push_back(ByteSelection{*start, *end});
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    // The count is tested after the loop, so a malformed piece is reported ahead of a list that is
    // too long.
    if (result.empty() || result.size() > max_byte_selections) {
        return std::unexpected(std::string("byte selections must contain between 1 and 256 ranges"));
    }
    return result;
}

namespace {

struct HelpLine {
    std::string_view option;  // empty with an empty description: a plain line
    std::string_view description;
};

// The size is written out, so it must follow the rows: a size left too high would add empty
// entries, which print as blank lines.
constexpr std::array<HelpLine, 32> help_lines = {{
    {"", "Quillmark command-line arguments"},
    {"", ""},
    {"", "Usage:"},
    {"", "  quillmark [options] [file ...]"},
    {"", ""},
    {"", "Core options:"},
    {"--help, -?, /?", "Show this help and exit"},
    {"-multiInst", "Start an independent Quillmark instance"},
    {"-noPlugin", "Start without loading plugins"},
    {"-l<language>", "Override the active built-in language"},
    {"-n<line>", "Move to a one-based line"},
    {"-c<column>", "Move to a one-based character column"},
    {"-p<position>", "Move to a zero-based UTF-8 byte position"},
    {"-x<left> -y<top>", "Set the initial window position"},
    {"-monitor, --monitor", "Open the file in Monitoring mode"},
    {"-nosession", "Suppress recovery/session restoration for this launch"},
    {"-notabbar", "Hide the tab bar for this launch"},
    {"-systemtray", "Start hidden in the Windows/macOS system tray"},
    {"-ro", "Open launched files read-only in the editor"},
    {"-fullReadOnly", "Open every document read-only by default; saving remains allowed"},
    {"-fullReadOnlySavingForbidden", "Allow editing, but forbid saving document contents"},
    {"-alwaysOnTop", "Keep the launched window above normal windows"},
    {"-openSession", "Treat the first file as a Quillmark session"},
    {"-openFoldersAsWorkspace", "Open supplied folders as workspace roots"},
    {"-settingsDir=<directory>", "Use an alternate settings directory"},
    {"-titleAdd=<text>", "Append text to the main window title"},
    {"", ""},
    {"", "Quillmark options:"},
    {"--session <file>", "Open a configured Quillmark session file"},
    {"--workspace <folder>", "Add a workspace root; may be repeated"},
    {"--select-bytes <ranges> <file>", "Select start:end byte ranges (up to 256)"},
    {"--", "Treat remaining arguments as paths"},
}};

constexpr std::size_t help_option_width = 31;

std::string build_help_text() {
    std::string text;
    for (const HelpLine& line : help_lines) {
        if (line.option.empty()) {
            text += line.description;
        } else {
            text += "  ";
            text += line.option;
            // Pads the option so that descriptions line up: "-ro" gets 28 spaces, the 30-character
            // option gets one.
            text.append(help_option_width - line.option.size(), ' ');
            text += line.description;
        }
        text += '\n';
    }
    return text;
}

// This table has its own wording and grouping and is not derived from help_lines, so a new option
// has to be added to each table where it should appear.
constexpr std::array<CommandLineOptionRow, 20> option_rows = {{
    {"FILE\u2026", "Open one or more documents in argument order."},
    {"--help", "Print the complete startup help and exit."},
    {"-multiInst", "Start an independent Quillmark process."},
    {"-noPlugin", "Skip plugin discovery for this launch."},
    {"-l<language>", "Override built-in or imported language detection."},
    {"-n<line> -c<column>", "Place the caret at a one-based line and character column."},
    {"-p<position>", "Place the caret at a zero-based UTF-8 byte offset."},
    {"-x<left> -y<top>", "Set the initial window position, including negative monitor coordinates."},
    {"-monitor | --monitor", "Open the active file in read-only live Monitoring mode."},
    {"-ro", "Open launched documents read-only in the editor."},
    {"-nosession", "Suppress recovery/session restoration for this launch."},
    {"-notabbar", "Hide the tab bar without changing saved preferences."},
    {"-systemtray", "Start hidden with Open, New Document, Open File, and safe Exit tray commands."},
    {"-alwaysOnTop", "Keep this window above normal application windows."},
    {"-openSession", "Treat the first supplied path as a Quillmark session."},
    {"-openFoldersAsWorkspace", "Open supplied folders as workspace roots and ignore file paths."},
    {"-settingsDir=<directory>", "Use an alternate settings and profile directory."},
    {"-titleAdd=<text>", "Append a launch-specific suffix to the title bar."},
    {"--workspace <folder>", "Add a workspace root; repeat for multiple folders."},
    {"--select-bytes <ranges> <file>", "Place up to 256 UTF-8-safe carets or selections."},
}};

}  // namespace

std::string_view command_line_help_text() {
    // The static string is built once and lives until the program ends, which keeps the returned
    // view valid.
    static const std::string text = build_help_text();
    return text;
}

std::span<const CommandLineOptionRow> command_line_option_list() { return option_rows; }

}  // namespace quillmark
