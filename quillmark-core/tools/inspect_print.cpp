// qm-inspect print layout FILE [--prefs JSON] [--name NAME] [--path PATH] [--now YYYY-MM-DDTHH:MM]:
// {"page_width":…,"page_height":…,"lines_per_page":…,"total_columns":…,"gutter":…,"text_columns":…,
// "pages":N}, then one {"page":N,"header":TEXT,"footer":TEXT,"rows":[…]} a page, rows as printed.
// --prefs is a settings.json "print" group (missing keys default, then normalised); --name
// defaults to FILE's name; the document has a path only with --path; --now fixes the date texts.
// qm-inspect print pdf FILE OUT [same options] [--fonts P,P…]: {"font":NAME,"pages":N}, or the
// message on stderr and status 1; --fonts replaces the fixed font paths ("" for none).
// qm-inspect print send PDF --printer NAME --copies N [--dry-run]: with --dry-run one
// {"copy":i,"argv":[…]} a copy and nothing started; then {"outcome":"sent","printer":…,"copies":N}
// or {"outcome":"error","message":TEXT} (status 1).
// qm-inspect print page-setup DRAFTS.json: {"message":TEXT} (status 1) or {"print":{…}}, the
// group as settings.json stores it; members missing from DRAFTS are the defaults' drafts.
// A usage or input error exits with status 2.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/printing/page_setup.hpp"
#include "quillmark/printing/print_job.hpp"
#include "quillmark/printing/print_pdf.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark::inspect {

namespace {

using Json = nlohmann::ordered_json;

// Thrown for a bad argument or unreadable input and caught in guarded. It does not derive from
// std::exception, so a handler for that type would not catch it.
struct UsageError {
    std::string text;
};

// Returns 0 so that a successful run can end by returning this call. Bytes that are not valid
// UTF-8 come out as U+FFFD; the default handler would throw.
int print(const Json& value) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    return 0;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError{"cannot read " + path};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Arguments = OptionArguments;

Arguments parse(std::span<const std::string> arguments, std::initializer_list<std::string_view> valued,
                std::initializer_list<std::string_view> flags = {}) {
    auto parsed = parse_option_arguments(arguments, valued, flags);
    if (!parsed) throw UsageError{parsed.error()};
    return std::move(*parsed);
}

// from_chars stops at the first character it cannot use, so the end is compared as well: 12x is
// refused although 12 was read. Empty text, a leading plus sign and a value beyond int are refused
// too, while -3 is accepted and left to the caller.
int number(std::string_view text, std::string_view what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) throw UsageError{"bad " + std::string(what)};
    return value;
}

// "YYYY-MM-DDTHH:MM"
LocalTime parse_now(const std::string& text) {
    // The length and the separators are checked first so that the fixed slices below are in range.
    // For 2024-03-05T09:07 they are 2024, 03, 05, 09 and 07, at offsets 0, 5, 8, 11 and 14.
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') {
        throw UsageError{"bad --now " + text};
    }
    LocalTime time;
    time.year = number(std::string_view(text).substr(0, 4), "--now");
    time.month = number(std::string_view(text).substr(5, 2), "--now");
    time.day = number(std::string_view(text).substr(8, 2), "--now");
    time.hour = number(std::string_view(text).substr(11, 2), "--now");
    time.minute = number(std::string_view(text).substr(14, 2), "--now");
    return time;
}

// Puts the option's text inside a print member so that the settings reader can parse it: {}
// becomes {"print":{}}. Without --prefs the defaults are returned as they are, with no parsing or
// normalising.
PrintPreferences parse_preferences(const Arguments& parsed) {
    const auto found = parsed.options.find("prefs");
    if (found == parsed.options.end()) return default_print_preferences();
    auto settings = deserialize_settings_text("{\"print\":" + found->second + "}");
    if (!settings) throw UsageError{"bad --prefs: " + settings.error()};
    normalize_print_preferences(settings->print);
    return settings->print;
}

// The document as the editor holds it: a rope snapshot of the file's text.
PrintDocumentSource load_document(const Arguments& parsed) {
    // at(0) relies on the caller having checked the number of positionals. The default name below
    // is only the last part of this path, so docs/a.txt is named a.txt.
    const std::string& file = parsed.positional.at(0);
    const auto name = parsed.options.find("name");
    const auto path = parsed.options.find("path");
    return PrintDocumentSource{
        name != parsed.options.end() ? name->second : std::filesystem::path(file).filename().string(),
        TextSource(Rope(read_whole(file))),
        path != parsed.options.end() ? std::optional<std::filesystem::path>(path->second) : std::nullopt};
}

