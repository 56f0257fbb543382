/*
 * Keeps the compiled chord table in step with the settings and tells characters typed with AltGr
 * from chords. The dispatch state hangs on the AppState and is created on first use.
 */
#include "commands/key_dispatch.hpp"

#include <QList>

namespace quillmark::app {

const KeyChordTable& KeyDispatchState::table(AppState& state) {
    const std::uint64_t revision = state.cells().settings_revision.peek();
    // Compiles on the first call or after a new revision. emplace destroys the old table, so do
    // not keep the returned reference across a settings change.
    if (!table_ || revision_ != revision) {
        table_.emplace(chord_bindings(state.handles.settings.settings));
        revision_ = revision;
    }
    return *table_;
}

KeyDispatchState& key_dispatch(AppState& state) {
    // Created once, so hooks installed earlier survive later calls.
    if (!state.key_dispatch) state.key_dispatch = std::make_shared<KeyDispatchState>();
    return *state.key_dispatch;
}

// Needs exactly one printable, non-space character before it looks at the modifiers.
bool is_alt_gr_text(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const QList<uint> text = event.text().toUcs4();
    if (text.size() != 1) return false;
    const auto character = static_cast<char32_t>(text.front());
    if (!QChar::isPrint(character) || QChar::isSpace(character)) return false;
    if (modifiers.testFlag(Qt::GroupSwitchModifier)) return true;
    if (!modifiers.testFlag(Qt::ControlModifier) || !modifiers.testFlag(Qt::AltModifier) ||
        modifiers.testFlag(Qt::MetaModifier)) {
        return false;
    }
    // Ctrl+Alt on a letter or digit key that types that very letter or digit is a chord.
    const int key = event.key();
    const bool letter_or_digit = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
    return !(letter_or_digit && QChar::toUpper(character) == static_cast<char32_t>(key));
}

}  // namespace quillmark::app
