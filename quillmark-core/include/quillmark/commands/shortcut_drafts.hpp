// The Shortcut Mapper's judgement of a draft table: which bindings a chord collides with, by the
// key press it fires on here (Primary is Ctrl), and whether a whole draft can be saved. A chord
// that the editor, the macro recorder, a saved macro or a saved external command takes before the
// table is tried could never fire, so it counts as taken. Pure.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/chord_bindings.hpp"

namespace quillmark {

// The fixed editor chords that key handling tries before the table (brace matching, Go To,
// search of the selection, comments, zoom, multi-caret and the like).
[[nodiscard]] bool is_fixed_editor_chord(const ShortcutChord& chord);

// Who other than a shortcut command takes the chord: "a fixed editor chord", "a reserved macro
// chord", "saved macro '<name>'" or "external command '<name>'"; the first in that order.
[[nodiscard]] std::optional<std::string> chord_owner_outside_table(const ShortcutChord& chord,
                                                                   const ChordBindings& bindings);

// The assignment line of the selected command over the drafts: unassigned, the commands and
// outside owners it conflicts with, or no conflict. Macros and external commands come from
// `bindings` (its shortcut table is not read).
[[nodiscard]] std::string shortcut_mapper_status_text(const ShortcutPreferences& drafts, std::size_t row,
                                                      const ChordBindings& bindings);

// The ids the Mapper lists for a filter, in id order: all for a blank filter, else those whose
// name, category or draft text holds the trimmed, lower-cased filter.
[[nodiscard]] std::vector<std::size_t> filter_shortcut_commands(std::string_view filter,
                                                                const ShortcutPreferences& drafts);

// Save & Close's check: the canonical table, or the first problem in id order ("<label>: <parse
// message>", "<earlier> and <later> both use <chord>", "<label>: <chord> is taken by <owner>").
[[nodiscard]] std::expected<ShortcutPreferences, std::string> check_shortcut_drafts(const ShortcutPreferences& drafts,
                                                                                    const ChordBindings& bindings);

}  // namespace quillmark
