// qm-inspect goto FILE line|offset INPUT: the Go To window's jump on a file read as the editor
//   opens it: {"offset","line","column","status"} or {"error"} with exit 1.
// qm-inspect summary FILE [--eol lf|crlf|cr] [--select START:END]... [--remembered-x]: the Summary
//   window's counts of a document whose LF text is FILE.
// qm-inspect markdown preview FILE: the rendered reading text on stdout, its status line on stderr.
// qm-inspect markdown export FILE [--css CSSFILE] [--theme light|dark]: the HTML document on stdout,
//   or the error text on stderr with exit 1.
// qm-inspect clipboard-keys COUNT SELECTED KEY: the Clipboard History list's answer to a key
//   (SELECTED an index, "none" or "stale"; KEY "ArrowDown", "Shift+ArrowDown", "char:X", …).
// Output: compact JSON lines (goto, summary, clipboard-keys).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/clipboard/clipboard_history_keys.hpp"
#include "quillmark/panels/document_summary.hpp"
#include "quillmark/panels/go_to.hpp"
#include "quillmark/panels/markdown_preview.hpp"
#include "quillmark/text/encoding_detection.hpp"

namespace quillmark::inspect {

namespace {

// Lets a caller run the logic behind several editor windows from the command line and read the
// answer as text. A handler checks its arguments, ending a malformed command line with usage() and
// exit code 2, then passes the input to a library function and prints what comes back. The
// handlers that take a file get it through read_file, which reports its own failure, so they only
// return 1. They share no mutable state. The constant at the end registers the handlers during
// static initialization, so nothing here calls them directly.
void print(const nlohmann::ordered_json& line) {
    // By default dump throws on invalid UTF-8; the replace handler substitutes U+FFFD, so odd
    // input bytes still give a line. Indent -1 keeps it on one line, and dump escapes NUL, so puts
    // does not cut it short.
    std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// Returns the exit code so that a handler can end with it directly; 2 sets a wrong command line
// apart from the 1 of a failed run.
int usage(const char* text) {
    std::fprintf(stderr, "usage: qm-inspect %s\n", text);
    return 2;
}

// Binary mode keeps line breaks as they are in the file. An empty file gives an empty string, not
// nullopt, which markdown_preview relies on to report the empty state.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Begins with the subcommand's name for usage(); the registration at the end skips that name by a
// fixed offset, so the two must change together.
constexpr const char* goto_usage = "goto FILE line|offset INPUT";

int go_to(std::span<const std::string> arguments) {
    if (arguments.size() != 3 || (arguments[1] != "line" && arguments[1] != "offset")) return usage(goto_usage);
    const auto bytes = read_file(arguments[0]);
    if (!bytes) return 1;
    const auto decoded = decode_detecting_encoding(*bytes);
    if (!decoded) {
        std::fprintf(stderr, "%s\n", decoded.error().message().c_str());
        return 1;
    }
    // The check above let only two words through, so anything but "line" means offset here.
    const GoToMode mode = arguments[1] == "line" ? GoToMode::line : GoToMode::offset;
    const auto target = go_to_target(Rope(decoded->text), mode, arguments[2]);
    // A refused INPUT is one of the window's answers and goes to stdout as JSON, while the reading
    // and decoding failures above go to stderr.
    if (!target) {
        print({{"error", target.error()}});
        return 1;
    }
    print({{"offset", target->offset},
           {"line", target->line},
           {"column", target->column},
           {"status", go_to_status_text(*target)}});
    return 0;
}

constexpr const char* summary_usage = "summary FILE [--eol lf|crlf|cr] [--select START:END]... [--remembered-x]";

// Options and FILE may come in any order. A repeated --eol overrides the earlier one, each
// --select adds a range, and a second FILE is a usage error.
int summary(std::span<const std::string> arguments) {
    std::optional<std::string> file;
    LineEnding ending = LineEnding::lf;
    bool remembered = false;
    std::vector<std::pair<std::size_t, std::size_t>> selections;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--remembered-x") {
            remembered = true;
        } else if (word == "--eol" && i + 1 < arguments.size()) {
            // Steps over the value so that the loop does not take it for FILE. An --eol in last
            // place has no value, fails the size test and ends in the usage branch.
            const std::string& value = arguments[++i];
            if (value == "lf") {
                ending = LineEnding::lf;
            } else if (value == "crlf") {
                ending = LineEnding::cr_lf;
            } else if (value == "cr") {
                ending = LineEnding::cr;
            } else {
                return usage(summary_usage);
            }
        } else if (word == "--select" && i + 1 < arguments.size()) {
            const std::string& value = arguments[++i];
            // For "3:8" the colon is at 1, so START is read from "3" and END from "8".
            const auto colon = value.find(':');
            if (colon == std::string::npos) return usage(summary_usage);
            const auto start = parse_number<std::size_t>(std::string_view(value).substr(0, colon));
            const auto end = parse_number<std::size_t>(std::string_view(value).substr(colon + 1));
            if (!start || !end) return usage(summary_usage);
            selections.emplace_back(*start, *end);
        } else if (!word.starts_with("--") && !file) {
            file = word;
        } else {
            return usage(summary_usage);
        }
    }
    if (!file) return usage(summary_usage);
    const auto text = read_file(*file);
    if (!text) return 1;
    std::vector<SummaryRegion> regions;
    // Regions are built after the loop, so --remembered-x applies to every selection, wherever it
    // stood on the command line.
    for (const auto& [start, end] : selections) regions.push_back({start, end, remembered});
    const SummaryCounts counts = count_document_summary(Rope(*text), ending, regions);
    print({{"characters", counts.characters},
           {"words", counts.words},
           {"lines", counts.lines},
           {"length_bytes", counts.length_bytes},
           {"selected_characters", counts.selected_characters},
           {"selected_bytes", counts.selected_bytes},
           {"ranges", counts.ranges},
           {"status", summary_status_text(counts)}});
    return 0;
}

int markdown_preview(std::span<const std::string> arguments) {
    if (arguments.size() != 1) return usage("markdown preview FILE");
    const auto text = read_file(arguments[0]);
    if (!text) return 1;
    const std::string rendered = render_markdown_text(*text);
    std::fwrite(rendered.data(), 1, rendered.size(), stdout);
    // The state follows the source, not the rendered text: a file with content counts as rendered
    // even if its reading text comes out empty.
    const auto state = text->empty() ? MarkdownRenderState::empty : MarkdownRenderState::rendered;
    std::fprintf(stderr, "%s\n", markdown_render_status_text(state, text->size()).c_str());
    return 0;
}

constexpr const char* export_usage = "markdown export FILE [--css CSSFILE] [--theme light|dark]";

int markdown_export(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {"css", "theme"});
    if (!parsed || parsed->positional.size() != 1) return usage(export_usage);
    const auto theme_name = parsed->options.find("theme");
    Theme theme = Theme::light;
    if (theme_name != parsed->options.end()) {
        // The theme is checked before any file is read, so a wrong name costs nothing and exits
        // with 2.
        if (theme_name->second != "light" && theme_name->second != "dark") return usage(export_usage);
        theme = theme_name->second == "dark" ? Theme::dark : Theme::light;
    }
    const auto text = read_file(parsed->positional[0]);
    if (!text) return 1;
    // Stays empty without --css, so an empty CSS file has the same effect as none. An unreadable
    // one stops the export before any output.
    std::string css;
    if (const auto file = parsed->options.find("css"); file != parsed->options.end()) {
        const auto read = read_file(file->second);
        if (!read) return 1;
        css = *read;
    }
    const auto html = render_markdown_html(*text, css, theme);
    if (!html) {
        std::fprintf(stderr, "%s\n", html.error().message().c_str());
        return 1;
    }
    std::fwrite(html->data(), 1, html->size(), stdout);
    return 0;
}

