// Redaction: every selected character except line breaks becomes one mask character, so the
// shape of the lines survives and their content does not. Bounded in and out: at most 100,000
// regions, 16 MiB selected and 16 MiB of replacements, checked before the text is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillmark/editing/edit_values.hpp"

namespace quillmark {

enum class RedactionMask : std::uint8_t { full_block = 0, black_circle = 1 };

inline constexpr std::size_t redaction_max_regions = 100'000;
inline constexpr std::size_t redaction_max_bytes = std::size_t{16} << 20;

[[nodiscard]] std::string_view redaction_mask_name(RedactionMask mask);
[[nodiscard]] std::string_view redaction_mask_character(RedactionMask mask);

[[nodiscard]] EditResult plan_redaction(const TextSource& text, const Selection& selection, RedactionMask mask);

}  // namespace quillmark
