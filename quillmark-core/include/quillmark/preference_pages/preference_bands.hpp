// The edit-then-Apply bands of the main window that share their drafts and Apply handlers with
// the Preferences pages: the custom matched pairs, the date/time insertion formats, the custom
// clickable-link schemes and the On Selection search engine. Each is a table of the same items
// as a page (a header row, then lines of rows side by side), so the window and `qm-inspect prefs`
// run one set of handlers. Refill and clear buttons store nothing. Window thread only.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/preference_pages/preference_pages.hpp"

namespace quillmark {

// None for an empty text, the character for exactly one character that is not a control
// character, else the refusal naming the slot (from 1) and the side ("opening" / "closing").
// Not trimmed: a blank is a character.
[[nodiscard]] std::expected<std::optional<char32_t>, std::string> parse_pair_character(std::string_view text, int slot,
                                                                                       std::string_view side);

// Apply: the three slots checked in order and stored together, or the first refusal on the
// band's message line with nothing stored.
void save_custom_pairs(PreferenceEngine& engine);
// Clear slots: the six drafts emptied; nothing stored.
void clear_custom_pair_slots(PreferenceEngine& engine);
// Restore default: the default template into the draft; nothing stored.
void restore_search_engine_draft(PreferenceEngine& engine);
// Reset defaults: the default formats into the three date/time drafts; nothing stored.
void load_default_date_time_drafts(PreferenceEngine& engine);
// Clear: the link schemes draft emptied; nothing stored.
void clear_link_schemes_draft(PreferenceEngine& engine);

// The band "custom-pairs", "date-time", "link-schemes" or "search-engine", or null.
[[nodiscard]] const PreferencePage* find_preference_band(std::string_view name);

}  // namespace quillmark
