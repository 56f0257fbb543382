// Plugins end to end: the plugins of the profile named by -settingsDir load at start, and a
// plugin that reports every event it receives as its failure leaves a log entry for the opened,
// changed and saved file and for the shutdown, as a user types, saves with Ctrl+S and closes.
// A handler's editor command changes the opened file before the user saves it, a plugin the
// settings switch off hears nothing, and a host command chosen with the mouse from the Plugins
// menu switches live spell checking. A handler growing its table without end fails alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// Reads the event JSON and reports it as the handler's error.
constexpr std::string_view echo_module = R"((module
  (import "quillmark" "input_len" (func $input_len (result i32)))
  (import "quillmark" "read_input" (func $read_input (param i32 i32 i32) (result i32)))
  (import "quillmark" "report_error" (func $report_error (param i32 i32) (result i32)))
  (memory (export "memory") 1)
  (func $echo (result i32) (local $n i32)
    (local.set $n (call $input_len))
    (drop (call $read_input (i32.const 0) (i32.const 0) (local.get $n)))
    (drop (call $report_error (i32.const 0) (local.get $n)))
    (i32.const 0))
  (export "opened" (func $echo))
  (export "changed" (func $echo))
  (export "saved" (func $echo))
  (export "leaving" (func $echo)))
)";

// On a document's opening, inserts "HEADER" and a line break at its start: the document id and
// revision are copied from the event's JSON into an `insert_text` command.
constexpr std::string_view header_module = R"((module
  (import "quillmark" "input_len" (func $input_len (result i32)))
  (import "quillmark" "read_input" (func $read_input (param i32 i32 i32) (result i32)))
  (import "quillmark" "dispatch_editor_command_v1" (func $dispatch (param i32 i32) (result i32)))
  (memory (export "memory") 2)
  (data (i32.const 70000) "\"document_id\":")
  (data (i32.const 70100) "\"revision\":")
  (data (i32.const 70200) "[\"insert_text\",")
  (data (i32.const 70300) ",0,\"HEADER\\n\"]")
  ;; The index just past the first occurrence of the m bytes at p in the input's n bytes, else -1.
  (func $after (param $p i32) (param $m i32) (param $n i32) (result i32) (local $i i32) (local $j i32)
    (loop $next
      (if (i32.gt_s (i32.add (local.get $i) (local.get $m)) (local.get $n)) (then (return (i32.const -1))))
      (local.set $j (i32.const 0))
      (block $differs
        (loop $compare
          (if (i32.eq (local.get $j) (local.get $m)) (then (return (i32.add (local.get $i) (local.get $m)))))
          (br_if $differs (i32.ne (i32.load8_u (i32.add (local.get $i) (local.get $j)))
                                  (i32.load8_u (i32.add (local.get $p) (local.get $j)))))
          (local.set $j (i32.add (local.get $j) (i32.const 1)))
          (br $compare)))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br $next))
    (i32.const -1))
  (func $digits (param $from i32) (param $to i32) (result i32) (local $c i32)
    (loop $more
      (local.set $c (i32.load8_u (local.get $from)))
      (if (i32.and (i32.ge_u (local.get $c) (i32.const 48)) (i32.le_u (local.get $c) (i32.const 57)))
        (then
          (i32.store8 (local.get $to) (local.get $c))
          (local.set $from (i32.add (local.get $from) (i32.const 1)))
          (local.set $to (i32.add (local.get $to) (i32.const 1)))
          (br $more))))
    (local.get $to))
  (func $copy (param $from i32) (param $len i32) (param $to i32) (result i32)
    (loop $more
      (if (i32.gt_s (local.get $len) (i32.const 0))
        (then
          (i32.store8 (local.get $to) (i32.load8_u (local.get $from)))
          (local.set $from (i32.add (local.get $from) (i32.const 1)))
          (local.set $to (i32.add (local.get $to) (i32.const 1)))
          (local.set $len (i32.sub (local.get $len) (i32.const 1)))
          (br $more))))
    (local.get $to))
  (func (export "opened") (result i32) (local $n i32) (local $id i32) (local $revision i32) (local $at i32)
    (local.set $n (call $input_len))
    (drop (call $read_input (i32.const 0) (i32.const 0) (local.get $n)))
    (local.set $id (call $after (i32.const 70000) (i32.const 14) (local.get $n)))
    (local.set $revision (call $after (i32.const 70100) (i32.const 11) (local.get $n)))
    (if (i32.or (i32.lt_s (local.get $id) (i32.const 0)) (i32.lt_s (local.get $revision) (i32.const 0)))
      (then (return (i32.const 1))))
    (local.set $at (call $copy (i32.const 70200) (i32.const 15) (i32.const 80000)))
    (local.set $at (call $digits (local.get $id) (local.get $at)))
    (i32.store8 (local.get $at) (i32.const 44))
    (local.set $at (call $digits (local.get $revision) (i32.add (local.get $at) (i32.const 1))))
    (local.set $at (call $copy (i32.const 70300) (i32.const 14) (local.get $at)))
    (drop (call $dispatch (i32.const 80000) (i32.sub (local.get $at) (i32.const 80000))))
    (i32.const 0)))
)";

