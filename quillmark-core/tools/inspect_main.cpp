/*
 * Keeps the table of subcommands and dispatches the command line to one of them. Handlers are
 * added by static initialisers calling register_subcommand, so the table is filled before main
 * reads it. main picks the entry by its first one or two words, hands it the remaining arguments
 * and returns its result as the exit status. Status 2 stands for a missing or unknown subcommand
 * and 1 for an exception that escaped the handler. parse_option_arguments is a shared helper for
 * handlers that mix options with positional arguments.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "inspect.hpp"

namespace quillmark::inspect {

namespace {

struct Entry {
    std::string usage;
    Subcommand run;
};

// The map is built on the first call, so registration works whatever order the static initialisers
// run in. Being sorted by name, it also gives the usage list its order.
std::map<std::string, Entry, std::less<>>& registry() {
    static std::map<std::string, Entry, std::less<>> entries;
    return entries;
}

void print_usage(std::FILE* out) {
    std::fputs("usage: qm-inspect SUBCOMMAND [ARG...]\n\nsubcommands:\n", out);
    for (const auto& [name, entry] : registry()) std::fprintf(out, "  %s %s\n", name.c_str(), entry.usage.c_str());
}

}  // namespace

bool register_subcommand(std::string_view name, std::string_view usage, Subcommand run) {
    // A name registered twice keeps the later usage and handler.
    registry().insert_or_assign(std::string(name), Entry{std::string(usage), std::move(run)});
    return true;
}

// Options may stand anywhere among the positional arguments. With "encoding" valued and "unified"
// a flag, "a --encoding x --unified b" gives positional a and b, option encoding=x and flag
// unified.
std::expected<OptionArguments, std::string> parse_option_arguments(std::span<const std::string> arguments,
                                                                   std::initializer_list<std::string_view> valued,
                                                                   std::initializer_list<std::string_view> flags) {
    OptionArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!argument.starts_with("--")) {
            parsed.positional.push_back(argument);
            continue;
        }
        const std::string name = argument.substr(2);
        if (std::ranges::find(flags, name) != flags.end()) {
            parsed.flags.insert(name);
            continue;
        }
        // Refuses an unknown name, a valued option with nothing after it and a repeated option.
        // The bounds test must stay ahead of the emplace, which reads arguments[i + 1].
        if (std::ranges::find(valued, name) == valued.end() || i + 1 == arguments.size() ||
            !parsed.options.emplace(name, arguments[i + 1]).second) {
            return std::unexpected("bad option " + argument);
        }
        // Steps over the value just stored, so that it is not read again as an argument of its
        // own.
        ++i;
    }
    return parsed;
}

}  // namespace quillmark::inspect

int main(int argc, char** argv) {
    using namespace quillmark::inspect;
    if (argc < 2) {
        print_usage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "help") {
        print_usage(stdout);
        return 0;
    }
    // A two-word subcommand ("settings resolve") is tried before the one-word one.
    const Subcommand* run = nullptr;
    std::vector<std::string> arguments;
    if (argc >= 3) {
        const auto found = registry().find(name + " " + argv[2]);
        if (found != registry().end()) {
            run = &found->second.run;
            arguments.assign(argv + 3, argv + argc);
        }
    }
    if (run == nullptr) {
        const auto found = registry().find(name);
        if (found == registry().end()) {
            std::fprintf(stderr, "qm-inspect: unknown subcommand: %s\n", name.c_str());
            print_usage(stderr);
            return 2;
        }
        // The pointer stays good because map entries do not move and nothing is registered from
        // here on.
        run = &found->second.run;
        arguments.assign(argv + 2, argv + argc);
    }
    // Libraries report what they cannot do by throwing (a JSON dump of bytes that are not UTF-8,
    // an allocation that fails): a review tool says so and exits, it does not abort.
    try {
        return (*run)(arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qm-inspect %s: %s\n", name.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "qm-inspect %s: unexpected error\n", name.c_str());
    }
    return 1;
}
