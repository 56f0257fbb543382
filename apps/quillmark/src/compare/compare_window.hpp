// Compare and Diff windows. Every comparison opens a window of its own (several may be open at
// once); the window thread only snapshots the two documents (rope copies, names, revisions) and
// posts them to the quillmark-compare worker, keyed by window; the model comes back through a
// result stream, and a result older than the window's latest request is dropped. Copying selected
// differences replaces only the destination's changed span, as one undo step. Window thread only.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "quillmark/panels/compare_worker.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

class QWidget;

namespace quillmark::app {

inline constexpr std::string_view compare_results_thread_name = "quillmark-results-compare";

class CompareView;

// The worker, its mailbox and result stream, and the open windows by key.
class CompareWindows {
public:
    explicit CompareWindows(AppState& state);
    ~CompareWindows();
    CompareWindows(const CompareWindows&) = delete;
    CompareWindows& operator=(const CompareWindows&) = delete;

    [[nodiscard]] CompareMailbox& mailbox() { return *mailbox_; }
    [[nodiscard]] CompareWindowKey add_view(CompareView& view);
    void remove_view(CompareWindowKey key);

    // Results handed to a window and results dropped (window gone or request superseded), for tests.
    std::size_t applied_results = 0;
    std::size_t dropped_results = 0;

private:
    void start_worker();
    void apply_result(CompareResult result);

    AppState& state_;
    std::optional<CompareMailbox> mailbox_;
    std::unique_ptr<ResultStream<CompareResult>> results_;
    std::map<CompareWindowKey, CompareView*> views_;
    CompareWindowKey next_key_ = 1;
};

[[nodiscard]] CompareWindows& compare_windows(AppState& state);
// Built by the shell; the worker starts with the first window.
void build_compare_windows(AppState& state);

// The host's comparison: the active document on the left, the first other document in tab order
// on the right. Refusals go to the status bar ("No active document to compare", "Open another
// document before starting Compare and Diff", "Could not snapshot both documents") and return null.
QWidget* open_compare_window(AppState& state);

}  // namespace quillmark::app
