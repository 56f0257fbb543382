// The sandbox on host functions of the test's own: an allocation that fails inside a host call,
// while the module runs or while its start function does, ends the run with a text; the program
// and the next run go on.
#include "plugins/wasm_sandbox.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "wat_module.hpp"

namespace quillmark::wasm_sandbox {
namespace {

using quillmark::testing::wat_to_wasm;

RunOutcome run(const std::string& wat, const std::vector<HostFunction>& functions) {
    const std::string bytes = wat_to_wasm(wat);
    return run_export(RunRequest{bytes, "quillmark", &functions, "run", std::nullopt});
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

}  // namespace
}  // namespace quillmark::wasm_sandbox
