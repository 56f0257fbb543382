// Typing assists before the editor inserts typed text: the closing partner of an opening
// bracket or quote (or the selection wrapped in the pair), stepping over a closing character
// that already follows the caret, and the end tag of an HTML or XML start tag ended by ">".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "quillmark/editing/edit_values.hpp"
#include "quillmark/preferences/editor_preferences.hpp"

namespace quillmark {

enum class MarkupKind : std::uint8_t { html = 0, xml = 1, none = 2 };

// By the path's extension, else by the user-defined language's name; the built-in language
// plays no part.
[[nodiscard]] MarkupKind active_markup_kind(const std::optional<std::filesystem::path>& path,
                                            std::optional<std::string_view> user_language_name);

// How far back a start tag is looked for.
inline constexpr std::size_t tag_look_back_bytes = 65'536;

// Status "handled"; refused with "not handled" when the editor inserts the text itself.
[[nodiscard]] EditResult auto_close_markup_tag(const TextSource& text, const Selection& selection,
                                               std::string_view typed, const AutoInsertPreferences& preferences,
                                               MarkupKind markup);

}  // namespace quillmark
