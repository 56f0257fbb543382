// The macro recorder of one window: which key presses and editor commands become steps, the
// 10000-step limit, and the status texts of starting and stopping. Toolkit-free: the window
// describes a key press as a MacroKeyEvent and stores the finished recording through a callback.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/macros.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

struct MacroRecorder {
    std::vector<MacroStep> recorded_steps;
    bool recording = false;
};

// The recorder with the flag that playback holds while it runs; nothing records while it is set.
struct MacroState {
    MacroRecorder recorder;
    bool playing = false;
};

enum class PushStepOutcome { added, not_recording, limit_reached };

// A key press as the editor saw it, in the words of the chord display.
struct MacroKeyEvent {
    std::string key;             // the key's name as chords write it: "Enter", "Left", "F5", "A"
    std::string characters;      // what the key types with the modifiers held (Shift applied)
    bool character_key = false;  // a key that types a character (letters, digits, punctuation)
    bool modifier_key = false;   // the physical key is Ctrl, Alt, Shift or Meta/Win itself
    bool from_mouse = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
    bool altgr = false;
};

// Persists the steps as the settings' last macro; nothing on success, else the refusal text.
using StoreLastMacro = std::function<std::optional<std::string>(const std::vector<MacroStep>&)>;
// Writes the settings record; nothing on success, else the refusal text.
using PersistSettings = std::function<std::optional<std::string>(const Settings&)>;

// The one place where steps are appended.
[[nodiscard]] PushStepOutcome push_macro_step(MacroRecorder& recorder, MacroStep step);

// "Ctrl+", "Alt+", "Meta+", "Shift+", "Altgr+" as held, then the key's name.
[[nodiscard]] std::string format_key_chord(const MacroKeyEvent& event);
// What the key typed: its characters, or one blank for Space, when no modifier but Shift and
// AltGr is held; else nothing.
[[nodiscard]] std::string key_event_text(const MacroKeyEvent& event);
// The value of the key step the press records ("text:…" or "key:…"), or nothing for modifiers
// alone, mouse buttons and character keys pressed with Ctrl, Alt or Meta.
[[nodiscard]] std::optional<std::string> macro_key_step_value(const MacroKeyEvent& event);

// Each returns the status text to show.
[[nodiscard]] std::string start_macro_recording(MacroState& state);
// A refused store ends the recording with the refusal as the status; the steps stay.
[[nodiscard]] std::string stop_macro_recording(MacroState& state, const StoreLastMacro& store);
// Nothing unless the step hit the limit.
[[nodiscard]] std::optional<std::string> record_macro_key(MacroState& state, const MacroKeyEvent& event,
                                                          const StoreLastMacro& store);
[[nodiscard]] std::optional<std::string> record_macro_command(MacroState& state, MacroCommand command,
                                                              const StoreLastMacro& store);
[[nodiscard]] std::optional<std::string> report_macro_step_limit(MacroState& state, PushStepOutcome outcome,
                                                                 const StoreLastMacro& store);

// Replaces the settings' last macro by the steps (even none) and persists them.
[[nodiscard]] std::optional<std::string> store_last_macro(Settings& settings, const std::vector<MacroStep>& steps,
                                                          const PersistSettings& persist);

[[nodiscard]] std::string macro_recording_started_text();
[[nodiscard]] std::string recorded_macro_steps_text(std::size_t count);
[[nodiscard]] std::string macro_step_limit_text();
inline constexpr std::string_view macro_not_recording_text = "Macro is not recording";
inline constexpr std::string_view cannot_record_while_playing_text = "Cannot record while a macro is playing";

}  // namespace quillmark
