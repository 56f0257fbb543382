// Short steps that the window thread runs a fixed time after they are asked for: focus once a
// view exists, a scroll position once lines are laid out, searches and spell checks once the user
// pauses. Each kind has its delay; the kinds marked as superseding carry a generation number, and
// a step whose number is no longer its kind's newest does nothing when it comes due, so a newer
// request replaces older pending ones without cancelling anything. Time comes from a `Clock`;
// the window's timer (or a test) calls `run_due`. One thread only: the window thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "quillmark/concurrency/clock.hpp"

namespace quillmark {

enum class DeferredKind : std::uint8_t {
    convert_field_escapes,  // 0 ms: a dialog field shows its converted text
    history_limit_report,   // 0 ms: the prepared status text
    find_field_focus,       // 20 ms
    refocus_active_editor,  // 30 ms
    focus_view_later,       // 30 ms
    plugin_event_flush,     // 40 ms
    pane_selection,         // 50 ms: a freshly built pane editor gets its selection
    replace_in_selection,   // 50 ms
    pane_scroll,            // 60 ms: a freshly built pane editor gets its scroll position
    scroll_command,         // 60 ms
    incremental_search,     // 90 ms, superseding
    launch_positions,       // 120 ms: the command line's caret or selections, once the view exists
    markdown_preview,       // 180 ms, superseding
    tray_at_start,          // 180 ms
    spell_check,            // 220 ms, superseding
    find_dialog_move,       // 300 ms, superseding
    clipboard_capture,      // 500 ms, superseding
    workspace_tree_state,   // 500 ms, superseding: the workspace tree's settings write
};

inline constexpr std::size_t deferred_kind_count = 18;

[[nodiscard]] Duration deferred_delay(DeferredKind kind);
// Kinds whose newer request makes older pending ones do nothing.
[[nodiscard]] bool deferred_kind_supersedes(DeferredKind kind);

class DeferredActions {
public:
    explicit DeferredActions(const Clock& clock);

    // Schedules `action` after its kind's delay. For a superseding kind the kind's generation moves
    // on first, and the action runs only while it is still the newest. Returns that generation
    // (0 for other kinds).
    std::uint64_t schedule(DeferredKind kind, std::function<void()> action);

    // Moves a superseding kind's generation on without scheduling: pending steps of the kind do
    // nothing (e.g. the incremental search bar closed).
    void supersede(DeferredKind kind);
    [[nodiscard]] std::uint64_t generation(DeferredKind kind) const;

    // Runs every step due by now, earliest first and in request order on ties; steps that come due
    // while running (a step scheduling one with no delay) wait for the next call.
    void run_due();
    // When the earliest pending step is due, or none.
    [[nodiscard]] std::optional<Instant> next_due() const;
    [[nodiscard]] std::size_t pending() const { return pending_.size(); }

private:
    struct Pending {
        Instant due;
        std::uint64_t order;
        DeferredKind kind;
        std::uint64_t generation;
        std::function<void()> action;
    };

    const Clock& clock_;
    std::vector<Pending> pending_;
    std::array<std::uint64_t, deferred_kind_count> generations_{};
    std::uint64_t next_order_ = 0;
};

}  // namespace quillmark
