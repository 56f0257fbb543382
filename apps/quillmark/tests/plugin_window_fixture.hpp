// The plugin window tests' fixture: a main window on a manual clock with its settings, plugin log
// and plugin folder in a scratch folder, scripted dialogs, and plugins written to disk with
// modules compiled from WebAssembly text.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <fmt/format.h>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "files/file_commands.hpp"
#include "plugins/plugin_commands.hpp"
#include "plugins/plugin_events.hpp"
#include "plugins/plugin_menu.hpp"
#include "plugins/plugin_service.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "wat_module.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app::testing_plugins {

using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;
using quillmark::testing::wat_to_wasm;
using Sci = QsciScintillaBase;

// upper: ASCII letters upper-cased; shape: "a" → "xyz", two bytes → nothing, else "q";
// hello: "hello"; trap: a trap.
constexpr std::string_view fixture_module = R"((module
  (import "quillmark" "input_len" (func $input_len (result i32)))
  (import "quillmark" "read_input" (func $read_input (param i32 i32 i32) (result i32)))
  (import "quillmark" "write_output" (func $write_output (param i32 i32) (result i32)))
  (memory (export "memory") 1)
  (data (i32.const 16) "xyzqhello")
  (func $load (result i32) (local $n i32)
    (local.set $n (call $input_len))
    (drop (call $read_input (i32.const 0) (i32.const 1024) (local.get $n)))
    (local.get $n))
  (func $upper (export "upper") (result i32) (local $n i32) (local $i i32) (local $c i32)
    (local.set $n (call $load))
    (block $done (loop $next
      (br_if $done (i32.ge_u (local.get $i) (local.get $n)))
      (local.set $c (i32.load8_u (i32.add (i32.const 1024) (local.get $i))))
      (if (i32.and (i32.ge_u (local.get $c) (i32.const 97)) (i32.le_u (local.get $c) (i32.const 122)))
        (then (i32.store8 (i32.add (i32.const 1024) (local.get $i)) (i32.sub (local.get $c) (i32.const 32)))))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br $next)))
    (drop (call $write_output (i32.const 1024) (local.get $n)))
    (i32.const 0))
  (func (export "shape") (result i32) (local $n i32)
    (local.set $n (call $load))
    (if (i32.eq (local.get $n) (i32.const 2)) (then (drop (call $write_output (i32.const 16) (i32.const 0))) (return (i32.const 0))))
    (if (i32.eq (i32.load8_u (i32.const 1024)) (i32.const 97))
      (then (drop (call $write_output (i32.const 16) (i32.const 3))))
      (else (drop (call $write_output (i32.const 19) (i32.const 1)))))
    (i32.const 0))
  (func (export "hello") (result i32) (drop (call $write_output (i32.const 20) (i32.const 5))) (i32.const 0))
  (func (export "trap") (result i32) (unreachable))
  (export "ask" (func $upper))
  (export "spell" (func $upper))
  (export "compare" (func $upper)))
)";

// Turns each byte into a backslash and two hex digits, so quotes, backslashes, braces and UTF-8
// text can all sit inside a WebAssembly text string. For example, a" becomes \61\22. The loop
// variable is unsigned because a byte above 7f read as a signed char would format as a negative
// number.
inline std::string wat_bytes(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes) out += fmt::format("\\{:02x}", c);
    return out;
}

// A module whose exports each write a fixed text as their output.
inline std::string writer_module(const std::vector<std::pair<std::string, std::string>>& exports) {
    // Lays the texts end to end from address 0 and gives each export the address and byte length
    // of its own. With "ab" and "cde" the exports write (0, 2) and (2, 3). Export names go in
    // unescaped, so they must be plain text without quotes.
    std::string data, functions;
    std::size_t at = 0;
    for (const auto& [name, text] : exports) {
        data += fmt::format("(data (i32.const {}) \"{}\")\n", at, wat_bytes(text));
        functions += fmt::format(
            "(func (export \"{}\") (result i32) (drop (call $write_output (i32.const {}) (i32.const {}))) "
            "(i32.const 0))\n",
            name, at, text.size());
        at += text.size();
    }
    // The generated parts are passed as arguments, so braces inside them are not read as format
    // fields. Memory is 4 pages, 256 KiB, and all texts together must fit in it or the data
    // segments fall outside the memory.
    return quillmark::testing::wat_to_wasm(fmt::format(
        "(module (import \"quillmark\" \"write_output\" (func $write_output (param i32 i32) (result i32)))\n"
        "(memory (export \"memory\") 4)\n{}{})",
        data, functions));
}

