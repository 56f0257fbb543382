// Automatic indentation on Enter: the new line starts with the current line's leading blanks
// and, in the advanced mode, one indent unit more after an opening bracket, with a matching
// closing bracket moved to a line of its own. Also which indentation a language uses.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "quillmark/editing/edit_values.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/preferences/editor_preferences.hpp"

namespace quillmark {

struct IndentStyle {
    bool indent_with_spaces = false;
    std::uint8_t tab_width = 4;
    friend bool operator==(const IndentStyle&, const IndentStyle&) = default;
};

// The language's override when the map has one, both values from it; otherwise the defaults.
[[nodiscard]] IndentStyle indentation_override_for(const std::map<LanguageId, IndentationProfile>& overrides,
                                                   LanguageId language, bool default_spaces,
                                                   std::uint8_t default_tab_width);
// No language (none) gives the editor's own values.
[[nodiscard]] IndentStyle indentation_for_language(const EditorPreferences& editor,
                                                   const IndentationPreferences& indentation,
                                                   std::optional<LanguageId> language);

enum class IndentMode : std::uint8_t { basic, advanced };

// Status "handled"; refused with "not handled" when the key is left to the editor.
[[nodiscard]] EditResult auto_indent_on_enter(const TextSource& text, const Selection& selection, IndentStyle style,
                                              IndentMode mode);

}  // namespace quillmark
