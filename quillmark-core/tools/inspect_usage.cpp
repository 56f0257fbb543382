// qm-inspect usage config | usage event NAME [--seconds N]: whether usage events are on, and
// the record one event would send.
#include <cstdio>
#include <string>

#include "inspect.hpp"
#include "quillmark/usage/usage_events.hpp"

namespace quillmark::inspect {

namespace {

// Shows whether the environment turns usage events on and prints the JSON record for one named
// event, which it writes to standard output without sending it. Both handlers return 2 on wrong
// arguments.
int run_config(std::span<const std::string> arguments) {
    if (!arguments.empty()) return 2;
    std::fputs(usage_config_from_environment().enabled ? "{\"enabled\":true}\n" : "{\"enabled\":false}\n", stdout);
    return 0;
}

int run_event(std::span<const std::string> arguments) {
    const auto parsed = parse_option_arguments(arguments, {"seconds"});
    if (!parsed || parsed->positional.size() != 1) {
        std::fputs("usage: qm-inspect usage event NAME [--seconds N]\n", stderr);
        return 2;
    }
    // The id is made from the current time, so repeated runs print different records. The duration
    // stays empty unless --seconds is given.
    UsageEvent event{parsed->positional[0], uuid_v7(std::chrono::system_clock::now()), std::nullopt};
    if (const auto seconds = parsed->options.find("seconds"); seconds != parsed->options.end()) {
        const auto value = parse_number<std::uint64_t>(seconds->second);
        if (!value) {
            std::fputs("bad option --seconds\n", stderr);
            return 2;
        }
        // The record carries the bucket that the seconds fall into, not the number itself.
        event.duration_bucket = std::string(usage_duration_bucket(*value));
    }
    std::fputs((usage_event_json(event) + "\n").c_str(), stdout);
    return 0;
}

const bool registered_config = register_subcommand("usage config", "", run_config);
const bool registered_event = register_subcommand("usage event", "NAME [--seconds N]", run_event);

}  // namespace

}  // namespace quillmark::inspect
