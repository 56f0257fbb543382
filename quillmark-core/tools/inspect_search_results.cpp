// qm-inspect replace-in-files and results: Replace in Files as the window runs it, and the Search
// Results archive, export and selection from the command line.
//   replace-in-files ROOT PATTERN REPLACEMENT [find-in-files options] [--skip-binary]
//   results export ROOT PATTERN OUT [find-in-files options]
//   results import FILE
//   results select --rows N OP...      (OP: replace:P, toggle:P, extend:P)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "inspect.hpp"
#include "inspect_search_arguments.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/search/file_replace.hpp"
#include "quillmark/search/search_results.hpp"
#include "quillmark/search/search_results_io.hpp"

namespace quillmark::inspect {

namespace {

// Runs a replace across a folder, and exports, imports or selects search results, writing the
// answers to stdout line by line. Replace and export take the same route: parse the shared
// options, compile the pattern, build a request for the canonical root, then run the engine and
// report. Import starts from a saved file instead, and select works on made-up rows with no search
// at all. The JSON lines are assembled by hand from format strings, with variable text passed
// through json_text. Failures exit with 1, and results_command picks the handler for the word
// after "results".
void print_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// The format strings put no quotes around this result, so the literal has to bring its own; adding
// quotes there would break the JSON.
std::string json_text(std::string_view text) { return to_json_string_literal(text); }

int replace_in_files_command(std::span<const std::string> arguments) {
    // Every failure of this command, a usage error included, becomes one JSON line on stdout with
    // exit code 1. The doubled braces are fmt's escape for literal ones.
    const auto failed = [](std::string_view text) {
        print_line(fmt::format("{{\"dialog\":\"Replace in Files failed\",\"status\":{}}}",
                               json_text(fmt::format("Replace in Files failed: {}", text))));
        return 1;
    };
    QueryArguments parsed;
    if (auto error = parse(arguments, parsed)) return failed(*error);
    // The replacement is the third positional argument. The shared parser also accepts --replace,
    // but this command does not read it.
    if (parsed.positional.size() != 3) return failed("usage: replace-in-files ROOT PATTERN REPLACEMENT [options]");
    auto query = compile(parsed.positional[1], parsed);
    if (!query) return failed(query.error());
    const auto root = canonical_path_or_original(std::filesystem::absolute(parsed.positional[0]));
    // Nothing sets this flag, so the run is not cancelled from here.
    std::atomic<bool> cancel{false};
    auto summary = replace_in_files(file_search_request_of(root, parsed), *query, parsed.positional[2], cancel, {});
    if (!summary) return failed(file_search_error_text(summary.error()));
    for (std::size_t i = 0; i < summary->changed_files.size(); ++i) {
        // The counts run parallel to the changed files; a file beyond the end of the counts is
        // reported with 0 instead of being read out of range.
        print_line(fmt::format("{{\"changed\":{},\"replacements\":{}}}", json_text(summary->changed_files[i].string()),
                               i < summary->changed_counts.size() ? summary->changed_counts[i] : 0));
    }
    // Warnings come after the changed files and before the closing dialog line. They do not alter
    // the exit code, so a caller has to look for these lines.
    for (const FileSearchWarning& warning : summary->tally.warnings) {
        print_line(fmt::format("{{\"warning\":{},\"message\":{}}}", json_text(warning.path.string()),
                               json_text(warning.message)));
    }
    print_line(fmt::format("{{\"dialog\":{},\"status\":{}}}", json_text(replace_file_search_status(*summary)),
                           json_text(replace_finished_status("Replace in Files", *summary, 0))));
    return 0;
}

// Gives import_command's failures the same "status" key that its closing line carries.
void print_status(std::string_view status) { print_line(fmt::format("{{\"status\":{}}}", json_text(status))); }

// Prints the status text the Search Results panel shows for the export, as plain text.
int export_command(std::span<const std::string> arguments) {
    QueryArguments parsed;
    if (auto error = parse(arguments, parsed)) {
        print_line(*error);
        return 1;
    }
    if (parsed.positional.size() != 3) {
        print_line("usage: results export ROOT PATTERN OUT [options]");
        return 1;
    }
    // The extension is settled first because the format is chosen from the finished path. Both
    // happen before the search, so an unsupported name is refused without searching, and the final
    // message shows the path actually written.
    const std::filesystem::path destination =
        add_missing_extension(std::filesystem::absolute(parsed.positional[2]), "json");
    const auto format = export_format_for(destination);
    if (!format) {
        print_line("Use a .txt, .csv, or .json filename.");
        return 1;
    }
    auto query = compile(parsed.positional[1], parsed);
    if (!query) {
        print_line(query.error());
        return 1;
    }
    const auto root = canonical_path_or_original(std::filesystem::absolute(parsed.positional[0]));
    std::atomic<bool> cancel{false};
    auto summary = find_in_files(file_search_request_of(root, parsed), *query, cancel, {});
    if (!summary) {
        print_line(file_search_error_text(summary.error()));
        return 1;
    }
    // Has to be built before the hits are moved out of the summary below, since it reads the whole
    // summary.
    std::string title = file_search_results_title("Find in Files", *summary);
    // Records the pattern, mode and match options along with the folder as display text; the
    // filters and excluded folders are not part of it.
    const SearchResultsQuery results_query{parsed.positional[1],
                                           parsed.mode,
                                           parsed.options.match_case,
                                           parsed.options.whole_word,
                                           parsed.options.dot_matches_newline,
                                           fmt::format("directory {}", display_path(root))};
    const SearchResultsState state =
        group_results_by_path(std::move(title), results_query, file_search_result_hits(std::move(summary->hits), root));
    const SearchResultsExportRequest request{.title = state.title,
                                             .query = state.query,
                                             .results = state.results,
                                             .destination = destination,
                                             .format = *format};
    if (auto exported = export_search_results_file(request); !exported) {
        print_line(fmt::format("Could not export Search Results: {}", exported.error()));
        return 1;
    }
    print_line(fmt::format("Exported Search Results to {}", display_path(destination)));
    return 0;
}

int import_command(std::span<const std::string> arguments) {
    if (arguments.size() != 1) {
        print_status("usage: results import FILE");
        return 1;
    }
    auto imported = import_search_results_file(std::filesystem::absolute(arguments[0]));
    if (!imported) {
        print_status(fmt::format("Could not import Search Results: {}", imported.error()));
        return 1;
    }
    // The view owns the state and the line below only refers into it, so it has to stay alive
    // until the last line is printed.
    const ImportedResultsView view = imported_results_state(std::move(*imported));
    const SearchResultsState& state = view.state;
    for (std::size_t i = 0; i < state.results->size(); ++i) {
        const SearchResultHit& hit = (*state.results)[i];
        print_line(fmt::format(
            "{{\"group\":{},\"display_path\":{},\"line\":{},\"column\":{},\"availability\":\"{}\",\"target\":\"{}\"}}",
            json_text(state.groups[state.group_of_hit[i]].label), json_text(hit.display_path), hit.line, hit.column,
            availability_word(hit.availability),
            std::holds_alternative<FileTarget>(hit.target) ? "file" : "unresolved"));
    }
    print_line(fmt::format("{{\"title\":{},\"status\":{}}}", json_text(state.title),
                           json_text(imported_results_status(view))));
    return 0;
}

// Applies the operations in order and prints one line after each. A bad operation stops the run
// with 1, but the lines of those before it are already out. With no operations it prints nothing
// and returns 0.
int select_command(std::span<const std::string> arguments) {
    if (arguments.size() < 2 || arguments[0] != "--rows") {
        std::fprintf(stderr, "usage: results select --rows N OP...\n");
        return 1;
    }
    const auto count = parse_number<std::size_t>(arguments[1]);
    if (!count) {
        std::fprintf(stderr, "bad row count %s\n", arguments[1].c_str());
        return 1;
    }
    std::vector<SearchResultRow> rows;
    rows.reserve(*count);
    // Row i stands for hit i, so in this list a position and a hit index are the same number.
    for (std::size_t i = 0; i < *count; ++i) rows.push_back({SearchResultRowKind::match, i});
    // Kept across the whole loop: each operation starts from the selection, anchor and focus that
    // the previous one left.
    SearchResultsSelection selection;
    const auto position_text = [](const std::optional<std::size_t>& position) {
        // The word null is printed without quotes, so a missing anchor or focus reads as a JSON
        // null and not as a string.
        return position ? std::to_string(*position) : std::string("null");
    };
    for (const std::string& op : arguments.subspan(2)) {
        // "toggle:3" has its colon at 6, giving the name "toggle" and position 3. Without a colon,
        // substr takes the whole word as the name and the position stays empty, which the check
        // below refuses.
        const auto colon = op.find(':');
        const std::string name = op.substr(0, colon);
        const auto position = colon == std::string::npos
                                  ? std::nullopt
                                  : parse_number<std::size_t>(std::string_view(op).substr(colon + 1));
        // An unknown name also lands on replace here, so the check that follows must come before
        // the mode is used.
        const SelectMode mode = name == "toggle"   ? SelectMode::toggle
                                : name == "extend" ? SelectMode::extend
                                                   : SelectMode::replace;
        // Positions count from 0: with --rows 5 the highest accepted is 4, and with --rows 0 every
        // operation is refused.
        if ((name != "replace" && name != "toggle" && name != "extend") || !position || *position >= rows.size()) {
            std::fprintf(stderr, "bad operation %s\n", op.c_str());
            return 1;
        }
        const SelectAnswer answer = select_search_result_rows(selection, rows, *position, mode);
        // Any answer other than changed or unchanged is printed as "limit reached", so a new
        // SelectAnswer value would need its own case here.
        const std::string_view word = answer == SelectAnswer::changed     ? "changed"
                                      : answer == SelectAnswer::unchanged ? "unchanged"
                                                                          : "limit reached";
        print_line(fmt::format("{{\"answer\":\"{}\",\"selected\":{},\"anchor\":{},\"focus\":{}}}", word,
                               selection.selected.size(), position_text(selection.anchor_position),
                               position_text(selection.focus_position)));
    }
    return 0;
}

int results_command(std::span<const std::string> arguments) {
    if (arguments.empty()) {
        std::fprintf(stderr, "usage: results export|import|select ...\n");
        return 1;
    }
    const std::string& action = arguments[0];
    // Drops the action word so that each handler finds its own arguments from index 0. The empty
    // check above is what makes subspan(1) valid.
    const auto rest = arguments.subspan(1);
    if (action == "export") return export_command(rest);
    if (action == "import") return import_command(rest);
    if (action == "select") return select_command(rest);
    std::fprintf(stderr, "unknown results action %s\n", action.c_str());
    return 1;
}

const bool registered_replace_in_files = register_subcommand(
    "replace-in-files",
    "ROOT PATTERN REPLACEMENT [--mode M] [--case] [--word] [--dotall] [--filters TEXT] [--exclude TEXT] "
    "[--gitignore] [--no-subfolders] [--skip-binary]",
    replace_in_files_command);
// Registered under the single word "results"; the second word is left to results_command, so a new
// action needs a branch there and a mention in this text.
const bool registered_results = register_subcommand(
    "results",
    "export ROOT PATTERN OUT [find-in-files options] | import FILE | select --rows N replace:P|toggle:P|extend:P...",
    results_command);

}  // namespace

}  // namespace quillmark::inspect
