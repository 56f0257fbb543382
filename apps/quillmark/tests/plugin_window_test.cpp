// Plugins in the window, with real plugin folders on disk whose modules are compiled from
// WebAssembly text: the Plugins menu, switching plugins on and off, Plugin Admin's texts, and
// module commands run on their own threads whose results are applied only to unchanged ranges.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <fmt/format.h>

#include "app/main_window.hpp"
#include "documents/document_commands.hpp"
#include "documents/document_views.hpp"
#include "documents/editor_buffer.hpp"
#include "files/file_commands.hpp"
#include "plugins/plugin_admin.hpp"
#include "plugins/plugin_commands.hpp"
#include "plugins/plugin_menu.hpp"
#include "scripted_dialogs.hpp"
#include "test_paths.hpp"
#include "ui/plain_label.hpp"
#include "wat_module.hpp"

namespace quillmark::app {
namespace {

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

struct FixtureCommand {
    std::string id, label, export_name, scope = "selection", result = "replace", capabilities;
};

class PluginWindowTest : public ::testing::Test {
protected:
    PluginWindowTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        state.handles.settings.path = dir.path() / "settings.json";
        state.handles.plugins.log.emplace(dir.path() / "logs" / "plugins.jsonl");
        state.handles.plugins.discovery.user_plugin_folder = dir.path() / "plugins";
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        plugin_commands(state).open_with_system = [this](const std::filesystem::path& path) {
            opened.push_back(path);
            return std::expected<void, std::string>{};
        };
    }

    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }

    void write_plugin(const std::string& id, const std::string& name, const std::vector<FixtureCommand>& commands,
                      std::string_view events = "") {
        std::string list;
        for (const FixtureCommand& c : commands) {
            list += fmt::format(
                R"({}{{"id":"{}","label":"{}","export":"{}","scope":"{}","result":"{}","capabilities":[{}]}})",
                list.empty() ? "" : ",", c.id, c.label, c.export_name, c.scope, c.result, c.capabilities);
        }
        dir.write("plugins/" + id + "/plugin.json",
                  fmt::format(R"({{"schema_version":1,"id":"{}","name":"{}","version":"1.0","description":"",)"
                              R"("module":"m.wasm","commands":[{}],"events":[{}]}})",
                              id, name, list, events));
        dir.write("plugins/" + id + "/m.wasm", wasm);
    }

    // The standard fixture: one plugin with every command of the module.
    void write_text_tools() {
        write_plugin("text-tools", "Text Tools",
                     {{"upper", "Upper case", "upper"},
                      {"shape", "Shape", "shape"},
                      {"hello", "Say hello", "hello", "document", "message"},
                      {"trap", "Trap", "trap"},
                      {"ask", "Ask", "ask", "selection", "replace", R"("openai-responses")"},
                      {"spell", "Spelling", "spell", "document", "replace", R"("diagnostics-decorations-v1")"},
                      {"compare", "Compare", "compare", "document", "replace", R"("compare-documents-v1")"}});
        reload_plugins(state);
        for (const PluginLoadError& error : state.handles.plugins.discovery.errors) ADD_FAILURE() << error.message;
    }

    DocumentId active() { return *state.handles.document_store.active_id(); }
    EditorView& view() { return *state.document_views().view(active(), SplitPane::primary); }
    std::string text() { return state.document_views().buffer(active())->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    void set_text(const std::string& text) { view().SendScintilla(Sci::SCI_SETTEXT, 0ul, text.c_str()); }
    void select(const std::vector<std::pair<long, long>>& regions) {
        for (std::size_t i = 0; i < regions.size(); ++i) {
            view().SendScintilla(i == 0 ? Sci::SCI_SETSELECTION : Sci::SCI_ADDSELECTION,
                                 static_cast<unsigned long>(regions[i].second), regions[i].first);
        }
    }
    std::vector<std::pair<long, long>> selections() {
        std::vector<std::pair<long, long>> regions;
        const long count = view().SendScintilla(Sci::SCI_GETSELECTIONS);
        for (long i = 0; i < count; ++i) {
            regions.emplace_back(view().SendScintilla(Sci::SCI_GETSELECTIONNSTART, static_cast<unsigned long>(i)),
                                 view().SendScintilla(Sci::SCI_GETSELECTIONNEND, static_cast<unsigned long>(i)));
        }
        return regions;
    }

    const LoadedPlugin& plugin(std::string_view id) {
        for (const LoadedPlugin& p : state.handles.plugins.discovery.plugins) {
            if (p.manifest.id == id) return p;
        }
        throw std::runtime_error("no such plugin");
    }
    // Runs the command and waits (bounded) until its completion was handled.
    void run_and_wait(std::string_view plugin_id, std::string_view command_id) {
        const std::size_t before = plugin_commands(state).applied_completions;
        run(plugin_id, command_id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return plugin_commands(state).applied_completions > before; }, 30000));
    }
    void run(std::string_view plugin_id, std::string_view command_id) {
        const LoadedPlugin& p = plugin(plugin_id);
        run_plugin_command(state, p, *p.manifest.find_command(command_id));
    }

    // The Plugins menu as it is about to open: each item's text, "-" for a separator, "[x]" for a
    // disabled item, submenus indented under their title.
    std::vector<std::string> plugins_menu() {
        std::vector<std::string> items;
        QMenu* menu = window.menuBar()->actions().at(10)->menu();
        emit menu->aboutToShow();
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

    ScratchDir dir;
    const std::string wasm = wat_to_wasm(fixture_module);
    MainWindow window;
    AppState& state;
    testing::ScriptedDialogs* dialogs = nullptr;
    std::vector<std::filesystem::path> opened;
};

