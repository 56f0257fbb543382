/*
 * Plays a recorded macro back into an editor, either a set number of times or until the caret gets
 * to the end of the file. MacroPlayer::begin refuses or sets the shared playing flag; run_slice
 * then carries out steps until its time budget is spent, and the caller repeats it until a result
 * says finished. Position, run count and caret history live in the player, so a slice resumes
 * where the last one stopped. Playback that ends in run_slice goes through finish, which frees the
 * flag, and the destructor frees it for a player dropped midway.
 */
#include "quillmark/tools/macro_playback.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

constexpr std::string_view stop_recording_text = "Stop recording before playing the macro";
constexpr std::string_view already_playing_text = "A macro is already playing";
constexpr std::string_view nothing_to_play_text = "No recorded macro to play";
constexpr std::string_view no_active_editor_text = "No active editor";
// Caps how far a batch may grow, so that even under a huge budget the clock is read at least once
// per 1024 typed steps.
constexpr std::size_t max_steps_between_looks = 1024;

// Zero counts as forward here, so callers rule out a move of 0 lines first.
std::int64_t sign(std::int64_t value) { return value < 0 ? -1 : 1; }

// The payload of a "text:" step that types something. Such a step costs what typing a few
// characters costs, so playback need not look at the clock after each.
[[gnu::always_inline]] inline bool typed_text(const MacroStep& step, std::string_view& payload) {
    const auto* key = std::get_if<MacroKeyStep>(&step);
    // A bare "text:" is not typed text here; it falls through to replay_macro_key, which refuses
    // it.
    if (key == nullptr || key->value.size() <= 5 || !key->value.starts_with("text:")) return false;
    payload = std::string_view(key->value).substr(5);
    return true;
}

// Only ever sets typed to true, so the caller must pass it in as false. run_slice reads it
// afterwards to decide whether the clock may be skipped.
[[gnu::always_inline]] inline bool run_step(EditorOps& ops, const MacroStep& step, bool& typed) {
    std::string_view payload;
    if (typed_text(step, payload)) {
        typed = true;
        return ops.insert_macro_text(payload);
    }
    if (const auto* key = std::get_if<MacroKeyStep>(&step)) return replay_macro_key(ops, key->value);
    return ops.run_macro_command(std::get<MacroCommandStep>(step).command);
}

std::string end_of_file_text(std::string_view name, std::size_t runs, bool reached) {
    return fmt::format("Played {} {} {}{}", name, runs, runs == 1 ? "time" : "times",
                       reached ? " through the end of file"
                               : "; stopped because playback made no safe progress toward the end of file");
}

}  // namespace

// Reads back the chords that format_key_chord writes, but takes the modifiers in any order. Key
// names are not checked: "Ctrl+" alone comes back as a key of that name.
std::optional<MacroReplayKey> parse_macro_replay_key(std::string_view chord_text) {
    // Split at blanks: the text must hold exactly one key press.
    std::optional<std::string_view> piece;
    constexpr std::string_view blanks = " \t\n\r\f\v";
    for (std::size_t at = chord_text.find_first_not_of(blanks); at != std::string_view::npos;) {
        const std::size_t end = std::min(chord_text.find_first_of(blanks, at), chord_text.size());
        if (piece) return std::nullopt;
        piece = chord_text.substr(at, end - at);
        at = chord_text.find_first_not_of(blanks, end);
    }
    if (!piece) return std::nullopt;
    std::string_view rest = *piece;
    MacroReplayKey key;
    struct Modifier {
        std::string_view prefix;
        bool MacroReplayKey::*flag;
    };
    static constexpr std::array<Modifier, 5> modifiers{{{"Ctrl+", &MacroReplayKey::ctrl},
                                                        {"Alt+", &MacroReplayKey::alt},
                                                        {"Meta+", &MacroReplayKey::meta},
                                                        {"Shift+", &MacroReplayKey::shift},
                                                        {"Altgr+", &MacroReplayKey::altgr}}};
    // One pass tries the prefixes in table order, so "Shift+Ctrl+K" loses "Shift+" in the first
    // pass and "Ctrl+" in the second, leaving "K". The loop ends because each strip shortens rest.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const auto& modifier : modifiers) {
            // "Ctrl++" is Ctrl with the plus key: a prefix is only a modifier when a key follows.
            if (rest.size() > modifier.prefix.size() && rest.starts_with(modifier.prefix)) {
                // The same modifier twice, as in "Ctrl+Ctrl+K", makes the whole chord invalid.
                if (key.*modifier.flag) return std::nullopt;
                key.*modifier.flag = true;
                rest.remove_prefix(modifier.prefix.size());
                stripped = true;
            }
        }
    }
    key.key = std::string(rest);
    return key;
}

