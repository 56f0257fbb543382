/*
 * Queues actions that should run a little later, with a delay fixed by their kind. No timer or
 * thread is started here: the owner calls run_due, and next_due tells it when the next call is
 * worthwhile. Some kinds supersede, which means that each new request raises the kind's generation
 * and older waiting steps are skipped when their time comes.
 */
#include "quillmark/concurrency/deferred_actions.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quillmark {

namespace {

using std::chrono::milliseconds;

std::size_t index_of(DeferredKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

// The switch has no default, so a compiler can warn about a kind that was left out. The last
// return covers values outside the enumeration.
Duration deferred_delay(DeferredKind kind) {
    switch (kind) {
        case DeferredKind::convert_field_escapes:
        case DeferredKind::history_limit_report:
            return milliseconds(0);
        case DeferredKind::find_field_focus:
            return milliseconds(20);
        case DeferredKind::refocus_active_editor:
        case DeferredKind::focus_view_later:
            return milliseconds(30);
        case DeferredKind::plugin_event_flush:
            return milliseconds(40);
        case DeferredKind::pane_selection:
        case DeferredKind::replace_in_selection:
            return milliseconds(50);
        case DeferredKind::pane_scroll:
        case DeferredKind::scroll_command:
            return milliseconds(60);
        case DeferredKind::incremental_search:
            return milliseconds(90);
        case DeferredKind::launch_positions:
            return milliseconds(120);
        case DeferredKind::markdown_preview:
        case DeferredKind::tray_at_start:
            return milliseconds(180);
        case DeferredKind::spell_check:
            return milliseconds(220);
        case DeferredKind::find_dialog_move:
            return milliseconds(300);
        case DeferredKind::clipboard_capture:
        case DeferredKind::workspace_tree_state:
            return milliseconds(500);
    }
    return milliseconds(0);
}

// For these kinds only the latest request counts. Three incremental_search requests within 90 ms
// leave three queued steps, of which the first two are skipped. Steps of the other kinds all stay
// valid.
bool deferred_kind_supersedes(DeferredKind kind) {
    switch (kind) {
        case DeferredKind::incremental_search:
        case DeferredKind::markdown_preview:
        case DeferredKind::spell_check:
        case DeferredKind::find_dialog_move:
        case DeferredKind::clipboard_capture:
        case DeferredKind::workspace_tree_state:
            return true;
        default:
            return false;
    }
}

DeferredActions::DeferredActions(const Clock& clock) : clock_(clock) {}

// Returns the new generation, or 0 for a kind that does not supersede; run_due takes 0 to mean
// that no check is needed.
std::uint64_t DeferredActions::schedule(DeferredKind kind, std::function<void()> action) {
    std::uint64_t generation = 0;
    if (deferred_kind_supersedes(kind)) generation = ++generations_[index_of(kind)];
    pending_.push_back({clock_.now() + deferred_delay(kind), next_order_++, kind, generation, std::move(action)});
    return generation;
}

// Cancels waiting steps without queuing a new one. They stay in pending_ until due, so next_due
// still counts them.
void DeferredActions::supersede(DeferredKind kind) {
    if (deferred_kind_supersedes(kind)) ++generations_[index_of(kind)];
}

std::uint64_t DeferredActions::generation(DeferredKind kind) const { return generations_[index_of(kind)]; }

void DeferredActions::run_due() {
    const Instant now = clock_.now();
    // Taken out first: a step may schedule more, and those wait for the next call.
    std::vector<Pending> due;
    // Steps that are not yet due move to the front and the due ones to the tail, which is then cut
    // off. A step due exactly now counts as due.
    const auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                             [now](const Pending& pending) { return pending.due > now; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
    pending_.erase(split, pending_.end());
    // Steps with equal times run in the order they were scheduled.
    std::ranges::sort(
        due, [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (Pending& step : due) {
        // Compared right before the step runs, so an action can still supersede a later step of
        // the same batch.
        if (step.generation != 0 && step.generation != generations_[index_of(step.kind)]) continue;
        step.action();
    }
}

// The result may already lie in the past when run_due is late.
std::optional<Instant> DeferredActions::next_due() const {
    if (pending_.empty()) return std::nullopt;
    return std::ranges::min_element(pending_, {}, &Pending::due)->due;
}

}  // namespace quillmark
