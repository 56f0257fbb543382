// qm-inspect edit, date-format and order: the core's editing transforms over text with inline
// selection markup ("‸" caret, "«…»" forward, "»…«" backward selection).
//   edit COMMAND [OPTIONS] FILE     stdout: the result in markup; stderr: the status text
//   date-format FORMAT --time YYYY-MM-DDTHH:MM:SS[.frac] --offset SECONDS
//   order folded|word PREFIX|api [--ignore-case]|workspace-filter TEXT FILE
//   order windows-dialog COLUMN asc|desc FILE | document-list KEY asc|desc FILE: tab-separated rows
//     (for the Windows dialog a row's position is its line index), printed in table order
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "inspect.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/editing/auto_indent.hpp"
#include "quillmark/editing/auto_pairs.hpp"
#include "quillmark/editing/blank_operations.hpp"
#include "quillmark/editing/brace_matching.hpp"
#include "quillmark/editing/case_conversion.hpp"
#include "quillmark/editing/column_editor.hpp"
#include "quillmark/editing/comment_commands.hpp"
#include "quillmark/editing/date_time_text.hpp"
#include "quillmark/editing/line_operations.hpp"
#include "quillmark/editing/list_orderings.hpp"
#include "quillmark/editing/multi_selection.hpp"
#include "quillmark/editing/redaction.hpp"
#include "quillmark/editing/selection_markup.hpp"
#include "quillmark/editing/split_lines.hpp"

namespace quillmark::inspect {

namespace {

// Thrown by the parsing helpers below and caught in run_edit, run_date_format and run_order, which
// add their own prefix and return 2. It does not derive from std::exception, so a new entry point
// needs its own handler for it.
struct UsageError {
    std::string message;
};

// Options of one command: flags, valued options (repeatable) and positional words.
struct Options {
    // Words that belong to no option, in command-line order. For edit, run_edit removes the last
    // one, the file, before the command sees the rest.
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>, std::less<>> values;
    // Presence of the key is what counts; flag() does not look at the stored bool.
    std::map<std::string, bool, std::less<>> flags;

    // The last occurrence wins: "--clock 1 --clock 2" gives "2". Commands that need more than one
    // value, as for --custom and --udl-block, read the list in values directly.
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const {
        const auto found = values.find(name);
        if (found == values.end() || found->second.empty()) return std::nullopt;
        return found->second.back();
    }
    [[nodiscard]] bool flag(std::string_view name) const { return flags.contains(name); }
};

// One table serves edit, date-format and order, so an option that a command does not use is
// accepted and has no effect. A new option must be entered here, or parse_options rejects it as
// unknown.
const std::map<std::string, int, std::less<>>& option_arity() {
    // Number of values each option takes; 0 for a flag.
    static const std::map<std::string, int, std::less<>> arity{
        {"--clock", 1},     {"--locale", 1},    {"--wrap", 1},        {"--language", 1},   {"--udl-line", 1},
        {"--udl-block", 2}, {"--tab-width", 1}, {"--time", 1},        {"--offset", 1},     {"--format", 1},
        {"--main", 1},      {"--enable", 1},    {"--custom", 1},      {"--markup", 1},     {"--initial", 1},
        {"--increase", 1},  {"--repeat", 1},    {"--leading", 1},     {"--rect", 1},       {"--spans", 1},
        {"--open", 1},      {"--close", 1},     {"--multiline", 0},   {"--word-chars", 1}, {"--spaces", 0},
        {"--case", 0},      {"--word", 0},      {"--ignore-case", 0},
    };
    return arity;
}

// Positional words and options may be mixed freely. A word that starts with "--" must be in the
// arity table unless it is taken as an option's value, so a file with such a name has to be
// written as "./--name". A single dash is an ordinary positional word.
Options parse_options(std::span<const std::string> arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!argument.starts_with("--")) {
            options.positional.push_back(argument);
            continue;
        }
        const auto found = option_arity().find(argument);
        if (found == option_arity().end()) throw UsageError{"unknown option " + argument};
        if (found->second == 0) {
            options.flags[argument] = true;
            continue;
        }
        // Takes the next words as they are, without looking for dashes, so "--offset -3600" works.
        // The bound is tested again for each value: "--udl-block" followed by one last word stores
        // that word, then throws.
        for (int k = 0; k < found->second; ++k) {
            if (i + 1 >= arguments.size()) throw UsageError{argument + " needs a value"};
            options.values[argument].push_back(arguments[++i]);
        }
    }
    return options;
}

// The number must fill the whole text and fit T: "12x", " 12" and "+12" are refused, and so is
// "300" for a std::uint8_t. A minus sign is accepted for signed types alone. The what argument
// names the option in the message.
template <class T>
T parse_option_number(const std::string& text, std::string_view what) {
    T value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        throw UsageError{"bad number for " + std::string(what) + ": " + text};
    }
    return value;
}

