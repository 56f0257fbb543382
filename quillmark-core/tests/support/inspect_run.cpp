/*
 * Builds one shell command line from quoted pieces, runs it to its end with std::system, and reads
 * back the two files its output was sent to.
 */
#include "inspect_run.hpp"

#include <sys/wait.h>

#include <cstdlib>

namespace quillmark::testing {

std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

InspectOutput run_inspect(std::string_view binary, const ScratchDir& dir, const std::vector<std::string>& arguments,
                          const std::optional<std::filesystem::path>& current_folder) {
    std::string command = current_folder ? "cd " + shell_quoted(current_folder->string()) + " && " : std::string();
    command += shell_quoted(binary);
    for (const auto& argument : arguments) command += " " + shell_quoted(argument);
    command +=
        " >" + shell_quoted((dir / "inspect.out").string()) + " 2>" + shell_quoted((dir / "inspect.err").string());
    const int raw = std::system(command.c_str());
    // The status is -1 when the shell did not exit normally.
    return {read_file_bytes(dir / "inspect.out"), read_file_bytes(dir / "inspect.err"),
            WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

}  // namespace quillmark::testing
