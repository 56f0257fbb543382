// Events as handlers see them, and handlers run from WebAssembly text: dispatch checks, the
// batch check, and the run's own refusals.
#include "quillmark/plugins/plugin_event_host.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "test_paths.hpp"
#include "wat_module.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;
using testing::wat_to_wasm;

// Small handlers are assembled from WebAssembly text, written to a scratch folder with a manifest,
// and run through run_plugin_event_handler against a fixed event and snapshot. These declarations
// open each such module, since the text format wants imports before other definitions. The
// exported memory of 32 pages is 2 MiB, enough for a command just over the 1052672-byte limit. The
// outcome helper turns success or failure into one string, so tests compare exact texts. Other
// cases call the event writer, the snapshot builder and the command reader directly, without a
// module.
constexpr std::string_view event_imports = R"(
  (import "quillmark" "input_len" (func $input_len (result i32)))
  (import "quillmark" "read_input" (func $read_input (param i32 i32 i32) (result i32)))
  (import "quillmark" "dispatch_editor_command_v1" (func $dispatch (param i32 i32) (result i32)))
  (import "quillmark" "report_error" (func $report_error (param i32 i32) (result i32)))
  (memory (export "memory") 32))";

// Every byte is escaped, so quotes in the JSON cannot end the WebAssembly string literal: a double
// quote becomes \22 and an opening brace \7b. The loop variable is unsigned because a negative
// char would be formatted with a minus sign.
std::string wat_string(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes) out += fmt::format("\\{:02x}", c);
    return out;
}

// A handler that dispatches each command in turn, ignoring results, then returns `status`.
std::string dispatching_module(const std::vector<std::string>& commands, int status = 0) {
    std::string data, calls;
    std::size_t at = 0;
    for (const auto& command : commands) {
        // Commands are packed end to end from address 0, and the running offset is the address of
        // the next one. After commands of 40 and 20 bytes the third would start at 60.
        data += fmt::format("(data (i32.const {}) \"{}\")\n", at, wat_string(command));
        // The drop is needed because the call leaves a result on the stack. As the handler ignores
        // that result, a refused command shows up only if the host itself records the failure.
        calls += fmt::format("(drop (call $dispatch (i32.const {}) (i32.const {})))\n", at, command.size());
        at += command.size();
    }
    return wat_to_wasm(fmt::format("(module {}\n{}(func (export \"on_event\") (result i32)\n{}(i32.const {})))",
                                   event_imports, data, calls, status));
}

// The capabilities are pasted into the manifest as JSON text, so callers pass the quotes too, and
// an empty string gives an empty list. Each call overwrites the same folder p, so a plugin
// returned earlier in the test then points at the newer module.
LoadedPlugin write_plugin(const ScratchDir& dir, const std::string& wasm, std::string_view capabilities) {
    dir.write("p/plugin.json",
              fmt::format(R"({{"schema_version":1,"id":"p","name":"P","version":"1","module":"m.wasm",)"
                          R"("events":[{{"event":"text-changed","export":"on_event","capabilities":[{}]}}]}})",
                          capabilities));
    dir.write("p/m.wasm", wasm);
    auto loaded = load_plugin_manifest(dir / "p/plugin.json");
    // The ASSERT macros need a function returning void, so the failure is recorded here and an
    // empty plugin is returned to let the caller go on.
    if (!loaded) ADD_FAILURE() << loaded.error().text();
    return loaded ? *loaded : LoadedPlugin{};
}

QueuedPluginEvent text_changed_event() {
    QueuedPluginEvent event;
    event.sequence = 7;
    event.event.kind = PluginEventKind::text_changed;
    // Document 3 at revision 12 matches the first row of the snapshot below. The quotes in the
    // name exercise JSON escaping, and the path is there to be withheld from handlers without the
    // capability to see it.
    event.event.document = DocumentEventInfo{"notes \"1\".txt", "Plain text", "/home/u/notes.txt", 3, 12, false};
    event.event.previous_revision = 11;
    return event;
}

