// The toolbar's tooltip texts, in the order its buttons are built. The chord a button names is
// part of its fixed text: rebinding a command does not change it, and no interface language
// translates it.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace quillmark {

inline constexpr std::size_t toolbar_tooltip_count = 16;

// "New (Ctrl+N)" … "Find (Ctrl+F)", then the six view buttons by name.
[[nodiscard]] std::array<std::string, toolbar_tooltip_count> toolbar_tooltip_texts();

}  // namespace quillmark