// Empty means that no --now was given: run_layout then takes the current local time, while run_pdf
// passes the empty value on in its environment.
std::optional<LocalTime> parse_clock(const Arguments& parsed) {
    const auto now = parsed.options.find("now");
    return now != parsed.options.end() ? std::optional(parse_now(now->second)) : std::nullopt;
}

int run_layout(std::span<const std::string> arguments) {
    const Arguments parsed = parse(arguments, {"prefs", "name", "path", "now"});
    if (parsed.positional.size() != 1) throw UsageError{"layout FILE [options]"};
    const PrintPreferences preferences = parse_preferences(parsed);
    const PrintDocumentSource document = load_document(parsed);
    const PrintLayout layout =
        layout_print_document(document, preferences, print_date_texts(parse_clock(parsed).value_or(local_time_now())));
    const PrintGeometry& g = layout.geometry;
    print(Json{{"page_width", static_cast<int>(g.page_width)},
               {"page_height", static_cast<int>(g.page_height)},
               {"lines_per_page", g.lines_per_page},
               {"total_columns", g.total_columns},
               {"gutter", layout.gutter},
               {"text_columns", layout.text_columns},
               {"pages", layout.pages.size()}});
    for (const PrintPage& page : layout.pages) {
        Json rows = Json::array();
        for (const PrintRow& row : page_rows(layout, page)) rows.push_back(printed_row_text(layout, row));
        print(Json{{"page", page.number}, {"header", page.header}, {"footer", page.footer}, {"rows", std::move(rows)}});
    }
    return 0;
}

