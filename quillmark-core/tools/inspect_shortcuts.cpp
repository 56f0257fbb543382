// qm-inspect shortcut FILE: resolves a Windows shortcut with this platform's rules and prints
// {"shortcut_path":S,"target_path":T,"hops":N,"target_kind":"file"|"folder"} (exit 0) or
// {"error":MESSAGE} (exit 1).
// qm-inspect network-path TEXT: prints true when the text names a network share, else false.
// qm-inspect selected-path TEXT [--document PATH] [--root DIR]...: resolves a selection as a path,
// with the current folder as the last candidate; prints {"text":T,"path":P} (exit 0) or
// {"error":TEXT} (exit 1).
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/selected_path.hpp"
#include "quillmark/files/shortcut_inspection.hpp"

namespace quillmark::inspect {

namespace {

// Three path queries, each checking its own arguments and passing the work to the library. The two
// that resolve a path build an ordered JSON object, so keys appear in the order they are assigned,
// and end here with one flushed line on standard output, for errors as well as results. The
// network path test prints a bare word instead.
void print_line(const nlohmann::ordered_json& line) {
    std::puts(line.dump().c_str());
    std::fflush(stdout);
}

int shortcut(std::span<const std::string> arguments) {
    if (arguments.size() != 1) {
        std::fputs("usage: qm-inspect shortcut FILE\n", stderr);
        return 2;
    }
    const auto result = inspect_shortcut(arguments[0]);
    nlohmann::ordered_json line;
    if (!result) {
        line["error"] = shortcut_inspection_error_text(result.error());
        print_line(line);
        return 1;
    }
    line["shortcut_path"] = plain_display_text(result->shortcut_path);
    line["target_path"] = plain_display_text(result->target_path);
    line["hops"] = result->hops;
    line["target_kind"] = shortcut_target_kind_name(result->target_kind);
    print_line(line);
    return 0;
}

int network_path(std::span<const std::string> arguments) {
    if (arguments.size() != 1) {
        std::fputs("usage: qm-inspect network-path TEXT\n", stderr);
        return 2;
    }
    // Both answers exit with 0, so a script has to read the printed word and not the status.
    std::puts(is_unc_path(arguments[0]) ? "true" : "false");
    return 0;
}

int selected_path(std::span<const std::string> arguments) {
    constexpr const char* usage = "usage: qm-inspect selected-path TEXT [--document PATH] [--root DIR]...\n";
    std::optional<std::string> text;
    std::optional<std::filesystem::path> document;
    std::vector<std::filesystem::path> roots;
    // Options may stand before or after the text. A repeated --document replaces the earlier one,
    // while each --root is added in the order given. The first other word is the text and a second
    // one is a usage error: "a b" fails, "a --root b" does not.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--document" && i + 1 < arguments.size()) {
            document = arguments[++i];
        } else if (arguments[i] == "--root" && i + 1 < arguments.size()) {
            roots.emplace_back(arguments[++i]);
        } else if (!text) {
            text = arguments[i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (!text) {
        std::fputs(usage, stderr);
        return 2;
    }
    // With an error code the call does not throw; if the current folder cannot be read, the path
    // is empty and resolving goes on with that.
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    const auto result = resolve_selected_path(*text, document, roots, current);
    nlohmann::ordered_json line;
    if (!result) {
        line["error"] = result.error();
        print_line(line);
        return 1;
    }
    line["text"] = result->text;
    line["path"] = plain_display_text(result->path);
    print_line(line);
    return 0;
}

// Initialising these constants is what makes the commands known; nothing else in the code refers
// to the handlers.
const bool registered_shortcut = register_subcommand("shortcut", "FILE", shortcut);
const bool registered_network = register_subcommand("network-path", "TEXT", network_path);
const bool registered_selected =
    register_subcommand("selected-path", "TEXT [--document PATH] [--root DIR]...", selected_path);

}  // namespace

}  // namespace quillmark::inspect
