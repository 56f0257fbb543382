/*
 * Checks the two time sources behind timed waits. ManualClock holds a monotonic and a wall time
 * that advance together, though the wall time can also be set alone, and moving it wakes channel
 * waits; the system clock reads the machine's clocks.
 */
#include "quillmark/concurrency/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "quillmark/concurrency/channel.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, MovesOnlyWhenToldAndNeverBackwards) {
    const WallTime wall_start{std::chrono::seconds{1'000}};
    ManualClock clock(wall_start);
    const Instant start = clock.now();
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(clock.wall_now(), wall_start);

    clock.advance(180ms);
    EXPECT_EQ(clock.now(), start + 180ms);
    EXPECT_EQ(clock.wall_now(), wall_start + 180ms);

    // Both attempts to go back are ignored, leaving the clock at 180 ms.
    clock.advance(-50ms);
    clock.set(start);
    EXPECT_EQ(clock.now(), start + 180ms) << "monotonic time never goes back";

    // The wall time moves by the same remaining 820 ms, ending 1 s after its start.
    clock.set(start + 1s);
    EXPECT_EQ(clock.now(), start + 1s);
    EXPECT_EQ(clock.wall_now(), wall_start + 1s);

    // Wall time may jump either way without moving monotonic time.
    clock.set_wall(wall_start - 1h);
    EXPECT_EQ(clock.wall_now(), wall_start - 1h);
    EXPECT_EQ(clock.now(), start + 1s);
}

TEST(ManualClock, SettingTheClockEndsWaitsWhoseDeadlineItReaches) {
    ManualClock clock;
    const Instant deadline = clock.now() + 10s;
    auto [tx, rx] = make_channel<int>(unbounded);
    std::jthread waiter([&] { EXPECT_EQ(rx.recv_until(clock, deadline).error(), RecvError::empty); });
    // Reaching the deadline exactly is enough; the waiter is joined at the end of the scope.
    clock.set(deadline);
}

TEST(SystemClock, ReadsTheMachineClocks) {
    const Clock& clock = system_clock();
    const Instant first = clock.now();
    EXPECT_LE(first, clock.now());
    // The tolerance covers the gap between two separate readings.
    EXPECT_LE(std::chrono::abs(clock.wall_now() - std::chrono::system_clock::now()), 1min);

    // A deadline already passed ends the wait at once.
    auto [tx, rx] = make_channel<int>(unbounded);
    EXPECT_EQ(rx.recv_until(clock, first).error(), RecvError::empty);
}

}  // namespace
}  // namespace quillmark
