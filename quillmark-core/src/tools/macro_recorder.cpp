/*
 * Turns key events and commands into macro steps while recording is on, and hands the finished
 * list to a store callback. Recording ends either through stop_macro_recording or when a step
 * arrives at a full list, and both ways store the steps. Recording cannot start during playback,
 * just as MacroPlayer::begin refuses while recording.
 */
#include "quillmark/tools/macro_recorder.hpp"

#include <fmt/format.h>

namespace quillmark {

// The step that finds the list full is dropped and switches recording off, while the earlier ones
// are kept. Later steps get not_recording, so the limit is reported once.
PushStepOutcome push_macro_step(MacroRecorder& recorder, MacroStep step) {
    if (!recorder.recording) return PushStepOutcome::not_recording;
    if (recorder.recorded_steps.size() < max_macro_steps) {
        recorder.recorded_steps.push_back(std::move(step));
        return PushStepOutcome::added;
    }
    recorder.recording = false;
    return PushStepOutcome::limit_reached;
}

std::string format_key_chord(const MacroKeyEvent& event) {
    std::string text;
    if (event.ctrl) text += "Ctrl+";
    if (event.alt) text += "Alt+";
    if (event.meta) text += "Meta+";
    if (event.shift) text += "Shift+";
    if (event.altgr) text += "Altgr+";
    text += event.key;
    return text;
}

// Shift and AltGr do not rule out text, since they take part in typing characters; Ctrl, Alt and
// Meta make the event a chord.
std::string key_event_text(const MacroKeyEvent& event) {
    if (event.ctrl || event.alt || event.meta) return {};
    if (event.key == "Space") return " ";
    return event.characters;
}

// Text wins over a chord: an event with the characters "A" gives "text:A" even with shift set.
// Without text, Shift and the key "Down" give "key:Shift+Down", provided neither character_key nor
// from_mouse is set.
std::optional<std::string> macro_key_step_value(const MacroKeyEvent& event) {
    if (event.modifier_key) return std::nullopt;
    if (const std::string typed = key_event_text(event); !typed.empty()) return "text:" + typed;
    if (event.character_key || event.from_mouse) return std::nullopt;
    return "key:" + format_key_chord(event);
}

std::string macro_recording_started_text() { return "Recording editor macro \u00b7 Ctrl+Shift+R to stop"; }

std::string recorded_macro_steps_text(std::size_t count) {
    return fmt::format("Recorded {} macro {}", count, count == 1 ? "step" : "steps");
}

std::string macro_step_limit_text() {
    return fmt::format("Macro stopped at the {}-step safety limit", max_macro_steps);
}

// Starting again while recording throws away the steps gathered so far.
std::string start_macro_recording(MacroState& state) {
    if (state.playing) return std::string(cannot_record_while_playing_text);
    state.recorder.recorded_steps.clear();
    state.recorder.recording = true;
    return macro_recording_started_text();
}

std::string stop_macro_recording(MacroState& state, const StoreLastMacro& store) {
    if (!state.recorder.recording) return std::string(macro_not_recording_text);
    state.recorder.recording = false;
    const std::size_t count = state.recorder.recorded_steps.size();
    // A value from store is a refusal message and replaces the normal text; recording stays off
    // either way.
    if (auto refused = store(state.recorder.recorded_steps)) return std::move(*refused);
    return recorded_macro_steps_text(count);
}

std::optional<std::string> report_macro_step_limit(MacroState& state, PushStepOutcome outcome,
                                                   const StoreLastMacro& store) {
    if (outcome != PushStepOutcome::limit_reached) return std::nullopt;
    // The limit has already ended the recording without a call to stop_macro_recording, so the
    // steps are stored here.
    if (auto refused = store(state.recorder.recorded_steps)) return refused;
    return macro_step_limit_text();
}

// An empty result means there is nothing to tell the user, whether the key was recorded or
// ignored.
std::optional<std::string> record_macro_key(MacroState& state, const MacroKeyEvent& event,
                                            const StoreLastMacro& store) {
    if (state.playing) return std::nullopt;
    auto value = macro_key_step_value(event);
    if (!value) return std::nullopt;
    return report_macro_step_limit(state, push_macro_step(state.recorder, MacroKeyStep{std::move(*value)}), store);
}

std::optional<std::string> record_macro_command(MacroState& state, MacroCommand command, const StoreLastMacro& store) {
    if (state.playing) return std::nullopt;
    return report_macro_step_limit(state, push_macro_step(state.recorder, MacroCommandStep{command}), store);
}

std::optional<std::string> store_last_macro(Settings& settings, const std::vector<MacroStep>& steps,
                                            const PersistSettings& persist) {
    // persist is handed settings, so the steps must be in place before the call.
    settings.last_macro.steps = steps;
    return persist(settings);
}

}  // namespace quillmark