// Binary mode and stream-buffer iterators keep whitespace and CR bytes as they are. A file that
// cannot be opened counts as a usage error and so ends in exit status 2.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError{"cannot read " + path};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Maps a command-line word to its enumerator by exact, case-sensitive comparison. Callers name
// Enum explicitly because it cannot be deduced from the nested braces.
template <class Enum>
Enum choose(const std::string& word, std::initializer_list<std::pair<std::string_view, Enum>> choices,
            std::string_view what) {
    for (const auto& [name, value] : choices) {
        if (word == name) return value;
    }
    throw UsageError{"unknown " + std::string(what) + ": " + word};
}

// Returns a reference into options, valid as long as options lives and its positional list is
// unchanged. Under edit the file is already gone from the list, so a forgotten operand is reported
// as missing instead of the file name being taken for it.
const std::string& word_at(const Options& options, std::size_t index, std::string_view what) {
    if (index >= options.positional.size()) throw UsageError{"missing " + std::string(what)};
    return options.positional[index];
}

// Reads the fields by fixed position, so each needs its full width with leading zeros. The layout
// and the digits are checked, but not the ranges: a month of 13 reaches LocalTime as 13.
LocalTime parse_local_time(const Options& options) {
    const auto time = options.value("--time");
    const auto offset = options.value("--offset");
    if (!time || !offset) throw UsageError{"--time and --offset are required"};
    const std::string& t = *time;
    // YYYY-MM-DDTHH:MM:SS[.frac]
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') {
        throw UsageError{"bad --time " + t};
    }
    LocalTime local;
    local.year = parse_option_number<std::int64_t>(t.substr(0, 4), "--time");
    local.month = parse_option_number<int>(t.substr(5, 2), "--time");
    local.day = parse_option_number<int>(t.substr(8, 2), "--time");
    local.hour = parse_option_number<int>(t.substr(11, 2), "--time");
    local.minute = parse_option_number<int>(t.substr(14, 2), "--time");
    local.second = parse_option_number<int>(t.substr(17, 2), "--time");
    if (t.size() > 19) {
        // Allows a dot and one to nine digits, that is 21 to 29 characters in all; 20 would be a
        // dot with nothing after it. The upper bound also keeps the subtraction below from
        // wrapping.
        if (t[19] != '.' || t.size() > 29 || t.size() == 20) throw UsageError{"bad --time " + t};
        std::string fraction = t.substr(20);
        // Padding on the right to nine digits turns the fraction into nanoseconds: ".5" becomes
        // "500000000" and ".000001" becomes "000001000", which is 1000. The largest value,
        // 999999999, fits the 32-bit field.
        fraction.append(9 - fraction.size(), '0');
        local.nanosecond = parse_option_number<std::uint32_t>(fraction, "--time");
    }
    // Signed seconds, so "-18000" is five hours behind UTC.
    local.utc_offset_seconds = parse_option_number<std::int32_t>(*offset, "--offset");
    return local;
}

using Transform = std::function<EditResult(const TextSource&, const Selection&)>;

// Shared by "line-op" and "sort". The returned function holds copies of the operation and the
// inputs: both callers pass a temporary operation that is gone by the time the transform runs.
Transform line_operation_transform(const Options& options, const LineOperation& operation) {
    LineOperationInputs inputs;
    if (const auto clock = options.value("--clock"))
        inputs.clock_nanos = parse_option_number<std::uint64_t>(*clock, "--clock");
    else
        inputs.clock_nanos = 0;
    // Stays empty when --locale is absent.
    inputs.preferred_locale = options.value("--locale");
    return [operation, inputs](const TextSource& text, const Selection& selection) {
        return plan_line_operation(text, selection, operation, inputs);
    };
}

