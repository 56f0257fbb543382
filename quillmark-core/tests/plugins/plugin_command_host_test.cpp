// The command host running real modules, compiled from WebAssembly text, from a plugin folder
// on disk: the import checks and their messages, the budget's traps, and the run's own refusals.
#include "quillmark/plugins/plugin_command_host.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <stop_token>
#include <thread>

#include "environment_override.hpp"
#include "model_answering_at_stop.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "test_paths.hpp"
#include "wat_module.hpp"

namespace quillmark {
namespace {

using testing::EnvironmentOverride;
using testing::ScratchDir;
using testing::wat_to_wasm;

// Writes plugin folders with freshly compiled WebAssembly modules to a scratch directory, runs
// their commands through run_plugin_command_module and compares one text per run. Module text goes
// through wat_to_wasm to write_plugin, which writes the manifest and the module and loads the
// manifest back; outcome then turns the output or the refusal into a string. Runs start from the
// bounds of still_run_bounds, and a test that needs a clock, a deadline, a stop check or a model
// sets it on its own options. Commands that ask the model also need the environment variables
// overridden while they run.
PluginCommandHostOptions still_options() {
    PluginCommandHostOptions options;
    options.bounds = testing::still_run_bounds();
    return options;
}

// The text format wants imports ahead of the module's own functions, memories and tables, so this
// block has to come before any body. The signatures have to match the host's, since a different
// one is refused as an incompatible import type. The $ names are what the bodies call.
constexpr std::string_view imports = R"(
  (import "quillmark" "report_error" (func $report_error (param i32 i32) (result i32)))
  (import "quillmark" "input_len" (func $input_len (result i32)))
  (import "quillmark" "editor_context_len" (func $ctx_len (result i32)))
  (import "quillmark" "read_editor_context" (func $read_ctx (param i32 i32 i32) (result i32)))
  (import "quillmark" "read_input" (func $read_input (param i32 i32 i32) (result i32)))
  (import "quillmark" "openai_response_len" (func $ai (param i32 i32 i32 i32 i32) (result i32)))
  (import "quillmark" "read_openai_response" (func $read_ai (param i32 i32 i32) (result i32)))
  (import "quillmark" "write_output" (func $write_output (param i32 i32) (result i32)))
)";

// One export per scenario; a failed host call returns -1, which the export turns into status 1
// so the run reports the message in the error slot.
constexpr std::string_view scenarios = R"(
  (memory (export "memory") 1)
  (data (i32.const 0) "\ff")
  (data (i32.const 16) "ab")
  (func $check (param i32) (result i32) (local.get 0) (i32.const -1) (i32.eq))
  (func (export "echo") (result i32) (local $n i32)
    (local.set $n (call $input_len))
    (if (call $check (call $read_input (i32.const 0) (i32.const 1024) (local.get $n))) (then (return (i32.const 1))))
    (drop (call $write_output (i32.const 1024) (local.get $n)))
    (i32.const 0))
  (func (export "read_offset_one") (result i32)
    (if (call $check (call $read_input (i32.const 1) (i32.const 1024) (call $input_len))) (then (return (i32.const 1))))
    (i32.const 0))
  (func (export "read_high_pointer") (result i32)
    (if (call $check (call $read_input (i32.const 0) (i32.const 0x80000000) (i32.const 0))) (then (return (i32.const 1))))
    (i32.const 0))
  (func (export "read_past_memory") (result i32)
    (if (call $check (call $read_input (i32.const 0) (i32.const 65535) (call $input_len))) (then (return (i32.const 1))))
    (i32.const 0))
  (func (export "context") (result i32) (local $n i32)
    (local.set $n (call $ctx_len))
    (if (call $check (local.get $n)) (then (return (i32.const 1))))
    (drop (call $read_ctx (i32.const 0) (i32.const 1024) (local.get $n)))
    (drop (call $write_output (i32.const 1024) (local.get $n)))
    (i32.const 0))
  (func (export "status_seven") (result i32) (i32.const 7))
  (func (export "status_minus_one") (result i32) (i32.const -1))
  (func (export "write_twice") (result i32)
    (drop (call $write_output (i32.const 16) (i32.const 1)))
    (drop (call $write_output (i32.const 17) (i32.const 1)))
    (i32.const 0))
  (func (export "no_output") (result i32) (i32.const 0))
  (func (export "bad_utf8") (result i32) (drop (call $write_output (i32.const 0) (i32.const 1))) (i32.const 0))
  (func (export "reported") (result i32) (drop (call $report_error (i32.const 16) (i32.const 2))) (i32.const 3))
  (func (export "report_then_ok") (result i32)
    (drop (call $report_error (i32.const 16) (i32.const 2)))
    (drop (call $write_output (i32.const 16) (i32.const 2)))
    (i32.const 0))
  (func (export "report_twice") (result i32)
    (drop (call $report_error (i32.const 16) (i32.const 1)))
    (drop (call $report_error (i32.const 17) (i32.const 1)))
    (i32.const 1))
  (func (export "report_limit") (result i32)
    (if (call $check (call $report_error (i32.const 100) (i32.const 4096))) (then (return (i32.const 9))))
    (i32.const 1))
  (func (export "report_over_limit") (result i32)
    (drop (call $report_error (i32.const 100) (i32.const 4097)))
    (i32.const 1))
  (func (export "report_bad_utf8") (result i32) (drop (call $report_error (i32.const 0) (i32.const 1))) (i32.const 1))
  (func (export "write_outside") (result i32) (drop (call $write_output (i32.const 65535) (i32.const 2))) (i32.const 1))
  (func (export "write_negative") (result i32) (drop (call $write_output (i32.const 0) (i32.const -1))) (i32.const 1))
  (func (export "spin") (result i32) (loop $again (br $again)) (i32.const 0))
  (func $recurse (result i32) (call $recurse))
  (func (export "recurse") (result i32) (call $recurse))
  (func $down (param $n i32) (result i32)
    (if (result i32) (i32.eqz (local.get $n)) (then (i32.const 0)) (else (call $down (i32.sub (local.get $n) (i32.const 1))))))
  (func (export "depth_999") (result i32) (drop (call $down (i32.const 998))) (drop (call $write_output (i32.const 16) (i32.const 1))) (i32.const 0))
  (func (export "depth_1001") (result i32) (call $down (i32.const 999)))
  (func (export "grow_to_limit") (result i32)
    (if (i32.ne (memory.grow (i32.const 511)) (i32.const 1)) (then (return (i32.const 5))))
    (drop (call $write_output (i32.const 16) (i32.const 2)))
    (i32.const 0))
  (func (export "grow_past_limit") (result i32) (drop (memory.grow (i32.const 512))) (i32.const 0))
  (func (export "grow_negative") (result i32) (drop (memory.grow (i32.const -1))) (i32.const 0))
  (func (export "out_of_bounds") (result i32) (i32.load (i32.const 70000)))
  (func (export "trap") (result i32) (unreachable))
  (func (export "takes_param") (param i32) (result i32) (i32.const 0))
  (func (export "gives_i64") (result i64) (i64.const 0))
  (func (export "gives_two") (result i32 i32) (i32.const 0) (i32.const 0))
  (func (export "ask") (result i32)
    (if (call $check (call $ai (i32.const 0) (i32.const 16) (i32.const 1) (i32.const 17) (i32.const 1))) (then (return (i32.const 1))))
    (drop (call $read_ai (i32.const 0) (i32.const 1024) (i32.const 2)))
    (drop (call $write_output (i32.const 1024) (i32.const 2)))
    (i32.const 0))
  (func (export "ask_flags_4") (result i32)
    (drop (call $ai (i32.const 4) (i32.const 0) (i32.const 0) (i32.const 0) (i32.const 0))) (i32.const 1))
  (func (export "ask_flags_2") (result i32)
    (drop (call $ai (i32.const 2) (i32.const 0) (i32.const 0) (i32.const 0) (i32.const 0))) (i32.const 1))
  (func (export "ask_twice") (result i32)
    (drop (call $ai (i32.const 0) (i32.const 16) (i32.const 1) (i32.const 17) (i32.const 1)))
    (if (call $check (call $ai (i32.const 0) (i32.const 16) (i32.const 1) (i32.const 17) (i32.const 1)))
      (then
        (drop (call $read_ai (i32.const 0) (i32.const 1024) (i32.const 2)))
        (drop (call $write_output (i32.const 1024) (i32.const 2)))
        (return (i32.const 0))))
    (i32.const 1))
)";

