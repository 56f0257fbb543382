// qm-inspect function-list FILE [--language NAME] [--filter TEXT] [--order line|a-z|kind]
//   [--caret OFFSET] [--jump INDEX]: the Function List of a file (state, rows, a jump).
// qm-inspect document-map rows FILE | visible LINES TOP BOTTOM LINE_HEIGHT [--hidden FIRST:LAST]...
//   | line-at LINES Y HEIGHT: the Document Map's model, frame range and pointer line.
// qm-inspect side-panel layout TAB shown|hidden --shown LIST --selected N: the page selected after
//   a change. qm-inspect thousands N. qm-inspect empty-state PANEL STATE.
// Output: compact JSON lines.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "inspect.hpp"
#include "quillmark/panels/document_map.hpp"
#include "quillmark/panels/function_list.hpp"
#include "quillmark/panels/panel_empty_state.hpp"
#include "quillmark/panels/panel_texts.hpp"
#include "quillmark/panels/side_panel.hpp"
#include "quillmark/syntax/language_resolution.hpp"

namespace quillmark::inspect {

namespace {

// Runs the models behind the side panels without a window and prints what they return. Each
// handler turns its words into typed values, refuses bad ones through the shared usage helper with
// status 2, calls the panel function and prints the result. A file that cannot be read or analysed
// gives status 1. Except for the plain number of the thousands command, results pass through this
// printer, one compact JSON object per line; it replaces invalid UTF-8, which would otherwise make
// the dump throw on text taken from arbitrary files.
void print(const nlohmann::ordered_json& line) {
    std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// Returns the status as well as printing, so a handler can refuse its input with a single return
// statement.
int usage(const char* text) {
    std::fprintf(stderr, "usage: qm-inspect %s\n", text);
    return 2;
}

// An empty file gives an empty string; nullopt means only that opening failed, and the message is
// then already printed. Binary mode keeps offsets in step with the bytes on disk.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Accepts NaN as a real value, so callers must test whether the optional is set and not what it
// holds; 0 and NaN are both valid results.
std::optional<double> parse_real(const std::string& text) {
    if (text == "nan" || text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be used up: "12px" stops at the p and is refused. Empty text needs its
    // own test, because there the end pointer equals the start and the comparison alone would let
    // it pass as 0.
    if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

constexpr const char* function_list_usage =
    "function-list FILE [--language NAME] [--filter TEXT] [--order line|a-z|kind] [--caret OFFSET] [--jump INDEX]";

// The file is read before the option values are checked, so an unreadable file gives status 1 even
// when an option is also wrong. The filter and order shape only the rows; the caret and the jump
// work on the full outline.
int function_list(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {"language", "filter", "order", "caret", "jump"});
    if (!parsed || parsed->positional.size() != 1) return usage(function_list_usage);
    const auto& options = parsed->options;
    const auto text = read_file(parsed->positional[0]);
    if (!text) return 1;
    // The path decides the language unless --language is given, which then replaces it.
    LanguageId language = language_from_path(std::filesystem::path(parsed->positional[0]));
    if (const auto name = options.find("language"); name != options.end()) {
        const auto named = language_from_name(name->second);
        if (!named) {
            std::fprintf(stderr, "unknown language: %s\n", name->second.c_str());
            return 2;
        }
        language = *named;
    }
    FunctionListOrder order = FunctionListOrder::line;
    if (const auto given = options.find("order"); given != options.end()) {
        if (given->second == "a-z") {
            order = FunctionListOrder::a_z;
        } else if (given->second == "kind") {
            order = FunctionListOrder::kind;
        } else if (given->second != "line") {
            return usage(function_list_usage);
        }
    }
    std::optional<std::size_t> caret;
    if (const auto given = options.find("caret"); given != options.end()) {
        caret = parse_number<std::size_t>(given->second);
        if (!caret) return usage(function_list_usage);
    }
    std::optional<std::size_t> jump;
    if (const auto given = options.find("jump"); given != options.end()) {
        jump = parse_number<std::size_t>(given->second);
        if (!jump) return usage(function_list_usage);
    }
    const std::string filter = options.contains("filter") ? options.find("filter")->second : std::string();

    SyntaxEngine engine;
    auto analysis = run_syntax_analysis(engine, language, *text);
    if (!analysis) {
        std::fprintf(stderr, "%s\n", analysis.error().message().c_str());
        return 1;
    }
    // A reference into the analysis result, which therefore has to stay alive until the last row
    // and the jump are printed.
    const std::vector<OutlineSymbol>& outline = analysis->outline;
    // The rows are indices into the outline, already filtered and sorted, and not copies of the
    // symbols.
    const std::vector<std::size_t> rows = function_list_entries(outline, filter, order);
    // Following the caret is on exactly when a caret is given.
    const std::optional<std::size_t> nearest = caret ? nearest_outline_symbol(outline, *caret) : std::nullopt;
    std::optional<CaretSymbol> at_caret;
    if (nearest) at_caret = CaretSymbol{outline_symbol_kind_label(outline[*nearest].kind), outline[*nearest].line};
    print({{"state", static_cast<int>(function_list_state(std::span<const OutlineSymbol>(outline), filter))},
           {"count", function_list_count_text(true, outline.size(), filter, rows.size())},
           {"position", function_list_caption(caret.has_value(), at_caret, order)}});
    // The printed index is the place in the outline, not in the list. If a filter leaves entries 0
    // and 4, the second row says 4, and --jump 4 selects it. Stored lines count from 0 and are
    // printed from 1. Without a nearest symbol the highlight comparison is false for every row.
    for (const std::size_t index : rows) {
        const OutlineSymbol& symbol = outline[index];
        print({{"index", index},
               {"kind", outline_symbol_kind_label(symbol.kind)},
               {"glyph", outline_symbol_glyph(symbol.kind)},
               {"name", symbol.name},
               {"line", symbol.line + 1},
               {"highlight", nearest == index}});
    }
    if (jump) {
        // Checked against the outline and not the rows, so a symbol hidden by the filter can still
        // be the target. An index past the end is reported as a status line, and the command still
        // exits with 0.
        if (*jump >= outline.size()) {
            print({{"status", symbol_unavailable_text}});
        } else {
            const OutlineSymbol& symbol = outline[*jump];
            print({{"status", function_list_jump_text(symbol)}, {"select", {symbol.start, symbol.end}}});
        }
    }
    return 0;
}

constexpr const char* document_map_rows_usage = "document-map rows FILE";
constexpr const char* document_map_visible_usage =
    "document-map visible LINES TOP BOTTOM LINE_HEIGHT [--hidden FIRST:LAST]...";
constexpr const char* document_map_line_usage = "document-map line-at LINES Y HEIGHT";

int document_map_rows(std::span<const std::string> arguments) {
    if (arguments.size() != 1) return usage(document_map_rows_usage);
    const auto text = read_file(arguments[0]);
    if (!text) return 1;
    const DocumentMapModel model = document_map_model(TextSource(*text));
    print({{"line_count", model.line_count}, {"max_columns", model.max_columns}});
    for (const DocumentMapRow& row : model.rows) {
        print({{"first", row.first_line}, {"last", row.last_line}, {"indent", row.indent}, {"width", row.width}});
    }
    return 0;
}

// The loop allows --hidden any number of times and anywhere among the four positional values,
// which are counted only after it ends.
int document_map_visible(std::span<const std::string> arguments) {
    std::vector<std::string> positional;
    std::vector<LineRange> hidden;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--hidden") {
            positional.push_back(arguments[i]);
            continue;
        }
        if (i + 1 >= arguments.size()) return usage(document_map_visible_usage);
        const std::string& range = arguments[++i];
        const auto colon = range.find(':');
        // Without a colon, substr takes the whole text as the first number, but the last one stays
        // empty, so the range is refused below. "3:7" gives 3 and 7, "5:5" passes and "7:3" is
        // refused.
        const auto first = parse_number<std::size_t>(range.substr(0, colon));
        const auto last =
            colon == std::string::npos ? std::nullopt : parse_number<std::size_t>(range.substr(colon + 1));
        if (!first || !last || *last < *first) return usage(document_map_visible_usage);
        hidden.push_back({*first, *last});
    }
    if (positional.size() != 4) return usage(document_map_visible_usage);
    const auto lines = parse_number<std::uint64_t>(positional[0]);
    const auto top = parse_real(positional[1]);
    const auto bottom = parse_real(positional[2]);
    const auto height = parse_real(positional[3]);
    if (!lines || !top || !bottom || !height) return usage(document_map_visible_usage);
    // The visible range is computed from a fold state, so the hidden ranges are put into an
    // otherwise fresh one first.
    DocumentSyntaxState folds;
    folds.set_hidden_ranges(std::move(hidden));
    const LineRange visible = document_map_visible_lines(*top, *bottom, *height, folds, *lines);
    print({{"first", visible.first}, {"last", visible.last}});
    return 0;
}

int document_map_line_at(std::span<const std::string> arguments) {
    if (arguments.size() != 3) return usage(document_map_line_usage);
    const auto lines = parse_number<std::uint64_t>(arguments[0]);
    const auto y = parse_real(arguments[1]);
    const auto height = parse_real(arguments[2]);
    if (!lines || !y || !height) return usage(document_map_line_usage);
    // The qualifier is needed: this handler has the same name and would hide the library function
    // from an unqualified call.
    print({{"line", quillmark::document_map_line_at(*y, *height, *lines)}});
    return 0;
}

constexpr const char* layout_usage = "side-panel layout TAB shown|hidden --shown LIST --selected N";

int side_panel_layout(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {"shown", "selected"});
    if (!parsed || parsed->positional.size() != 2 || !parsed->options.contains("selected")) {
        return usage(layout_usage);
    }
    const auto tab = parse_number<unsigned>(parsed->positional[0]);
    const auto selected = parse_number<unsigned>(parsed->options.find("selected")->second);
    const std::string& change = parsed->positional[1];
    // Tabs are numbered 0 to 5. The bounds have to be tested before the numbers are cast to
    // SidePanelTab further down.
    if (!tab || *tab > 5 || !selected || *selected > 5 || (change != "shown" && change != "hidden")) {
        return usage(layout_usage);
    }
    SidePanelFlags shown{};
    if (const auto list = parsed->options.find("shown"); list != parsed->options.end()) {
        std::string_view rest = list->second;
        // Takes one page per turn. For "0,2" the first turn sets page 0 and leaves "2"; the second
        // finds no comma, sets page 2 and empties the rest. Each number is checked before it is
        // used as an index.
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const auto page = parse_number<unsigned>(rest.substr(0, comma));
            if (!page || *page > 5) return usage(layout_usage);
            shown[*page] = true;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    const SidePanelTab after = side_panel_selection_after(shown, static_cast<SidePanelTab>(*selected),
                                                          static_cast<SidePanelTab>(*tab), change == "shown");
    print({{"selected", static_cast<int>(after)}});
    return 0;
}

int thousands(std::span<const std::string> arguments) {
    // The count is tested first so that the element is read only when it exists; a wrong count and
    // a bad number end in the same usage error.
    const auto value = arguments.size() == 1 ? parse_number<std::uint64_t>(arguments[0]) : std::nullopt;
    if (!value) return usage("thousands N");
    std::printf("%s\n", format_thousands(*value).c_str());
    return 0;
}

int empty_state(std::span<const std::string> arguments) {
    const auto panel = arguments.size() == 2 ? empty_state_panel_named(arguments[0]) : std::nullopt;
    const auto state = arguments.size() == 2 ? parse_number<std::uint8_t>(arguments[1]) : std::nullopt;
    if (!panel || !state) return usage("empty-state PANEL STATE");
    const auto shown = panel_empty_state(*panel, *state);
    // A state with nothing to show is a valid answer: it prints the same four keys, with empty
    // texts and a null button, and exits with 0.
    if (!shown) {
        print({{"glyph", ""}, {"title", ""}, {"body", ""}, {"button", nullptr}});
        return 0;
    }
    nlohmann::ordered_json line = {{"glyph", shown->glyph}, {"title", shown->title}, {"body", shown->body}};
    // Both branches are wrapped in the JSON type because the conditional operator needs a common
    // type for the text and the null.
    line["button"] = shown->button ? nlohmann::ordered_json(*shown->button) : nlohmann::ordered_json(nullptr);
    print(line);
    return 0;
}

// The offset 14 skips "function-list " with its space, leaving only the argument part of the usage
// text; it must change if that name does. The && chain registers in order and would stop at the
// first call that returned false.
const bool registered =
    register_subcommand("function-list", function_list_usage + 14, function_list) &&
    register_subcommand("document-map rows", "FILE", document_map_rows) &&
    register_subcommand("document-map visible", "LINES TOP BOTTOM LINE_HEIGHT [--hidden FIRST:LAST]...",
                        document_map_visible) &&
    register_subcommand("document-map line-at", "LINES Y HEIGHT", document_map_line_at) &&
    register_subcommand("side-panel layout", "TAB shown|hidden --shown LIST --selected N", side_panel_layout) &&
    register_subcommand("thousands", "N", thousands) && register_subcommand("empty-state", "PANEL STATE", empty_state);

}  // namespace

}  // namespace quillmark::inspect
