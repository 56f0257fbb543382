// How the editor area is split: side by side, stacked, or not split (one value of the split
// layout; only the primary view shows while not split).
#pragma once

#include <cstdint>

namespace quillmark {

enum class PaneArrangement : std::uint8_t { side_by_side, stacked, not_split };

}  // namespace quillmark
