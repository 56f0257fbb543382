// qm-inspect for the Find dialog's core rules:
//   incremental-search FILE QUERY [--anchor N] [--case] [--word] [--no-wrap]
//   search-history [--replace] [--list JSON] TEXT...     one line per push
//   search-field [--replace] TEXT                         the hint line and the history row label
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/search/find_commands.hpp"

namespace quillmark::inspect {

namespace {

// Writes the message to stderr and hands back exit status 1, so a subcommand can stop with a
// single `return fail(...)` while stdout carries nothing but JSON lines.
int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// Indent -1 keeps each value on one line, so a reader can take the output line by line. The
// replace handler matters because arguments may hold bytes that are not valid UTF-8: the default
// strict handler would throw from dump, while this one puts U+FFFD in their place.
void print(const nlohmann::ordered_json& value) {
    std::printf("%s\n", value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

int incremental_search(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {"anchor"}, {"case", "word", "no-wrap"});
    if (!parsed) return fail(parsed.error());
    if (parsed->positional.size() != 2) return fail("usage: incremental-search FILE QUERY [--anchor N]");
    // Binary mode stops platforms that translate line ends from turning CR LF into LF, which would
    // shift the printed ranges away from the file's real content.
    std::ifstream in(parsed->positional[0], std::ios::binary);
    if (!in) return fail("cannot read " + parsed->positional[0]);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t anchor = 0;
    if (const auto found = parsed->options.find("anchor"); found != parsed->options.end()) {
        const auto number = parse_number<std::size_t>(found->second);
        if (!number) return fail("bad option --anchor");
        anchor = *number;
    }
    // Without flags the search ignores case, accepts partial words and wraps; `--no-wrap` is the
    // one flag that switches something off.
    const SearchOptions options{.match_case = parsed->flags.contains("case"),
                                .whole_word = parsed->flags.contains("word"),
                                .wrap_around = !parsed->flags.contains("no-wrap")};
    const Rope text(content);
    const auto result = run_incremental_search(parsed->positional[1], TextSource(text), anchor, options);
    // A query the search rejects counts as a result to inspect, so its error goes to stdout as
    // JSON with status 0, unlike bad arguments or an unreadable file, which give 1.
    if (!result) {
        print({{"error", result.error()}});
        return 0;
    }
    nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
    // Each match becomes a two-element array, so one with start 4 and end 7 is printed as [4,7].
    for (const SearchMatch& match : *result->ranges) ranges.push_back({match.start, match.end});
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // When no match is current the key stays in the output as null, so the line has the same three
    // keys for every successful search.
    out["current"] = result->current ? nlohmann::ordered_json(*result->current) : nlohmann::ordered_json(nullptr);
    out["ranges"] = std::move(ranges);
    out["anchor"] = result->anchor;
    print(out);
    return 0;
}

// One list lives through the whole run and each push edits it in place, so every line shows the
// state left by all texts so far. With no TEXT nothing is printed and the status is 0.
int search_history(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {"list"}, {"replace"});
    if (!parsed) return fail(parsed.error());
    std::vector<std::string> list;
    if (const auto found = parsed->options.find("list"); found != parsed->options.end()) {
        // With exceptions turned off, malformed JSON comes back as a discarded value, which is not
        // an array, so it ends in the same message as valid JSON of the wrong type.
        const auto json = nlohmann::json::parse(found->second, nullptr, false);
        if (!json.is_array()) return fail("--list must be a JSON array of strings");
        for (const auto& entry : json) {
            if (!entry.is_string()) return fail("--list must be a JSON array of strings");
            list.push_back(entry.get<std::string>());
        }
    }
    const bool replace = parsed->flags.contains("replace");
    for (const std::string& text : parsed->positional) {
        const bool changed = push_search_history_entry(list, text, replace);
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        out["changed"] = changed;
        out["list"] = list;
        print(out);
    }
    return 0;
}

// The one `--replace` flag drives both results, so hint and label always describe the same field.
int search_field(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {}, {"replace"});
    if (!parsed) return fail(parsed.error());
    if (parsed->positional.size() != 1) return fail("usage: search-field [--replace] TEXT");
    const bool replace = parsed->flags.contains("replace");
    const std::string& text = parsed->positional[0];
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["hint"] = search_field_hint_text(text, replace ? SearchField::replace_with : SearchField::find_what);
    out["label"] = history_entry_display_text(text, replace);
    print(out);
    return 0;
}

// Initialising the constant is what performs the registration, so the handler needs no explicit
// call here.
const bool registered_incremental =
    register_subcommand("incremental-search",
                        "incremental-search FILE QUERY [--anchor N] [--case] [--word] [--no-wrap]", incremental_search);
const bool registered_history =
    register_subcommand("search-history", "search-history [--replace] [--list JSON] TEXT...", search_history);
const bool registered_field = register_subcommand("search-field", "search-field [--replace] TEXT", search_field);

}  // namespace

}  // namespace quillmark::inspect