// The command's transform; the last positional word is the file.
Transform transform_for(const std::string& command, const Options& options) {
    using LK = LineOperationKind;
    // Each branch checks its arguments at once and returns a function that works on copies of
    // them. Wrong arguments are therefore reported before the file is opened, whereas a refusal
    // that depends on the text comes out of the returned function.
    if (command == "line-op") {
        const LK kind = choose<LK>(word_at(options, 0, "operation"),
                                   {{"remove-duplicates", LK::remove_duplicate_lines},
                                    {"remove-consecutive-duplicates", LK::remove_consecutive_duplicate_lines},
                                    {"join", LK::join_lines},
                                    {"remove-empty", LK::remove_empty_lines},
                                    {"remove-blank", LK::remove_blank_lines},
                                    {"reverse", LK::reverse_line_order},
                                    {"randomize", LK::randomize_line_order}},
                                   "line operation");
        // These words carry no sort key or direction, so fixed values fill those two members.
        return line_operation_transform(options, {kind, LineSortKey::lexicographic, SortDirection::ascending});
    }
    if (command == "sort") {
        const LineSortKey key = choose<LineSortKey>(word_at(options, 0, "sort key"),
                                                    {{"lexicographic", LineSortKey::lexicographic},
                                                     {"ignoring-case", LineSortKey::ignoring_case},
                                                     {"filename", LineSortKey::filename},
                                                     {"locale", LineSortKey::locale_order},
                                                     {"integers", LineSortKey::integers},
                                                     {"comma-decimals", LineSortKey::comma_decimals},
                                                     {"dot-decimals", LineSortKey::dot_decimals},
                                                     {"length", LineSortKey::length}},
                                                    "sort key");
        // The direction is a required second word, as in "sort integers desc FILE".
        const SortDirection direction = choose<SortDirection>(
            word_at(options, 1, "direction"), {{"asc", SortDirection::ascending}, {"desc", SortDirection::descending}},
            "direction");
        return line_operation_transform(options, {LK::sort_lines, key, direction});
    }
    if (command == "split-lines") {
        const auto wrap = options.value("--wrap");
        if (!wrap) throw UsageError{"--wrap is required"};
        std::vector<std::size_t> points;
        // "3,10" gives the points 3 and 10. An empty item between commas fails as a bad number,
        // while a trailing comma adds nothing. An empty --wrap value yields an empty list. The
        // order of the points is not checked here.
        std::stringstream list(*wrap);
        for (std::string item; std::getline(list, item, ',');) {
            points.push_back(parse_option_number<std::size_t>(item, "--wrap"));
        }
        return [points](const TextSource& text, const Selection& selection) {
            return plan_split_lines(text, selection, points);
        };
    }
    if (command == "case") {
        const TextCaseKind kind = choose<TextCaseKind>(word_at(options, 0, "case"),
                                                       {{"upper", TextCaseKind::upper},
                                                        {"lower", TextCaseKind::lower},
                                                        {"proper", TextCaseKind::proper},
                                                        {"proper-blend", TextCaseKind::proper_blend},
                                                        {"sentence", TextCaseKind::sentence},
                                                        {"sentence-blend", TextCaseKind::sentence_blend},
                                                        {"invert", TextCaseKind::invert},
                                                        {"random", TextCaseKind::random}},
                                                       "case");
        // Defaults to 0 as in line_operation_transform, so a run without --clock passes the same
        // value each time.
        const std::uint64_t clock =
            options.value("--clock") ? parse_option_number<std::uint64_t>(*options.value("--clock"), "--clock") : 0;
        return [kind, clock](const TextSource& text, const Selection& selection) {
            return plan_case_conversion(text, selection, kind, clock);
        };
    }
    if (command == "comment") {
        const CommentCommandKind kind =
            choose<CommentCommandKind>(word_at(options, 0, "comment command"),
                                       {{"toggle-line", CommentCommandKind::toggle_line},
                                        {"line-comment", CommentCommandKind::line_comment},
                                        {"line-uncomment", CommentCommandKind::line_uncomment},
                                        {"block-comment", CommentCommandKind::block_comment},
                                        {"block-uncomment", CommentCommandKind::block_uncomment}},
                                       "comment command");
        const auto name = options.value("--language");
        // The language is required even when the --udl options supply the delimiters.
        if (!name) throw UsageError{"--language is required"};
        const auto language = language_from_serialised_name(*name);
        if (!language) throw UsageError{"unknown language " + *name};
        UserLanguage user;
        if (const auto line = options.value("--udl-line")) user.line_comments.push_back(*line);
        if (const auto block = options.values.find("--udl-block"); block != options.values.end()) {
            // The two indexes are in range because parse_options stores both values of --udl-block
            // or throws. A repeated option would put its values at 2 and 3, which are not read.
            user.block_comments.push_back(DelimiterPair{block->second[0], block->second[1], {}, {}, std::nullopt});
        }
        const bool has_user = !user.line_comments.empty() || !user.block_comments.empty();
        // The pointer is null when neither --udl option was given. The user object ends with this
        // branch while the transform runs later, so the tokens must not refer back to it.
        const CommentTokens tokens = comment_tokens_for(*language, has_user ? &user : nullptr);
        return [kind, tokens](const TextSource& text, const Selection& selection) {
            return plan_comment_command(text, selection, kind, tokens);
        };
    }
    if (command == "blank") {
        const BlankOperation operation =
            choose<BlankOperation>(word_at(options, 0, "blank operation"),
                                   {{"trim-trailing", BlankOperation::trim_trailing},
                                    {"trim-leading", BlankOperation::trim_leading},
                                    {"trim-both", BlankOperation::trim_both},
                                    {"eol-to-space", BlankOperation::line_endings_to_spaces},
                                    {"trim-and-join", BlankOperation::trim_and_join},
                                    {"tabs-to-spaces", BlankOperation::tabs_to_spaces},
                                    {"spaces-to-tabs", BlankOperation::spaces_to_tabs},
                                    {"leading-spaces-to-tabs", BlankOperation::leading_spaces_to_tabs}},
                                   "blank operation");
        const auto width = options.value("--tab-width");
        if (!width) throw UsageError{"--tab-width is required"};
        const auto tab_width = parse_option_number<std::size_t>(*width, "--tab-width");
        return [operation, tab_width](const TextSource& text, const Selection& selection) {
            return plan_blank_operation(text, selection, operation, tab_width);
        };
    }
    if (command == "date-time") {
        const DateTimeForm form = choose<DateTimeForm>(word_at(options, 0, "form"),
                                                       {{"short", DateTimeForm::short_form},
                                                        {"long", DateTimeForm::long_form},
                                                        {"iso8601", DateTimeForm::iso8601},
                                                        {"custom", DateTimeForm::custom}},
                                                       "form");
        // Needed for each form, so --time and --offset are required whichever one is chosen.
        const LocalTime time = parse_local_time(options);
        DateTimePreferences formats = default_date_time_preferences();
        if (const auto format = options.value("--format")) {
            formats.short_format = formats.long_format = formats.custom_format = *format;
        }
        // The declared return type is needed because the two return statements have different
        // types. Formatting runs inside the transform, so a refused format is reported as a status
        // with exit status 1, not as a usage error.
        return [form, time, formats](const TextSource& text, const Selection& selection) -> EditResult {
            const auto inserted = date_time_form_text(form, formats, time);
            if (!inserted) return std::unexpected(inserted.error());
            return plan_date_time_insertion(text, selection, *inserted, form);
        };
    }
    if (command == "redact") {
        const RedactionMask mask = choose<RedactionMask>(
            word_at(options, 0, "mask"),
            {{"full-block", RedactionMask::full_block}, {"black-circle", RedactionMask::black_circle}}, "mask");
        return [mask](const TextSource& text, const Selection& selection) {
            return plan_redaction(text, selection, mask);
        };
    }
    if (command == "enter") {
        const IndentMode mode = choose<IndentMode>(
            word_at(options, 0, "mode"), {{"basic", IndentMode::basic}, {"advanced", IndentMode::advanced}}, "mode");
        const auto width = options.value("--tab-width");
        if (!width) throw UsageError{"--tab-width is required"};
        // The width is read as 8 bits here, so 256 is refused as a bad number, while "blank" reads
        // the same option as a size_t.
        const IndentStyle style{options.flag("--spaces"), parse_option_number<std::uint8_t>(*width, "--tab-width")};
        return [style, mode](const TextSource& text, const Selection& selection) {
            return auto_indent_on_enter(text, selection, style, mode);
        };
    }
    if (command == "type") {
        const std::string typed = word_at(options, 0, "TEXT");
        AutoInsertPreferences preferences;
        // The listed pairs are switched on over the defaults of AutoInsertPreferences; nothing
        // here switches a pair off. "parentheses,braces" sets two flags.
        if (const auto enabled = options.value("--enable")) {
            std::stringstream list(*enabled);
            for (std::string item; std::getline(list, item, ',');) {
                // The chain picks a member by name and binds the reference to it, so the
                // assignment below changes preferences itself. A throw may stand as the last arm
                // without affecting the type of the others.
                bool& flag = item == "parentheses"     ? preferences.parentheses
                             : item == "brackets"      ? preferences.brackets
                             : item == "braces"        ? preferences.braces
                             : item == "double_quotes" ? preferences.double_quotes
                             : item == "single_quotes" ? preferences.single_quotes
                             : item == "html_xml_tags" ? preferences.html_xml_tags
                                                       : throw UsageError{"unknown pair " + item};
                flag = true;
            }
        }
        if (const auto custom = options.values.find("--custom"); custom != options.values.end()) {
            // This bound is what keeps the index into custom_pairs in range; each --custom fills
            // the next slot from the first on.
            if (custom->second.size() > preferences.custom_pairs.size())
                throw UsageError{"at most three --custom pairs"};
            for (std::size_t i = 0; i < custom->second.size(); ++i) {
                const std::string& text = custom->second[i];
                const std::size_t first = utf8_sequence_length(text, 0);
                // The first character must leave something over and the second must end exactly at
                // the end. "«»" has 4 bytes: first is 2, and 2 + 2 = 4 passes. "abc" fails because
                // 1 + 1 is not 3, and "a" fails because nothing follows it.
                if (first == 0 || first >= text.size() || utf8_sequence_length(text, first) + first != text.size()) {
                    throw UsageError{"a --custom pair is two characters"};
                }
                preferences.custom_pairs[i] = {utf8_scalar_at(text, 0, first),
                                               utf8_scalar_at(text, first, text.size() - first)};
            }
        }
        const MarkupKind markup = choose<MarkupKind>(
            options.value("--markup").value_or("none"),
            {{"html", MarkupKind::html}, {"xml", MarkupKind::xml}, {"none", MarkupKind::none}}, "markup");
        return [typed, preferences, markup](const TextSource& text, const Selection& selection) {
            return auto_close_markup_tag(text, selection, typed, preferences, markup);
        };
    }
    if (command == "column") {
        std::optional<std::size_t> rectangle;
        // Left empty without --rect, which plan_column_edit receives as it is.
        if (const auto left = options.value("--rect")) rectangle = parse_option_number<std::size_t>(*left, "--rect");
        const std::string& mode = word_at(options, 0, "column mode");
        ColumnContent content;
        if (mode == "text") {
            content = ColumnTextContent{word_at(options, 1, "TEXT")};
        } else if (mode == "number") {
            // The fields are handed over as text, with 0, 1 and 1 standing in for absent options;
            // parse_column_number_fields decides whether they are acceptable.
            auto fields = parse_column_number_fields(options.value("--initial").value_or("0"),
                                                     options.value("--increase").value_or("1"),
                                                     options.value("--repeat").value_or("1"));
            if (!fields) {
                const std::string refusal = fields.error();
                // A refused field becomes a transform that fails on whatever text it gets. The
                // refusal thus takes the same route as other refused edits: the input is echoed,
                // the message goes to standard error and the status is 1, where throwing here
                // would give 2. The message is copied because fields ends with this branch.
                return
                    [refusal](const TextSource&, const Selection&) -> EditResult { return std::unexpected(refusal); };
            }
            // Set after the refusal test, so a bad number is reported ahead of an unknown --format
            // or --leading word.
            fields->format = choose<ColumnNumberFormat>(options.value("--format").value_or("decimal"),
                                                        {{"decimal", ColumnNumberFormat::decimal},
                                                         {"hex-lower", ColumnNumberFormat::hex_lower},
                                                         {"hex-upper", ColumnNumberFormat::hex_upper},
                                                         {"octal", ColumnNumberFormat::octal},
                                                         {"binary", ColumnNumberFormat::binary}},
                                                        "format");
            fields->leading = choose<ColumnLeading>(
                options.value("--leading").value_or("none"),
                {{"none", ColumnLeading::none}, {"zeros", ColumnLeading::zeros}, {"spaces", ColumnLeading::spaces}},
                "leading");
            content = *fields;
        } else {
            throw UsageError{"column takes text TEXT or number"};
        }
        return [content, rectangle](const TextSource& text, const Selection& selection) {
            return plan_column_edit(text, selection, content, rectangle);
        };
    }
    // Used by select-all, select-next and skip-next; the remaining commands ignore it.
    const MultiSelectMode mode{options.flag("--case"), options.flag("--word")};
    if (command == "select-all" || command == "select-next") {
        // The two commands share one function and differ in the scope alone.
        const OccurrenceScope scope = command == "select-all" ? OccurrenceScope::all : OccurrenceScope::next;
        return [scope, mode](const TextSource& text, const Selection& selection) {
            return select_all_occurrences(text, selection, scope, mode);
        };
    }
    if (command == "skip-next") {
        return [mode](const TextSource& text, const Selection& selection) {
            return skip_to_next_occurrence(text, selection, mode);
        };
    }
    if (command == "undo-latest-selection") {
        return [](const TextSource&, const Selection& selection) { return undo_latest_added_selection(selection); };
    }
    if (command == "add-caret-above" || command == "add-caret-below") {
        const CaretSide side = command == "add-caret-above" ? CaretSide::above : CaretSide::below;
        return [side](const TextSource& text, const Selection& selection) {
            return add_caret_above_below(text, selection, side);
        };
    }
    // This function already has the signature of a Transform, so it needs no wrapper.
    if (command == "rectangular") return plan_rectangular_selection;
    if (command == "collapse") {
        return [](const TextSource&, const Selection& selection) -> EditResult {
            return collapse_to_one_caret(selection);
        };
    }
    if (command == "brace") {
        const BraceMode brace_mode = choose<BraceMode>(word_at(options, 0, "brace mode"),
                                                       {{"go", BraceMode::go}, {"select", BraceMode::select}}, "mode");
        std::vector<SkippedSpan> spans;
        if (const auto list = options.value("--spans")) {
            std::stringstream items(*list);
            for (std::string item; std::getline(items, item, ',');) {
                // Splits at the first dash: "0-5,12-20" gives the spans 0 to 5 and 12 to 20. In
                // "3-5-7" the rest, "5-7", fails as a number, and so does the empty start of "-3".
                // Whether A lies before B is not tested.
                const std::size_t dash = item.find('-');
                if (dash == std::string::npos) throw UsageError{"a span is A-B"};
                spans.push_back({parse_option_number<std::size_t>(item.substr(0, dash), "--spans"),
                                 parse_option_number<std::size_t>(item.substr(dash + 1), "--spans")});
            }
        }
        return [spans, brace_mode](const TextSource& text, const Selection& selection) {
            return plan_brace_match(text, selection, spans, brace_mode);
        };
    }
    if (command == "delimiters") {
        DelimiterClick click;
        click.ctrl = choose<bool>(word_at(options, 0, "click"), {{"ctrl", true}, {"plain", false}}, "click");
        DelimiterPreferences preferences;
        // Accepts text whose first UTF-8 sequence is the whole text: "é" with 2 bytes passes, "ab"
        // and the empty string do not. It returns the decoded character.
        const auto one_character = [](const std::string& text) {
            const std::size_t length = utf8_sequence_length(text, 0);
            if (text.empty() || length != text.size()) throw UsageError{"a delimiter is one character"};
            return utf8_scalar_at(text, 0, length);
        };
        // Without --open or --close the defaults of DelimiterPreferences remain, whereas the two
        // settings below are overwritten in either case.
        if (const auto open = options.value("--open")) preferences.open = one_character(*open);
        if (const auto close = options.value("--close")) preferences.close = one_character(*close);
        preferences.allow_multiline = options.flag("--multiline");
        preferences.additional_word_characters = options.value("--word-chars").value_or("");
        return [click, preferences](const TextSource& source, const Selection& selection) -> EditResult {
            const std::string text = source.to_string();
            // The main region's caret stands for the click position, or offset 0 when there are no
            // regions.
            const std::size_t at = selection.regions.empty() ? 0 : selection.regions[selection.main].caret;
            const auto range = select_between_delimiters(text, at, click, preferences);
            // With no range the status is the word "none" and the exit status is 1.
            if (!range) return std::unexpected(std::string("none"));
            // The edit list is empty because this command changes the selection and leaves the
            // text alone.
            return EditOutcome{{},
                               single_region(range->start, range->end),
                               "Selected " + counted(range_char_count(source, range->start, range->end), "character")};
        };
    }
    // Reached when no branch matched, still before the file is read.
    throw UsageError{"unknown edit command " + command};
}

