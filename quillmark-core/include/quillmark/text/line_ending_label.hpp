// The short name of a line ending as the window and the Summary show it.
#pragma once

#include <string_view>

#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

// "LF", "CRLF" or "CR".
[[nodiscard]] std::string_view line_ending_label(LineEnding line_ending);

}  // namespace quillmark