// The columns are id, revision, length in bytes and read-only. The cases below rely on these
// numbers: document 3 takes an insert at offset 10 but not at 11, document 4 refuses writes,
// document 9 is at revision 6, and there is no document 5.
const EditorSnapshot snapshot = {{3, 12, 10, false}, {4, 6, 0, true}, {9, 6, 5, false}};

// Command types are listed in the order returned, so a comparison also checks that the batch keeps
// the order of dispatch.
std::string outcome(const std::expected<std::vector<PluginEditorCommand>, PluginEventError>& result) {
    if (!result) return result.error().text();
    std::string text = "ok:";
    for (const auto& command : result.value()) text += fmt::format(" {}", editor_command_type_name(command.kind));
    return text;
}

TEST(PluginEvents, EventJsonIsByteExact) {
    EXPECT_EQ(write_plugin_event_json(text_changed_event()),
              R"({"schema_version":1,"sequence":7,"event":{"type":"text_changed","document":{"document_id":3,)"
              R"("revision":12,"name":"notes \"1\".txt","path":"/home/u/notes.txt","language":"Plain text",)"
              R"("read_only":false},"previous_revision":11}})");
    // A default event is a shutdown. It carries no document, and the writer leaves that member out
    // entirely instead of writing null.
    QueuedPluginEvent shutdown;
    shutdown.sequence = 8;
    EXPECT_EQ(write_plugin_event_json(shutdown),
              R"({"schema_version":1,"sequence":8,"event":{"type":"shutdown_intent"}})");
    QueuedPluginEvent selection;
    selection.event.kind = PluginEventKind::selection_changed;
    // Text outside ASCII is written as it is, while the tab becomes an escape. A missing path is
    // written as null, so the member is present either way.
    selection.event.document = DocumentEventInfo{"Ünïcode\t", "C", std::nullopt, 1, 2, true};
    selection.event.anchor_bytes = 4;
    selection.event.active_bytes = 9;
    EXPECT_EQ(write_plugin_event_json(selection),
              R"({"schema_version":1,"sequence":0,"event":{"type":"selection_changed","document":{"document_id":1,)"
              R"("revision":2,"name":"Ünïcode\t","path":null,"language":"C","read_only":true},"anchor_bytes":4,)"
              R"("active_bytes":9}})");
    QueuedPluginEvent theme;
    theme.event.kind = PluginEventKind::theme_changed;
    theme.event.theme = "dark";
    EXPECT_EQ(write_plugin_event_json(theme),
              R"({"schema_version":1,"sequence":0,"event":{"type":"theme_changed","theme":"dark"}})");
}

TEST(PluginEvents, SnapshotTakesFocusDocumentsFirst) {
    DocumentManager manager;
    std::vector<DocumentId> ids;
    for (int i = 0; i < 70; ++i) {
        DocumentContent content;
        // Document i holds i bytes, so a length in the snapshot tells which document it came from.
        content.text = Rope(std::string(static_cast<std::size_t>(i), 'x'));
        ids.push_back(*manager.add_document_entry(std::move(content), {.read_only = i == 69}));
    }
    // The focus list holds an unknown id and a repeat, and both are dropped. That leaves documents
    // 69 and 3 in front, then 62 others in the manager's order: indexes 0 to 62 without 3. Entry
    // 63 is therefore document 62.
    const EditorSnapshot focused = plugin_document_snapshot(manager, {ids[69], 12345, ids[69], ids[3]});
    ASSERT_EQ(focused.size(), 64u);
    EXPECT_EQ(focused[0].document_id, ids[69]);
    EXPECT_EQ(focused[0].length_bytes, 69u);
    EXPECT_TRUE(focused[0].read_only);
    EXPECT_EQ(focused[1].document_id, ids[3]);
    EXPECT_EQ(focused[2].document_id, ids[0]);
    EXPECT_EQ(focused[63].document_id, ids[62]);
    // An unknown focus id takes up no slot, so the list simply starts with the manager's first
    // document.
    const EditorSnapshot unknown_focus = plugin_document_snapshot(manager, {999});
    EXPECT_EQ(unknown_focus.front().document_id, ids[0]);
    EXPECT_EQ(unknown_focus.front().revision, manager.documents().front().text_revision);
}