// The body goes in as an argument and not as part of the format string, so braces inside it would
// be left alone.
std::string module_text(std::string_view body = scenarios) { return fmt::format("(module {}{})", imports, body); }

// A plugin folder whose manifest lists one command per export, all with `capabilities`.
LoadedPlugin write_plugin(const ScratchDir& dir, const std::string& wasm, const std::vector<std::string>& exports,
                          std::string_view capabilities = "", std::string_view scope = "selection") {
    // The capabilities are pasted between the brackets as they are, so a caller passes finished
    // JSON such as "openai-responses" with its quotes, and commas between several.
    std::string commands;
    for (const auto& name : exports) {
        std::string id = name;
        // A command's id is its export's name with hyphens for underscores, so the export
        // read_offset_one is run as read-offset-one. The manifest keeps both names.
        std::ranges::replace(id, '_', '-');
        commands += fmt::format(R"({}{{"id":"{}","label":"L","export":"{}","scope":"{}","capabilities":[{}]}})",
                                commands.empty() ? "" : ",", id, name, scope, capabilities);
    }
    dir.write(
        "p/plugin.json",
        fmt::format(R"({{"schema_version":1,"id":"p","name":"P","version":"1","module":"m.wasm","commands":[{}]}})",
                    commands));
    // Every call writes to the same folder p. A plugin returned earlier from the same ScratchDir
    // then points at the newer module, so it has to be run before the next call.
    dir.write("p/m.wasm", wasm);
    auto loaded = load_plugin_manifest(dir / "p/plugin.json");
    // ASSERT macros need a function returning void, so the failure is recorded here and the caller
    // goes on with an empty plugin.
    if (!loaded) ADD_FAILURE() << loaded.error().text();
    return loaded ? *loaded : LoadedPlugin{};
}

// The "ok: " in front keeps a plugin's output apart from a refusal with the same words.
std::string outcome(const std::expected<PluginCommandResultValue, PluginError>& result) {
    return result ? "ok: " + result->text : result.error().text();
}

// Answers with the instructions followed by the input. The ask exports send the byte at 16 and the
// byte at 17, "a" and "b", so the answer is "ab", the two bytes they then read back.
class FakeModel final : public AgentModelClient {
public:
    mutable int calls = 0;
    std::expected<AgentResponse, std::string> request_agent_response(
        std::string_view instructions, std::string_view input, bool,
        const std::optional<std::vector<AgentDocument>>&) const override {
        ++calls;
        return AgentResponse{std::string(instructions) + std::string(input), {}};
    }
};

// The last name is in the manifest but not in the module, which differs from a command the
// manifest does not list. Names not given here cannot be run, even when the module exports them.
const std::vector<std::string> all_exports = {"echo",
                                              "read_offset_one",
                                              "read_high_pointer",
                                              "read_past_memory",
                                              "context",
                                              "status_seven",
                                              "status_minus_one",
                                              "write_twice",
                                              "no_output",
                                              "bad_utf8",
                                              "reported",
                                              "report_then_ok",
                                              "report_twice",
                                              "report_limit",
                                              "report_over_limit",
                                              "report_bad_utf8",
                                              "write_outside",
                                              "write_negative",
                                              "spin",
                                              "recurse",
                                              "depth_999",
                                              "depth_1001",
                                              "grow_to_limit",
                                              "grow_past_limit",
                                              "grow_negative",
                                              "out_of_bounds",
                                              "trap",
                                              "takes_param",
                                              "gives_i64",
                                              "gives_two",
                                              "missing_export"};

// A failed host call does not end the run. It returns -1 to the module and keeps its message,
// which is reported once the command returns a status other than 0: "reported" returns 3, yet the
// text is "ab" and not the status. With status 0 the message is dropped, as report-then-ok shows.
// A second report replaces the first message with a complaint of its own.
TEST(PluginCommandHost, ImportChecksStatusesAndTraps) {
    ScratchDir dir;
    // One module carries all scenarios, including exports with a wrong signature. Those are
    // refused only when they are run, so they do not get in the way of the others.
    const LoadedPlugin plugin = write_plugin(dir, wat_to_wasm(module_text()), all_exports);
    struct Case {
        std::string command;
        std::string expected;
    };
    // Stands before whatever goes wrong in a run. A missing output, output that is not UTF-8 and
    // an unknown command are reported without it.
    const std::string failed = "plugin execution failed: ";
    // "héllo" is six bytes, so six read from offset 1 pass its end, and six written at 65,535 pass
    // the 65,536-byte page. Depth counts the export as well: $down started with 998 makes 999
    // frames, 1,000 in all, and started with 999 it makes 1,001, one too many. Memory may grow
    // from 1 page by 511 to 512; growing by 512 ends the run, where plain WebAssembly would let
    // the module go on with -1. report-limit reads 4,096 bytes of untouched memory, hence the
    // zeros.
    const std::vector<Case> cases = {
        {"echo", "ok: héllo"},
        {"read-offset-one", failed + "read_input range is invalid"},
        {"read-high-pointer", failed + "read_input pointer is invalid"},
        {"read-past-memory", failed + "read_input destination is outside memory"},
        {"context", failed + "read-editor-context capability was not granted"},
        {"status-seven", failed + "command returned status 7"},
        {"status-minus-one", failed + "command returned status -1"},
        {"write-twice", "ok: a"},
        {"no-output", "plugin did not produce output"},
        {"bad-utf8", "plugin output is not valid UTF-8"},
        {"reported", failed + "ab"},
        {"report-then-ok", "ok: ab"},
        {"report-twice", failed + "plugin reported more than one error"},
        {"report-limit", failed + std::string(4096, '\0')},
        {"report-over-limit", failed + "plugin error exceeds the 4096-byte limit"},
        {"report-bad-utf8", failed + "plugin error is not valid UTF-8"},
        {"write-outside", failed + "write_output source is outside memory"},
        {"write-negative", failed + "write_output length is invalid"},
        {"spin", failed + "all fuel consumed by WebAssembly"},
        {"recurse", failed + "call stack exhausted"},
        {"depth-999", "ok: a"},
        {"depth-1001", failed + "call stack exhausted"},
        {"grow-to-limit", "ok: ab"},
        {"grow-past-limit", failed + "growth operation limited"},
        {"grow-negative", failed + "growth operation limited"},
        {"out-of-bounds", failed + "out of bounds memory access"},
        {"trap", failed + "wasm `unreachable` instruction executed"},
        {"takes-param", failed + "encountered an incorrect number of parameters"},
        {"gives-i64", failed + "encountered incorrect function result type"},
        {"gives-two", failed + "encountered an incorrect number of results"},
        {"missing-export", failed + "could not find exported function"},
        {"not-listed", "plugin command 'not-listed' was not found"},
    };
    // The empty braces stand for a default editor context and no agent snapshot. The cases follow
    // one another on the same plugin, so a trap or a spent budget in one must not show in the
    // next.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(run_plugin_command_module(plugin, c.command, "héllo", {}, {}, still_options())), c.expected)
            << c.command;
}