// Parses the options, builds the transform, reads the file and applies the transform to it. The
// status is 0 after an edit, 1 when the transform refuses, and 2 for wrong arguments, an
// unreadable file or malformed markup.
int run_edit(std::span<const std::string> arguments) {
    try {
        if (arguments.empty()) throw UsageError{"missing edit command"};
        const std::string command = arguments.front();
        Options options = parse_options(arguments.subspan(1));
        if (options.positional.empty()) throw UsageError{"missing FILE"};
        // A copy, since pop_back destroys the string that back() refers to. Removing the file here
        // lets transform_for number the command's own words from 0.
        const std::string path = options.positional.back();
        options.positional.pop_back();
        const Transform transform = transform_for(command, options);
        const std::string marked = read_file(path);
        auto input = parse_selection_markup(marked);
        if (!input) {
            std::fputs("qm-inspect: malformed selection markup\n", stderr);
            return 2;
        }
        // Overrides the main region that the parser set, and must do so before the transform reads
        // the selection. The index starts at 0, so with three regions 2 is the highest accepted;
        // with none, no index is.
        if (const auto main = options.value("--main")) {
            const auto index = parse_option_number<std::size_t>(*main, "--main");
            if (index >= input->selection.regions.size()) throw UsageError{"--main is past the last region"};
            input->selection.main = index;
        }
        const EditResult result = transform(TextSource(input->text), input->selection);
        if (!result) {
            // A refusal writes the original markup back unchanged, so standard output still holds
            // the document and the reason stands apart on standard error.
            std::fwrite(marked.data(), 1, marked.size(), stdout);
            std::fprintf(stderr, "%s\n", result.error().c_str());
            return 1;
        }
        // The edits apply to the text the transform was given. The resulting selection is then
        // printed against the edited text, so its offsets must refer to the result and not to the
        // input.
        const std::string text = apply_text_edits(input->text, result->edits);
        const std::string printed = print_selection_markup(text, result->selection);
        std::fwrite(printed.data(), 1, printed.size(), stdout);
        std::fprintf(stderr, "%s\n", result->status.c_str());
        const std::size_t regions = result->selection.regions.size();
        const std::size_t main = main_in_document_order(result->selection);
        // Reports the main region when it is not the last of several. With three regions, index 0
        // prints "main: 0" and index 2 prints nothing, so a missing line means the last region or
        // fewer than two.
        if (regions >= 2 && main + 1 != regions) std::fprintf(stderr, "main: %zu\n", main);
        return 0;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qm-inspect edit: %s\n", error.message.c_str());
        return 2;
    }
}

