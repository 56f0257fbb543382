// The persisted groups of searching: the Find window's transparency and position, the search
// histories and the searching switches. Plain values with their defaults as member initialisers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quillmark/base/enum_names.hpp"

namespace quillmark {

enum class SearchTransparencyMode : std::uint8_t { on_losing_focus, always };

struct SearchTransparencyPreferences {
    bool enabled = true;
    SearchTransparencyMode mode = SearchTransparencyMode::on_losing_focus;
    std::uint8_t alpha = 150;
    bool operator==(const SearchTransparencyPreferences&) const = default;
};

struct SearchHistoryPreferences {
    std::vector<std::string> find;
    std::vector<std::string> replace;
    bool operator==(const SearchHistoryPreferences&) const = default;
};

struct SearchingPreferences {
    std::uint16_t auto_check_in_selection_chars = 1024;
    bool fill_find_with_selection = true;
    std::uint16_t max_fill_selection_chars = 1024;
    bool select_word_under_caret = true;
    bool fill_find_files_from_active_document = false;
    bool confirm_replace_all_open_documents = true;
    bool one_result_per_line = true;
    bool operator==(const SearchingPreferences&) const = default;
};

struct SearchDialogPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const SearchDialogPosition&) const = default;
};

}  // namespace quillmark

// ---- Names of the enumerations as settings.json writes them (index = value).
QUILLMARK_ENUM_NAMES(SearchTransparencyMode, "on_losing_focus", "always")
