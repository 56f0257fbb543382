// The toolbar's tooltip texts, in the order its buttons are built, and the look of a tooltip's
// text. The chord a button names is part of its fixed text: rebinding a command does not change
// it, and no interface language translates it.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "quillmark/ui/style.hpp"

namespace quillmark {

inline constexpr std::size_t toolbar_tooltip_count = 16;

// "New (Ctrl+N)" … "Find (Ctrl+F)", then the six view buttons by name.
[[nodiscard]] std::array<std::string, toolbar_tooltip_count> toolbar_tooltip_texts();

// A tooltip's text view: an inner margin of 7 by 4 and nothing else; font, colours and frame
// are the toolkit's.
[[nodiscard]] Style style_tooltip_text();

}  // namespace quillmark