// The format has to arrive as one argument, so one with spaces needs quoting in the shell. Wrong
// arguments give 2, a format that the formatter refuses gives 1.
int run_date_format(std::span<const std::string> arguments) {
    try {
        const Options options = parse_options(arguments);
        if (options.positional.size() != 1) throw UsageError{"expected one FORMAT"};
        const auto text = format_date_time_text(parse_local_time(options), options.positional.front());
        if (!text) {
            std::fprintf(stderr, "%s\n", text.error().c_str());
            return 1;
        }
        // No newline is added, so the output is exactly the formatted text.
        std::fwrite(text->data(), 1, text->size(), stdout);
        return 0;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qm-inspect date-format: %s\n", error.message.c_str());
        return 2;
    }
}

// Splits at LF and keeps empty lines, but a final LF does not start another line: "a\n\nb\n" gives
// "a", "" and "b". A CR before the LF stays in the line. An empty file gives no lines.
std::vector<std::string> read_lines(const std::string& path) {
    const std::string text = read_file(path);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back(text.substr(at, end - at));
        // Without a final LF this goes one past the size, which the loop condition accepts as the
        // end.
        at = end + 1;
    }
    return lines;
}

// Keeps empty fields, so n tabs make n + 1 fields and a row that ends in a tab has an empty last
// one. A blank line is a single field and is refused when count is 5, as both callers ask. The
// form argument is the message that describes the expected row.
std::vector<std::string> tab_fields(const std::string& line, std::size_t count, const char* form) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    if (fields.size() != count) throw UsageError{form};
    return fields;
}