// Fuel is 5,000,000 units a run, one an interpreter step (a host call is one): a round of `$count`
// takes eight, its `br_if` back to the loop being two, so 624,000 rounds fit and 625,100 do not.
// Loops and recursion through calls, host calls and the table all end at the budget.
constexpr std::string_view budget_scenarios = R"(
  (memory (export "memory") 1)
  (data (i32.const 16) "ab")
  (func $count (param $n i32) (local $i i32)
    (loop $again (br_if $again (i32.ne (local.tee $i (i32.add (local.get $i) (i32.const 1))) (local.get $n)))))
  (func (export "count_624000") (result i32)
    (call $count (i32.const 624000)) (drop (call $write_output (i32.const 16) (i32.const 1))) (i32.const 0))
  (func (export "count_625100") (result i32)
    (call $count (i32.const 625100)) (drop (call $write_output (i32.const 16) (i32.const 1))) (i32.const 0))
  (func $leaf (result i32) (i32.const 0))
  (func (export "call_in_loop") (result i32) (loop $again (drop (call $leaf)) (br $again)) (i32.const 0))
  (func (export "host_call_in_loop") (result i32) (loop $again (drop (call $input_len)) (br $again)) (i32.const 0))
  (type $gives_i32 (func (result i32)))
  (table 1 funcref)
  (elem (i32.const 0) $bounce)
  (func $bounce (result i32) (call_indirect (type $gives_i32) (i32.const 0)))
  (func (export "indirect_recursion") (result i32) (call $bounce))
  (func $deep (param $n i32) (result i32)
    (if (result i32) (i32.eqz (local.get $n)) (then (call $count (i32.const 1000000)) (i32.const 0))
      (else (call $deep (i32.sub (local.get $n) (i32.const 1))))))
  (func (export "spin_deep") (result i32) (call $deep (i32.const 900)))
  (export "reexported_import" (func $input_len))
)";

TEST(PluginCommandHost, FuelAndCallDepthBudget) {
    ScratchDir dir;
    // The imports are needed here too: the counters write their output through the host, and two
    // exports use input_len, one calling it in a loop and one being the import itself.
    const LoadedPlugin plugin = write_plugin(dir, wat_to_wasm(module_text(budget_scenarios)),
                                             {"count_624000", "count_625100", "call_in_loop", "host_call_in_loop",
                                              "indirect_recursion", "spin_deep", "reexported_import"});
    struct Case {
        std::string command;
        std::string expected;
    };
    const std::string failed = "plugin execution failed: ";
    // 624,000 rounds take 4,992,000 units and leave 8,000 for the rest of the run, while 625,100
    // take 5,000,800. Recursion through the table meets the depth limit before its fuel is gone.
    // spin-deep stays below that limit with 901 frames of $deep, and its million rounds would need
    // 8,000,000 units, so there it is the fuel that ends the run.
    const std::vector<Case> cases = {
        {"count-624000", "ok: a"},
        {"count-625100", failed + "all fuel consumed by WebAssembly"},
        {"call-in-loop", failed + "all fuel consumed by WebAssembly"},
        {"host-call-in-loop", failed + "all fuel consumed by WebAssembly"},
        {"indirect-recursion", failed + "call stack exhausted"},
        {"spin-deep", failed + "all fuel consumed by WebAssembly"},
        // A host function exported again runs no WebAssembly and returns the input's length.
        {"reexported-import", failed + "command returned status 6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(run_plugin_command_module(plugin, c.command, "héllo", {}, {}, still_options())), c.expected)
            << c.command;
    // Every run starts with the whole budget.
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "count-624000", "", {}, {}, still_options())), "ok: a");
}

TEST(PluginCommandHost, EditorContextOnlyWithItsCapability) {
    ScratchDir dir;
    // Same module and export as in the import checks, where "context" was refused; only the
    // capability differs.
    const LoadedPlugin plugin = write_plugin(dir, wat_to_wasm(module_text()), {"context"}, R"("read-editor-context")");
    // What is not set here shows its default in the JSON: a null path, and 0 for the start of the
    // input and for the caret. Both lengths are 5 to agree with the input "hello".
    PluginEditorContext context;
    context.language = "Plain text";
    context.encoding = "UTF-8";
    context.line_ending = "LF";
    context.document_length_bytes = 5;
    context.input_end_bytes = 5;
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "context", "hello", context, {}, still_options())),
              "ok: {\"schema_version\":2,\"document_path\":null,\"language\":\"Plain text\",\"encoding\":\"UTF-8\","
              "\"line_ending\":\"LF\",\"document_length_bytes\":5,\"input_start_bytes\":0,\"input_end_bytes\":5,"
              "\"caret_offset_bytes\":0}");
    // 65,536 bytes of context run; one more is refused before the module is read.
    context.language = "";
    // Measures the JSON with an empty language. Each "x" adds exactly one byte because it needs no
    // escape, so limit minus base of them bring the text to the limit.
    const std::size_t base = write_plugin_editor_context_json(context).size();
    context.language = std::string(plugin_editor_context_byte_limit - base, 'x');
    EXPECT_EQ(write_plugin_editor_context_json(context).size(), plugin_editor_context_byte_limit);
    // The run cannot succeed even at the limit, since the module copies the context to address
    // 1,024 of a single page and 65,536 bytes do not fit there. Only the size refusal, which
    // begins with "plugin editor", is ruled out.
    EXPECT_FALSE(outcome(run_plugin_command_module(plugin, "context", "", context, {}, still_options()))
                     .starts_with("plugin editor"));
    // One more byte, and the refusal names the limit.
    context.language += 'x';
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "context", "", context, {}, still_options())),
              "plugin editor context is larger than 65536 bytes");
}