constexpr const char* keys_usage = "clipboard-keys COUNT SELECTED KEY";

int clipboard_keys(std::span<const std::string> arguments) {
    if (arguments.size() != 3) return usage(keys_usage);
    const auto count = parse_number<std::size_t>(arguments[0]);
    if (!count) return usage(keys_usage);
    std::optional<std::size_t> selected;
    if (arguments[1] == "stale") {
        // Valid indexes end at COUNT - 1, so with COUNT 3 the stale selection is 3, the first one
        // past the end.
        selected = *count;  // an entry no longer in the list
    } else if (arguments[1] != "none") {
        selected = parse_number<std::size_t>(arguments[1]);
        // A failed parse leaves selected empty, which would otherwise pass for "none".
        if (!selected) return usage(keys_usage);
    }
    std::string_view chord = arguments[2];
    bool modified = false;
    for (const std::string_view prefix : {"Ctrl+", "Alt+", "Shift+", "Meta+"}) {
        // Prefixes come off in the listed order: "Ctrl+Shift+ArrowDown" loses "Ctrl+", then
        // "Shift+", leaving "ArrowDown". Which modifiers were held is not kept, only that there
        // was one.
        while (chord.starts_with(prefix)) {
            modified = true;
            chord.remove_prefix(prefix.size());
        }
    }
    using K = ClipboardHistoryKey;
    // Stays in place for a chord that matches no name below, such as "char:X". A typed space,
    // "char: ", counts as the Space key.
    K key = K::other;
    const std::pair<std::string_view, K> names[] = {
        {"Enter", K::enter},         {"Space", K::space}, {"ArrowDown", K::down},
        {"ArrowUp", K::up},          {"Home", K::home},   {"End", K::end},
        {"Backspace", K::backspace}, {"Delete", K::del},  {"char: ", K::space}};
    for (const auto& [name, value] : names) {
        if (chord == name) key = value;
    }
    const auto outcome = clipboard_history_key(*count, selected, key, modified);
    // An unhandled key is a valid answer, so the exit code is still 0.
    if (!outcome) {
        print({{"handled", false}});
        return 0;
    }
    nlohmann::ordered_json line = {{"handled", true}, {"action", clipboard_key_action_name(outcome->action)}};
    if (outcome->entry) line["entry"] = *outcome->entry;
    print(line);
    return 0;
}

// The offsets skip the name and its space, as in "goto " with 5 characters or "markdown export "
// with 16. The && chain stops at the first registration that returns false, leaving the later ones
// out.
[[maybe_unused]] const bool registered = register_subcommand("clipboard-keys", keys_usage + 15, clipboard_keys) &&
                                         register_subcommand("goto", goto_usage + 5, go_to) &&
                                         register_subcommand("summary", summary_usage + 8, summary) &&
                                         register_subcommand("markdown preview", "FILE", markdown_preview) &&
                                         register_subcommand("markdown export", export_usage + 16, markdown_export);

}  // namespace

}  // namespace quillmark::inspect
