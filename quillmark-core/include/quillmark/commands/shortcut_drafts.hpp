// The Shortcut Mapper's filter over a draft table. Pure.
#pragma once

#include <string_view>
#include <vector>

#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark {

// The ids the Mapper lists for a filter, in id order: all for a blank filter, else those whose
// name, category or draft text holds the trimmed, lower-cased filter.
[[nodiscard]] std::vector<std::size_t> filter_shortcut_commands(std::string_view filter,
                                                                const ShortcutPreferences& drafts);

}  // namespace quillmark