TEST(PluginCommandHost, RefusalsBeforeTheModuleRuns) {
    ScratchDir dir;
    LoadedPlugin plugin = write_plugin(dir, wat_to_wasm(module_text()), {"echo"});
    // Input of exactly the limit passes the size check and reaches the module. The message comes
    // from the module's own read, which tells the two refusals apart; one byte more is stopped by
    // the host.
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "echo", std::string(plugin_input_byte_limit, 'a'), {}, {},
                                                still_options())),
              "plugin execution failed: read_input destination is outside memory");  // runs; one page is too small
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "echo", std::string(plugin_input_byte_limit + 1, 'a'), {}, {},
                                                still_options())),
              "plugin input is larger than 8388608 bytes");

    // Makes the file one byte too long without writing a module of that size. The size is reported
    // although the content would no longer be a proper module either.
    std::filesystem::resize_file(plugin.module_path, plugin_module_byte_limit + 1);
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "echo", "", {}, {}, still_options())),
              "plugin module is larger than 4194304 bytes");
    // The folder and the manifest stay, so the missing file is noticed when the module is read for
    // the run.
    std::filesystem::remove(plugin.module_path);
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "echo", "", {}, {}, still_options())),
              "could not read plugin file: No such file or directory");
    // A module that does not exist is reported before the key is looked at.
    const EnvironmentOverride no_key("OPENAI_API_KEY", std::nullopt);
    // Changes the loaded manifest only, not the one on disk. The command now needs a key and has
    // none, so two things are wrong and the check shows which is reported first.
    plugin.manifest.commands[0].capabilities = {PluginCapability::openai_responses};
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "echo", "", {}, {}, still_options())),
              "could not read plugin file: No such file or directory");

    dir.write("p/m.wasm", "not wasm at all");
    // Without this the missing key could end the run, and the check would say nothing about the
    // module's bytes.
    plugin.manifest.commands[0].capabilities.clear();
    EXPECT_TRUE(outcome(run_plugin_command_module(plugin, "echo", "", {}, {}, still_options()))
                    .starts_with("plugin execution failed: "));
}

// A command whose body nests `levels` blocks.
std::string nested_blocks(int levels) {
    // Opens the blocks one by one and closes them with as many brackets after a single nop. The
    // blocks do no work, so only their depth can be refused.
    std::string open;
    for (int i = 0; i < levels; ++i) open += "(block ";
    return fmt::format(
        R"((module (memory (export "memory") 1) (func (export "run") (result i32) {}(nop){} (i32.const 0))))", open,
        std::string(static_cast<std::size_t>(levels), ')'));
}

// A start function and a command that each count to their number, eight units a round.
std::string counted_start(int start_rounds, int command_rounds) {
    // Both numbers have to be at least 1. The loop adds before it compares, so with 0 the counter
    // would have to wrap around through 2^32 before it matched. A caller that wants only one side
    // to count passes 1 for the other.
    return fmt::format(R"((module (memory (export "memory") 1)
  (func $count (param $n i32) (local $i i32)
    (loop $again (br_if $again (i32.ne (local.tee $i (i32.add (local.get $i) (i32.const 1))) (local.get $n)))))
  (func $s (call $count (i32.const {}))) (start $s)
  (func (export "run") (result i32) (call $count (i32.const {})) (i32.const 0))))",
                       start_rounds, command_rounds);
}

// A command over one table of `table` elements (limits as written), whose body `body` runs and
// then writes "ok" when it returned.
std::string table_module(std::string_view table, std::string_view body, std::string_view extra = "") {
    // `extra` goes between $f and the command, which is where start functions and element segments
    // are put. `body` must leave nothing on the stack, because the write and the status follow it
    // directly.
    return fmt::format(R"((module (import "quillmark" "write_output" (func $out (param i32 i32) (result i32)))
  (memory (export "memory") 1) (data (i32.const 0) "ok") (table {} funcref) (func $f) {}
  (func (export "run") (result i32) {} (drop (call $out (i32.const 0) (i32.const 2))) (i32.const 0))))",
                       table, extra, body);
}

// Tables are bounded like linear memory: the interpreter allocates every element a module asks
// for, so a table growing without end would take the editor down with it.
TEST(PluginCommandHost, TablesStayWithinTheirElementLimit) {
    ScratchDir dir;
    struct Case {
        std::string what;
        std::string wat;
        std::string expected;
    };
    // A module may meet this limit when it is loaded, in its start function or in the command; all
    // three are reported with this text in front.
    const std::string failed = "plugin execution failed: ";
    const std::string limited = failed + "growth operation limited";
    // The old size back, or the module stops at once.
    const auto grow_to = [](std::string_view delta, std::string_view old_size) {
        // table.grow gives back the size before the growth. A growth that quietly failed would
        // return -1 and run into unreachable, which has another text than the limit, so the cases
        // can tell the two apart.
        return fmt::format(
            "(if (i32.ne (table.grow 0 (ref.null func) (i32.const {})) (i32.const {})) (then unreachable))", delta,
            old_size);
    };
    // The limit is 1,048,576 elements, reached from 1 by growing 1,048,575. The loop adds 65,536
    // at a time, so its sixteenth growth reaches the limit and its seventeenth is refused. A delta
    // of -1 is read without sign, as 2^32 - 1. A declared maximum above the limit does no harm,
    // since only the size in use counts, while a table that declares 2 is held to 2. The last slot
    // has index 1,048,575, so a segment there fits and one a place further does not.
    const std::vector<Case> cases = {
        {"grows to the limit", table_module("1", grow_to("1048575", "1")), "ok: ok"},
        {"one element past it", table_module("1", grow_to("1048575", "1") + grow_to("1", "1048576")), limited},
        {"a loop of growths",
         table_module("0", "(loop $again (drop (table.grow 0 (ref.null func) (i32.const 65536))) (br $again))"),
         limited},
        {"a delta of 2^32 - 1", table_module("1", "(drop (table.grow 0 (ref.null func) (i32.const -1)))"), limited},
        {"past its own maximum", table_module("1 2", grow_to("1", "1") + grow_to("1", "2")), limited},
        {"a maximum above the limit", table_module("1 4294967295", grow_to("1048575", "1")), "ok: ok"},
        {"an initial size at the limit", table_module("1048576", ""), "ok: ok"},
        {"an initial size past it", table_module("1048577", ""),
         failed + "table minimum size of 1048577 elements exceeds table limits"},
        {"growth in the start function",
         table_module("0", "", "(func $s (drop (table.grow 0 (ref.null func) (i32.const 2000000)))) (start $s)"),
         limited},
        {"an element segment at the end", table_module("1048576", "", "(elem (i32.const 1048575) func $f)"), "ok: ok"},
        {"an element segment past the end", table_module("1048576", "", "(elem (i32.const 1048576) func $f)"),
         failed + "out of bounds table access: elem segment is out of bounds: [1048576, 1048577) >= max value "
                  "1048576"},
        {"a passive segment copied in after growing",
         table_module("0", grow_to("1048576", "0") + "(table.init 0 0 (i32.const 1048575) (i32.const 0) (i32.const 1))",
                      "(elem func $f)"),
         "ok: ok"},
    };
    for (const auto& c : cases) {
        // The folder is written again for each case, so a case is loaded and run before the next
        // is written.
        const LoadedPlugin plugin = write_plugin(dir, wat_to_wasm(c.wat), {"run"});
        EXPECT_EQ(outcome(run_plugin_command_module(plugin, "run", "", {}, {}, still_options())), c.expected) << c.what;
    }
}

