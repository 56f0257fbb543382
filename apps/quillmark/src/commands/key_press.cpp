/*
 * Translates between Qt key events and the key names used in chords. An incoming event goes
 * through chord_key_code, which undoes the effect of Shift on symbol keys, then key_name, and
 * comes out as a KeyPress; key_sequence_for goes the other way, from a stored chord to a
 * QKeySequence. Both directions share the named_keys table, so a key added there works in each.
 */
#include "commands/key_press.hpp"

#include <QList>

#include <array>
#include <utility>

#include "platform/keyboard.hpp"

namespace quillmark::app {

namespace {

// The named keys in both directions: Qt's key code and the chord table's name.
constexpr std::array<std::pair<int, std::string_view>, 17> named_keys = {{
    {Qt::Key_Up, "ArrowUp"},
    {Qt::Key_Down, "ArrowDown"},
    {Qt::Key_Left, "ArrowLeft"},
    {Qt::Key_Right, "ArrowRight"},
    {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},
    {Qt::Key_PageUp, "PageUp"},
    {Qt::Key_PageDown, "PageDown"},
    {Qt::Key_Insert, "Insert"},
    {Qt::Key_Delete, "Delete"},
    {Qt::Key_Backspace, "Backspace"},
    {Qt::Key_Return, "Enter"},
    {Qt::Key_Enter, "Enter"},
    {Qt::Key_Escape, "Escape"},
    {Qt::Key_Tab, "Tab"},
    {Qt::Key_Backtab, "Tab"},
    {Qt::Key_Space, "Space"},
}};

// Letters, digits and function keys are computed from their consecutive codes: Key_F1 + 4 gives
// "F5". Other keys must be in the table, or they have no name.
std::optional<std::string> key_name(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('A' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return "F" + std::to_string(key - Qt::Key_F1 + 1);
    for (const auto& [code, name] : named_keys) {
        if (code == key) return std::string(name);
    }
    return std::nullopt;
}

// Letter names must be upper case, as key_name produces them.
std::optional<int> key_code(std::string_view name) {
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return Qt::Key_A + (name[0] - 'A');
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return Qt::Key_0 + (name[0] - '0');
    if (name.size() >= 2 && name[0] == 'F') {
        const int number = std::atoi(std::string(name.substr(1)).c_str());
        // "F0" and "F25" fail this range, match nothing in the table and end as no key.
        if (number >= 1 && number <= 24) return Qt::Key_F1 + number - 1;
    }
    for (const auto& [code, known] : named_keys) {
        if (known == name) return code;  // the first entry wins: Return for Enter, Tab for Tab
    }
    return std::nullopt;
}

}  // namespace

// On a US layout Shift+1 arrives as the exclamation mark key, which has no name, so the platform
// is asked for the key without Shift. If it has no answer, the code of the event stands.
int chord_key_code(const QKeyEvent& event) {
    if (event.modifiers().testFlag(Qt::ShiftModifier) && !key_name(event.key())) {
        if (const auto key = platform::unshifted_key(event)) return *key;
    }
    return event.key();
}

// Shift is not in the mask, so capitals and shifted symbols still count as typed text.
QString typed_text_of_key(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    return event.text();
}

std::optional<KeyPress> key_press_from_event(const QKeyEvent& event) {
    auto name = key_name(chord_key_code(event));
    if (!name) return std::nullopt;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Qt reports Shift+Tab as Key_Backtab, which key_name turns into "Tab"; setting shift here
    // keeps it distinct from a plain Tab.
    return KeyPress{std::move(*name), modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier),
                    modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab,
                    modifiers.testFlag(Qt::MetaModifier)};
}

// An unknown key name gives an empty sequence. primary and ctrl both become Qt's ControlModifier,
// which is the Command key on macOS by default.
QKeySequence key_sequence_for(const ShortcutChord& chord) {
    const auto code = key_code(chord.key);
    if (!code) return {};
    Qt::KeyboardModifiers modifiers;
    if (chord.primary || chord.ctrl) modifiers |= Qt::ControlModifier;
    if (chord.alt) modifiers |= Qt::AltModifier;
    if (chord.shift) modifiers |= Qt::ShiftModifier;
    if (chord.meta) modifiers |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(*code)));
}

// Ctrl+Alt+Q typing "@" returns true, since "@" differs from Q; Ctrl+Alt+C typing "c" returns
// false and stays a chord.
bool is_alt_gr_text(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // UCS-4 makes a character outside the basic plane count as one, not as two surrogates.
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

void bind_window_chord(AppState& state, ShortcutCommand command, std::function<void()> run) {
    state.commands.set(command, std::move(run));
}

}  // namespace quillmark::app
