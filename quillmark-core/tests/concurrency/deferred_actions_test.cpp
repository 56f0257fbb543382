#include "quillmark/concurrency/deferred_actions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "quillmark/concurrency/clock.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

class DeferredActionsTest : public ::testing::Test {
protected:
    void run_at(Duration since_start) {
        clock.set(start + since_start);
        actions.run_due();
    }

    ManualClock clock;
    Instant start = clock.now();
    DeferredActions actions{clock};
    std::vector<std::string> ran;
};

// Typing quickly in the incremental search field starts one search 90 ms after the last key.
TEST_F(DeferredActionsTest, ANewerRequestOfASupersedingKindMakesOlderOnesDoNothing) {
    for (int key = 0; key < 3; ++key) {
        clock.set(start + key * 30ms);
        actions.schedule(DeferredKind::incremental_search,
                         [this, key] { ran.push_back("search " + std::to_string(key)); });
    }
    run_at(149ms);
    EXPECT_TRUE(ran.empty());  // the first two were due and found themselves outdated
    EXPECT_EQ(actions.next_due(), start + 150ms);
    run_at(150ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"search 2"}));
    EXPECT_EQ(actions.pending(), 0u);

    // Closing the bar supersedes without a new request.
    actions.schedule(DeferredKind::markdown_preview, [this] { ran.push_back("preview"); });
    actions.supersede(DeferredKind::markdown_preview);
    run_at(1s);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(DeferredActionsTest, StepsRunWhenDueEarliestFirstAndOtherKindsAlwaysRun) {
    const std::pair<DeferredKind, const char*> requests[] = {
        {DeferredKind::pane_scroll, "scroll"},           // 60 ms
        {DeferredKind::refocus_active_editor, "focus"},  // 30 ms
        {DeferredKind::focus_view_later, "view"},        // 30 ms, asked after "focus"
        {DeferredKind::refocus_active_editor, "again"},  // not superseding: runs too
        {DeferredKind::history_limit_report, "report"},  // 0 ms
    };
    for (const auto& [kind, name] : requests) actions.schedule(kind, [this, name] { ran.push_back(name); });
    EXPECT_EQ(actions.generation(DeferredKind::refocus_active_editor), 0u);
    run_at(0ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"report"}));
    run_at(59ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"report", "focus", "view", "again"}));
    run_at(60ms);
    EXPECT_EQ(ran.back(), "scroll");
    EXPECT_FALSE(actions.next_due());
}

// The clipboard capture schedules itself again from its own step: the new step waits its turn.
TEST_F(DeferredActionsTest, AStepScheduledByAStepWaitsForItsOwnTime) {
    int captures = 0;
    std::function<void()> capture = [&] {
        ++captures;
        actions.schedule(DeferredKind::clipboard_capture, capture);
    };
    actions.schedule(DeferredKind::clipboard_capture, capture);
    run_at(500ms);
    EXPECT_EQ(captures, 1);
    run_at(999ms);
    EXPECT_EQ(captures, 1);
    run_at(1000ms);
    EXPECT_EQ(captures, 2);
    EXPECT_EQ(actions.generation(DeferredKind::clipboard_capture), 3u);
}

}  // namespace
}  // namespace quillmark
