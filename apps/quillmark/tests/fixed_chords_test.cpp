// The fixed chords are read from their commands' rows: the reader's table of chords and refusals,
// and the presses that make a command or none under the Meta and Shift rules.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "window_core/fixed_chords.hpp"

namespace quillmark::app {
namespace {

TEST(FixedChords, ReadChordsAndThePressesThatMakeTheirCommands) {
    struct Case {
        std::string_view text;
        bool ctrl, alt, shift;
        int key, other_key;
    };
    const Case cases[] = {
        {"Alt+C", false, true, false, Qt::Key_C, 0},
        {"Ctrl+Alt+Shift+F3", true, true, true, Qt::Key_F3, 0},
        {"Ctrl+Num +", true, false, false, Qt::Key_Plus, Qt::Key_Equal},
        {"Ctrl+Num /", true, false, false, Qt::Key_Slash, Qt::Key_0},
        {"Ctrl+Alt+Down", true, true, false, Qt::Key_Down, 0},
    };
    for (const Case& c : cases) {
        const auto chord = read_fixed_chord(c.text);
        ASSERT_TRUE(chord) << c.text;
        EXPECT_EQ(chord->ctrl, c.ctrl) << c.text;
        EXPECT_EQ(chord->alt, c.alt) << c.text;
        EXPECT_EQ(chord->shift, c.shift) << c.text;
        EXPECT_EQ(chord->keys[0], c.key) << c.text;
        EXPECT_EQ(chord->keys[1], c.other_key) << c.text;
    }
    // Modifiers out of the menus' order, unknown keys and an empty chord are no fixed chord.
    for (const std::string_view refused : {"Shift+Ctrl+Q", "Ctrl+Home", "", "Ctrl+"}) {
        EXPECT_FALSE(read_fixed_chord(refused)) << refused;
    }

    struct Press {
        int key;
        bool ctrl, alt, shift, meta;
        std::optional<WindowCommand> command;
    };
    using C = WindowCommand;
    const Press presses[] = {
        {Qt::Key_C, false, true, false, false, C::column_editor},
        {Qt::Key_C, false, true, true, false, std::nullopt},
        {Qt::Key_B, true, true, false, false, C::select_matched_brace_pair},
        {Qt::Key_F3, true, true, true, false, C::find_volatile_previous},
        {Qt::Key_Q, true, false, true, false, C::block_comment},
        // A held Meta stops the chords that refuse it, not the zoom chords or Summary's.
        {Qt::Key_Q, true, false, false, true, std::nullopt},
        {Qt::Key_Equal, true, false, false, true, C::zoom_in},
        {Qt::Key_S, true, true, true, true, C::summary},
        // Zoom ignores a held Shift; Summary needs it.
        {Qt::Key_Minus, true, false, true, false, C::zoom_out},
        {Qt::Key_0, true, false, false, false, C::zoom_restore},
        {Qt::Key_S, true, true, false, false, std::nullopt},
    };
    for (const Press& p : presses) {
        EXPECT_EQ(fixed_chord_pressed(fixed_chords, p.key, p.ctrl, p.alt, p.shift, p.meta), p.command)
            << p.key << (p.ctrl ? " ctrl" : "") << (p.alt ? " alt" : "") << (p.shift ? " shift" : "")
            << (p.meta ? " meta" : "");
    }
    EXPECT_EQ(fixed_chord_pressed(view_bindings, Qt::Key_Up, true, true, false, false), C::add_caret_above);
    EXPECT_EQ(fixed_chord_pressed(view_bindings, Qt::Key_Up, true, true, false, true), std::nullopt);
}

}  // namespace
}  // namespace quillmark::app