// A command over 32 MiB of memory and a table of 1,048,576 elements whose body `body` runs and
// then writes "ok" when it returned.
std::string bulk_module(std::string_view body) {
    // 512 pages of 64 KiB are 32 MiB, the most a run may have. The "ok" is stored after the body
    // has run, because the fills overwrite address 0; 0x6b6f is written low byte first, so it
    // reads as "o" and then "k". The local $i is there for the loop that repeated() builds.
    return wat_to_wasm(fmt::format(R"((module {}
  (memory (export "memory") 512) (table 1048576 funcref)
  (func (export "run") (result i32) (local $i i32) {}
    (i32.store16 (i32.const 0) (i32.const 0x6b6f)) (drop (call $write_output (i32.const 0) (i32.const 2)))
    (i32.const 0))))",
                                   imports, body));
}

// `body` `times` times in a loop.
std::string repeated(std::string_view body, int times) {
    // Needs a local named $i that is still 0, as bulk_module declares it. The counter is not set
    // back, so a body can hold one such loop, and the count has to be at least 1 because the test
    // comes after the work.
    return fmt::format(
        "(loop $again {} (br_if $again (i32.ne (local.tee $i (i32.add (local.get $i) (i32.const 1))) "
        "(i32.const {}))))",
        body, times);
}

// Work that grows with a count costs a unit of fuel per 64 bytes it moves (per 8 table
// elements), taken before the work is done: a 32 MiB fill is 524,288 units, so nine fit in a run
// and the tenth is refused. A loop of fills, copies, table fills or 8 MiB reads of the input,
// each a single step, ends at the budget instead of running for half an hour.
TEST(PluginCommandHost, BulkWorkIsChargedByWhatItMoves) {
    ScratchDir dir;
    const std::string out_of_fuel = "plugin execution failed: all fuel consumed by WebAssembly";
    // The length is all 32 MiB of the memory: 33,554,432 / 64 = 524,288 units for one step.
    constexpr std::string_view fill = "(memory.fill (i32.const 0) (i32.const 7) (i32.const 33554432))";
    // Reads the whole input to address 0. The 8 MiB fit easily in this module's memory, so only
    // the charge can end a loop of these reads.
    constexpr std::string_view read = "(drop (call $read_input (i32.const 0) (i32.const 0) (call $input_len)))";
    struct Case {
        std::string what;
        std::string body;
        std::string expected;
    };
    // Nine fills cost 4,718,592 units, and a tenth would make 5,242,880. A copy of 16 MiB costs
    // 262,144, and a read of the input or a fill of the whole table 131,072, so each endless loop
    // is over after a few dozen rounds. The length -1 stands for 4,294,967,295 bytes, whose charge
    // would be far above the budget, yet the run has to report the memory trap and not the fuel.
    const std::vector<Case> cases = {
        {"nine fills of all memory", repeated(fill, 9), "ok: ok"},
        {"ten fills", repeated(fill, 10), out_of_fuel},
        {"fills without end", fmt::format("(loop $again {} (br $again))", fill), out_of_fuel},
        {"copies without end",
         "(loop $again (memory.copy (i32.const 0) (i32.const 16777216) (i32.const 16777216)) (br $again))",
         out_of_fuel},
        {"table fills without end",
         "(loop $again (table.fill 0 (i32.const 0) (ref.null func) (i32.const 1048576)) (br $again))", out_of_fuel},
        {"one read of the whole input", std::string(read), "ok: ok"},
        {"reads without end", fmt::format("(loop $again {} (br $again))", read), out_of_fuel},
        // Past the end of memory nothing is done, and the charge leaves the trap its own text.
        {"a fill past the end", "(memory.fill (i32.const 1) (i32.const 0) (i32.const -1))",
         "plugin execution failed: out of bounds memory access"},
    };
    // Exactly the largest input the host takes, so that one read moves as much as a read can.
    const std::string input(plugin_input_byte_limit, 'i');
    for (const auto& c : cases) {
        const LoadedPlugin plugin = write_plugin(dir, bulk_module(c.body), {"run"});
        EXPECT_EQ(outcome(run_plugin_command_module(plugin, "run", input, {}, {}, still_options())), c.expected)
            << c.what;
    }
}

// Each command asks the model first; `spin` then loops without end, `count` counts through some
// fifteen fuel slices and writes "ab".
constexpr std::string_view ask_then = R"(
  (memory (export "memory") 1)
  (data (i32.const 16) "ab")
  (func $ask (drop (call $ai (i32.const 0) (i32.const 16) (i32.const 1) (i32.const 17) (i32.const 1))))
  (func (export "spin") (result i32) (call $ask) (loop $again (br $again)) (i32.const 0))
  (func (export "count") (result i32) (local $i i32)
    (call $ask)
    (loop $again (br_if $again (i32.ne (local.tee $i (i32.add (local.get $i) (i32.const 1))) (i32.const 125000))))
    (drop (call $write_output (i32.const 16) (i32.const 2)))
    (i32.const 0))
)";

// A stop request from another thread ends a run at the next fuel slice, long before its fuel
// would; here it comes while the run waits on the model service, which it then leaves.
TEST(PluginCommandHost, AStopRequestCancelsARunningCommand) {
    ScratchDir dir;
    const LoadedPlugin plugin =
        write_plugin(dir, wat_to_wasm(module_text(ask_then)), {"spin"}, R"("openai-responses")");
    // Without a key the request is refused before a model client is used, and the run would not
    // reach the wait.
    const EnvironmentOverride key("OPENAI_API_KEY", "sk-1");
    std::stop_source stop;
    auto model = std::make_shared<testing::ModelAnsweringAtStop>();
    // The model waits on this token, so it has to have it before the thread starts. With the
    // default token no stop could ever wake the request.
    model->watch(stop.get_token());
    PluginCommandHostOptions options = still_options();
    // Hands out the one model the test keeps, so that wait_entered watches the same object the run
    // is waiting in.
    options.model_client_factory = [&](std::string, std::string) { return model; };
    // The run polls the same stop source the model waits on, so a single request reaches both.
    options.bounds.stop_requested = [token = stop.get_token()] { return token.stop_requested(); };
    std::string result;
    // The call blocks inside the model's request, so it needs a thread of its own. The result is
    // written there and read here only after join, which orders the two.
    std::thread run([&] { result = outcome(run_plugin_command_module(plugin, "spin", "", {}, {}, options)); });
    // An ASSERT would leave the test with the thread still joinable, and its destructor would then
    // end the whole program. This way the stop and the join follow in any case.
    EXPECT_TRUE(model->wait_entered());
    // Wakes the model, which still answers "ab". The command goes on into its endless loop and is
    // cancelled there, so it is the run and not the request that reports the stop.
    stop.request_stop();
    run.join();
    EXPECT_EQ(result, "plugin execution failed: WebAssembly run was cancelled");
}

