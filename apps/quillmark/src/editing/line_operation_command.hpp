// The line operations of the Edit menu and Join Lines: remove duplicate, empty or blank lines,
// reverse, shuffle, join and the sixteen sorts, over the lines the selection touches (or a
// rectangle of one region per line for the sorts), as one undo step. Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark {
struct LineOperation;
}

namespace quillmark::app {

// The first preferred user-interface language: the toolkit's list, then LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG.
[[nodiscard]] std::optional<std::string> preferred_ui_language();

void run_line_operation(EditorAccess editor, const LineOperation& operation);
// The same from the two bytes a menu item holds (the operation's code); an unknown code does nothing.
void run_line_operation_code(EditorAccess editor, std::uint8_t kind, std::uint8_t key);

}  // namespace quillmark::app
