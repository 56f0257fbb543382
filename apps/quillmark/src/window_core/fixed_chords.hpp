// The fixed chords: the window's own keys that no setting moves. Each chord is written once, in its
// command's row of the command table (as the menus show it); this list says only which commands
// have one and how a press meets it, and the command table checks at compile time that every row
// named here writes a chord this reader understands. Window thread only.
#pragma once

#include <QtCore/qnamespace.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "window_core/command_table.hpp"

namespace quillmark::app {

// A held Meta key: most fixed chords do not fire with it, the zoom chords and Summary's ignore it.
enum class HeldMeta : std::uint8_t { refuses, ignored };
// A held Shift key beyond the chord: the zoom chords ignore it (their keys are shifted on many
// layouts), the others need it exactly as written.
enum class HeldShift : std::uint8_t { as_written, ignored };

struct FixedChord {
    WindowCommand command;
    HeldMeta meta = HeldMeta::refuses;
    HeldShift shift = HeldShift::as_written;
    // The chord, for a command whose row shows none (Summary's opens it without a menu chord).
    std::string_view unshown_chord = {};
};

// Tried by the key path in this order, after the saved commands' and macros' chords and before the
// shortcut map.
inline constexpr std::array<FixedChord, 16> fixed_chords = {{
    {WindowCommand::column_editor},
    {WindowCommand::go_to_matching_brace},
    {WindowCommand::select_matched_brace_pair},
    {WindowCommand::go_to},
    {WindowCommand::select_and_find_next},
    {WindowCommand::select_and_find_previous},
    {WindowCommand::find_volatile_next},
    {WindowCommand::find_volatile_previous},
    {WindowCommand::toggle_line_comment},
    {WindowCommand::line_comment},
    {WindowCommand::line_uncomment},
    {WindowCommand::block_comment},
    {WindowCommand::zoom_in, HeldMeta::ignored, HeldShift::ignored},
    {WindowCommand::zoom_out, HeldMeta::ignored, HeldShift::ignored},
    {WindowCommand::zoom_restore, HeldMeta::ignored, HeldShift::ignored},
    {WindowCommand::summary, HeldMeta::ignored, HeldShift::as_written, "Ctrl+Alt+Shift+S"},
}};

// The editor view's own caret bindings that the editor component lacks, tried where its key map
// is (after the shortcut map, the Find chords and the typing aids).
inline constexpr std::array<FixedChord, 2> view_bindings = {{
    {WindowCommand::add_caret_above},
    {WindowCommand::add_caret_below},
}};

// A chord as the menus write it ("Ctrl+Alt+Shift+F3", "Ctrl+Num +"): its modifiers and the keys
// that make it (a zoom key also on the main keyboard: "=" for "Num +", "0" for "Num /").
struct ChordKeys {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    std::array<int, 2> keys = {0, 0};
};

[[nodiscard]] constexpr std::optional<ChordKeys> read_fixed_chord(std::string_view text) {
    ChordKeys chord;
    const auto take = [&text](std::string_view prefix) {
        if (!text.starts_with(prefix)) return false;
        text.remove_prefix(prefix.size());
        return true;
    };
    chord.ctrl = take("Ctrl+");
    chord.alt = take("Alt+");
    chord.shift = take("Shift+");
    if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z') {
        chord.keys = {Qt::Key_A + (text[0] - 'A'), 0};
    } else if (text.size() == 2 && text[0] == 'F' && text[1] >= '1' && text[1] <= '9') {
        chord.keys = {Qt::Key_F1 + (text[1] - '1'), 0};
    } else if (text == "Num +") {
        chord.keys = {Qt::Key_Plus, Qt::Key_Equal};
    } else if (text == "Num -") {
        chord.keys = {Qt::Key_Minus, 0};
    } else if (text == "Num /") {
        chord.keys = {Qt::Key_Slash, Qt::Key_0};
    } else if (text == "Up") {
        chord.keys = {Qt::Key_Up, 0};
    } else if (text == "Down") {
        chord.keys = {Qt::Key_Down, 0};
    } else {
        return std::nullopt;
    }
    return chord;
}

// The chord a fixed chord's command answers to.
[[nodiscard]] inline std::string_view fixed_chord_text(const FixedChord& fixed) {
    return fixed.unshown_chord.empty() ? window_command_info(fixed.command).chord : fixed.unshown_chord;
}

// The command of the first chord of `list` that a press of `key` with these modifiers makes.
template <std::size_t N>
[[nodiscard]] std::optional<WindowCommand> fixed_chord_pressed(const std::array<FixedChord, N>& list, int key,
                                                               bool ctrl, bool alt, bool shift, bool meta) {
    for (const FixedChord& fixed : list) {
        if (meta && fixed.meta == HeldMeta::refuses) continue;
        const auto chord = read_fixed_chord(fixed_chord_text(fixed));
        if (!chord || chord->ctrl != ctrl || chord->alt != alt) continue;
        if (fixed.shift == HeldShift::as_written && chord->shift != shift) continue;
        if (key != 0 && (chord->keys[0] == key || chord->keys[1] == key)) return fixed.command;
    }
    return std::nullopt;
}

}  // namespace quillmark::app
