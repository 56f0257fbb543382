#include "window_core/deferred_timer.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <string>
#include <vector>

#include "quillmark/concurrency/clock.hpp"

namespace quillmark::app {
namespace {

using namespace std::chrono_literals;

// The window's timer runs what its clock says is due, and only the newest of a superseding kind.
TEST(DeferredTimerTest, TheTimerRunsDueStepsAndOnlyTheNewestOfASupersedingKind) {
    ManualClock clock;
    DeferredTimer timer(clock);
    std::vector<std::string> ran;
    timer.schedule(DeferredKind::spell_check, [&] { ran.push_back("older"); });
    timer.schedule(DeferredKind::spell_check, [&] { ran.push_back("newer"); });
    timer.schedule(DeferredKind::history_limit_report, [&] { ran.push_back("report"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.empty(); }, 10000));
    EXPECT_EQ(ran, (std::vector<std::string>{"report"}));
    clock.advance(220ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() >= 2; }, 10000));
    EXPECT_EQ(ran, (std::vector<std::string>{"report", "newer"}));
    EXPECT_FALSE(timer.actions().next_due());
}

}  // namespace
}  // namespace quillmark::app