TEST_F(PluginWindowTest, MenuListsPluginsIssuesAndCommandsAndFollowsTheEnabledState) {
    reload_plugins(state);
    EXPECT_EQ(plugins_menu(),
              (std::vector<std::string>{"Plugin Admin…", "Open Plugins Folder…", "Reload Plugins", "Open Plugin Log",
                                        "Open Plugin Log Folder…", "-", "[x] No plugins found"}));
    write_text_tools();
    write_plugin("quiet", "Quiet", {}, R"({"event":"document-opened","export":"hello"})");
    dir.write("plugins/broken/plugin.json", "{");
    reload_plugins(state);
    EXPECT_EQ(status(),
              "Reloaded 2 plugins; 1 issue — user:broken: " + state.handles.plugins.discovery.errors.front().message);
    const std::vector<std::string> items = plugins_menu();
    const std::vector<std::string> tail(items.begin() + 6, items.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "[x] 1 plugin issue — open Plugin Admin for details",
                        "● Quiet 1.0",
                        "  [x] quiet · 0 commands · 1 event",
                        "  Disable Quiet",
                        "● Text Tools 1.0",
                        "  [x] text-tools · 7 commands · 0 events",
                        "  Disable Text Tools",
                        "  -",
                        "  Upper case (selection)",
                        "  Shape (selection)",
                        "  Say hello (document)",
                        "  Trap (selection)",
                        "  Ask (selection)",
                        "  Spelling (document)",
                        "  Compare (document)",
                    }));

    // Disabling twice stores the id once, logs it and greys the commands.
    menu_action("Disable Text Tools")->trigger();
    EXPECT_EQ(status(), "Plugin 'text-tools' disabled");
    set_plugin_enabled(state, "text-tools", false);
    EXPECT_EQ(state.handles.settings.settings.disabled_plugin_ids, std::vector<std::string>{"text-tools"});
    const std::string settings = read_file_bytes(dir / "settings.json");
    EXPECT_EQ(settings.find("\"text-tools\""), settings.rfind("\"text-tools\""));
    EXPECT_NE(settings.find("\"text-tools\""), std::string::npos);
    EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find("\"plugin_disabled\""), std::string::npos);
    const std::vector<std::string> disabled = plugins_menu();
    EXPECT_EQ(std::vector<std::string>(disabled.end() - 5, disabled.end()),
              (std::vector<std::string>{"○ Text Tools 1.0", "  [x] text-tools · 7 commands · 0 events",
                                        "  Enable Text Tools", "  -", "  [x] Commands unavailable while disabled"}));
    menu_action("Enable Text Tools")->trigger();
    EXPECT_TRUE(state.handles.settings.settings.disabled_plugin_ids.empty());
    EXPECT_EQ(status(), "Plugin 'text-tools' enabled");
}

TEST_F(PluginWindowTest, FolderAndLogItemsOpenWhatTheyName) {
    (void)plugins_menu();
    menu_action("Open Plugins Folder…")->trigger();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "plugins"));
    menu_action("Open Plugin Log")->trigger();
    // The log did not exist: its first entry makes it.
    EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find("\"log_created\""), std::string::npos);
    menu_action("Open Plugin Log Folder…")->trigger();
    ASSERT_GE(opened.size(), 3u);
    EXPECT_EQ(opened[opened.size() - 3], dir / "plugins");
    EXPECT_EQ(opened[opened.size() - 2], dir / "logs" / "plugins.jsonl");
    EXPECT_EQ(opened.back(), dir / "logs");
    EXPECT_EQ(status(), "Plugin log: " + (dir / "logs" / "plugins.jsonl").string());

    state.handles.plugins.log.reset();
    open_plugin_log(state, PluginLogTarget::file);
    EXPECT_EQ(dialogs->messages.back(), "Plugin log unavailable");
    state.handles.plugins.discovery.user_plugin_folder.clear();
    open_user_plugin_folder(state);
    EXPECT_EQ(dialogs->messages.back(), "Could not open plugins folder");
    EXPECT_EQ(dialogs->message_texts.back(), "The operating system did not provide an application-data folder.");
}