// Refuses signs, spaces, empty text and values beyond 64 bits. The message is the row's form and
// not the number at fault.
std::uint64_t whole_number(const std::string& text, const char* form) {
    const auto value = inspect::parse_number<std::uint64_t>(std::string_view(text));
    if (!value) throw UsageError{form};
    return *value;
}

// Accepts the two words alone, so a misspelled direction is an error and not silently ascending.
bool descending_word(const std::string& word) {
    if (word != "asc" && word != "desc") throw UsageError{"the direction is asc or desc"};
    return word == "desc";
}

// The Windows dialog's rows "name<TAB>path<TAB>type<TAB>size<TAB>modified-seconds-or-empty".
std::vector<std::string> windows_dialog_order(const std::string& column, const std::string& direction,
                                              const std::string& path) {
    // Serves as the error text for a wrong field count, a bad size and a bad time alike.
    constexpr const char* form = "a windows-dialog row is name<TAB>path<TAB>type<TAB>size<TAB>modified";
    static constexpr std::pair<std::string_view, WindowsDialogColumn> columns[] = {
        {"name", WindowsDialogColumn::name},
        {"path", WindowsDialogColumn::path},
        {"type", WindowsDialogColumn::type},
        {"size", WindowsDialogColumn::size},
        {"modified", WindowsDialogColumn::modified}};
    // Searches by the first member of the pairs; the word must match exactly, and end means it is
    // no column.
    const auto found =
        std::ranges::find(columns, std::string_view(column), &std::pair<std::string_view, WindowsDialogColumn>::first);
    if (found == std::end(columns)) throw UsageError{"the column is name, path, type, size or modified"};
    const bool descending = descending_word(direction);
    // Must outlive the sorting unchanged, because the sorted rows find their original line here by
    // index.
    const std::vector<std::string> lines = read_lines(path);
    std::vector<WindowsDialogRow> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto f = tab_fields(lines[i], 5, form);
        // The last member is the row's line index, which stays with the row through the sorting.
        // The modified time starts out absent.
        WindowsDialogRow row{f[0], f[1], f[2], whole_number(f[3], form), std::nullopt, i};
        // An empty fifth field means that no time is known, which differs from 0. The number is
        // signed, so times before the epoch can be given as negative seconds.
        if (!f[4].empty()) {
            const auto seconds = inspect::parse_number<std::int64_t>(std::string_view(f[4]));
            if (!seconds) throw UsageError{form};
            row.modified = *seconds;
        }
        rows.push_back(std::move(row));
    }
    order_windows_dialog_rows(rows, found->second, descending);
    std::vector<std::string> items;
    for (const WindowsDialogRow& row : rows) items.push_back(lines[row.list_position]);
    return items;
}

