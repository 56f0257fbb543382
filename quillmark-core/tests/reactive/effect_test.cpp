/*
 * Checks when an Effect runs its callback: once during construction, then again after a change to
 * a Signal or Trigger that its latest run read. Reads inside the callback form the subscriptions,
 * set, update and notify schedule the subscribers, and batch holds them back until its outermost
 * call ends. The tests count runs or log values through locals captured by reference, so the
 * expected totals include the construction run. Outside a batch the scheduled effects have already
 * run when set returns, which is why the expectations can follow directly.
 */
#include "quillmark/reactive/effect.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quillmark/reactive/signal.hpp"

namespace quillmark {
namespace {

TEST(Effect, RunsAtOnceAndAfterEachChangeOfWhatItRead) {
    Signal<int> count(1);
    Signal<std::string> name("a");
    std::vector<std::string> seen;
    Effect effect([&] { seen.push_back(name.get() + std::to_string(count.get())); });
    EXPECT_EQ(seen, (std::vector<std::string>{"a1"}));

    count.set(2);
    name.set("b");
    count.update([](int& v) { v += 10; });
    // The in-place update notifies just as set does: 2 + 10 gives "b12".
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "b2", "b12"}));
}

TEST(Effect, SettingAnEqualValueNotifiesNobody) {
    Signal<std::string> text("same");
    int runs = 0;
    Effect effect([&] {
        (void)text.get();
        ++runs;
    });
    text.set("same");
    EXPECT_EQ(runs, 1);
    text.set("other");
    EXPECT_EQ(runs, 2);
}

TEST(Effect, PeekAndUntrackDoNotSubscribe) {
    Signal<int> tracked(0);
    Signal<int> peeked(0);
    Signal<int> untracked_read(0);
    int runs = 0;
    // Three ways to read, of which only get outside untrack subscribes. The writes to the other
    // two signals must therefore leave runs at 1.
    Effect effect([&] {
        (void)tracked.get();
        (void)peeked.peek();
        (void)untrack([&] { return untracked_read.get(); });
        ++runs;
    });
    peeked.set(1);
    untracked_read.set(1);
    EXPECT_EQ(runs, 1);
    tracked.set(1);
    EXPECT_EQ(runs, 2);
}

TEST(Effect, DependenciesAreFoundAnewOnEveryRun) {
    Signal<bool> use_left(true);
    Signal<int> left(0);
    Signal<int> right(0);
    std::vector<int> seen;
    // The conditional evaluates one branch per run, so the effect depends on use_left and either
    // left or right, never on both.
    Effect effect([&] { seen.push_back(use_left.get() ? left.get() : right.get()); });

    right.set(5);  // not read yet
    EXPECT_EQ(seen, (std::vector<int>{0}));
    use_left.set(false);
    EXPECT_EQ(seen, (std::vector<int>{0, 5}));
    left.set(7);  // the old branch is no longer followed
    EXPECT_EQ(seen, (std::vector<int>{0, 5}));
    right.set(6);
    EXPECT_EQ(seen, (std::vector<int>{0, 5, 6}));
}

TEST(Effect, TriggerReRunsItsTrackers) {
    Trigger refresh;
    int runs = 0;
    Effect effect([&] {
        refresh.track();
        ++runs;
    });
    refresh.notify();
    refresh.notify();
    EXPECT_EQ(runs, 3);
}

TEST(Batch, EffectsRunOnceAfterTheOutermostBatch) {
    Signal<int> a(0);
    Signal<int> b(0);
    Trigger t;
    std::vector<int> sums;
    Effect effect([&] {
        t.track();
        sums.push_back(a.get() + b.get());
    });
    // Four notifications reach the effect here, yet it runs once, after the outer batch, and sees
    // 3 + 2 = 5. The intermediate sum 1 + 2 must not show up.
    batch([&] {
        a.set(1);
        batch([&] {
            b.set(2);
            t.notify();
        });
        EXPECT_EQ(sums, (std::vector<int>{0})) << "the inner batch must not run effects";
        a.set(3);
    });
    EXPECT_EQ(sums, (std::vector<int>{0, 5}));
    // batch hands back what its callable returns.
    EXPECT_EQ(batch([] { return 42; }), 42);
}

TEST(Batch, ValueChangedAndChangedBackStillRunsOnceAndSeesTheFinalValue) {
    Signal<int> a(0);
    std::vector<int> seen;
    Effect effect([&] { seen.push_back(a.get()); });
    // The first write schedules the effect, and writing the old value back does not cancel that.
    // Hence a second 0 in the list.
    batch([&] {
        a.set(1);
        a.set(0);
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));
}

TEST(Effect, DestroyedOrStoppedEffectNeverRunsAgain) {
    Signal<int> a(0);
    int runs = 0;
    {
        Effect effect([&] {
            (void)a.get();
            ++runs;
        });
        a.set(1);
    }
    a.set(2);
    EXPECT_EQ(runs, 2);

    Effect stopped([&] {
        (void)a.get();
        ++runs;
    });
    stopped.stop();
    EXPECT_FALSE(stopped.active());
    a.set(3);
    // The third run is the construction run of the second effect; neither a.set(2) nor a.set(3)
    // adds one.
    EXPECT_EQ(runs, 3);
}

TEST(Effect, DestroyingASignalItReadIsSafe) {
    auto owned = std::make_optional<Signal<int>>(1);
    Signal<int> other(0);
    int runs = 0;
    Effect effect([&] {
        // The callback outlives the signal, so it must test the optional before reading. The rerun
        // caused by other takes the empty path.
        if (owned) (void)owned->get();
        (void)other.get();
        ++runs;
    });
    owned.reset();
    other.set(1);
    EXPECT_EQ(runs, 2);
}

