// The light or dark theme of the editor preferences; it also picks the window frame and
// interface palette.
#pragma once

namespace quillmark {

enum class Theme { light, dark };

}  // namespace quillmark
