// The "?" menu's information windows: About (version, Documentation, the project page, OK),
// the documentation finder, and Debug Info (the fourteen diagnostic lines and their copy). Each
// window exists at most once; asking again brings it forward. Window thread only.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "quillmark/panels/debug_info.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The web page of the editor project whose file formats the program exchanges.
inline constexpr std::string_view project_page_address = "https://github.com/riroriz/riroriz-plus-plus";

void open_about_window(AppState& state);

// Opens the first README.md found (beside the executable, in the source workspace of a
// development build, in the working folder) as a document, or reports that none was found.
void open_documentation(AppState& state);
void open_documentation(AppState& state, const DocumentationPlaces& places);
[[nodiscard]] DocumentationPlaces documentation_places();

// Opens the project page with the system's handler through `open_address` and reports
// "Opened …" or "Could not open …: error".
void open_project_page(WindowAccess window,
                       const std::function<std::expected<void, std::string>(const std::string&)>& open_address);

// The Debug Info lines as they are now.
[[nodiscard]] std::vector<std::string> debug_info_lines(AppState& state);
void open_debug_info_window(AppState& state);
// Puts the lines, joined by line feeds, on the clipboard and reports.
void copy_debug_info(AppState& state);

}  // namespace quillmark::app