// An event handler module: `echo` (and `echo2`) report the event JSON as their error; `command`
// dispatches each given editor command.
inline std::string event_module(const std::vector<std::string>& commands = {}) {
    // Commands are packed from address 0 as in writer_module, and the calls are generated in the
    // order given, so the module dispatches them in that order. With no commands both strings stay
    // empty and `command` just returns 0.
    std::string data, calls;
    std::size_t at = 0;
    for (const std::string& command : commands) {
        data += fmt::format("(data (i32.const {}) \"{}\")\n", at, wat_bytes(command));
        calls += fmt::format("(drop (call $dispatch (i32.const {}) (i32.const {})))\n", at, command.size());
        at += command.size();
    }
    // The event JSON is read to address 65536, the start of the second page, so it cannot
    // overwrite the command texts in the first. Command texts must therefore stay within 65536
    // bytes in total, and an event may use at most the other 64 KiB.
    return quillmark::testing::wat_to_wasm(fmt::format(R"((module
  (import "quillmark" "input_len" (func $input_len (result i32)))
  (import "quillmark" "read_input" (func $read_input (param i32 i32 i32) (result i32)))
  (import "quillmark" "dispatch_editor_command_v1" (func $dispatch (param i32 i32) (result i32)))
  (import "quillmark" "report_error" (func $report_error (param i32 i32) (result i32)))
  (memory (export "memory") 2)
  {}
  (func $echo (result i32) (local $n i32)
    (local.set $n (call $input_len))
    (drop (call $read_input (i32.const 0) (i32.const 65536) (local.get $n)))
    (drop (call $report_error (i32.const 65536) (local.get $n)))
    (i32.const 0))
  (export "echo" (func $echo))
  (export "echo2" (func $echo))
  (func (export "command") (result i32)
    {}
    (i32.const 0)))
)",
                                                       data, calls));
}

// The tests fill this by position, so the order of the fields matters. The defaults describe a
// command that replaces the selection and asks for no capability.
struct FixtureCommand {
    // `capabilities` is pasted between the brackets of a JSON array, so it must carry its own
    // quotes and commas, as in "a","b". The other fields are put between quotes unescaped and must
    // not contain a quote or backslash.
    std::string id, label, export_name, scope = "selection", result = "replace", capabilities;
};