TEST(PluginEvents, CommandReaderForms) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // Objects may give their fields in any order, but each must appear exactly once and no others
    // may be added, even ones another command uses, such as text on show_message. The array form
    // is positional and needs the exact number of values. Negative ids and text after the closing
    // brace are refused as well.
    const std::vector<Case> cases = {
        {R"({"document_id":3,"type":"insert_text","expected_revision":12,"offset_bytes":0,"text":"x"})", true},
        {R"({"type":"insert_text","document_id":3,"expected_revision":12,"offset_bytes":0,"text":"x","extra":1})",
         false},
        {R"({"type":"insert_text","document_id":3,"offset_bytes":0,"text":"x"})", false},
        {R"({"type":"insert_text","document_id":3,"document_id":3,"expected_revision":12,"offset_bytes":0,"text":"x"})",
         false},
        {R"(["insert_text",3,12,0,"x"])", true},
        {R"(["insert_text",3,12,0])", false},
        {R"(["insert_text",3,12,0,"x","y"])", false},
        {R"({"type":"show_message","message":"m"})", true},
        {R"({"type":"show_message","message":"m","text":"t"})", false},
        {R"({"type":"explode"})", false},
        {R"({"type":"save_document","document_id":-3,"expected_revision":1})", false},
        {R"({"type":"save_document","document_id":3,"expected_revision":1} x)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read_plugin_editor_command(c.text).has_value(), c.accepted) << c.text;
    // In the array form the values after the type are document, expected revision, anchor and
    // active end. This pins the last two, which could be swapped without any parse error.
    const auto command = read_plugin_editor_command(R"(["set_selection",9,6,1,5])");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->anchor_bytes, 1u);
    EXPECT_EQ(command->active_bytes, 5u);
}

TEST(PluginEvents, HandlerRunsAndTheirFailures) {
    ScratchDir dir;
    // The quotes are part of the value, because write_plugin pastes it into a JSON list.
    const std::string granted = R"("editor-commands-v1")";
    // Failures during the run carry this prefix. The repeated target does not, because that check
    // looks at the whole batch once the handler has finished.
    const std::string failed = "plugin event execution failed: ";
    struct Case {
        std::vector<std::string> commands;
        std::string capabilities;
        // This is what the handler returns. Anything but 0 fails the run, even when its commands
        // were accepted, as the last case shows with -1.
        int status;
        std::string expected;
    };
    std::vector<std::string> seventeen;
    // Creating a document names no existing target, so neither the snapshot checks nor the
    // repeated-target check can fire before the count of 16 is passed.
    for (int i = 0; i < 17; ++i) seventeen.push_back(R"({"type":"create_document","text":""})");
    // The expected texts follow from the snapshot. Closing document 9 at revision 5 is stale
    // because the snapshot has 6, and document 5 counts as closed because it is absent. The
    // unknown field is reported at column 46, which, counting from 1, is the colon after its key.
    const std::vector<Case> cases = {
        {{R"({"type":"insert_text","document_id":3,"expected_revision":12,"offset_bytes":10,"text":"x"})",
          R"({"type":"show_message","message":"hi"})", R"(["set_selection",9,6,0,5])"},
         granted,
         0,
         "ok: insert_text show_message set_selection"},
        {{R"({"type":"show_message","message":"hi"})"},
         "",
         0,
         failed + "editor-commands-v1 capability was not granted"},
        {{R"({"type":"insert_text","document_id":3,"expected_revision":12,"offset_bytes":11,"text":"x"})"},
         granted,
         0,
         failed + "invalid plugin editor command: insert offset is outside the target document"},
        {{R"({"type":"save_document","document_id":4,"expected_revision":6})"},
         granted,
         0,
         failed + "invalid plugin editor command: document 4 is read-only"},
        {{R"({"type":"close_document","document_id":5,"expected_revision":6})"},
         granted,
         0,
         failed + "plugin editor command targets closed document 5"},
        {{R"({"type":"close_document","document_id":9,"expected_revision":5})"},
         granted,
         0,
         failed + "plugin editor command targets stale document 9 revision 5; current revision is 6"},
        {{R"({"type":"activate_document","document_id":3,"expected_revision":12})",
          R"({"type":"save_document","document_id":3,"expected_revision":12})"},
         granted,
         0,
         "invalid plugin editor command: event command batch targets document 3 more than once"},
        {seventeen, granted, 0, failed + "event handler exceeded the 16-command limit"},
        {{fmt::format(R"({{"type":"show_message","message":"{}"}})", std::string(4097, 'm'))},
         granted,
         0,
         failed + "invalid plugin editor command: message exceeds the 4096-byte limit"},
        {{R"({"type":"show_message","message":"hi","extra":1})"},
         granted,
         0,
         failed + "editor command JSON is invalid: unknown field `extra` at line 1 column 46"},
        {{}, granted, 3, failed + "event handler returned status 3"},
        {{R"({"type":"show_message","message":"hi"})"}, granted, -1, failed + "event handler returned status -1"},
    };
    for (const auto& c : cases) {
        // The module is rebuilt in the same folder for each case, so it must be run before the
        // next round overwrites it.
        const LoadedPlugin plugin = write_plugin(dir, dispatching_module(c.commands, c.status), c.capabilities);
        EXPECT_EQ(
            outcome(run_plugin_event_handler(plugin, text_changed_event(), snapshot, testing::still_run_bounds())),
            c.expected)
            << (c.commands.empty() ? "" : c.commands.front().substr(0, 80));
    }
}