// An empty payload, an unreadable chord and an unknown prefix all give false, which run_slice
// takes as an unavailable step and ends playback.
bool replay_macro_key(EditorOps& ops, std::string_view value) {
    if (value.starts_with("text:")) {
        const std::string_view payload = value.substr(5);
        return !payload.empty() && ops.insert_macro_text(payload);
    }
    if (value.starts_with("key:")) {
        const auto key = parse_macro_replay_key(value.substr(4));
        return key && ops.run_macro_key(*key);
    }
    return false;
}

bool execute_macro_step(EditorOps& ops, const MacroStep& step) {
    bool typed = false;
    return run_step(ops, step, typed);
}

// Accepts digits with blanks around them and one leading plus, so " +12 " gives 12, while "++5",
// "-3" and "12x" give nothing. Zero, overflow and counts above max_macro_runs are refused here,
// whereas begin cuts a large count down.
std::optional<std::size_t> parse_macro_run_count(std::string_view text) {
    text = trim_unicode(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value == 0 || value > max_macro_runs) return std::nullopt;
    return value;
}

// steps is the length of one run, not the total: 3 steps played 4 times reads "3 steps × 4".
std::string played_macro_text(std::string_view name, std::size_t steps, std::size_t runs) {
    std::string text = fmt::format("Played {}: {} {}", name, steps, steps == 1 ? "step" : "steps");
    if (runs != 1) text += fmt::format(" \u00d7 {}", runs);
    return text;
}

MacroPlayer::MacroPlayer(MacroState& state, MacroPlayRequest request, std::size_t runs)
    : state_(state), request_(std::move(request)), runs_(runs) {}

// After finish the flag may already belong to a newer player, so only an unfinished one clears it.
MacroPlayer::~MacroPlayer() {
    if (!finished_) state_.playing = false;
}

// Makes all its refusals before the flag is set, so a refused call leaves state unchanged. The
// check for empty steps also matters later, because run_slice computes step_count - 1 and indexes
// the first step.
std::expected<std::unique_ptr<MacroPlayer>, std::string> MacroPlayer::begin(MacroState& state, EditorOps& ops,
                                                                            MacroPlayRequest request) {
    if (state.recorder.recording) return std::unexpected(std::string(stop_recording_text));
    // The flag belongs to the playback that set it: a refused second one leaves it alone.
    if (state.playing) return std::unexpected(std::string(already_playing_text));
    if (request.steps.empty()) return std::unexpected(std::string(nothing_to_play_text));
    const std::size_t runs = request.count == 0 ? 1 : std::min(request.count, max_macro_runs);
    std::optional<CursorLines> start;
    if (request.until_end_of_file) {
        start = ops.cursor_line_and_last_line();
        if (!start) return std::unexpected(std::string(no_active_editor_text));
    }
    state.playing = true;
    std::unique_ptr<MacroPlayer> player(new MacroPlayer(state, std::move(request), runs));
    if (start) {
        // The first run is judged against the caret as it stood before playback, and the last line
        // at that moment is the first target.
        player->previous_line_ = start->line;
        player->previous_last_line_ = start->last_line;
        player->target_line_ = start->last_line;
    }
    return player;
}

MacroSliceResult MacroPlayer::finish(std::string status) {
    finished_ = true;
    state_.playing = false;
    return {true, runs_done_, steps_run_, std::move(status)};
}

// Judges one completed run by how far the caret moved and how much the last line shifted;
// runs_done_ must already include that run. A run that deletes lines without moving the caret
// still counts as progress, since grown is negative.
MacroPlayer::RunEnd MacroPlayer::after_end_of_file_run(const CursorLines& now) {
    const std::int64_t moved = now.line - previous_line_;
    const std::int64_t grown = now.last_line - previous_last_line_;
    if (moved == 0 && grown >= 0) return RunEnd::no_progress;
    // The caret turned back while nothing was deleted: it is going round, not towards the end.
    if (runs_done_ - 1 >= 2 && direction_ != 0 && moved != 0 && grown >= 0 && sign(moved) != direction_)
        return RunEnd::no_progress;
    if (moved != 0) direction_ = sign(moved);
    if (grown < moved) target_line_ = std::max<std::int64_t>(0, target_line_ + grown);
    if (direction_ >= 0 && now.line >= target_line_) return RunEnd::end_reached;
    previous_line_ = now.line;
    previous_last_line_ = now.last_line;
    // A macro that works upwards is done at the first line.
    if (now.line == 0 && direction_ < 0) return RunEnd::end_reached;
    return RunEnd::go_on;
}

