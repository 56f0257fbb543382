// Recording keys and commands into a macro, and playing macros back in slices.
#include <gtest/gtest.h>

#include <string>

#include "quillmark/tools/macro_playback.hpp"
#include "quillmark/tools/macro_recorder.hpp"

namespace quillmark {
namespace {

// Key and characters are separate because recorded text is taken from the characters: key A gives
// text:a or text:A depending on what was typed.
MacroKeyEvent character(std::string key, std::string characters) {
    MacroKeyEvent event;
    event.key = std::move(key);
    event.characters = std::move(characters);
    event.character_key = true;
    return event;
}

// Leaves characters empty and character_key false, so the press is recorded by name as key:...
// unless a case changes the flags.
MacroKeyEvent named_key(std::string key) {
    MacroKeyEvent event;
    event.key = std::move(key);
    return event;
}

TEST(MacroRecorder, ClassifiesKeyPresses) {
    // Takes the event by value and returns the changed copy, which lets each row of the table set
    // its flags within one expression.
    auto with = [](MacroKeyEvent event, auto change) {
        change(event);
        return event;
    };
    struct Case {
        const char* name;
        MacroKeyEvent event;
        std::optional<std::string> value;
    };
    // A null value means the press adds no step. Ctrl or Alt with a character key is dropped,
    // while AltGr with one still types its character. Space depends on character_key: set, it
    // gives "text: " even though characters is empty; unset and with Ctrl, it gives
    // key:Ctrl+Space.
    const Case cases[] = {
        {"letter", character("A", "a"), "text:a"},
        {"shifted letter", with(character("A", "A"), [](auto& e) { e.shift = true; }), "text:A"},
        {"space", with(named_key("Space"), [](auto& e) { e.character_key = true; }), "text: "},
        {"AltGr character", with(character("E", "\u20ac"), [](auto& e) { e.altgr = true; }), "text:\u20ac"},
        {"Ctrl+Z", with(character("Z", "\x1a"), [](auto& e) { e.ctrl = true; }), std::nullopt},
        {"Alt+F", with(character("F", "f"), [](auto& e) { e.alt = true; }), std::nullopt},
        {"Ctrl+Space", with(named_key("Space"), [](auto& e) { e.ctrl = true; }), "key:Ctrl+Space"},
        {"Enter", named_key("Enter"), "key:Enter"},
        {"Ctrl+Left", with(named_key("Left"), [](auto& e) { e.ctrl = true; }), "key:Ctrl+Left"},
        {"every modifier in order",
         with(named_key("Home"), [](auto& e) { e.ctrl = e.alt = e.meta = e.shift = e.altgr = true; }),
         "key:Ctrl+Alt+Meta+Shift+Altgr+Home"},
        {"Shift alone", with(named_key("Shift"), [](auto& e) { e.modifier_key = e.shift = true; }), std::nullopt},
        {"Ctrl alone", with(named_key("Control"), [](auto& e) { e.modifier_key = e.ctrl = true; }), std::nullopt},
        {"Meta alone", with(named_key("Meta"), [](auto& e) { e.modifier_key = e.meta = true; }), std::nullopt},
        {"mouse button", with(named_key("Back"), [](auto& e) { e.from_mouse = true; }), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(macro_key_step_value(c.event), c.value) << c.name;
}

// Stands in for the place where the last macro is saved. It keeps each list it receives, in order,
// so tests can check both how often a store happened and what it held.
struct Store {
    std::vector<std::vector<MacroStep>> stored;
    std::optional<std::string> refusal;
    // The returned function holds a pointer to this Store, so the Store must outlive it. The
    // refusal is read at call time, and the steps are kept even when it is set.
    StoreLastMacro callback() {
        return [this](const std::vector<MacroStep>& steps) {
            stored.push_back(steps);
            return refusal;
        };
    }
};

TEST(MacroRecorder, StartStopAndTheirTexts) {
    MacroState state;
    Store store;
    // Stopping while idle must not reach the store: after the next, real stop there is exactly one
    // stored list.
    EXPECT_EQ(stop_macro_recording(state, store.callback()), "Macro is not recording");
    EXPECT_EQ(start_macro_recording(state), "Recording editor macro \u00b7 Ctrl+Shift+R to stop");
    // An empty recording still counts as a recording and is stored as an empty list.
    EXPECT_EQ(stop_macro_recording(state, store.callback()), "Recorded 0 macro steps");
    ASSERT_EQ(store.stored.size(), 1u);
    EXPECT_TRUE(store.stored[0].empty());

    (void)start_macro_recording(state);
    // A null result means there is no message to show; the step was simply added.
    EXPECT_EQ(record_macro_key(state, character("A", "a"), store.callback()), std::nullopt);
    (void)start_macro_recording(state);  // a restart discards what was recorded
    EXPECT_EQ(record_macro_command(state, MacroCommand::undo, store.callback()), std::nullopt);
    EXPECT_EQ(stop_macro_recording(state, store.callback()), "Recorded 1 macro step");
    // Only the undo is left, so the typed "a" from before the restart is gone.
    EXPECT_EQ(store.stored.back(), (std::vector<MacroStep>{MacroCommandStep{MacroCommand::undo}}));

    // Nothing records and nothing starts while a macro plays.
    state.playing = true;
    EXPECT_EQ(start_macro_recording(state), "Cannot record while a macro is playing");
    EXPECT_FALSE(state.recorder.recording);
    // Sets a combination that start_macro_recording refuses to create, to show that the two record
    // functions check the playing flag themselves.
    state.recorder.recording = true;
    (void)record_macro_key(state, character("A", "a"), store.callback());
    (void)record_macro_command(state, MacroCommand::copy, store.callback());
    // The one step is the undo from the last recording, which stays in the recorder after a stop.
    // Neither the key nor the copy was added to it.
    EXPECT_EQ(state.recorder.recorded_steps.size(), 1u);
}

TEST(MacroRecorder, RefusedStoreIsReportedInsteadOfSuccess) {
    MacroState state;
    Store store;
    store.refusal = "Settings could not be saved: disk full";
    (void)start_macro_recording(state);
    (void)record_macro_key(state, named_key("Enter"), store.callback());
    // The refusal text replaces the success message, but the recording ends all the same and its
    // steps stay in the recorder, so a failed save does not lose them.
    EXPECT_EQ(stop_macro_recording(state, store.callback()), "Settings could not be saved: disk full");
    EXPECT_FALSE(state.recorder.recording);
    EXPECT_EQ(state.recorder.recorded_steps, (std::vector<MacroStep>{MacroKeyStep{"key:Enter"}}));
}

TEST(MacroRecorder, StepLimitStopsAndStoresTheFirst10000) {
    MacroState state;
    Store store;
    (void)start_macro_recording(state);
    // Filling the recorder to exactly the limit is still quiet: all 10000 presses return null and
    // nothing is stored yet.
    for (std::size_t i = 0; i < max_macro_steps; ++i)
        ASSERT_EQ(record_macro_key(state, character("A", "a"), store.callback()), std::nullopt);
    EXPECT_TRUE(store.stored.empty());
    // The 10001st step triggers the stop. It is not recorded itself, so the stored list holds
    // exactly 10000 steps and no redo.
    EXPECT_EQ(record_macro_command(state, MacroCommand::redo, store.callback()),
              "Macro stopped at the 10000-step safety limit");
    EXPECT_FALSE(state.recorder.recording);
    ASSERT_EQ(store.stored.size(), 1u);
    EXPECT_EQ(store.stored[0].size(), max_macro_steps);
    // Once the limit has ended the recording, a further push reports that nothing is recording,
    // not that the limit was hit.
    EXPECT_EQ(push_macro_step(state.recorder, MacroKeyStep{"text:b"}), PushStepOutcome::not_recording);

    Settings settings;
    std::optional<std::string> written;
    // The writer must be handed settings that already contain the new steps. If they were missing,
    // at(0) would throw, and std::get would throw on a step of the wrong kind.
    const auto refusal =
        store_last_macro(settings, {MacroKeyStep{"text:q"}}, [&](const Settings& s) -> std::optional<std::string> {
            written = std::get<MacroKeyStep>(s.last_macro.steps.at(0)).value;
            return std::nullopt;
        });
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_EQ(written, "text:q");
}

// An editor of numbered lines: text goes to the caret's line, Down and Up move the caret,
// commands run unless refused. Every call can move a manual clock, for the slice budget.
class FakeEditor : public EditorOps {
public:
    // Time passes before the open check, so a step that fails costs as much as one that works.
    bool insert_macro_text(std::string_view text) override {
        tick();
        if (!open) return false;
        typed += text;
        return true;
    }
    // The press is logged before anything can fail, so keys also holds refused presses. Delete
    // shrinks the document without moving the caret, Enter grows it and moves the caret down,
    // Right succeeds with no effect, and other names, such as Insert, return false.
    bool run_macro_key(const MacroReplayKey& key) override {
        tick(key_cost);
        keys.push_back(key);
        if (!open) return false;
        if (key.key == "Down")
            line = std::min(line + 1, last_line);
        else if (key.key == "Up")
            line = std::max<std::int64_t>(line - 1, 0);
        else if (key.key == "Delete")
            last_line = std::max<std::int64_t>(last_line - 1, 0);
        else if (key.key == "Enter")
            ++last_line, ++line;
        else if (key.key == "Right") {
        } else
            return false;
        return true;
    }
    // Counts each attempt, including those that are refused.
    bool run_macro_command(MacroCommand command) override {
        tick(command_cost);
        ++commands;
        return open && command != refused;
    }
    // Returns null when closed, which is how playback to the end of the file learns that there is
    // no editor.
    std::optional<CursorLines> cursor_line_and_last_line() override {
        if (!open) return std::nullopt;
        return CursorLines{line, last_line};
    }

    // The step cost is added to the extra, so a key press takes step_cost + key_cost in total.
    // Without a clock, steps take no time.
    void tick(Duration extra = {}) {
        if (clock != nullptr) clock->advance(step_cost + extra);
    }

    bool open = true;
    std::string typed;
    std::vector<MacroReplayKey> keys;
    std::size_t commands = 0;
    // This command fails by default; a test that needs it to work must change this field or
    // override run_macro_command.
    MacroCommand refused = MacroCommand::copy_directory_path;
    // Both line numbers count from zero, and last_line is the position of the last line, not the
    // number of lines.
    std::int64_t line = 0;
    std::int64_t last_line = 0;
    ManualClock* clock = nullptr;
    Duration step_cost{};  // of every step
    Duration key_cost{};   // added to a key press
    Duration command_cost{};
};

TEST(MacroPlayback, CountsStepsAndRuns) {
    const std::vector<MacroStep> three = {MacroKeyStep{"text:ab"}, MacroCommandStep{MacroCommand::undo},
                                          MacroKeyStep{"key:Right"}};
    struct Case {
        std::vector<MacroStep> steps;
        std::size_t count;
        std::string status;
        std::size_t commands;
    };
    // A count of 0 plays once and 10000 is cut to 9999. The multiplier appears only above one run.
    // The step list holds one command at most, so the number of commands run equals the number of
    // runs.
    const Case cases[] = {
        {three, 0, "Played M: 3 steps", 1},
        {three, 1, "Played M: 3 steps", 1},
        {three, 5, "Played M: 3 steps \u00d7 5", 5},
        {{MacroCommandStep{MacroCommand::copy}}, 1, "Played M: 1 step", 1},
        {{MacroCommandStep{MacroCommand::copy}}, 10000, "Played M: 1 step \u00d7 9999", 9999},
        {{}, 3, "No recorded macro to play", 0},
    };
    for (const auto& c : cases) {
        MacroState state;
        FakeEditor editor;
        EXPECT_EQ(play_macro(state, editor, {"M", c.steps, c.count}), c.status);
        EXPECT_EQ(editor.commands, c.commands) << c.status;
        // Must hold for the empty macro too: a playback that never begins may not leave the flag
        // set.
        EXPECT_FALSE(state.playing);
    }
}

TEST(MacroPlayback, RefusalsAndFailingSteps) {
    MacroState state;
    FakeEditor editor;
    state.recorder.recording = true;
    EXPECT_EQ(play_macro(state, editor, {"M", {MacroKeyStep{"text:a"}}}), "Stop recording before playing the macro");
    state.recorder.recording = false;
    state.playing = true;
    EXPECT_EQ(play_macro(state, editor, {"M", {MacroKeyStep{"text:a"}}}), "A macro is already playing");
    EXPECT_TRUE(state.playing);  // it belongs to the playback that set it
    state.playing = false;
    // Neither refusal let a step reach the editor.
    EXPECT_TRUE(editor.typed.empty());

    // The third step fails in the second run: one run and two steps stay applied.
    const std::vector<MacroStep> steps = {MacroKeyStep{"text:a"}, MacroKeyStep{"text:b"},
                                          MacroCommandStep{MacroCommand::copy_directory_path}};
    editor.refused = MacroCommand::undo;
    int calls = 0;
    // The override replaces the base version, which would refuse copy_directory_path in the very
    // first run. Here the first call gives 1 < 2 and succeeds, the second gives 2 < 2 and fails,
    // so the third run never begins and the text is "abab".
    struct FailSecond : FakeEditor {
        int* calls;
        bool run_macro_command(MacroCommand) override { return ++*calls < 2; }
    } failing;
    failing.calls = &calls;
    EXPECT_EQ(play_macro(state, failing, {"M", steps, 3}), "Macro playback stopped: an editor step was unavailable");
    EXPECT_EQ(failing.typed, "abab");
    EXPECT_FALSE(state.playing);

    // In order: no text, two chords in one step, an empty chord, no known prefix, and a key
    // FakeEditor does not handle. Each must stop playback before the following text:z, so nothing
    // gets typed.
    const std::vector<std::string> failing_values = {"text:", "key:Ctrl+A Ctrl+B", "key:", "plain", "key:Insert"};
    for (const auto& value : failing_values) {
        FakeEditor fresh;
        EXPECT_EQ(play_macro(state, fresh, {"M", {MacroKeyStep{value}, MacroKeyStep{"text:z"}}}),
                  "Macro playback stopped: an editor step was unavailable")
            << value;
        EXPECT_EQ(fresh.typed, "") << value;
    }
    FakeEditor closed;
    closed.open = false;
    EXPECT_EQ(play_macro(state, closed, {"M", {MacroKeyStep{"text:a"}}}),
              "Macro playback stopped: an editor step was unavailable");
}

// The flags after the key name begin with ctrl, alt and shift, and altgr is the last one.
TEST(MacroPlayback, ParsesReplayedChords) {
    EXPECT_EQ(parse_macro_replay_key("Ctrl+Shift+Left"), (MacroReplayKey{"Left", true, false, true}));
    EXPECT_EQ(parse_macro_replay_key("  Enter "), (MacroReplayKey{"Enter"}));
    // The final plus is the key itself, so the text cannot simply be split at each plus sign.
    EXPECT_EQ(parse_macro_replay_key("Ctrl++"), (MacroReplayKey{"+", true}));
    EXPECT_EQ(parse_macro_replay_key("Alt+Altgr+F4"), (MacroReplayKey{"F4", false, true, false, false, true}));
    EXPECT_EQ(parse_macro_replay_key("Ctrl+A Ctrl+B"), std::nullopt);
    EXPECT_EQ(parse_macro_replay_key("   "), std::nullopt);
    // Naming a modifier twice makes the chord invalid instead of being ignored.
    EXPECT_EQ(parse_macro_replay_key("Ctrl+Ctrl+A"), std::nullopt);
}

TEST(MacroPlayback, SlicesKeepToTheBudgetAndCanBeCancelled) {
    ManualClock clock;
    FakeEditor editor;
    editor.clock = &clock;
    // Each typed step moves the clock by 1 ms, so an 8 ms budget fits 8 steps, and 10000 steps
    // need 10000 / 8 = 1250 slices.
    editor.step_cost = std::chrono::milliseconds(1);
    MacroState state;
    auto player = MacroPlayer::begin(state, editor, {"M", std::vector<MacroStep>(10000, MacroKeyStep{"text:x"})});
    ASSERT_TRUE(player.has_value());
    EXPECT_TRUE(state.playing);
    std::size_t slices = 0;
    MacroSliceResult slice;
    do {
        // steps_run is a total for the whole playback, so the previous total has to be subtracted
        // to get the steps of one slice.
        const std::size_t before = slice.steps_run;
        slice = (*player)->run_slice(editor, clock);
        ++slices;
        EXPECT_LE(slice.steps_run - before, 8u);  // 8 ms of 1 ms steps
    } while (!slice.finished);
    EXPECT_EQ(slices, 1250u);
    EXPECT_EQ(slice.status, "Played M: 10000 steps");
    EXPECT_EQ(editor.typed.size(), 10000u);
    EXPECT_FALSE(state.playing);

    // A step slower than the budget still runs alone in its slice.
    editor.step_cost = std::chrono::milliseconds(50);
    player = MacroPlayer::begin(state, editor, {"M", {MacroKeyStep{"text:a"}, MacroKeyStep{"text:b"}}});
    ASSERT_TRUE(player.has_value());
    // Without this guarantee a 50 ms step could never start within an 8 ms budget, and playback
    // would stall.
    EXPECT_EQ((*player)->run_slice(editor, clock).steps_run, 1u);
    // Escape: the next slice stops before its first step.
    (*player)->cancel();
    // The total stays at 1: the step from the earlier slice remains counted and the second step
    // never runs.
    slice = (*player)->run_slice(editor, clock);
    EXPECT_TRUE(slice.finished);
    EXPECT_EQ(slice.status, "Macro playback cancelled");
    EXPECT_EQ(slice.steps_run, 1u);
    EXPECT_FALSE(state.playing);

    // Dropping an unfinished player gives the flag back.
    player = MacroPlayer::begin(state, editor, {"M", {MacroKeyStep{"text:a"}}});
    ASSERT_TRUE(player.has_value());
    // This resets the smart pointer inside the optional, which destroys the player; the optional
    // itself still holds a now empty pointer.
    player->reset();
    EXPECT_FALSE(state.playing);
}

// Cheap typed steps must not lead the player to assume that the steps after them are cheap too.
// Each case plays the same macro whole and in slices, then compares the results and the time each
// slice took.
TEST(MacroPlayback, SlowStepsAfterFastTypingStayInTheSlice) {
    using std::chrono::milliseconds;
    const auto typing = [](std::size_t count) { return std::vector<MacroStep>(count, MacroKeyStep{"text:x"}); };
    const auto then = [](std::vector<MacroStep> steps, std::size_t count, const MacroStep& step) {
        steps.insert(steps.end(), count, step);
        return steps;
    };
    std::vector<MacroStep> alternating;
    // Makes 500 groups of 40 typed characters and one key, 20500 steps in all.
    for (int i = 0; i < 500; ++i) {
        alternating.insert(alternating.end(), 40, MacroKeyStep{"text:y"});
        alternating.push_back(MacroKeyStep{"key:Right"});
    }
    struct Case {
        const char* name;
        std::vector<MacroStep> steps;
        std::size_t count;
        Duration typing_cost;
        Duration key_cost;
        Duration command_cost;
    };
    // The last case has 8 steps a run, of which only the two keys take time. A run therefore costs
    // 2 ms, and four runs use up the 8 ms budget exactly at a run's end.
    const Case cases[] = {
        {"free typing, then 1 ms keys", then(typing(5000), 300, MacroKeyStep{"key:Right"}), 1, {}, milliseconds(1), {}},
        {"free typing, then 3 ms commands",
         then(typing(3000), 100, MacroCommandStep{MacroCommand::copy}),
         1,
         {},
         {},
         milliseconds(3)},
        {"typing at 1 us, a 2 ms key after every 40 characters",
         alternating,
         1,
         std::chrono::microseconds(1),
         milliseconds(2),
         {}},
        {"runs that end inside and at the edge of a slice",
         then(typing(6), 2, MacroKeyStep{"key:Right"}),
         40,
         {},
         milliseconds(1),
         {}},
    };
    for (const auto& c : cases) {
        // The same steps played in one go give what the slices must give.
        MacroState whole_state;
        // This editor has no clock, so the reference playback is not affected by the costs of the
        // case.
        FakeEditor whole;
        const std::string status = play_macro(whole_state, whole, {"M", c.steps, c.count});

        ManualClock clock;
        FakeEditor editor;
        editor.clock = &clock;
        editor.step_cost = c.typing_cost;
        editor.key_cost = c.key_cost;
        editor.command_cost = c.command_cost;
        // The typing cost is part of every step, so it is added to the larger extra. In the third
        // case that is 1 us + 2 ms = 2.001 ms, and a slice must take less than 10.001 ms.
        const Duration slowest = c.typing_cost + std::max(c.key_cost, c.command_cost);
        MacroState state;
        auto player = MacroPlayer::begin(state, editor, {"M", c.steps, c.count});
        ASSERT_TRUE(player.has_value()) << c.name;
        MacroSliceResult slice;
        std::size_t slices = 0;
        // The cap on slices keeps a player that never finishes from hanging the test; the checks
        // below then fail instead.
        do {
            const Instant start = clock.now();
            slice = (*player)->run_slice(editor, clock);
            ++slices;
            // A slice ends once its budget is spent: it may finish the step that spends it, no more.
            EXPECT_LT(clock.now() - start, macro_slice_budget + slowest) << c.name << ", slice " << slices;
        } while (!slice.finished && slices < 100000);
        // A macro that fitted into one slice would prove nothing about where slices end.
        EXPECT_GT(slices, 1u) << c.name;
        EXPECT_EQ(slice.status, status) << c.name;
        EXPECT_EQ(slice.steps_run, c.steps.size() * c.count) << c.name;
        EXPECT_EQ(slice.runs_done, c.count) << c.name;
        EXPECT_EQ(editor.typed, whole.typed) << c.name;
        EXPECT_EQ(editor.keys, whole.keys) << c.name;
        EXPECT_EQ(editor.commands, whole.commands) << c.name;
        EXPECT_FALSE(state.playing) << c.name;
    }
}

// Escape handled during a typed step, or an editor that goes away, stops the playback right after
// that step wherever it falls among the typed steps played without a look at the clock.
TEST(MacroPlayback, StopsInsideLongRunsOfTyping) {
    // Interrupts playback from inside an insert, counting inserts from 1. The player pointer has
    // to be set before the first slice, because cancelling goes through it.
    struct Interrupting : FakeEditor {
        std::size_t at = 0;
        bool close = false;
        MacroPlayer* player = nullptr;
        std::size_t inserts = 0;
        bool insert_macro_text(std::string_view text) override {
            // The base insert still runs afterwards, and that decides the count. After a cancel
            // the editor is open, so the step is applied and counted; after a close it returns
            // false and the step is not counted.
            if (++inserts == at) {
                if (close)
                    open = false;
                else
                    player->cancel();
            }
            return FakeEditor::insert_macro_text(text);
        }
    };
    struct Case {
        std::size_t at;  // the insert, counted over both runs of 3000 steps
        bool close;
        std::string status;
        std::size_t steps_run;
    };
    // Closing at insert 2047 leaves 2046 steps, while cancelling at 1500 leaves 1500. Inserts 3001
    // and 4025 fall in the second run, so one run is reported as done.
    const Case cases[] = {
        {1, false, "Macro playback cancelled", 1},
        {1500, false, "Macro playback cancelled", 1500},
        {3000, false, "Macro playback cancelled", 3000},  // the run's last step
        {4025, false, "Macro playback cancelled", 4025},
        {1, true, "Macro playback stopped: an editor step was unavailable", 0},
        {2047, true, "Macro playback stopped: an editor step was unavailable", 2046},
        {3001, true, "Macro playback stopped: an editor step was unavailable", 3000},
    };
    for (const auto& c : cases) {
        MacroState state;
        Interrupting editor;
        editor.at = c.at;
        editor.close = c.close;
        auto player = MacroPlayer::begin(state, editor, {"M", std::vector<MacroStep>(3000, MacroKeyStep{"text:q"}), 2});
        ASSERT_TRUE(player.has_value());
        // The player exists only after begin, which itself takes the editor, so the link back can
        // be made no earlier.
        editor.player = player->get();
        // The largest possible budget keeps time from ending a slice, leaving the interruption as
        // the only thing that can stop the typing early.
        MacroSliceResult slice;
        while (!slice.finished) slice = (*player)->run_slice(editor, system_clock(), Duration::max());
        EXPECT_EQ(slice.status, c.status) << c.at;
        EXPECT_EQ(slice.steps_run, c.steps_run) << c.at;
        // Whole-number division gives the finished runs: 1500 / 3000 = 0 and 4025 / 3000 = 1.
        EXPECT_EQ(slice.runs_done, c.steps_run / 3000) << c.at;
        EXPECT_EQ(editor.typed, std::string(c.steps_run, 'q')) << c.at;
        EXPECT_FALSE(state.playing);
    }
}

TEST(MacroPlayback, UntilTheEndOfFile) {
    struct Case {
        const char* name;
        std::vector<MacroStep> steps;
        std::int64_t line;
        std::int64_t last_line;
        std::string status;
    };
    const MacroStep down = MacroKeyStep{"key:Down"};
    const MacroStep up = MacroKeyStep{"key:Up"};
    const MacroStep remove = MacroKeyStep{"key:Delete"};
    const Case cases[] = {
        {"down one line a run", {down}, 0, 9, "Played M 9 times through the end of file"},
        {"no movement",
         {MacroKeyStep{"text:a"}},
         3,
         9,
         "Played M 1 time; stopped because playback made no safe progress toward the end of file"},
        {"deleting the caret's line", {remove}, 2, 9, "Played M 7 times through the end of file"},
        {"up to the first line", {up}, 5, 9, "Played M 5 times through the end of file"},
        {"the run limit before the end",
         {down},
         0,
         20000,
         "Played M 9999 times; stopped because playback made no safe progress toward the end of file"},
        {"the end reached on the last allowed run",
         {down},
         0,
         9999,
         "Played M 9999 times; stopped because playback made no safe progress toward the end of file"},
        {"lines added below as the caret moves",
         {MacroKeyStep{"key:Enter"}},
         0,
         4,
         "Played M 4 times through the end of file"},
    };
    for (const auto& c : cases) {
        MacroState state;
        FakeEditor editor;
        editor.line = c.line;
        editor.last_line = c.last_line;
        // The final true selects playing to the end of the file, and the run count of 1 does not
        // limit it: the first case plays 9 times.
        EXPECT_EQ(play_macro(state, editor, {"M", c.steps, 1, true}), c.status) << c.name;
        EXPECT_FALSE(state.playing);
    }

    // Down on the first runs, then back up while nothing is deleted: stopped at that run.
    struct Turning : FakeEditor {
        int run = 0;
        bool run_macro_key(const MacroReplayKey&) override {
            ++run;
            // The caret goes 1, 2 and then back to 1. The third run has already been applied when
            // the step back is noticed, so it is included in the reported 3 times.
            line += run <= 2 ? 1 : -1;
            return true;
        }
    } turning;
    turning.last_line = 20;
    MacroState state;
    EXPECT_EQ(play_macro(state, turning, {"M", {down}, 1, true}),
              "Played M 3 times; stopped because playback made no safe progress toward the end of file");

    FakeEditor closed;
    closed.open = false;
    // The caret position is needed here, so a closed editor gives its own message instead of the
    // one for a failed step.
    EXPECT_EQ(play_macro(state, closed, {"M", {down}, 1, true}), "No active editor");
    EXPECT_FALSE(state.playing);
}

TEST(MacroPlayback, RunCountText) {
    // Blanks around the number and one leading plus are accepted, and the value must lie between 1
    // and 9999. Out-of-range text is rejected here, whereas play_macro turns a count of 0 into 1
    // and 10000 into 9999.
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {" 12 ", 12},          {"+5", 5},
        {"9999", 9999},        {"", std::nullopt},
        {"0", std::nullopt},   {"10000", std::nullopt},
        {"-1", std::nullopt},  {"1.5", std::nullopt},
        {"1e3", std::nullopt}, {"abc", std::nullopt},
        {"++1", std::nullopt}, {"1 000", std::nullopt},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(parse_macro_run_count(text), count) << text;
}

}  // namespace
}  // namespace quillmark
