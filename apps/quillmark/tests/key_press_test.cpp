/*
 * Checks the translation of keys in both directions: Qt key events into named key presses, and
 * parsed shortcut texts into QKeySequence values. No window is needed, since both are plain
 * conversions of values.
 */
#include "commands/key_press.hpp"

#include <gtest/gtest.h>

namespace quillmark::app {
namespace {

TEST(KeyPress, QtKeysBecomeChordNames) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // As the cases show, the flags after the name are Ctrl, Alt, Shift and Meta in that order.
        // nullopt is expected for a modifier pressed alone and for a semicolon.
        std::optional<KeyPress> expected;
    };
    const std::vector<Case> cases = {
        {Qt::Key_S, Qt::ControlModifier, KeyPress{"S", true}},
        {Qt::Key_Up, Qt::AltModifier, KeyPress{"ArrowUp", false, true}},
        {Qt::Key_F11, Qt::NoModifier, KeyPress{"F11"}},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, KeyPress{"Tab", true, false, true}},
        {Qt::Key_Return, Qt::NoModifier, KeyPress{"Enter"}},
        {Qt::Key_7, Qt::ControlModifier | Qt::MetaModifier, KeyPress{"7", true, false, false, true}},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Semicolon, Qt::ControlModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(key_press_from_event(event), c.expected) << c.key;
    }
}

}  // namespace
}  // namespace quillmark::app

namespace quillmark::app {
namespace {

TEST(KeySequenceFor, ChordsBecomeQtKeySequences) {
    EXPECT_EQ(key_sequence_for(*parse_shortcut("Primary+S")), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(key_sequence_for(*parse_shortcut("Alt+Up")), QKeySequence(Qt::ALT | Qt::Key_Up));
    EXPECT_EQ(key_sequence_for(*parse_shortcut("Ctrl+Shift+F9")), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9));
    // Enter maps to Qt::Key_Return; Qt keeps Qt::Key_Enter for the keypad's key.
    EXPECT_EQ(key_sequence_for(*parse_shortcut("Ctrl+Enter")), QKeySequence(Qt::CTRL | Qt::Key_Return));
}

}  // namespace
}  // namespace quillmark::app