// The budget is first compared after a step, so a call that is not cancelled makes progress even
// with a budget of 0.
MacroSliceResult MacroPlayer::run_slice(EditorOps& ops, const Clock& clock, Duration budget) {
    // The status text is handed out once; later calls repeat the counts with an empty status.
    if (finished_) return {true, runs_done_, steps_run_, {}};
    const Instant started = clock.now();
    // Reading the clock can cost more than a step that types one character, so after typed text
    // it is read once per batch of steps, sized from this slice's steps so far to stay well
    // inside the budget and at most doubled from one look to the next. A key or a command may
    // take any time (select all and delete in a large document), so the clock is read after each.
    const MacroStep* const steps = request_.steps.data();
    const std::size_t step_count = request_.steps.size();
    std::size_t batch = 1;
    std::size_t since_look = 0;
    std::size_t slice_steps = 0;
    for (;;) {
        if (cancelled_) return finish(std::string(macro_playback_cancelled_text));
        // Bounds end-of-file playback, which ignores runs_, and does so only between whole runs.
        if (request_.until_end_of_file && next_step_ == 0 && runs_done_ == max_macro_runs)
            return finish(end_of_file_text(request_.name, runs_done_, false));
        // Typed steps before the next look at the clock and before the run's last step go through
        // a tight loop; the run's end and every other step take the full path below.
        if (since_look + 1 < batch) {
            const std::size_t first = next_step_;
            // Leaves the last step of the batch, or of the run, to the full path. With batch 8,
            // since_look 0 and 100 steps from step 0, last is 7: seven steps go here and the
            // eighth leads to the clock.
            const std::size_t last = std::min(step_count - 1, first + (batch - since_look - 1));
            std::size_t at = first;
            bool refused = false;
            std::string_view payload;
            // cancelled_ is read before each insert, so a cancel that arrives during one stops the
            // next.
            for (; at < last && !cancelled_ && typed_text(steps[at], payload); ++at) {
                if (!ops.insert_macro_text(payload)) {
                    refused = true;
                    break;
                }
            }
            // at is the first step not carried out, so a refused step is left out of the counts.
            next_step_ = at;
            steps_run_ += at - first;
            slice_steps += at - first;
            since_look += at - first;
            if (refused) return finish(std::string(macro_step_unavailable_text));
            if (cancelled_) return finish(std::string(macro_playback_cancelled_text));
        }
        bool typed = false;
        if (!run_step(ops, steps[next_step_], typed)) return finish(std::string(macro_step_unavailable_text));
        ++steps_run_;
        if (++next_step_ == step_count) {
            next_step_ = 0;
            ++runs_done_;
            if (request_.until_end_of_file) {
                const auto now = ops.cursor_line_and_last_line();
                if (!now) return finish(std::string(macro_step_unavailable_text));
                switch (after_end_of_file_run(*now)) {
                    case RunEnd::go_on:
                        break;
                    case RunEnd::end_reached:
                        return finish(end_of_file_text(request_.name, runs_done_, runs_done_ < max_macro_runs));
                    case RunEnd::no_progress:
                        return finish(end_of_file_text(request_.name, runs_done_, false));
                }
            } else if (runs_done_ == runs_) {
                return finish(played_macro_text(request_.name, step_count, runs_));
            }
        }
        ++slice_steps;
        // A key or command fails the typed test and goes on to the clock even in mid-batch.
        if (++since_look < batch && typed) continue;
        since_look = 0;
        const Duration spent = clock.now() - started;
        if (spent >= budget) return {false, runs_done_, steps_run_, {}};
        if (!typed) {
            batch = 1;
            continue;
        }
        // At least one tick, so that a clock that has not advanced cannot cause a division by
        // zero.
        const Duration per_step = std::max<Duration>(spent / slice_steps, Duration(1));
        // Aims at an eighth of the time left. With a budget of 8000 ticks and 800 spent on 8
        // steps, per_step is 100 and the result 9, unless twice the old batch is less.
        batch = std::clamp<std::size_t>(static_cast<std::size_t>((budget - spent) / 8 / per_step), 1,
                                        std::min<std::size_t>(2 * batch, max_steps_between_looks));
    }
}

// Blocks until playback ends. The returned text is either the refusal from begin or the final
// status, with nothing to tell them apart.
std::string play_macro(MacroState& state, EditorOps& ops, MacroPlayRequest request) {
    auto player = MacroPlayer::begin(state, ops, std::move(request));
    if (!player) return std::move(player.error());
    for (;;) {
        auto slice = (*player)->run_slice(ops, system_clock(), Duration::max());
        if (slice.finished) return std::move(slice.status);
    }
}

}  // namespace quillmark