// The time a run waits on the model service is bounded by the service's own time-outs and is not
// charged to the run's five seconds; the run's own time is.
TEST(PluginCommandHost, ModelRequestsWaitOutsideTheTimeLimit) {
    ScratchDir dir;
    const EnvironmentOverride key("OPENAI_API_KEY", "sk-1");
    // Declared before the model and the options, which refer to it, so that it outlives both.
    ManualClock clock;
    class SlowModel final : public AgentModelClient {
    public:
        explicit SlowModel(ManualClock& clock) : clock_(clock) {}
        std::expected<AgentResponse, std::string> request_agent_response(
            std::string_view, std::string_view, bool, const std::optional<std::vector<AgentDocument>>&) const override {
            // Twelve times the run's five seconds pass inside the request, without any real
            // waiting.
            clock_.advance(std::chrono::seconds(60));
            return AgentResponse{"ab", {}};
        }

    private:
        ManualClock& clock_;
    };
    auto model = std::make_shared<SlowModel>(clock);
    PluginCommandHostOptions options = still_options();
    options.model_client_factory = [&](std::string, std::string) { return model; };
    // The run reads the same clock that the model moves, otherwise the 60 seconds would not be
    // seen at all.
    options.bounds.clock = &clock;
    const LoadedPlugin plugin =
        write_plugin(dir, wat_to_wasm(module_text(ask_then)), {"count"}, R"("openai-responses")");
    // The count after the request is what makes this a test: 125,000 rounds, about 1,000,000
    // units, run over several fuel slices with the clock already 60 seconds further on.
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "count", "", {}, {}, options)), "ok: ab");
    // A deadline the run shares with others is its time as well.
    options.bounds.deadline = clock.now();
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "count", "", {}, {}, options)),
              "plugin execution failed: WebAssembly ran past the 5-second time limit");
}

