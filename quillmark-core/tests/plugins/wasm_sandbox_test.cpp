// The sandbox on host functions of the test's own: an allocation that fails inside a host call,
// while the module runs or while its start function does, ends the run with a text; the program
// and the next run go on. A run that is cheap in fuel but long in time ends at its time limit, a
// stop request ends it early, and a host function's charge ends it out of fuel.
#include "plugins/wasm_sandbox.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "wat_module.hpp"

namespace quillmark::wasm_sandbox {
namespace {

using quillmark::testing::wat_to_wasm;

RunOutcome run(const std::string& wat, const std::vector<HostFunction>& functions,
               PluginRunBounds bounds = quillmark::testing::still_run_bounds()) {
    const std::string bytes = wat_to_wasm(wat);
    return run_export(RunRequest{bytes, "quillmark", &functions, "run", std::nullopt, std::move(bounds)});
}

TEST(WasmSandbox, AnAllocationFailureInAHostCallEndsTheRunNotTheProgram) {
    int calls = 0;
    const std::vector<HostFunction> functions = {
        {"exhaust", 0,
         [&](Caller&, const std::vector<std::int32_t>&) -> std::int32_t {
             ++calls;
             throw std::bad_alloc();
         }},
        {"answer", 0, [](Caller&, const std::vector<std::int32_t>&) { return 42; }},
    };
    const std::string imports = R"((import "quillmark" "exhaust" (func $exhaust (result i32)))
        (import "quillmark" "answer" (func $answer (result i32))))";
    struct Case {
        const char* what;
        std::string wat;
    };
    const std::vector<Case> cases = {
        {"in the export", "(module " + imports + R"((func (export "run") (result i32) (call $exhaust))))"},
        {"in the start function", "(module " + imports + R"((func $s (drop (call $exhaust))) (start $s)
            (func (export "run") (result i32) (call $answer))))"},
        {"deep in calls", "(module " + imports + R"((func $deep (param i32) (result i32)
              (if (result i32) (local.get 0) (then (call $deep (i32.sub (local.get 0) (i32.const 1))))
                  (else (call $exhaust))))
            (func (export "run") (result i32) (call $deep (i32.const 100)))))"},
    };
    for (const Case& c : cases) {
        const RunOutcome outcome = run(c.wat, functions);
        EXPECT_FALSE(outcome.status) << c.what;
        EXPECT_EQ(outcome.error, out_of_memory_text) << c.what;
    }
    EXPECT_EQ(calls, 3);
    // The module stopped at the failing call; a later run is whole.
    const RunOutcome fine =
        run("(module " + imports + R"((func (export "run") (result i32) (call $answer))))", functions);
    EXPECT_EQ(fine.status, 42);
}

constexpr std::string_view timed_module = R"((module
  (import "quillmark" "tick" (func $tick (result i32)))
  (import "quillmark" "work" (func $work (result i32)))
  (import "quillmark" "charge_all" (func $charge_all (result i32)))
  (func (export "ticks") (result i32)
    (loop $again (br_if $again (i32.lt_s (call $tick) (i32.const 200000)))) (i32.const 0))
  (func (export "work") (result i32) (loop $again (drop (call $work)) (br $again)) (i32.const 0))
  (func (export "charge") (result i32) (call $charge_all))))";

// Runs an export of `timed_module` on a manual clock: `tick` moves the clock a millisecond on (a
// wait on the model service with `on_service`), `work` is a second's work charged at 100,000
// units, `charge_all` charges a whole budget; `calls` counts the first two.
struct TimedRun {
    ManualClock clock;
    int calls = 0;
    PluginRunBounds bounds{&clock, std::nullopt, {}};

    RunOutcome run(std::string_view name, HostWait wait = HostWait::none) {
        const std::vector<HostFunction> functions = {
            {"tick", 0,
             [this](Caller&, const std::vector<std::int32_t>&) {
                 clock.advance(std::chrono::milliseconds(1));
                 return ++calls;
             },
             wait},
            {"work", 0,
             [this](Caller& caller, const std::vector<std::int32_t>&) {
                 if (!caller.charge(100'000)) return -1;
                 clock.advance(std::chrono::seconds(1));
                 return ++calls;
             }},
            {"charge_all", 0,
             [](Caller& caller, const std::vector<std::int32_t>&) { return caller.charge(fuel_per_run) ? 0 : -1; }},
        };
        const std::string bytes = wat_to_wasm(timed_module);
        return run_export(RunRequest{bytes, "quillmark", &functions, name, std::nullopt, bounds});
    }
};

TEST(WasmSandbox, TimeStopRequestsAndChargesEndARun) {
    const std::string past_time = "WebAssembly ran past the 5-second time limit";
    {
        // 200 seconds in a fifth of the fuel: the run ends at its first look at the clock past the
        // fifth second.
        TimedRun timed;
        EXPECT_EQ(timed.run("ticks").error, past_time);
        EXPECT_GE(timed.calls, 5000);
        EXPECT_LT(timed.calls, 200000);
    }
    {
        // The same seconds spent waiting on the model service are not the run's.
        TimedRun timed;
        EXPECT_EQ(timed.run("ticks", HostWait::on_service).status, 0);
        EXPECT_EQ(timed.calls, 200000);
    }
    {
        // A deadline shared with other runs ends this one too, before it starts when it has passed.
        TimedRun timed;
        timed.bounds.deadline = timed.clock.now();
        EXPECT_EQ(timed.run("ticks", HostWait::on_service).error, past_time);
        EXPECT_EQ(timed.calls, 0);
    }
    {
        TimedRun timed;
        timed.bounds.stop_requested = [&] { return timed.calls >= 3; };
        EXPECT_EQ(timed.run("ticks", HostWait::on_service).error, "WebAssembly run was cancelled");
        EXPECT_LT(timed.calls, 200000);
    }
    {
        // A host function's work is paid in fuel, not in steps, so its charges look at the clock:
        // the run ends at its fifth second, inside its first slice, with fuel to spare.
        TimedRun timed;
        EXPECT_EQ(timed.run("work").error, past_time);
        EXPECT_LE(timed.calls, 6);
    }
    TimedRun timed;
    EXPECT_EQ(timed.run("charge").error, "all fuel consumed by WebAssembly");
}

}  // namespace
}  // namespace quillmark::wasm_sandbox
