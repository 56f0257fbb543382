// The file-name extensions that mark session files and project-workspace files: one
// extension's rule (no leading dot, lower case, 1 to 64 bytes of letters, digits, "+", "-",
// "_" and inner single dots) and the normalisation of a list, which keeps at most 16 entries
// and always ends up holding its default entries.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

inline constexpr std::size_t max_extensions_per_set = 16;

[[nodiscard]] std::optional<std::string> normalize_extension(std::string_view text);
void normalize_extension_list(std::vector<std::string>& list, std::span<const std::string_view> defaults);

}  // namespace quillmark