// The Document List's rows "view<TAB>position<TAB>name<TAB>extension<TAB>path".
std::vector<std::string> document_list_order(const std::string& key, const std::string& direction,
                                             const std::string& path) {
    constexpr const char* form = "a document-list row is view<TAB>position<TAB>name<TAB>extension<TAB>path";
    static constexpr std::pair<std::string_view, DocumentListSortKey> keys[] = {
        {"tab-order", DocumentListSortKey::tab_order},
        {"name", DocumentListSortKey::name},
        {"extension", DocumentListSortKey::extension},
        {"path", DocumentListSortKey::path}};
    // The same lookup as in windows_dialog_order. Key and direction are checked before the file is
    // opened.
    const auto found =
        std::ranges::find(keys, std::string_view(key), &std::pair<std::string_view, DocumentListSortKey>::first);
    if (found == std::end(keys)) throw UsageError{"the key is tab-order, name, extension or path"};
    const bool descending = descending_word(direction);
    std::vector<DocumentListRow> rows;
    for (const std::string& line : read_lines(path)) {
        const auto f = tab_fields(line, 5, form);
        // The fields go in by position, so the order here must match both the row form above and
        // the members of DocumentListRow.
        rows.push_back({whole_number(f[0], form), whole_number(f[1], form), f[2], f[3], f[4]});
    }
    order_document_list_rows(rows, found->second, descending);
    std::vector<std::string> items;
    for (const DocumentListRow& row : rows) {
        // Builds the line again from the fields, unlike windows_dialog_order. The numbers are
        // printed afresh, so a position written as "007" comes out as "7".
        items.push_back(
            fmt::format("{}\t{}\t{}\t{}\t{}", row.view, row.tab_position, row.name, row.extension, row.path));
    }
    return items;
}