TEST_F(PluginWindowTest, SelectionCommandReplacesEveryRegionAsOneUndoStep) {
    write_text_tools();
    set_text("a  bb  c\nrest");
    select({{0, 1}, {3, 5}, {7, 8}});
    run_and_wait("text-tools", "shape");
    EXPECT_EQ(text(), "xyz    q\nrest");
    EXPECT_EQ(selections(), (std::vector<std::pair<long, long>>{{0, 3}, {5, 5}, {7, 8}}));
    EXPECT_EQ(status(), "Plugin completed: Text Tools — Shape (3 source edits)");
    view().SendScintilla(Sci::SCI_UNDO);
    EXPECT_EQ(text(), "a  bb  c\nrest");

    // Regions chosen out of text order still shift by the edits before them in the text.
    set_text("abc def");
    select({{4, 7}, {0, 3}});
    run_and_wait("text-tools", "upper");
    EXPECT_EQ(text(), "ABC DEF");
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    for (const char* event : {"command_started", "command_dispatched", "command_finished"}) {
        EXPECT_NE(log.find(event), std::string::npos) << event;
    }
    EXPECT_NE(log.find("2 source edit(s) accepted"), std::string::npos);
}

TEST_F(PluginWindowTest, ResultForChangedRangesIsDiscarded) {
    write_text_tools();
    set_text("hello world");
    select({{0, 5}});
    // The result is handled on a later turn of the event loop; the edit lands first.
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Running Text Tools — Upper case…");
    const std::size_t before = plugin_commands(state).applied_completions;
    view().SendScintilla(Sci::SCI_INSERTTEXT, 2ul, "X");
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugin_commands(state).applied_completions > before; }, 30000));
    EXPECT_EQ(text(), "heXllo world");
    EXPECT_EQ(status(), "Plugin result was discarded because the document changed while it ran");

    // Typing after the range does not count.
    select({{0, 5}});
    run("text-tools", "upper");
    view().SendScintilla(Sci::SCI_INSERTTEXT, 12ul, "!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugin_commands(state).applied_completions > before + 1; }, 30000));
    EXPECT_EQ(text(), "HEXLLo world!");
}

TEST_F(PluginWindowTest, RefusalsFailuresAndMessagesReportTheirTexts) {
    write_text_tools();
    set_text("abc");
    view().SendScintilla(Sci::SCI_SETEMPTYSELECTION, 1ul);
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Select text before running this plugin command");

    run_and_wait("text-tools", "hello");
    EXPECT_EQ(dialogs->messages.back(), "Text Tools — Say hello");
    EXPECT_EQ(dialogs->message_texts.back(), "hello");
    EXPECT_EQ(status(), "Plugin completed: Text Tools — Say hello");
    EXPECT_EQ(text(), "abc");

    select({{0, 3}});
    run_and_wait("text-tools", "trap");
    EXPECT_EQ(dialogs->messages.back(), "Plugin command failed");
    EXPECT_EQ(dialogs->message_texts.back().rfind("Text Tools — Trap\n\n", 0), 0u);
    EXPECT_EQ(status(), "Plugin command failed: Text Tools — Trap");
    EXPECT_EQ(text(), "abc");

    state.handles.document_store.find_document_entry(active())->read_only = true;
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Read-only mode blocked that edit");
    state.handles.document_store.find_document_entry(active())->read_only = false;

    std::string many;
    for (int i = 0; i < 257; ++i) many += "ab ";
    set_text(many);
    std::vector<std::pair<long, long>> regions;
    for (long i = 0; i < 257; ++i) regions.emplace_back(i * 3, i * 3 + 2);
    select(regions);
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Plugin commands support at most 256 selections");
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    for (const char* message : {"selection command requires selected text", "active document is not writable",
                                "selection count exceeds 256", "message result accepted", "command_failed"}) {
        EXPECT_NE(log.find(message), std::string::npos) << message;
    }
}

TEST_F(PluginWindowTest, DocumentTextLeavesOnlyWithConsentAskedOncePerPlugin) {
    write_text_tools();
    set_text("abc");
    select({{0, 3}});
    dialogs->answers = {QuestionAnswer::no};
    run("text-tools", "ask");
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Send document text to OpenAI?");
    EXPECT_EQ(dialogs->questions[0].text.rfind("Text Tools — Ask\n\nThis command can send", 0), 0u);
    EXPECT_EQ(status(), "Plugin command cancelled: sending document text was not allowed");
    EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find("user did not allow sending document text"),
              std::string::npos);

    dialogs->answers = {QuestionAnswer::yes};
    run_and_wait("text-tools", "ask");
    run_and_wait("text-tools", "ask");
    EXPECT_EQ(dialogs->questions.size(), 2u);  // remembered for the run
}

