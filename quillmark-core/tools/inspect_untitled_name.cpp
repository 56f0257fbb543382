// qm-inspect untitled-name TEXT: the custom display name an untitled tab would take, as
// {"name":N}, or the refusal as {"error":T}.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "inspect.hpp"
#include "quillmark/documents/document_names.hpp"

namespace quillmark::inspect {

namespace {

int run_untitled_name(std::span<const std::string> arguments) {
    if (arguments.size() != 1) {
        std::fputs("usage: qm-inspect untitled-name TEXT\n", stderr);
        return 2;
    }
    const auto name = validate_untitled_name(arguments[0]);
    nlohmann::ordered_json line;
    if (name)
        line["name"] = *name;
    else
        line["error"] = untitled_name_error_text(name.error());
    std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return 0;
}

const bool registered = register_subcommand("untitled-name", "TEXT", run_untitled_name);

}  // namespace

}  // namespace quillmark::inspect
