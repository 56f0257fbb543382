#include "commands/key_press.hpp"

namespace quillmark::app {

namespace {

std::optional<std::string> key_name(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('A' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return "F" + std::to_string(key - Qt::Key_F1 + 1);
    switch (key) {
        case Qt::Key_Up:
            return "ArrowUp";
        case Qt::Key_Down:
            return "ArrowDown";
        case Qt::Key_Left:
            return "ArrowLeft";
        case Qt::Key_Right:
            return "ArrowRight";
        case Qt::Key_Home:
            return "Home";
        case Qt::Key_End:
            return "End";
        case Qt::Key_PageUp:
            return "PageUp";
        case Qt::Key_PageDown:
            return "PageDown";
        case Qt::Key_Insert:
            return "Insert";
        case Qt::Key_Delete:
            return "Delete";
        case Qt::Key_Backspace:
            return "Backspace";
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "Enter";
        case Qt::Key_Escape:
            return "Escape";
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return "Tab";
        case Qt::Key_Space:
            return "Space";
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<KeyPress> key_press_from_event(const QKeyEvent& event) {
    auto name = key_name(event.key());
    if (!name) return std::nullopt;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return KeyPress{std::move(*name), modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier),
                    modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab,
                    modifiers.testFlag(Qt::MetaModifier)};
}

}  // namespace quillmark::app