TEST(PluginEvents, CommandSizeLimitAtTheBoundary) {
    ScratchDir dir;
    // One show_message command of exactly `size` bytes built in memory by the handler.
    const auto run_with = [&](std::size_t size) {
        const std::string head = R"({"type":"show_message","message":")";
        const std::string tail = R"("})";
        // The head is 34 bytes and the tail 2, so a command at the limit of 1052672 bytes needs
        // 1052636 bytes of filler.
        const std::size_t fill = size - head.size() - tail.size();
        // The handler writes the filler itself, which keeps it out of the module file. Byte 109 is
        // the letter m. The 16-bit store is little-endian, so 0x7d22 puts down 22 and then 7d, the
        // closing quote and brace held in tail.
        const std::string wat = fmt::format(
            R"((module {} (data (i32.const 0) "{}")
                (func (export "on_event") (result i32)
                  (memory.fill (i32.const {}) (i32.const 109) (i32.const {}))
                  (i32.store16 (i32.const {}) (i32.const 0x7d22))
                  (drop (call $dispatch (i32.const 0) (i32.const {})))
                  (i32.const 0))))",
            event_imports, wat_string(head), head.size(), fill, head.size() + fill, size);
        return outcome(run_plugin_event_handler(write_plugin(dir, wat_to_wasm(wat), R"("editor-commands-v1")"),
                                                text_changed_event(), snapshot, testing::still_run_bounds()));
    };
    // The length passes; the message inside is what is then refused.
    EXPECT_EQ(run_with(editor_command_byte_limit),
              "plugin event execution failed: invalid plugin editor command: message exceeds the 4096-byte limit");
    // One byte more and the length check refuses the command before its contents are looked at,
    // hence the different message.
    EXPECT_EQ(run_with(editor_command_byte_limit + 1),
              "plugin event execution failed: editor command exceeds the 1052672-byte limit");
}

// A handler pays for the bytes it has parsed (a unit per 8), failed or not: dispatching the
// largest command without end ends at the budget. A deadline that has passed (the exit's, shared
// by its shutdown handlers) ends a handler before it runs.
TEST(PluginEvents, HandlersPayForWhatTheHostParsesAndKeepTheirDeadline) {
    ScratchDir dir;
    // No data is placed in memory, so each dispatch sends 1052672 zero bytes, which is not JSON.
    // At one unit per 8 bytes that costs 131584 units a call. The final constant is not reached,
    // but the function needs it to have a result of the declared type.
    const std::string wat = fmt::format(R"((module {}
        (func (export "on_event") (result i32)
          (loop $again (drop (call $dispatch (i32.const 0) (i32.const {}))) (br $again))
          (i32.const 0))))",
                                        event_imports, editor_command_byte_limit);
    const LoadedPlugin plugin = write_plugin(dir, wat_to_wasm(wat), R"("editor-commands-v1")");
    // The budget message is expected, not the JSON error of the first dispatch, so running out of
    // fuel takes precedence over a refused command.
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, text_changed_event(), snapshot, testing::still_run_bounds())),
              "plugin event execution failed: all fuel consumed by WebAssembly");
    // The deadline is the current time, so it has passed by the time the run checks it. The same
    // endless module is used, so if the deadline were ignored the result would be the fuel message
    // instead.
    const PluginRunBounds passed{&system_clock(), system_clock().now(), {}};
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, text_changed_event(), snapshot, passed)),
              "plugin event execution failed: WebAssembly ran past the 5-second time limit");
}