TEST_F(PluginWindowTest, DiagnosticsCommandSwitchesLiveSpellChecking) {
    write_text_tools();
    run("text-tools", "spell");
    EXPECT_TRUE(state.cells().live_spell_checking.peek());
    EXPECT_EQ(status(), "Live spellchecking enabled");
    run("text-tools", "spell");
    EXPECT_FALSE(state.cells().live_spell_checking.peek());
    EXPECT_EQ(status(), "Live spellchecking disabled");
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    EXPECT_NE(log.find("live diagnostics enabled by host capability"), std::string::npos);
    EXPECT_NE(log.find("live diagnostics disabled by host capability"), std::string::npos);
}

TEST_F(PluginWindowTest, CompareCommandOpensACompareWindowOfItsOwn) {
    write_text_tools();
    run("text-tools", "compare");
    EXPECT_EQ(status(), "Open another document before starting Compare and Diff");
    ASSERT_TRUE(new_untitled_document(state).has_value());
    const auto compare_windows_open = [&] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle() == "Compare and Diff") ++count;
        }
        return count;
    };
    run("text-tools", "compare");
    run("text-tools", "compare");
    EXPECT_EQ(compare_windows_open(), 2);
    EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find("compare window opened by host capability"),
              std::string::npos);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowTitle() == "Compare and Diff") top->close();
    }
}

std::string label_text(QWidget& window, const char* name) {
    // The views of the last state go on the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto* label = window.findChild<PlainLabel*>(name);
    return label ? label->text().toStdString() : "<none>";
}

TEST_F(PluginWindowTest, AdminShowsRegistryIssuesAndSwitchesTheSelectedPlugin) {
    reload_plugins(state);
    open_plugin_admin(state);
    QWidget* admin = state.cells().plugin_admin_window.peek().data();
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->windowTitle(), "Plugin Admin");
    EXPECT_EQ(admin->size(), QSize(920, 620));
    EXPECT_EQ(label_text(*admin, "plugin_admin_summary"), "0 installed · 0 issues");
    EXPECT_EQ(label_text(*admin, "plugin_admin_hint"), "No plugins found. Open the plugins folder to install one.");
    EXPECT_EQ(label_text(*admin, "plugin_admin_placeholder"), "No plugins installed");
    EXPECT_EQ(label_text(*admin, "plugin_admin_issues"), "Discovery check passed — no plugin issues.");
    auto* enable = admin->findChild<QPushButton*>("plugin_admin_enable");
    EXPECT_EQ(enable->text(), "Enable / Disable");

    write_plugin("one", "One", {{"upper", "Upper case", "upper"}});
    for (const char* broken : {"b1", "b2", "b3", "b4", "b5"})
        dir.write(fmt::format("plugins/{}/plugin.json", broken), "[");
    reload_plugins(state);
    QApplication::processEvents();
    EXPECT_EQ(label_text(*admin, "plugin_admin_summary"), "1 installed · 5 issues");
    const std::string issues = label_text(*admin, "plugin_admin_issues");
    EXPECT_EQ(issues.rfind("5 issues (showing first 3)\nuser:b1: ", 0), 0u) << issues;
    EXPECT_EQ(std::ranges::count(issues, '\n'), 3);
    // The reload selected the first plugin.
    EXPECT_EQ(state.cells().plugin_admin_selection.peek(), std::optional<std::string>("one"));
    EXPECT_EQ(label_text(*admin, "plugin_admin_state"), "Enabled · 1.0 · 1 command · 0 events");
    EXPECT_EQ(enable->text(), "Disable selected");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto sections = admin->findChildren<PlainLabel*>("plugin_admin_section_text");
    ASSERT_EQ(sections.size(), 5);
    EXPECT_EQ(sections[0]->text(), "One 1.0");
    EXPECT_EQ(sections[1]->text(), "No description supplied.");
    EXPECT_EQ(sections[2]->text(), "Upper case · selection");
    EXPECT_EQ(sections[3]->text(), "one");

    enable->click();
    QApplication::processEvents();
    EXPECT_EQ(label_text(*admin, "plugin_admin_state"), "Disabled · 1.0 · 1 command · 0 events");
    EXPECT_EQ(label_text(*admin, "plugin_admin_mark"), "○");
    EXPECT_EQ(enable->text(), "Enable selected");
    EXPECT_EQ(state.handles.settings.settings.disabled_plugin_ids, std::vector<std::string>{"one"});

    // A second request brings the same window forward.
    open_plugin_admin(state);
    EXPECT_EQ(state.cells().plugin_admin_window.peek().data(), admin);
    admin->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.cells().plugin_admin_window.peek().isNull(); }, 5000));
}

}  // namespace
}  // namespace quillmark::app