// The module imports nothing, so its code cannot reach the host: it returns 0 and ends. Whatever
// the log shows after the menu command is chosen therefore comes from the host acting on the
// capability the manifest declares for that command.
constexpr std::string_view empty_command_module = R"((module
  (memory (export "memory") 1)
  (func (export "spell") (result i32) (i32.const 0)))
)";

// A piece of a manifest, not whole JSON: the caller puts the opening brace and the other fields
// before it and the closing brace after it. The export names must match those of echo_module,
// where all four lead to the same function.
constexpr std::string_view every_event = R"("events":[)"
                                         R"({"event":"document-opened","export":"opened"},)"
                                         R"({"event":"text-changed","export":"changed"},)"
                                         R"({"event":"document-saved","export":"saved"},)"
                                         R"({"event":"shutdown-intent","export":"leaving"}])";

// Writes a plugin folder: its manifest, and its module compiled from the text.
bool write_plugin(const std::filesystem::path& folder, const std::string& manifest, std::string_view wat) {
    // Makes the missing parents too, so the first plugin written also creates the profile folder.
    // The first test counts on that when it later writes settings.json there, as an ofstream
    // creates no folders.
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "plugin.json") << manifest;
    // Each ofstream is a temporary that closes at the end of its statement, so the text is fully
    // on disk before wat2wasm reads it.
    std::ofstream(folder / "m.wat") << wat;
    // The output name has to stay m.wasm, the name the manifests give as their module. A module
    // that does not compile gives false, which ends the calling test before an editor is started.
    return run({"wat2wasm", (folder / "m.wat").string(), "-o", (folder / "m.wasm").string()}, {},
               std::chrono::seconds(30))
               .status == 0;
}