TEST(PluginCommandHost, ModulesTheHostRefuses) {
    ScratchDir dir;
    struct Case {
        std::string wat;
        std::string expected;
    };
    // Faults in the module's form, in its start function and in its command are all reported with
    // this in front.
    const std::string failed = "plugin execution failed: ";
    // None of these modules writes output, so "plugin did not produce output" means that the
    // module was accepted and ran to its end. The pairs sit on either side of a limit: 4,096
    // nested blocks pass and 4,097 do not, and 400,000 rounds pass in the start function or in the
    // command but not in both, which would take 6,400,000 units. In the last case growing from 1
    // page by 2 stays far below the host's limit and is stopped by the module's own maximum of 2.
    const std::vector<Case> cases = {
        {R"((module (func (export "run") (result i32) (i32.const 0))))",
         failed + "plugin must export linear memory as 'memory'"},
        {R"((module (import "wasi_snapshot_preview1" "fd_write" (func (param i32 i32 i32 i32) (result i32)))
             (memory (export "memory") 1) (func (export "run") (result i32) (i32.const 0))))",
         failed + "unknown import: `wasi_snapshot_preview1::fd_write` has not been defined"},
        {R"((module (import "quillmark" "write_output" (func (param i32) (result i32)))
             (memory (export "memory") 1) (func (export "run") (result i32) (i32.const 0))))",
         failed + "incompatible import type for `quillmark::write_output`"},
        {R"((module (memory (export "memory") 1) (func $s (loop $l (br $l))) (start $s)
             (func (export "run") (result i32) (i32.const 0))))",
         failed + "all fuel consumed by WebAssembly"},
        // The start function and the command share one budget: 3,200,000 units each fit alone.
        {counted_start(400'000, 1), "plugin did not produce output"},
        {counted_start(1, 400'000), "plugin did not produce output"},
        {counted_start(400'000, 400'000), failed + "all fuel consumed by WebAssembly"},
        {R"((module (memory (export "memory") 1) (func $s (call $s)) (start $s)
             (func (export "run") (result i32) (i32.const 0))))",
         failed + "call stack exhausted"},
        {R"((module (memory (export "memory") 513) (func (export "run") (result i32) (i32.const 0))))",
         failed + "memory minimum size of 513 pages exceeds memory limits"},
        {R"((module (memory (export "memory") 1) (func (export "quillmark:start")) (func (export "run") (result i32) (i32.const 0))))",
         failed + "the export name `quillmark:start` is reserved"},
        {nested_blocks(4'096), "plugin did not produce output"},
        {nested_blocks(4'097), failed + "blocks nest deeper than 4096 levels"},
        {R"((module (memory (export "memory") 1 2) (func (export "run") (result i32) (drop (memory.grow (i32.const 2))) (i32.const 0))))",
         failed + "growth operation limited"},
    };
    // The label is cut to 200 characters because the nested blocks would fill the log.
    for (const auto& c : cases) {
        const LoadedPlugin plugin = write_plugin(dir, wat_to_wasm(c.wat), {"run"});
        EXPECT_EQ(outcome(run_plugin_command_module(plugin, "run", "", {}, {}, still_options())), c.expected)
            << c.wat.substr(0, 200);
    }
}

// A module whose command calls a function declaring `locals` i32 locals, written in binary: the
// text form would spell out every one.
std::string module_with_locals(std::uint32_t locals) {
    // Writes a number as WebAssembly's LEB128: seven bits to a byte, lowest first, with the high
    // bit set while more follow. 1,000,000 becomes c0 84 3d. The loop tests at its end so that 0
    // still gives one byte.
    const auto leb = [](std::size_t value) {
        std::string out;
        do {
            char byte = static_cast<char>(value & 0x7f);
            value >>= 7;
            if (value != 0) byte = static_cast<char>(byte | 0x80);
            out += byte;
        } while (value != 0);
        return out;
    };
    // A section is its id, the length of its body and the body. The length is counted from the
    // finished body, so a longer local count moves it along.
    const auto section = [&](char id, const std::string& body) { return std::string(1, id) + leb(body.size()) + body; };
    // All locals form one group, a count and a type, so the module stays a few bytes long however
    // many it declares.
    const std::string callee = "\x01" + leb(locals) + "\x7f\x0b";
    const std::string run("\x00\x10\x00\x41\x00\x0b", 6);  // no locals; call 0; i32.const 0; end
    // The lengths are given to the string constructors because the bytes contain zeros, at which a
    // plain literal would end. They have to be changed along with the literals. The format wants
    // these sections in rising order of their ids.
    return std::string("\0asm\1\0\0\0", 8) + section(1, std::string("\x02\x60\x00\x01\x7f\x60\x00\x00", 8)) +
           section(3, std::string("\x02\x01\x00", 3)) + section(5, std::string("\x01\x00\x01", 3)) +
           section(7, std::string("\x02\x06memory\x02\x00\x03run\x00\x01", 16)) +
           section(10, "\x02" + leb(callee.size()) + callee + leb(run.size()) + run);
}

// A command recursing `levels` deep through a function with a parameter and 2,000 locals.
std::string recursion_with_locals(int levels) {
    // The parameter and the 2,000 locals make 2,001 values a frame: 499 levels hold 998,499 and
    // 500 hold 1,000,500. The first call gets levels - 1 and the last gets 0, which makes `levels`
    // calls.
    std::string locals;
    for (int i = 0; i < 2'000; ++i) locals += " i32";
    return wat_to_wasm(fmt::format(R"((module (memory (export "memory") 1)
  (func $r (param $n i32) (result i32) (local{})
    (if (result i32) (i32.eqz (local.get $n)) (then (i32.const 0)) (else (call $r (i32.sub (local.get $n) (i32.const 1))))))
  (func (export "run") (result i32) (drop (call $r (i32.const {}))) (i32.const 0))))",
                                   locals, levels - 1));
}

// The frames on wabt's value stack hold at most 1,000,000 parameters and locals; a function whose
// frame alone is larger traps when called, without its locals ever being allocated.
TEST(PluginCommandHost, FramesAreBoundedByTheValueStack) {
    ScratchDir dir;
    struct Case {
        std::string wasm;
        std::string expected;
    };
    const std::string failed = "plugin execution failed: ";
    // The recursion goes 500 deep, well below the 1,000 frames allowed, so it is the number of
    // values that ends it, although the text is the same. The third case declares 268,435,455
    // locals, which would need more than 1 GiB at four bytes each.
    const std::vector<Case> cases = {
        {module_with_locals(1'000'000), "plugin did not produce output"},
        {module_with_locals(1'000'001), failed + "call stack exhausted"},
        {module_with_locals(0x0fff'ffff), failed + "call stack exhausted"},
        {recursion_with_locals(499), "plugin did not produce output"},  // 998,499 values
        {recursion_with_locals(500), failed + "call stack exhausted"},  // 1,000,500
    };
    for (const auto& c : cases) {
        const LoadedPlugin plugin = write_plugin(dir, c.wasm, {"run"});
        EXPECT_EQ(outcome(run_plugin_command_module(plugin, "run", "", {}, {}, still_options())), c.expected)
            << c.wasm.size();
    }
}

TEST(PluginCommandHost, ModelRequestsNeedTheCapabilityAndTheKey) {
    ScratchDir dir;
    const std::string wasm = wat_to_wasm(module_text());
    const std::string failed = "plugin execution failed: ";
    auto model = std::make_shared<FakeModel>();
    PluginCommandHostOptions options = still_options();
    std::vector<std::string> seen_settings;
    // Keeps what the host passes on after it has read the environment, so the test can check the
    // trimmed key and the chosen model name. The capture is by reference, so the options must not
    // outlive these variables.
    options.model_client_factory = [&](std::string key, std::string id) {
        seen_settings = {key, id};
        return model;
    };
    {
        // The key does not matter here: the command lacks the capability, and that is the message
        // the run gives. This plugin must be used before the next write_plugin, which puts another
        // manifest in the same folder.
        const LoadedPlugin plain = write_plugin(dir, wasm, {"ask"});
        EXPECT_EQ(outcome(run_plugin_command_module(plain, "ask", "", {}, {}, options)),
                  failed + "openai-responses capability was not granted");
    }
    const LoadedPlugin plugin =
        write_plugin(dir, wasm, {"ask", "ask_flags_4", "ask_flags_2", "ask_twice"}, R"("openai-responses")");
    struct EnvCase {
        std::optional<std::string> key, model;
        std::string expected;
    };
    // A key of blanks counts as not set, and blanks around a key are trimmed. A line break inside
    // it is refused, since the key goes into the Authorization header, where a break would start a
    // header of its own. The model name has one character too many in one case and a letter
    // outside ASCII in another; when it is blank the default is used.
    const std::vector<EnvCase> env_cases = {
        {std::nullopt, std::nullopt, failed + "OPENAI_API_KEY is not set; configure it before running this command"},
        {"   ", std::nullopt, failed + "OPENAI_API_KEY is not set; configure it before running this command"},
        {"sk-1\r\nX-Evil: 1", std::nullopt, failed + "OPENAI_API_KEY must be printable ASCII"},
        {"sk-1", std::string(129, 'm'), failed + "QUILLMARK_OPENAI_MODEL must be 1 to 128 ASCII characters"},
        {"sk-1", "modèle", failed + "QUILLMARK_OPENAI_MODEL must be 1 to 128 ASCII characters"},
        {" sk-1 ", "  ", "ok: ab"},
    };
    for (const auto& c : env_cases) {
        // Lives for one pass of the loop, so each case sets both variables itself.
        const EnvironmentOverride env({{"OPENAI_API_KEY", c.key}, {"QUILLMARK_OPENAI_MODEL", c.model}});
        EXPECT_EQ(outcome(run_plugin_command_module(plugin, "ask", "", {}, {}, options)), c.expected);
    }
    // The values come from the last case, " sk-1 " with a blank model name.
    EXPECT_EQ(seen_settings, (std::vector<std::string>{"sk-1", "gpt-5.6-luna"}));

    // Stays in force to the end of the test, with a model name of exactly the longest length
    // allowed.
    const EnvironmentOverride env({{"OPENAI_API_KEY", "sk-1"}, {"QUILLMARK_OPENAI_MODEL", std::string(128, 'm')}});
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "ask-flags-4", "", {}, {}, options)),
              failed + "OpenAI feature flags are invalid");
    // Bit 2 asks for the document tools, which need a capability of their own besides
    // openai-responses. Flag 4 above is no known bit and is refused as such.
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "ask-flags-2", "", {}, {}, options)),
              failed + "control-editor capability was not granted");
    // The loop above has already made a request through this model, so the count starts again.
    model->calls = 0;
    // The second request gets -1 without reaching the model, and the first answer can still be
    // read after it. The export gives status 0 only on that path; had the second request gone
    // through, it would have returned 1.
    EXPECT_EQ(outcome(run_plugin_command_module(plugin, "ask-twice", "", {}, {}, options)), "ok: ab");
    EXPECT_EQ(model->calls, 1);
}

