// The looks of the Shortcut Mapper's two note boxes under the binding field: the assignment line
// turns the box accent while it reports a conflict, and the message box while it holds a message.
#pragma once

#include <string_view>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// The assignment line's box, 58 high at least; accent while the line begins "Conflicts with:".
[[nodiscard]] Style style_shortcut_assignment_box(const UiPalette& palette, std::string_view assignment_line);
// The message box, 44 high at least; accent while the mapper has a message of its own to show.
[[nodiscard]] Style style_shortcut_message_box(const UiPalette& palette, bool has_message);

}  // namespace quillmark
