// qm-inspect instance port SETTINGS_PATH | instance mac TOKEN NONCE ROLE [ARG]... |
// instance token SETTINGS_PATH: the single-instance hand-off's numbers, proofs and token.
#include <cstdio>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/instance/instance_handoff.hpp"

namespace quillmark::inspect {

namespace {

int print_line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    return 0;
}

// Status 2 means the arguments were wrong; the value itself is the only thing written to stdout.
int run_port(std::span<const std::string> arguments) {
    if (arguments.size() != 1) return 2;
    return print_line(std::to_string(instance_port(arguments[0])));
}

int run_mac(std::span<const std::string> arguments) {
    if (arguments.size() < 3) return 2;
    // Everything after TOKEN, NONCE and ROLE is the message's argument list, which may be empty.
    // The size check above keeps begin() + 3 inside the span.
    const std::vector<std::string> list(arguments.begin() + 3, arguments.end());
    return print_line(instance_message_mac(arguments[0], arguments[1], arguments[2], list));
}

int run_token(std::span<const std::string> arguments) {
    if (arguments.size() != 1) return 2;
    const auto token = read_instance_token(arguments[0]);
    // No token gives status 1 with nothing printed, so a script can tell it from a usage error,
    // status 2.
    if (!token) return 1;
    return print_line(*token);
}

// These constants exist for their initialisers, which put the handlers in the registry before main
// looks a name up.
const bool registered_port = register_subcommand("instance port", "SETTINGS_PATH", run_port);
const bool registered_mac = register_subcommand("instance mac", "TOKEN NONCE ROLE [ARG]...", run_mac);
const bool registered_token = register_subcommand("instance token", "SETTINGS_PATH", run_token);

}  // namespace

}  // namespace quillmark::inspect