TEST(PluginCommandHost, AgentSnapshotChecks) {
    ScratchDir dir;
    const std::string failed = "plugin execution failed: ";
    // echo does not ask the model. The control-editor capability alone is enough for the snapshot
    // to be demanded and checked.
    const LoadedPlugin plugin =
        write_plugin(dir, wat_to_wasm(module_text()), {"echo"}, R"("openai-responses","control-editor")");
    // The command declares openai-responses, so a key has to be present for the run to get as far
    // as its output.
    const EnvironmentOverride env({{"OPENAI_API_KEY", "sk-1"}, {"QUILLMARK_OPENAI_MODEL", std::nullopt}});
    // Document 0 is the active one, and the text is as many bytes long as asked.
    const auto document = [](std::uint64_t index, bool source, std::size_t text_bytes = 1) {
        return AgentDocument{index,      "d",    std::nullopt, "Plain text", std::string(text_bytes, 't'),
                             index == 0, source, false};
    };
    struct Case {
        std::optional<std::vector<AgentDocument>> snapshot;
        std::string expected;
    };
    std::vector<AgentDocument> many;
    // Only the first is the source, so that the number of documents is the only rule the 65 break.
    for (std::uint64_t i = 0; i < 65; ++i) many.push_back(document(i, i == 0));
    std::vector<AgentDocument> sixty_four(many.begin(), many.begin() + 64);
    std::vector<AgentDocument> heavy;
    // Each of the nine is within the limit for a single document, but together they hold 9 *
    // 1,048,576 = 9,437,184 bytes, more than the 8,388,608 allowed for all.
    for (std::uint64_t i = 0; i < 9; ++i) heavy.push_back(document(i, i == 0, agent_document_byte_limit));
    // The limits themselves pass, with 64 documents or one document of 1,048,576 bytes. An empty
    // snapshot is not the same as none: it is refused for having no source document, just as two
    // sources are.
    const std::vector<Case> cases = {
        {std::nullopt, failed + "control-editor command requires a bounded editor snapshot"},
        {many, failed + "agent snapshot exceeds the 64-document limit"},
        {sixty_four, "ok: x"},
        {std::vector{document(0, true, agent_document_byte_limit)}, "ok: x"},
        {std::vector{document(0, true, agent_document_byte_limit + 1)},
         failed + "agent document exceeds the 1048576-byte limit"},
        {std::vector<AgentDocument>{}, failed + "agent snapshot must identify exactly one source document"},
        {std::vector{document(0, true), document(1, true)},
         failed + "agent snapshot must identify exactly one source document"},
        {heavy, failed + "agent snapshot exceeds the 8388608-byte limit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(run_plugin_command_module(plugin, "echo", "x", {}, c.snapshot, still_options())), c.expected)
            << (c.snapshot ? c.snapshot->size() : 0);
    // Fixes the order of the fields, the escaped quote in the name, and null for a document
    // without text.
    EXPECT_EQ(
        write_documents_context_json({AgentDocument{3, "n\"", "/p", "C", std::nullopt, true, false, true}}),
        R"({"documents":[{"index":3,"name":"n\"","path":"/p","language":"C","text":null,"active":true,"source":false,"read_only":true}]})");
}

// A module whose command asks the model once (flags 0) and then writes `plan` as its output.
std::string plan_module(const std::string& plan) {
    // The plan is stored at 2,048, clear of the two bytes at 16, and has to fit in the rest of the
    // single page.
    return wat_to_wasm(fmt::format(R"((module {}
  (memory (export "memory") 1)
  (data (i32.const 16) "ab")
  (data (i32.const 2048) "{}")
  (func (export "plan") (result i32)
    (drop (call $ai (i32.const 0) (i32.const 16) (i32.const 1) (i32.const 17) (i32.const 1)))
    (drop (call $write_output (i32.const 2048) (i32.const {})))
    (i32.const 0)))
)",
                                   imports,
                                   [&] {
                                       std::string escaped;
                                       // Only quotes are escaped for the module text, so a plan
                                       // given here must not contain backslashes or control
                                       // characters. The length passed to write_output is that of
                                       // the plan itself, because the escapes are gone once the
                                       // text is compiled.
                                       for (const char c : plan)
                                           escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
                                       return escaped;
                                   }(),
                                   plan.size()));
}

TEST(PluginCommandHost, AutomationPlansFollowTheModelsActions) {
    ScratchDir dir;
    const std::string failed = "plugin execution failed: ";
    const EnvironmentOverride env({{"OPENAI_API_KEY", "sk-1"}, {"QUILLMARK_OPENAI_MODEL", std::nullopt}});
    class QueuingModel final : public AgentModelClient {
    public:
        std::expected<AgentResponse, std::string> request_agent_response(
            std::string_view, std::string_view, bool, const std::optional<std::vector<AgentDocument>>&) const override {
            using Kind = PluginAgentAction::Kind;
            // Three actions of the model's own, which the result has to list before those of the
            // plan.
            return AgentResponse{
                "r",
                {{Kind::create_document, 0, "m1"}, {Kind::create_document, 0, "m2"}, {Kind::activate_document, 0, ""}}};
        }
    };
    PluginCommandHostOptions options = still_options();
    options.model_client_factory = [](std::string, std::string) { return std::make_shared<QueuingModel>(); };
    const std::vector<AgentDocument> snapshot = {{0, "d", std::nullopt, "Plain text", "x", true, true, false}};
    const auto plan_with = [](int schema, int actions) {
        std::string list;
        // Numbers the texts p0, p1 and so on, so the order can be checked afterwards.
        for (int i = 0; i < actions; ++i) list += fmt::format("{}[\"create_document\",\"p{}\"]", i ? "," : "", i);
        return fmt::format("{{\"schema_version\":{},\"source_text\":\"new text\",\"actions\":[{}]}}", schema, list);
    };
    struct Case {
        std::string plan;
        std::string expected;
    };
    // Sixteen actions are the most a plan may hold. The plan with schema 2 is otherwise well
    // formed, so its version alone is refused. The last plan is 20 characters long, and its
    // missing field is noticed at the closing brace, hence column 20.
    const std::vector<Case> cases = {
        {plan_with(1, 16), "ok: new text"},
        {plan_with(2, 0), failed + "automation plan schema 2 is unsupported"},
        {plan_with(1, 17), failed + "automation plan has too many actions"},
        {"{\"schema_version\":1}",
         failed + "automation plan is invalid: missing field `source_text` at line 1 column 20"},
    };
    for (const auto& c : cases) {
        // With automation-v1 the output is read as a plan, so the text of the result is the plan's
        // source_text and not the JSON the module wrote.
        const LoadedPlugin plugin =
            write_plugin(dir, plan_module(c.plan), {"plan"}, R"("openai-responses","automation-v1")", "document");
        const auto result = run_plugin_command_module(plugin, "plan", "x", {}, snapshot, options);
        EXPECT_EQ(outcome(result), c.expected) << c.plan;
        if (result) {
            // Three actions from the model and sixteen from the plan: the model's are at 0 to 2
            // and the plan's at 3 to 18. The limit of sixteen holds for the plan alone, since 19
            // pass together.
            ASSERT_EQ(result->actions.size(), 19u);
            EXPECT_EQ(result->actions[0].text, "m1");
            EXPECT_EQ(result->actions[3].text, "p0");
            EXPECT_EQ(result->actions[18].text, "p15");
        }
    }
}

}  // namespace
}  // namespace quillmark
