// Macro playback over the editor operations the window provides, in slices: the window calls
// `run_slice` once per event-loop turn, so a long macro (or the end-of-file loop) never freezes
// it, and Escape can cancel between two steps. The player holds the playing flag from `begin`
// until it finishes, is cancelled or is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/tools/macro_recorder.hpp"

namespace quillmark {

inline constexpr std::size_t max_macro_runs = 9999;
inline constexpr Duration macro_slice_budget = std::chrono::milliseconds(8);
inline constexpr std::string_view current_recorded_macro_name = "Current recorded macro";

// One key press named by a "key:" step.
struct MacroReplayKey {
    std::string key;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
    bool altgr = false;
    friend bool operator==(const MacroReplayKey&, const MacroReplayKey&) = default;
};

// Zero-based caret line and index of the last line of the active editor.
struct CursorLines {
    std::int64_t line = 0;
    std::int64_t last_line = 0;
};

// What playback needs of the active editor. Each call reports whether it ran; a refusal reports
// its own reason first, which the playback's final status replaces.
class EditorOps {
public:
    virtual ~EditorOps() = default;
    // Typed text (markup-tag closing first); false without an active editor.
    virtual bool insert_macro_text(std::string_view text) = 0;
    // One key press through automatic indentation (Enter) and then the editor's key map.
    virtual bool run_macro_key(const MacroReplayKey& key) = 0;
    virtual bool run_macro_command(MacroCommand command) = 0;
    [[nodiscard]] virtual std::optional<CursorLines> cursor_line_and_last_line() = 0;
};

// The chord text of a "key:" step as exactly one key press; nothing for none or several.
[[nodiscard]] std::optional<MacroReplayKey> parse_macro_replay_key(std::string_view chord_text);
[[nodiscard]] bool replay_macro_key(EditorOps& ops, std::string_view value);
[[nodiscard]] bool execute_macro_step(EditorOps& ops, const MacroStep& step);

// The count of the Run a Macro Multiple Times dialog: 1 to 9999, blanks around and one "+" allowed.
[[nodiscard]] std::optional<std::size_t> parse_macro_run_count(std::string_view text);
inline constexpr std::string_view macro_run_count_text = "Run count must be a whole number from 1 to 9999";

struct MacroPlayRequest {
    std::string name;
    std::vector<MacroStep> steps;  // an owned copy: later edits of the source do not reach the run
    std::size_t count = 1;         // 0 plays once; above 9999 plays 9999 times
    bool until_end_of_file = false;
};

struct MacroSliceResult {
    bool finished = false;
    std::size_t runs_done = 0;  // completed runs
    std::size_t steps_run = 0;  // steps run in all
    std::string status;         // when finished: the status text
};

class MacroPlayer {
public:
    // Refuses with the status text while recording, while another playback runs, for no steps,
    // and (until the end of file) without an active editor.
    [[nodiscard]] static std::expected<std::unique_ptr<MacroPlayer>, std::string> begin(MacroState& state,
                                                                                        EditorOps& ops,
                                                                                        MacroPlayRequest request);
    MacroPlayer(const MacroPlayer&) = delete;
    MacroPlayer& operator=(const MacroPlayer&) = delete;
    ~MacroPlayer();

    // Runs steps until the budget is spent (at least one step) or the playback ends.
    MacroSliceResult run_slice(EditorOps& ops, const Clock& clock, Duration budget = macro_slice_budget);
    // The next slice stops before its first step with "Macro playback cancelled".
    void cancel() { cancelled_ = true; }
    [[nodiscard]] bool finished() const { return finished_; }

private:
    MacroPlayer(MacroState& state, MacroPlayRequest request, std::size_t runs);
    enum class RunEnd { go_on, end_reached, no_progress };
    RunEnd after_end_of_file_run(const CursorLines& now);
    MacroSliceResult finish(std::string status);

    MacroState& state_;
    MacroPlayRequest request_;
    std::size_t runs_;  // count mode: runs to make
    std::size_t runs_done_ = 0;
    std::size_t next_step_ = 0;
    std::size_t steps_run_ = 0;
    bool cancelled_ = false;
    bool finished_ = false;
    // The end-of-file loop's watch of the caret: previous line and last line, target and direction.
    std::int64_t previous_line_ = 0;
    std::int64_t previous_last_line_ = 0;
    std::int64_t target_line_ = 0;
    std::int64_t direction_ = 0;
};

// Plays the whole request in one go and returns the status text.
[[nodiscard]] std::string play_macro(MacroState& state, EditorOps& ops, MacroPlayRequest request);

[[nodiscard]] std::string played_macro_text(std::string_view name, std::size_t steps, std::size_t runs);
inline constexpr std::string_view macro_step_unavailable_text =
    "Macro playback stopped: an editor step was unavailable";
inline constexpr std::string_view macro_playback_cancelled_text = "Macro playback cancelled";

}  // namespace quillmark
