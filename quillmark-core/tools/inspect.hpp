// The subcommand registry of qm-inspect. A subcommand receives its arguments (after its
// name), writes to standard output and returns the process exit status.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quillmark::inspect {

using Subcommand = std::function<int(std::span<const std::string> arguments)>;

// Called from a static initialiser in each inspect_<area>.cpp.
bool register_subcommand(std::string_view name, std::string_view usage, Subcommand run);

}  // namespace quillmark::inspect