// A test writes plugins to disk, calls reload_plugins to have them found, then starts commands
// through run or run_and_wait and checks the text, status, dialogs and log. Module results are
// handled on the event loop, so a test that wants one has to let the loop turn, which run_and_wait
// does.
class PluginWindowTest : public ::testing::Test {
protected:
    // `clock` is declared before `window`, and `window` before `state`: the launch state holds the
    // clock's address, and `state` refers to something the window owns. Reordering the members
    // would use them before they exist.
    PluginWindowTest() : window(main_window_config({}, Theme::light), launch(clock)), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        // From here on settings, log and plugins all point into the scratch folder, so a test's
        // writes do not reach the user's own files and tests do not see each other's.
        state.handles.settings.path = dir.path() / "settings.json";
        plugin_registry(state).log.emplace(dir.path() / "logs" / "plugins.jsonl");
        // The plugins shipped beside the test program stay out unless a test asks for them.
        plugin_registry(state).bundled_folder.reset();
        // Replaces the whole discovery result and not just its folder, so each test starts with an
        // empty plugin list and no issues until it calls reload_plugins.
        plugin_registry(state).discovery = PluginDiscovery{.user_plugin_folder = dir.path() / "plugins"};
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        // The raw pointer is taken before ownership moves into the window's state. It is valid
        // only as long as that state keeps these dialogs.
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        // Records the path in place of opening a file manager or editor, and returns success so
        // that the caller carries on as if the system had opened it.
        plugin_commands(state).open_with_system = [this](const std::filesystem::path& path) {
            opened.push_back(path);
            return std::expected<void, std::string>{};
        };
    }

    // Static because it runs while the members are still being built. It keeps the address of the
    // clock, so the clock passed in must outlive the window.
    static LaunchState launch(const ManualClock& clock) {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        launch.clock = &clock;
        return launch;
    }

    // Moves the manual clock on and runs the deferred steps that fell due.
    void pass(std::chrono::milliseconds time) {
        // The clock moves first, since run_due can only find steps whose time has already come.
        clock.advance(time);
        state.deferred().run_due();
    }

    // Only writes files; the window learns of the plugin at the next reload_plugins. `events` is
    // raw JSON for the inside of an array, and an empty `module` means the standard fixture
    // module.
    void write_plugin(const std::string& id, const std::string& name, const std::vector<FixtureCommand>& commands,
                      std::string_view events = "", std::string_view module = {}) {
        std::string list;
        for (const FixtureCommand& c : commands) {
            // Doubled braces come out as single JSON braces. The first field is the separator:
            // empty for the first command and a comma for later ones, so the list has no stray
            // comma at either end.
            list += fmt::format(
                R"({}{{"id":"{}","label":"{}","export":"{}","scope":"{}","result":"{}","capabilities":[{}]}})",
                list.empty() ? "" : ",", c.id, c.label, c.export_name, c.scope, c.result, c.capabilities);
        }
        dir.write("plugins/" + id + "/plugin.json",
                  fmt::format(R"({{"schema_version":1,"id":"{}","name":"{}","version":"1.0","description":"",)"
                              R"("module":"m.wasm","commands":[{}],"events":[{}]}})",
                              id, name, list, events));
        dir.write("plugins/" + id + "/m.wasm", module.empty() ? wasm : std::string(module));
    }

    // The standard fixture: one plugin with every command of the module.
    void write_text_tools() {
        // The order here is the order the menu test expects for the command rows. Commands that
        // leave out scope and result get the defaults, "selection" and "replace".
        write_plugin("text-tools", "Text Tools",
                     {{"upper", "Upper case", "upper"},
                      {"shape", "Shape", "shape"},
                      {"hello", "Say hello", "hello", "document", "message"},
                      {"trap", "Trap", "trap"},
                      {"ask", "Ask", "ask", "selection", "replace", R"("openai-responses")"},
                      {"spell", "Spelling", "spell", "document", "replace", R"("diagnostics-decorations-v1")"},
                      {"compare", "Compare", "compare", "document", "replace", R"("compare-documents-v1")"}});
        reload_plugins(state);
        // A load error is recorded as a failure of the running test with its own text, so a bad
        // fixture shows its cause ahead of the later checks that fail because of it.
        for (const PluginLoadError& error : plugin_registry(state).discovery.errors) ADD_FAILURE() << error.message;
    }

    // Dereferences the store's optional id unchecked, so a document must be active. view and text
    // build on it and follow whichever document is active at the time of the call.
    DocumentId active() { return *state.handles.document_store.active_id(); }
    EditorView& view() { return *state.document_views().view(active(), SplitPane::primary); }
    // Reads the editor buffer and not the Scintilla widget, so a check on it also shows that an
    // edit made through the view has reached the buffer.
    std::string text() { return state.document_views().buffer(active())->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    void set_text(const std::string& text) { view().SendScintilla(Sci::SCI_SETTEXT, 0ul, text.c_str()); }
    // The first region replaces the old selection and the others are added to it. Scintilla takes
    // the caret first and the anchor second, so the end of the pair is passed before its start.
    // Positions are byte offsets.
    void select(const std::vector<std::pair<long, long>>& regions) {
        for (std::size_t i = 0; i < regions.size(); ++i) {
            view().SendScintilla(i == 0 ? Sci::SCI_SETSELECTION : Sci::SCI_ADDSELECTION,
                                 static_cast<unsigned long>(regions[i].second), regions[i].first);
        }
    }
    // Gives the regions in Scintilla's own numbering, each as a start and end pair.
    std::vector<std::pair<long, long>> selections() {
        std::vector<std::pair<long, long>> regions;
        const long count = view().SendScintilla(Sci::SCI_GETSELECTIONS);
        for (long i = 0; i < count; ++i) {
            regions.emplace_back(view().SendScintilla(Sci::SCI_GETSELECTIONNSTART, static_cast<unsigned long>(i)),
                                 view().SendScintilla(Sci::SCI_GETSELECTIONNEND, static_cast<unsigned long>(i)));
        }
        return regions;
    }

    // The reference points into the registry's plugin list, so fetch it again after a reload. An
    // unknown id throws, which ends the test with a failure.
    const LoadedPlugin& plugin(std::string_view id) {
        for (const LoadedPlugin& p : plugin_registry(state).discovery.plugins) {
            if (p.manifest.id == id) return p;
        }
        throw std::runtime_error("no such plugin");
    }
    // Runs the command and waits (bounded) until its completion was handled.
    void run_and_wait(std::string_view plugin_id, std::string_view command_id) {
        // The count is taken before the command starts, so its completion cannot be missed. Use
        // this only for commands that run a module: refused commands and host capabilities do not
        // raise the counter, and the wait would last its full 30 seconds. A failed wait leaves
        // only this helper, not the calling test.
        const std::size_t before = plugin_commands(state).applied_completions;
        run(plugin_id, command_id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return plugin_commands(state).applied_completions > before; }, 30000));
    }
    void run(std::string_view plugin_id, std::string_view command_id) {
        const LoadedPlugin& p = plugin(plugin_id);
        // The command id must be in the plugin's manifest, because the result of the lookup is
        // dereferenced unchecked.
        run_plugin_command(state, p, *p.manifest.find_command(command_id));
    }

    // The Plugins menu as it is about to open: each item's text, "-" for a separator, "[x]" for a
    // disabled item, submenus indented under their title.
    std::vector<std::string> plugins_menu() {
        std::vector<std::string> items;
        // The Plugins menu is found by position, as the eleventh entry of the menu bar. Adding or
        // moving a menu before it means changing this index here and in menu_action.
        QMenu* menu = window.menuBar()->actions().at(10)->menu();
        emit menu->aboutToShow();
        // A lambda cannot name itself, so it is handed to itself as `self`. The return type is
        // spelled out because it could not be deduced while the body calls itself.
        const auto walk = [&](auto& self, QMenu& m, const std::string& indent) -> void {
            for (QAction* action : m.actions()) {
                if (action->isSeparator()) {
                    items.push_back(indent + "-");
                    continue;
                }
                items.push_back(indent + (action->isEnabled() ? "" : "[x] ") + action->text().toStdString());
                if (action->menu() != nullptr) self(self, *action->menu(), indent + "  ");
            }
        };
        walk(walk, *menu, "");
        return items;
    }
    // Looks through the submenus first and then the top level, and returns the first item whose
    // whole text matches, or null. It does not announce that the menu opens, so call plugins_menu
    // first when the rows must be up to date.
    QAction* menu_action(const std::string& text) {
        QMenu* menu = window.menuBar()->actions().at(10)->menu();
        for (QMenu* m : menu->findChildren<QMenu*>()) {
            for (QAction* action : m->actions()) {
                if (action->text().toStdString() == text) return action;
            }
        }
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == text) return action;
        }
        return nullptr;
    }

    ManualClock clock;
    // Declared before the window and so destroyed after it: the folder is still there while the
    // window shuts down.
    ScratchDir dir;
    const std::string wasm = wat_to_wasm(fixture_module);
    MainWindow window;
    AppState& state;
    // Not owned: the object belongs to the window's file commands.
    testing::ScriptedDialogs* dialogs = nullptr;
    std::vector<std::filesystem::path> opened;
};

}  // namespace quillmark::app::testing_plugins