TEST(Effect, EffectDestroyedByAnEarlierEffectInTheSameUpdateDoesNotRun) {
    Signal<int> a(0);
    std::optional<Effect> victim;
    int victim_runs = 0;
    // Created before victim, so it runs first when both are pending. Its own construction run sees
    // a == 0 and leaves the still empty optional alone.
    Effect killer([&] {
        if (a.get() == 1) victim.reset();
    });
    victim.emplace([&] {
        (void)a.get();
        ++victim_runs;
    });
    a.set(1);
    EXPECT_EQ(victim_runs, 1);
}

TEST(Effect, EffectMayStopItselfDuringItsRun) {
    Signal<int> a(0);
    Signal<int> b(0);
    Effect self;
    int runs = 0;
    // The construction run happens before the assignment to self, while self is still empty. Since
    // a is 0 then, stop is first called in the second run, on the assigned effect.
    self = Effect([&] {
        ++runs;
        if (a.get() == 1) {
            self.stop();
            (void)b.get();  // read after being stopped: must not subscribe
        }
    });
    a.set(1);
    a.set(2);
    b.set(1);
    EXPECT_EQ(runs, 2);
}

TEST(Effect, PendingEffectsRunInCreationOrder) {
    Signal<int> a(0);
    std::vector<std::string> order;
    Effect first([&] { order.push_back("first" + std::to_string(a.get())); });
    Effect second([&] { order.push_back("second" + std::to_string(a.get())); });
    Effect third([&] { order.push_back("third" + std::to_string(a.get())); });
    // Drops the entries of the construction runs, leaving only the order of the shared update.
    order.clear();
    a.set(1);
    EXPECT_EQ(order, (std::vector<std::string>{"first1", "second1", "third1"}));
}

TEST(Effect, WritesFromAnEffectRunAfterItReturnsNotInsideIt) {
    Signal<int> source(0);
    Signal<int> derived(0);
    std::vector<std::string> log;
    Effect reader([&] { log.push_back("reader " + std::to_string(derived.get())); });
    // The construction run writes 0 over 0, which notifies nobody. After source becomes 4, derived
    // becomes 8, but reader waits until this callback has logged its last line.
    Effect writer([&] {
        derived.set(source.get() * 2);
        log.push_back("writer done");
    });
    log.clear();
    source.set(4);
    EXPECT_EQ(log, (std::vector<std::string>{"writer done", "reader 8"}));
}

TEST(Effect, EffectWritingWhatItReadsSettles) {
    // Clamps its own input, like a field that cuts text to a limit and writes it back.
    Signal<int> value(0);
    int runs = 0;
    Effect clamp([&] {
        ++runs;
        if (value.get() > 10) value.set(10);
    });
    value.set(50);
    EXPECT_EQ(value.peek(), 10);
    // One run from construction and one for 50. The write of 10 inside the callback does not
    // schedule the effect that made it.
    EXPECT_EQ(runs, 2);
    value.update([](int& v) { ++v; });  // 11, clamped back without re-running for its own write
    EXPECT_EQ(value.peek(), 10);
    EXPECT_EQ(runs, 3);
}

TEST(Effect, CycleBetweenEffectsIsCutOff) {
    Signal<int> ping(0);
    Signal<int> pong(0);
    int runs = 0;
    Effect a([&] {
        ++runs;
        pong.set(ping.get() + 1);
    });
    // The loop already starts here: b raises ping, which a read, and a raises pong in turn. The
    // values grow with each step, so equality never ends it and a limit on reruns has to.
    Effect b([&] {
        ++runs;
        ping.set(pong.get() + 1);
    });
    ping.set(100);  // each effect re-schedules the other forever
    EXPECT_LT(runs, 1000);
    // The graph still works afterwards.
    int later = 0;
    Signal<int> fresh(0);
    Effect c([&] { later = fresh.get(); });
    fresh.set(3);
    EXPECT_EQ(later, 3);
}

TEST(Effect, NestedEffectCreatedDuringARunIsIndependent) {
    Signal<int> outer_input(0);
    Signal<int> inner_input(0);
    int outer_runs = 0;
    int inner_runs = 0;
    Effect inner;
    Effect outer([&] {
        ++outer_runs;
        (void)outer_input.get();
        inner = Effect([&] {
            ++inner_runs;
            (void)inner_input.get();
        });
    });
    inner_input.set(1);  // only the inner effect read it
    EXPECT_EQ(outer_runs, 1);
    EXPECT_EQ(inner_runs, 2);
    outer_input.set(1);  // the outer run replaces the inner effect
    EXPECT_EQ(outer_runs, 2);
    EXPECT_EQ(inner_runs, 3);
}

TEST(Effect, SubscriptionsFollowAMovedSignalAndEffect) {
    Signal<int> original(0);
    Signal<int>* where = &original;
    int runs = 0;
    Effect first([&] {
        (void)where->get();
        ++runs;
    });
    std::vector<Signal<int>> cells;
    cells.push_back(std::move(original));
    where = &cells[0];
    // Both ends of the subscription have moved by now, so the write below must get from the
    // signal's new place to the effect's new handle.
    Effect moved = std::move(first);
    cells[0].set(1);
    EXPECT_EQ(runs, 2);
}

#ifndef NDEBUG
TEST(ReactiveDeathTest, UseFromAnotherThreadIsCaughtInDebugBuilds) {
    // This style runs the death test in a freshly started process instead of only forking, which
    // suits a statement that creates a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Signal<int> cell(0);
            std::thread other([&] { cell.set(1); });
            other.join();
        },
        "thread that created them");
}
#endif

}  // namespace
}  // namespace quillmark
