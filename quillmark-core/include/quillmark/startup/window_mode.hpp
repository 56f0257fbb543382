// The main window's mode: one byte, 0 normal, 1 full screen, 2 Post-It, 3 distraction free.
// Views hide their chrome by it (menu bar, status bar, docks, split panes).
#pragma once

#include <cstdint>

namespace quillmark {

enum class WindowMode : std::uint8_t { normal, full_screen, post_it, distraction_free };

}  // namespace quillmark
