// "Open into" > "New Window": a new, independent process of this program opens the document's
// file; the document stays open here. Window thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window_core/app_state.hpp"

namespace quillmark::app {

// The arguments of the new process: an independent instance (without -multiInst the running
// window would take the file back), then the path after "--", so a name that starts with "-" is
// never read as an option.
[[nodiscard]] std::vector<std::string> new_window_arguments(const std::filesystem::path& path);

// Starts the program without a shell and without waiting; answers the system's error text.
using ProcessStarter =
    std::function<std::optional<std::string>(const std::string& program, const std::vector<std::string>& arguments)>;
[[nodiscard]] ProcessStarter detached_process_starter();

// Nothing for a document without a path.
void open_in_new_window(WindowAccess window, const std::optional<std::filesystem::path>& path,
                        const ProcessStarter& start = detached_process_starter());

}  // namespace quillmark::app