// The options, preferences and document are read before rendering starts, so a usage or input
// error leaves OUT untouched. A failed render returns 1 itself instead of throwing UsageError,
// which would give 2.
int run_pdf(std::span<const std::string> arguments) {
    const Arguments parsed = parse(arguments, {"prefs", "name", "path", "now", "fonts"});
    if (parsed.positional.size() != 2) throw UsageError{"pdf FILE OUT [options]"};
    const PrintPreferences preferences = parse_preferences(parsed);
    const PrintDocumentSource document = load_document(parsed);
    PrintRenderEnvironment environment = system_print_render_environment();
    environment.now = parse_clock(parsed);
    if (const auto fonts = parsed.options.find("fonts"); fonts != parsed.options.end()) {
        environment.fixed_font_paths.clear();
        std::string_view list = fonts->second;
        // Takes one path a turn and skips empty parts. For a,,b the first turn adds a and leaves
        // ,b; the second finds the comma at 0, adds nothing and leaves b; the third finds no
        // comma, adds b and empties the list, which ends the loop.
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            if (comma != 0) environment.fixed_font_paths.emplace_back(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }
    const auto summary = render_document_pdf(parsed.positional[1], document, preferences, environment);
    if (!summary) {
        std::fprintf(stderr, "%s\n", summary.error().c_str());
        return 1;
    }
    return print(Json{{"font", summary->font_name}, {"pages", summary->pages}});
}

// The dry run and the real run both go through hand_off_print_job and differ only in the launcher,
// so the dry run prints the commands that the hand-off asks for.
int run_send(std::span<const std::string> arguments) {
    const Arguments parsed = parse(arguments, {"printer", "copies"}, {"dry-run"});
    const auto printer = parsed.options.find("printer");
    const auto copies = parsed.options.find("copies");
    if (parsed.positional.size() != 1 || printer == parsed.options.end() || copies == parsed.options.end()) {
        throw UsageError{"send PDF --printer NAME --copies N [--dry-run]"};
    }
    const int count = number(copies->second, "--copies");
    // A negative count becomes 0 before the conversion to unsigned; cast directly, -1 would become
    // 4294967295 copies.
    const PrinterChoice choice{printer->second, count < 0 ? 0U : static_cast<std::uint32_t>(count)};
    std::uint32_t copy = 0;
    // Returning an engaged result reports the copy as launched, although nothing was started. copy
    // is captured by reference and raised before printing, so the numbering starts at 1.
    const PrintCopyLauncher dry_run = [&](const ChildCommand& command) -> std::expected<void, std::string> {
        Json argv = Json::array({command.program});
        for (const std::string& argument : command.arguments) argv.push_back(argument);
        print(Json{{"copy", ++copy}, {"argv", std::move(argv)}});
        return {};
    };
    // The same hand-off and outcome line as the print dialog program's.
    const PrintDialogOutcome outcome =
        hand_off_print_job(parsed.positional[0], PrintTarget{std::nullopt, choice},
                           parsed.flags.contains("dry-run") ? dry_run : PrintCopyLauncher(&launch_print_copy));
    std::puts(print_dialog_outcome_line(outcome).c_str());
    // puts may only fill the buffer, so a write failure can first show at the flush. A lost
    // outcome line then gives status 1 even if the job was handed over.
    if (std::fflush(stdout) != 0) return 1;
    return outcome.kind == PrintDialogOutcomeKind::error ? 1 : 0;
}

// Copies one member into its draft. A missing key leaves target alone, which keeps the default
// already there, and a value of the wrong JSON type is an error naming the key.
template <class T>
void take(const Json& drafts, std::string_view key, T& target) {
    const auto found = drafts.find(key);
    if (found == drafts.end()) return;
    // The accepted JSON type follows from the draft's own type: bool wants true or false, other
    // types want a string, so a bare number such as 12 is refused in either case.
    if constexpr (std::is_same_v<T, bool>) {
        if (!found->is_boolean()) throw UsageError{"bad " + std::string(key)};
    } else {
        if (!found->is_string()) throw UsageError{"bad " + std::string(key)};
    }
    target = found->template get<T>();
}

int run_page_setup(std::span<const std::string> arguments) {
    if (arguments.size() != 1) throw UsageError{"page-setup DRAFTS.json"};
    // With exceptions off, malformed JSON gives a discarded value instead of a throw. That value
    // is not an object, so the next check reports both cases with the same error.
    const Json drafts_json = Json::parse(read_whole(arguments[0]), nullptr, false);
    if (!drafts_json.is_object()) throw UsageError{"DRAFTS.json holds no object"};
    PageSetupDrafts drafts = page_setup_drafts(default_print_preferences());
    if (const auto paper = drafts_json.find("paper"); paper != drafts_json.end()) {
        if (*paper == "letter") {
            drafts.paper = PageFormat::letter;
        } else if (*paper == "a4") {
            drafts.paper = PageFormat::a4;
        } else {
            throw UsageError{"bad paper"};
        }
    }
    take(drafts_json, "landscape", drafts.landscape);
    take(drafts_json, "margin_left", drafts.margin_left);
    take(drafts_json, "margin_right", drafts.margin_right);
    take(drafts_json, "margin_top", drafts.margin_top);
    take(drafts_json, "margin_bottom", drafts.margin_bottom);
    take(drafts_json, "font_size", drafts.font_size);
    take(drafts_json, "tab_width", drafts.tab_width);
    take(drafts_json, "line_numbers", drafts.line_numbers);
    take(drafts_json, "wrap_long_lines", drafts.wrap_long_lines);
    take(drafts_json, "header", drafts.header);
    take(drafts_json, "footer", drafts.footer);
    const auto applied = apply_page_setup(drafts);
    // Refused drafts are an answer, not a usage error: the message goes to stdout as JSON with
    // status 1, where a throw would give 2.
    if (!applied) {
        print(Json{{"message", applied.error()}});
        return 1;
    }
    // The group is placed in an otherwise default Settings and sent through the settings writer,
    // then parsed back to cut out print, so the output follows the writer's form.
    Settings settings;
    settings.print = *applied;
    const auto text = settings_to_json(settings);
    if (!text) throw UsageError{text.error()};
    return print(Json{{"print", Json::parse(*text).at("print")}});
}

// Only UsageError is turned into status 2; the run's own result passes through, and other
// exceptions are not caught here.
int guarded(const Subcommand& run, std::span<const std::string> arguments) {
    try {
        return run(arguments);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qm-inspect print: %s\n", error.text.c_str());
        return 2;
    }
}

// Each of these constants is there so that its registration runs during static initialisation. The
// lambda wraps the run in guarded, without which a UsageError would escape from the subcommand.
const bool registered_layout =
    register_subcommand("print layout", "FILE [--prefs JSON] [--name NAME] [--path PATH] [--now YYYY-MM-DDTHH:MM]",
                        [](std::span<const std::string> arguments) { return guarded(run_layout, arguments); });
const bool registered_pdf =
    register_subcommand("print pdf", "FILE OUT [layout options] [--fonts P,P...]",
                        [](std::span<const std::string> arguments) { return guarded(run_pdf, arguments); });
const bool registered_send =
    register_subcommand("print send", "PDF --printer NAME --copies N [--dry-run]",
                        [](std::span<const std::string> arguments) { return guarded(run_send, arguments); });
const bool registered_page_setup =
    register_subcommand("print page-setup", "DRAFTS.json",
                        [](std::span<const std::string> arguments) { return guarded(run_page_setup, arguments); });

}  // namespace

}  // namespace quillmark::inspect