TEST(PluginEvents, WhatTheHandlerSeesAndEarlyRefusals) {
    ScratchDir dir;
    // The handler reports the event JSON it read, so the run's error shows it.
    const std::string echo = wat_to_wasm(fmt::format(R"((module {}
        (func (export "on_event") (result i32) (local $n i32)
          (local.set $n (call $input_len))
          (drop (call $read_input (i32.const 0) (i32.const 0) (local.get $n)))
          (drop (call $report_error (i32.const 0) (local.get $n)))
          (i32.const 0))))",
                                                     event_imports));
    QueuedPluginEvent event = text_changed_event();
    // Without read-editor-context the handler sees the path as null, although the event passed in
    // still has it. The second run grants the capability and gets the full event.
    QueuedPluginEvent without_path = event;
    without_path.event.document->path.reset();
    EXPECT_EQ(
        outcome(run_plugin_event_handler(write_plugin(dir, echo, ""), event, snapshot, testing::still_run_bounds())),
        "plugin event execution failed: " + write_plugin_event_json(without_path));
    EXPECT_EQ(outcome(run_plugin_event_handler(write_plugin(dir, echo, R"("read-editor-context")"), event, snapshot,
                                               testing::still_run_bounds())),
              "plugin event execution failed: " + write_plugin_event_json(event));

    // The refusals from here on lack the execution prefix, since they come before the handler
    // runs. The echo module would otherwise answer with the event text.
    const LoadedPlugin plugin = write_plugin(dir, echo, "");
    event.schema_version = 2;
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, event, snapshot, testing::still_run_bounds())),
              "plugin event schema 2 is unsupported");
    event = text_changed_event();
    // The manifest from write_plugin subscribes to text-changed alone, so changing the kind is
    // enough to be refused.
    event.event.kind = PluginEventKind::document_saved;
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, event, snapshot, testing::still_run_bounds())),
              "plugin does not subscribe to document-saved");
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, text_changed_event(), {{1, 1, 1, false}, {1, 2, 2, false}},
                                               testing::still_run_bounds())),
              "invalid editor snapshot: editor snapshot contains duplicate document id 1");
    EditorSnapshot large;
    // The ids are all different, so the duplicate check cannot fire and the count of 65 is what
    // gets refused.
    for (std::uint64_t i = 0; i < 65; ++i) large.push_back({i, 1, 1, false});
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, text_changed_event(), large, testing::still_run_bounds())),
              "invalid editor snapshot: editor snapshot exceeds the 64-document limit");
    // The event is rebuilt because the changed kind from above would be refused first, before its
    // size mattered.
    event = text_changed_event();
    // The name alone is 65536 bytes, so with the rest of the JSON around it the event must be over
    // the limit.
    event.event.document->name = std::string(plugin_event_byte_limit, 'n');
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, event, snapshot, testing::still_run_bounds())),
              "plugin event exceeds the 65536-byte limit");
    // The plugin was loaded while its module was small. Changing the file afterwards shows that
    // the module is read and its size checked at each run, not kept from loading.
    std::filesystem::resize_file(plugin.module_path, plugin_module_byte_limit + 1);
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, text_changed_event(), snapshot, testing::still_run_bounds())),
              "plugin module is larger than 4194304 bytes");
    std::filesystem::remove(plugin.module_path);
    EXPECT_EQ(outcome(run_plugin_event_handler(plugin, text_changed_event(), snapshot, testing::still_run_bounds())),
              "could not read plugin module: No such file or directory");
}

}  // namespace
}  // namespace quillmark