// Picks the ordering by its first word and the exact number of positional words, which include
// that word and the file. A known word with the wrong count falls through to the same message as
// an unknown one.
int run_order(std::span<const std::string> arguments) {
    try {
        const Options options = parse_options(arguments);
        const std::string& kind = word_at(options, 0, "order");
        // There is a last element because word_at threw if the list was empty. With a single word
        // this is the order's own name, but no branch accepts that count, so it is never opened.
        const std::string& path = options.positional.back();
        std::vector<std::string> items;
        if (kind == "folded" && options.positional.size() == 2) {
            items = read_lines(path);
            order_path_completions(items);
        } else if (kind == "word" && options.positional.size() == 3) {
            items = read_lines(path);
            // The word between the order's name and the file is the prefix.
            order_word_completions(items, options.positional[1]);
        } else if (kind == "api" && options.positional.size() == 2) {
            std::vector<ApiKeyword> keywords;
            // The lines are moved out of the temporary list, and their names are moved back out
            // after sorting. The other two members get fixed values.
            for (std::string& line : read_lines(path)) keywords.push_back({std::move(line), false, {}});
            // The one order that reads --ignore-case; with the others the flag parses but changes
            // nothing.
            order_api_keywords(keywords, options.flag("--ignore-case"));
            for (ApiKeyword& keyword : keywords) items.push_back(std::move(keyword.name));
        } else if (kind == "workspace-filter" && options.positional.size() == 3) {
            std::vector<WorkspaceItem> rows;
            for (const std::string& line : read_lines(path)) {
                // Splits at the first tab, so further tabs stay in the path, and joining the two
                // parts below restores the line.
                const std::size_t tab = line.find('\t');
                if (tab == std::string::npos) throw UsageError{"a workspace row is root<TAB>path"};
                rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
            }
            for (WorkspaceItem& row : order_workspace_filter_results(std::move(rows), options.positional[1])) {
                items.push_back(row.root + "\t" + row.path);
            }
        } else if (kind == "windows-dialog" && options.positional.size() == 4) {
            items = windows_dialog_order(options.positional[1], options.positional[2], path);
        } else if (kind == "document-list" && options.positional.size() == 4) {
            items = document_list_order(options.positional[1], options.positional[2], path);
        } else {
            throw UsageError{
                "expected folded FILE, word PREFIX FILE, api [--ignore-case] FILE, workspace-filter TEXT FILE, "
                "windows-dialog COLUMN asc|desc FILE or document-list KEY asc|desc FILE"};
        }
        // Printing waits until the whole ordering has succeeded, so a malformed row leaves
        // standard output empty.
        for (const std::string& item : items) std::printf("%s\n", item.c_str());
        return 0;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qm-inspect order: %s\n", error.message.c_str());
        return 2;
    }
}

// As with the constants below, the value is not read again; initialising it at start-up is what
// adds the subcommand.
const bool registered_order = register_subcommand(
    "order",
    "folded FILE | word PREFIX FILE | api [--ignore-case] FILE | workspace-filter TEXT FILE | windows-dialog "
    "name|path|type|size|modified asc|desc FILE | document-list tab-order|name|extension|path asc|desc FILE",
    run_order);
// The list of commands is kept by hand and has to follow the branches of transform_for. The
// escapes spell the caret and the guillemets of the selection markup.
const bool registered_edit = register_subcommand(
    "edit",
    "COMMAND [OPTIONS] FILE   (line-op, sort, split-lines, case, comment, blank, redact, date-time, enter, type, "
    "column, select-all, select-next, skip-next, undo-latest-selection, add-caret-above, add-caret-below, rectangular, "
    "collapse, brace, delimiters; FILE holds text with "
    "\u2038 \u00ab\u2026\u00bb \u00bb\u2026\u00ab selection markup)",
    run_edit);
const bool registered_date_format =
    register_subcommand("date-format", "FORMAT --time YYYY-MM-DDTHH:MM:SS[.frac] --offset SECONDS", run_date_format);

}  // namespace

}  // namespace quillmark::inspect