// The search resumes one character after the start of the last match, so overlapping matches
// count: "aa" occurs twice in "aaa". The log texts counted here cannot overlap themselves, so each
// count is a number of separate places in the log.
std::size_t occurrences(const std::string& text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

TEST(Plugins, OpenedHandlerEditsBeforeTheSaveDisabledPluginHearsNothingAndMenuCommandSwitchesSpelling) {
    ScratchFolder folder;
    const auto plugins = folder.path / "profile" / "plugins";
    // Opens the JSON object and ends with a comma, so each manifest below must go on with a field
    // and close the brace itself.
    const std::string head = R"({"schema_version":1,"version":"1.0","module":"m.wasm",)";
    // The manifest declares the editor command capability for the event whose handler sends a
    // command. With document id 7 and revision 3 the module sends
    // ["insert_text",7,3,0,"HEADER\n"], putting together 15 copied bytes, the first digits, a
    // comma (byte 44), the second digits and 14 copied bytes. If either key is absent from the
    // event, the handler returns 1 and sends nothing.
    ASSERT_TRUE(write_plugin(plugins / "header",
                             head + R"("id":"header","name":"Header","events":[{"event":"document-opened",)"
                                    R"("export":"opened","capabilities":["editor-commands-v1"]}]})",
                             header_module));
    ASSERT_TRUE(write_plugin(plugins / "echo", head + R"("id":"echo","name":"Echo",)" + std::string(every_event) + "}",
                             echo_module));
    // Same module and same events as the echo plugin, so the settings entry is what sets the two
    // apart and the silence of this one can be put down to it.
    ASSERT_TRUE(write_plugin(plugins / "deaf", head + R"("id":"deaf","name":"Deaf",)" + std::string(every_event) + "}",
                             echo_module));
    // The name and the label come back as menu rows further down: "Spell Helper" is the submenu
    // and "Spelling (document)" the command, its label followed by its scope. A change here needs
    // the same change there.
    ASSERT_TRUE(write_plugin(plugins / "spell",
                             head + R"("id":"spell","name":"Spell Helper","commands":[{"id":"spell",)"
                                    R"("label":"Spelling","export":"spell","scope":"document","result":"replace",)"
                                    R"("capabilities":["diagnostics-decorations-v1"]}],"events":[]})",
                             empty_command_module));
    // Names the plugin by the id in its manifest. It has to be written before the editor starts,
    // because plugins are loaded at start.
    std::ofstream(folder.path / "profile" / "settings.json") << R"({"disabled_plugin_ids":["deaf"]})";
    const auto file = folder.path / "notes.txt";
    std::ofstream(file, std::ios::binary) << "hello\n";

    // No file is given to wait for in the last argument, so the test finds the window itself and
    // stores its id in the editor object. The name "heard" is the ending the title pattern looks
    // for.
    EditorRun editor(folder.path, "heard", {file.string()}, std::nullopt);
    const std::string& display = editor.display.display();
    // The handler's edit may already have marked the title as modified: match either form.
    const auto ids = find_window_matching(editor.environment, "notes\\.txt \u2014 Quillmark \u2014 heard$", 60s);
    ASSERT_TRUE(ids.has_value());
    editor.window = std::stoul(*ids);
    ASSERT_TRUE(focus_window(display, *editor.window, 30s));
    // Nothing is typed, so the header lands whenever it comes; save until it is on disk.
    EXPECT_TRUE(wait_until(60s, [&] {
        (void)press_keys(editor.environment, {"ctrl+s"});
        // A save made before the header arrives writes plain "hello", so one key press would not
        // be enough. The comparison takes in the whole file, so a header inserted twice or in the
        // wrong place fails as well.
        return read_bytes(file) == "HEADER\nhello\n";
    })) << read_bytes(file);

    const auto log_path = folder.path / "profile" / "logs" / "plugins.jsonl";
    // Reads the file again at each call, so a wait that polls it sees entries added in the
    // meantime.
    const auto log_count = [&](std::string_view what) { return occurrences(read_bytes(log_path), what); };
    std::filesystem::create_directories("screenshots");
    // Plugins is three titles left of "File"; the plugin's submenu, then its command, are clicked.
    for (const char* state : {"enabled", "disabled"}) {
        // The order of the two states matters: the same command is chosen in both rounds, and the
        // first must switch live checking on and the second off.
        const std::string entry = std::string("live diagnostics ") + state + " by host capability";
        ASSERT_TRUE(choose_menu_rows(display, editor.environment, *editor.window, {"Left", "Left", "Left"},
                                     {"Spell Helper", "Spelling (document)"}));
        // Waiting here also keeps the rounds apart, since the second choice is made after the
        // first has been logged. Exactly one entry is wanted, so a command carried out twice
        // fails.
        EXPECT_TRUE(wait_until(30s, [&] { return log_count(entry) == 1; })) << entry;
    }

    const ProcessResult result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
    // Read after the editor has closed, so the check that the disabled plugin stayed silent covers
    // the shutdown event too.
    const std::string log = read_bytes(log_path);
    // The count for echo shows that this pattern does match the log's entries for handler runs.
    // Without it, the zero expected for the disabled plugin would also pass if the log's format
    // changed.
    EXPECT_GT(occurrences(log, R"("plugin_id":"echo","duration)"), 0u) << log;
    EXPECT_EQ(occurrences(log, R"("plugin_id":"deaf","duration)"), 0u) << log;
}

// Here echo is the one plugin in the profile, so nothing but the typing changes the text, and a
// single save is enough.
TEST(Plugins, ProfilePluginsLoadAndHearOpenChangeSaveAndShutdown) {
    ScratchFolder folder;
    const auto profile = folder.path / "profile";
    const auto plugin = profile / "plugins" / "echo";
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(plugin);
    std::ofstream(plugin / "plugin.json") << R"({"schema_version":1,"id":"echo","name":"Echo","version":"1.0",)"
                                             R"("module":"m.wasm","events":[)"
                                             R"({"event":"document-opened","export":"opened"},)"
                                             R"({"event":"text-changed","export":"changed"},)"
                                             R"({"event":"document-saved","export":"saved"},)"
                                             R"({"event":"shutdown-intent","export":"leaving"}]})";
    // The source text is kept outside the plugin's folder, which holds just the manifest and the
    // compiled module.
    std::ofstream(folder.path / "echo.wat") << echo_module;
    ASSERT_EQ(
        run({"wat2wasm", (folder.path / "echo.wat").string(), "-o", (plugin / "m.wasm").string()}, {}, 30s).status, 0);
    const auto file = folder.path / "notes.txt";
    std::ofstream(file, std::ios::binary) << "hello\n";

    EditorRun editor(folder.path, "plugins", {file.string()}, std::nullopt);
    const auto log_path = profile / "logs" / "plugins.jsonl";
    // The event's JSON is logged inside a JSON string, so its quotes carry backslashes there. That
    // is why the name searched for below is written with them, in a raw string.
    const auto log_has = [&](std::string_view text) { return read_bytes(log_path).find(text) != std::string::npos; };
    // The file's opening reaches the plugin once the file is the open document.
    ASSERT_TRUE(wait_until(60s, [&] { return log_has(R"(\"name\":\"notes.txt\")"); })) << read_bytes(log_path);
    editor.window = find_window(editor.display.display(), editor.title(file), 30s);
    ASSERT_TRUE(editor.window.has_value());
    ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
    // The caret is at the start of a newly opened file, so the typed letter comes before "hello".
    EXPECT_EQ(run({"xdotool", "type", "X"}, editor.environment, 10s).status, 0);
    EXPECT_EQ(run({"xdotool", "key", "ctrl+s"}, editor.environment, 10s).status, 0);
    EXPECT_TRUE(wait_until(30s, [&] { return read_bytes(file) == "Xhello\n"; })) << read_bytes(file);
    // The new bytes on disk do not prove that the plugin has been told of the save, so its log
    // entry is awaited separately before closing.
    EXPECT_TRUE(wait_until(30s, [&] { return log_has("event=document-saved"); }));
    const ProcessResult result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;

    // Taken after closing, because the shutdown event is raised by the close itself. The loop
    // below checks that each entry is present, not its order or how often it occurs.
    const std::string log = read_bytes(log_path);
    for (const char* entry : {"discovery_started", "plugin_loaded", "discovery_finished", "event=document-opened",
                              "event=text-changed", "event=document-saved", "event=shutdown-intent"}) {
        EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
    }
}

// A handler that grows its table without end is stopped at the element limit: its run fails, and
// the editor, with what was typed and not yet saved, goes on.
TEST(Plugins, AHandlerGrowingItsTableWithoutEndFailsAndTheTypedTextIsSaved) {
    ScratchFolder folder;
    // The table starts empty and each round asks for 65536 more elements. The result of table.grow
    // is dropped, so a refusal, which returns -1, does not end the loop, and the branch back has
    // no condition. The handler can therefore end only by being stopped from outside.
    ASSERT_TRUE(write_plugin(folder.path / "profile" / "plugins" / "grower",
                             R"({"schema_version":1,"version":"1.0","module":"m.wasm","id":"grower","name":"Grower",)"
                             R"("events":[{"event":"text-changed","export":"changed"}]})",
                             R"((module (memory (export "memory") 1) (table 0 funcref)
  (func (export "changed") (result i32)
    (loop $again (drop (table.grow 0 (ref.null func) (i32.const 65536))) (br $again))
    (i32.const 0))))"));
    const auto file = folder.path / "notes.txt";
    std::ofstream(file, std::ios::binary) << "hello\n";
    EditorRun editor(folder.path, "tables", {file.string()}, file);
    ASSERT_TRUE(editor.window.has_value());
    const auto log_path = folder.path / "profile" / "logs" / "plugins.jsonl";
    // The trailing space is part of the text expected in the file later. Typing several characters
    // may run the handler more than once, and the wait below needs just one failure.
    EXPECT_EQ(run({"xdotool", "type", "kept "}, editor.environment, 10s).status, 0);
    EXPECT_TRUE(wait_until(60s, [&] {
        return read_bytes(log_path).find("growth operation limited") != std::string::npos;
    })) << read_bytes(log_path);
    // Checked before saving, so an editor that went down with the handler is reported as such and
    // not as a missing save.
    EXPECT_TRUE(editor.process->running());
    EXPECT_TRUE(wait_until(30s, [&] {
        (void)press_keys(editor.environment, {"ctrl+s"});
        // Saving leaves the text as it is, so repeated saves write the same bytes and the loop can
        // press the keys until one takes effect.
        return read_bytes(file) == "kept hello\n";
    })) << read_bytes(file);
    // A zero status shows that the failed handler does not disturb an orderly exit either.
    const ProcessResult result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
