// Plugins in the window, with real plugin folders on disk whose modules are compiled from
// WebAssembly text: the Plugins menu, switching plugins on and off, Plugin Admin's texts, and
// module commands run on their own threads whose results are applied only to unchanged ranges,
// and which the exit cancels.
#include <QPushButton>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <tuple>

#include "environment_override.hpp"
#include "fit_checks.hpp"
#include "instance/program_exit.hpp"
#include "model_answering_at_stop.hpp"
#include "plugin_window_fixture.hpp"
#include "plugins/plugin_admin.hpp"
#include "quillmark/ui/plugin_admin_styles.hpp"
#include "syntax/spell_checking.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

using namespace testing_plugins;
using quillmark::testing::read_file_bytes;
using Sci = QsciScintillaBase;

// Goes through the menu in three states: no plugins, two good plugins beside a broken one, and one
// plugin switched off and on again. The rows are compared as whole lists, so a changed order or an
// extra row also fails.
TEST_F(PluginWindowTest, MenuListsPluginsIssuesAndCommandsAndFollowsTheEnabledState) {
    reload_plugins(state);
    EXPECT_EQ(plugins_menu(),
              (std::vector<std::string>{"Plugin Admin…", "Open Plugins Folder…", "Reload Plugins", "Open Plugin Log",
                                        "Open Plugin Log Folder…", "-", "[x] No plugins found"}));
    // This reloads by itself and reports any load error as a failure, so it has to run before the
    // broken plugin is written.
    write_text_tools();
    write_plugin("quiet", "Quiet", {}, R"({"event":"document-opened","export":"hello"})");
    // A lone opening brace is not complete JSON, so this folder yields an issue and no plugin.
    dir.write("plugins/broken/plugin.json", "{");
    reload_plugins(state);
    // The issue's text is taken from the registry, so the check covers how the status line is put
    // together without fixing the wording of the JSON error.
    EXPECT_EQ(status(),
              "Reloaded 2 plugins; 1 issue — user:broken: " + plugin_registry(state).discovery.errors.front().message);
    const std::vector<std::string> items = plugins_menu();
    // Skips the six rows that stay the same, the five actions and the separator, which were
    // checked above.
    const std::vector<std::string> tail(items.begin() + 6, items.end());
    // Quiet comes before Text Tools although it was written second, so the rows do not follow the
    // order of writing. Quiet has no commands and therefore no separator below its Disable row.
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
    // The second request goes straight to the function behind the menu item, to show that
    // repeating it does not add the id again.
    set_plugin_enabled(state, "text-tools", false);
    EXPECT_EQ(state.handles.settings.settings.disabled_plugin_ids, std::vector<std::string>{"text-tools"});
    // The wait has to come before the file is read, or the check could see the settings as they
    // were before the change.
    wait_for_settings_writes(state);
    const std::string settings = read_file_bytes(dir / "settings.json");
    // The first and last match being the same place means the id is stored at most once. That
    // would also hold if it were missing altogether, which is why the next check requires a match.
    EXPECT_EQ(settings.find("\"text-tools\""), settings.rfind("\"text-tools\""));
    EXPECT_NE(settings.find("\"text-tools\""), std::string::npos);
    EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find("\"plugin_disabled\""), std::string::npos);
    const std::vector<std::string> disabled = plugins_menu();
    // The seven command rows have given way to one greyed row, so the disabled plugin takes up
    // exactly the last five rows.
    EXPECT_EQ(std::vector<std::string>(disabled.end() - 5, disabled.end()),
              (std::vector<std::string>{"○ Text Tools 1.0", "  [x] text-tools · 7 commands · 0 events",
                                        "  Enable Text Tools", "  -", "  [x] Commands unavailable while disabled"}));
    // This item exists because plugins_menu, called just above, refreshed the menu after the
    // plugin was disabled.
    menu_action("Enable Text Tools")->trigger();
    EXPECT_TRUE(state.handles.settings.settings.disabled_plugin_ids.empty());
    EXPECT_EQ(status(), "Plugin 'text-tools' enabled");
}

TEST_F(PluginWindowTest, FolderAndLogItemsOpenWhatTheyName) {
    (void)plugins_menu();
    // The test has written no plugin, so finding the folder afterwards shows that the action makes
    // it when needed.
    menu_action("Open Plugins Folder…")->trigger();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "plugins"));
    menu_action("Open Plugin Log")->trigger();
    // The log did not exist: its first entry makes it.
    EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find("\"log_created\""), std::string::npos);
    menu_action("Open Plugin Log Folder…")->trigger();
    // Stops the test here if fewer than three paths were recorded, since the unsigned subtraction
    // below would wrap round and index far outside the list.
    ASSERT_GE(opened.size(), 3u);
    EXPECT_EQ(opened[opened.size() - 3], dir / "plugins");
    EXPECT_EQ(opened[opened.size() - 2], dir / "logs" / "plugins.jsonl");
    EXPECT_EQ(opened.back(), dir / "logs");
    EXPECT_EQ(status(), "Plugin log: " + (dir / "logs" / "plugins.jsonl").string());

    // Without a log there is no path to open, so the request must end in a dialog and not reach
    // open_with_system.
    plugin_registry(state).log.reset();
    open_plugin_log(state, PluginLogTarget::file);
    EXPECT_EQ(dialogs->messages.back(), "Plugin log unavailable");
    // An empty path stands for a system that gave no application-data folder.
    plugin_registry(state).discovery.user_plugin_folder.clear();
    open_user_plugin_folder(state);
    EXPECT_EQ(dialogs->messages.back(), "Could not open plugins folder");
    EXPECT_EQ(dialogs->message_texts.back(), "The operating system did not provide an application-data folder.");
}

// Covers a selection command on several regions at once: each region is sent through the module,
// the results go in as a single undo step, and the selections end up around the new texts.
TEST_F(PluginWindowTest, SelectionCommandReplacesEveryRegionAsOneUndoStep) {
    write_text_tools();
    set_text("a  bb  c\nrest");
    // The regions are "a", "bb" and "c". The module turns them into "xyz", nothing and "q", so one
    // grows by two bytes, one shrinks by two and one keeps its length.
    select({{0, 1}, {3, 5}, {7, 8}});
    run_and_wait("text-tools", "shape");
    EXPECT_EQ(text(), "xyz    q\nrest");
    // The first region now ends at 3. The second starts at 3 + 2 = 5 and is empty. The third
    // starts at 7 + 2 - 2 = 7, so growth and shrinkage before it cancel out.
    EXPECT_EQ(selections(), (std::vector<std::pair<long, long>>{{0, 3}, {5, 5}, {7, 8}}));
    EXPECT_EQ(status(), "Plugin completed: Text Tools — Shape (3 source edits)");
    // One undo has to bring back all three regions; had each been its own step, only one would
    // return.
    view().SendScintilla(Sci::SCI_UNDO);
    EXPECT_EQ(text(), "a  bb  c\nrest");

    // Regions chosen out of text order still shift by the edits before them in the text.
    set_text("abc def");
    // Here the region picked first lies later in the text, so a run that applied edits in the
    // order of picking would have to allow for that.
    select({{4, 7}, {0, 3}});
    run_and_wait("text-tools", "upper");
    EXPECT_EQ(text(), "ABC DEF");
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    for (const char* event : {"command_started", "command_dispatched", "command_finished"}) {
        EXPECT_NE(log.find(event), std::string::npos) << event;
    }
    // Counts the two regions of the run just above. The first run had three, so its entry cannot
    // satisfy this check.
    EXPECT_NE(log.find("2 source edit(s) accepted"), std::string::npos);
}

// A result counts only while the range it was made from is unchanged. The first half edits inside
// the range and loses the result, the second edits after it and keeps it.
TEST_F(PluginWindowTest, ResultForChangedRangesIsDiscarded) {
    write_text_tools();
    set_text("hello world");
    select({{0, 5}});
    // The result is handled on a later turn of the event loop; the edit lands first.
    run("text-tools", "upper");
    // This text is set before run returns, while the result is still to come.
    EXPECT_EQ(status(), "Running Text Tools — Upper case…");
    // Reading the counter after the start is fine here, because completions are handled on the
    // event loop, which has not turned since.
    const std::size_t before = plugin_commands(state).applied_completions;
    // Offset 2 lies inside the selected 0 to 5, so the text the module was given no longer matches
    // the document.
    view().SendScintilla(Sci::SCI_INSERTTEXT, 2ul, "X");
    // The counter goes up for each result that was handled, including one that was thrown away, so
    // it can be waited on in both halves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugin_commands(state).applied_completions > before; }, 30000));
    EXPECT_EQ(text(), "heXllo world");
    EXPECT_EQ(status(), "Plugin result was discarded because the document changed while it ran");

    // Typing after the range does not count.
    select({{0, 5}});
    run("text-tools", "upper");
    // The text is now 12 bytes long, so the insertion at 12 lands at its very end, well behind the
    // selected range.
    view().SendScintilla(Sci::SCI_INSERTTEXT, 12ul, "!");
    // The discarded result already raised the counter to before + 1, so the second one is there
    // only when it passes that value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugin_commands(state).applied_completions > before + 1; }, 30000));
    // The selection covered "heXll", the first five bytes, which is why the "o" after it stays in
    // lower case.
    EXPECT_EQ(text(), "HEXLLo world!");
}

// Walks through the ways a command can be turned down, can fail or can answer with a message.
// Refused commands use run, as they set their status at once and produce no completion to wait
// for.
TEST_F(PluginWindowTest, RefusalsFailuresAndMessagesReportTheirTexts) {
    write_text_tools();
    set_text("abc");
    // Leaves a caret at offset 1 with nothing selected, which a command of selection scope must
    // refuse.
    view().SendScintilla(Sci::SCI_SETEMPTYSELECTION, 1ul);
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Select text before running this plugin command");

    // The same empty selection does not stop this command, because its scope is the document. Its
    // result is of the message kind, so it is shown in a dialog and the text stays as it was.
    run_and_wait("text-tools", "hello");
    EXPECT_EQ(dialogs->messages.back(), "Text Tools — Say hello");
    EXPECT_EQ(dialogs->message_texts.back(), "hello");
    EXPECT_EQ(status(), "Plugin completed: Text Tools — Say hello");
    EXPECT_EQ(text(), "abc");

    select({{0, 3}});
    run_and_wait("text-tools", "trap");
    EXPECT_EQ(dialogs->messages.back(), "Plugin command failed");
    // rfind with position 0 tests for a prefix. What follows the blank line is the runtime's own
    // description of the trap and is left unchecked.
    EXPECT_EQ(dialogs->message_texts.back().rfind("Text Tools — Trap\n\n", 0), 0u);
    EXPECT_EQ(status(), "Plugin command failed: Text Tools — Trap");
    EXPECT_EQ(text(), "abc");

    // The flag is set directly on the stored document and taken back right after, because the
    // later parts of this test need a writable one.
    state.handles.document_store.find_document_entry(active())->read_only = true;
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Read-only mode blocked that edit");
    state.handles.document_store.find_document_entry(active())->read_only = false;

    // Overtype is not insert mode: selection commands are refused, document commands still run.
    select({{0, 3}});
    view().SendScintilla(Sci::SCI_SETOVERTYPE, 1ul);
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Plugin commands require insert mode");
    // This command was allowed with no selection and is now allowed in overtype as well, which
    // shows that the insert mode rule depends on the command's scope.
    run_and_wait("text-tools", "hello");
    EXPECT_EQ(status(), "Plugin completed: Text Tools — Say hello");
    view().SendScintilla(Sci::SCI_SETOVERTYPE, 0ul);

    std::string many;
    // Builds 257 words of two letters and a space, one more than the limit of 256. Region i runs
    // from 3i to 3i + 2, so the last one covers 768 to 770 of the 771 bytes.
    for (int i = 0; i < 257; ++i) many += "ab ";
    set_text(many);
    std::vector<std::pair<long, long>> regions;
    for (long i = 0; i < 257; ++i) regions.emplace_back(i * 3, i * 3 + 2);
    select(regions);
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Plugin commands support at most 256 selections");
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    // The log is read once at the end: each refusal above must have left its own reason there, in
    // wording that differs from the status line.
    for (const char* message : {"selection command requires selected text", "active document is not writable",
                                "selection command requires insert mode", "selection count exceeds 256",
                                "message result accepted", "command_failed"}) {
        EXPECT_NE(log.find(message), std::string::npos) << message;
    }
}

// Covers a command that is accepted but gets no thread to run on. It must be reported as failed at
// once, and the plugin must stay usable.
TEST_F(PluginWindowTest, CommandWhoseThreadTheSystemRefusesEndsAsFailed) {
    write_text_tools();
    set_text("abc");
    select({{0, 3}});
    PluginCommands& commands = plugin_commands(state);
    // Stands in for the system refusing a thread. The body is never called, so no module code
    // runs.
    commands.start_thread = [](std::string,
                               std::function<void(std::stop_token)>) -> std::expected<TrackedThread, std::string> {
        return std::unexpected(std::string("no threads left"));
    };
    run("text-tools", "upper");
    EXPECT_EQ(status(), "Plugin command failed: Text Tools — Upper case");
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    // The log holds one JSON object per line. The entry is cut out from its event name to the end
    // of the line, so the checks below look at this entry alone and cannot match another.
    const std::size_t failed = log.find(R"("event":"command_failed")");
    ASSERT_NE(failed, std::string::npos) << log;
    const std::string entry = log.substr(failed, log.find('\n', failed) - failed);
    EXPECT_NE(entry.find(R"("message":"could not start plugin command thread: no threads left")"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find(R"("command_id":"upper")"), std::string::npos) << entry;
    EXPECT_EQ(text(), "abc");
    // The failure is reported within run itself, so nothing was queued and the counter has not
    // moved.
    EXPECT_EQ(commands.applied_completions, 0u);

    // Nothing of the refused command is left behind: the next one runs.
    commands.start_thread = spawn_tracked_thread;
    // Puts the real starter back and runs the same command again, which would not work if the
    // failed start had left it marked as running.
    run_and_wait("text-tools", "upper");
    EXPECT_EQ(text(), "ABC");
}

// A plugin that can send text to OpenAI must ask first. Declining stops the command, and accepting
// is remembered for that plugin.
TEST_F(PluginWindowTest, DocumentTextLeavesOnlyWithConsentAskedOncePerPlugin) {
    write_text_tools();
    set_text("abc");
    select({{0, 3}});
    // The answer has to be in place before the command starts, because the question is asked
    // during run. Declining ends the command there, so no completion follows and run_and_wait
    // would time out.
    dialogs->answers = {QuestionAnswer::no};
    run("text-tools", "ask");
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Send document text to OpenAI?");
    // Only the opening of the question is compared, so the rest of its wording may change without
    // breaking the test.
    EXPECT_EQ(dialogs->questions[0].text.rfind("Text Tools — Ask\n\nThis command can send", 0), 0u);
    EXPECT_EQ(status(), "Plugin command cancelled: sending document text was not allowed");
    EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find("user did not allow sending document text"),
              std::string::npos);

    // A refusal is not remembered, so the next run asks again and needs an answer of its own.
    dialogs->answers = {QuestionAnswer::yes};
    run_and_wait("text-tools", "ask");
    run_and_wait("text-tools", "ask");
    // Two questions for three runs: one for the refusal, one for the first accepted run and none
    // for the second.
    EXPECT_EQ(dialogs->questions.size(), 2u);  // remembered for the run
}

// The capability makes the host carry out the command itself, so the module's upper-casing
// function does not run. Each call flips the setting and takes effect before run returns, which is
// why nothing is waited for.
TEST_F(PluginWindowTest, DiagnosticsCommandSwitchesLiveSpellChecking) {
    write_text_tools();
    run("text-tools", "spell");
    EXPECT_TRUE(state.spell->live.peek());
    EXPECT_EQ(status(), "Live spellchecking enabled");
    run("text-tools", "spell");
    EXPECT_FALSE(state.spell->live.peek());
    EXPECT_EQ(status(), "Live spellchecking disabled");
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    EXPECT_NE(log.find("live diagnostics enabled by host capability"), std::string::npos);
    EXPECT_NE(log.find("live diagnostics disabled by host capability"), std::string::npos);
}

// The plugins the build puts beside the program: found as bundled with nothing in the user's
// folder, their menu rows carry out the host's commands without running their modules.
TEST_F(PluginWindowTest, ShippedPluginsCarryOutTheirHostCommandsFromTheMenu) {
    // The fixture switched the bundled folder off; this test points it at the one the build
    // filled. The user's folder is still empty, so the three plugins counted below can only come
    // from here.
    plugin_registry(state).bundled_folder = std::filesystem::path(QUILLMARK_BUNDLED_PLUGIN_DIR);
    reload_plugins(state);
    EXPECT_EQ(status(), "Reloaded 3 plugins; 0 issues");
    std::vector<std::string> expected_menu;
    // The entries stand in the order in which the menu is expected to show them. The id, the
    // plugin's name and the label of its command differ, as with "Live Spellchecking" from Spell
    // Check.
    for (const auto& [id, name, command] : {std::tuple{"compare", "Compare", "Compare"},
                                            std::tuple{"markdown-preview", "Markdown Preview", "Markdown Preview"},
                                            std::tuple{"spell-check", "Spell Check", "Live Spellchecking"}}) {
        const LoadedPlugin& shipped = plugin(id);
        EXPECT_EQ(plugin_location_label(dir / "plugins", shipped.manifest_path), std::string("bundled:") + id);
        // Adds five rows for each plugin: title, greyed summary, Disable item, separator and its
        // single command. The version comes from the manifest, so a new plugin version does not
        // break the test.
        expected_menu.insert(expected_menu.end(),
                             {std::string("● ") + name + " " + shipped.manifest.version,
                              std::string("  [x] ") + id + " · 1 command · 0 events", std::string("  Disable ") + name,
                              "  -", std::string("  ") + command + " (document)"});
    }
    const std::vector<std::string> items = plugins_menu();
    EXPECT_EQ(std::vector<std::string>(items.begin() + 6, items.end()), expected_menu);

    set_text("hello wrold");
    // Two passes over the same items: the first switches both features on and the second switches
    // them off again. `on` is the state expected after the click.
    for (const bool on : {true, false}) {
        menu_action("Live Spellchecking (document)")->trigger();
        EXPECT_EQ(state.spell->live.peek(), on);
        EXPECT_EQ(status(), on ? "Live spellchecking enabled" : "Live spellchecking disabled");
        menu_action("Markdown Preview (document)")->trigger();
        EXPECT_EQ(state.cells().markdown_preview_shown.peek(), on);
        EXPECT_EQ(status(), on ? "Markdown Preview opened" : "Markdown Preview closed");
    }
    menu_action("Compare (document)")->trigger();
    // With just one document there is nothing to compare against, so the command explains itself
    // in the status line and opens no window.
    EXPECT_EQ(status(), "Open another document before starting Compare and Diff");
    ASSERT_TRUE(new_untitled_document(state).has_value());
    menu_action("Compare (document)")->trigger();
    // This local flag hides the fixture's list of the same name, which this test does not use.
    bool opened = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == "Compare and Diff") {
            opened = true;
            top->close();
        }
    }
    EXPECT_TRUE(opened);
    // Everything above was done by the host, so the counter of module results must still be zero.
    EXPECT_EQ(plugin_commands(state).applied_completions, 0u) << "no module runs";
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    for (const char* event : {"live diagnostics disabled by host capability",
                              "Markdown preview closed by host capability", "compare panel opened by host capability"})
        EXPECT_NE(log.find(event), std::string::npos) << event;
}

// Runs the compare capability with one document, where it refuses, and then twice with two
// documents, where each run must open a window of its own and not reuse the first.
TEST_F(PluginWindowTest, CompareCommandOpensACompareWindowOfItsOwn) {
    write_text_tools();
    run("text-tools", "compare");
    EXPECT_EQ(status(), "Open another document before starting Compare and Diff");
    ASSERT_TRUE(new_untitled_document(state).has_value());
    // Counts visible windows only, because a window that was closed can stay in Qt's list, hidden,
    // until it is deleted.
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
    EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find("compare panel opened by host capability"),
              std::string::npos);
    // The windows are top-level widgets of the whole test process, so they are closed here to keep
    // them out of the counts of later tests.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowTitle() == "Compare and Diff") top->close();
    }
}

// Runs a table of agent plans through one plugin. Each case is a command whose module writes a
// fixed plan. The plan is checked, confirmed by a question where it replaces or creates documents,
// checked again, and then applied together with the edit to the source.
TEST_F(PluginWindowTest, AgentPlansAreCheckedConfirmedAndAppliedWithTheSourceEdit) {
    using Answer = QuestionAnswer;
    const std::string asks = "Apply OpenAI agent plan?";
    // One row: the plan, how its question is answered, what happens while the question is open,
    // and the state expected afterwards. Fields left out mean no new documents and no log check.
    struct Case {
        const char* name;
        std::string actions;           // the plan's action list
        std::optional<Answer> answer;  // none: no question is asked
        std::string question_counts;   // what the question says was requested
        // Called by the scripted dialog while the question is up, which is the moment when a
        // document can change between the first check of a plan and its application.
        std::function<void(DocumentId source, DocumentId other)> while_asking;
        std::string status;
        std::string source_text, other_text;
        std::size_t new_documents = 0;
        const char* log_entry = "";
    };
    // Makes a callback that inserts "!" at the start of either the source or the other document.
    // For the other one, "other" becomes "!other", and the approved plan no longer fits it.
    const auto edit = [this](bool source) {
        return [this, source](DocumentId s, DocumentId o) {
            (void)replace_document_range(state, source ? s : o, 0, 0, "!");
        };
    };
    const std::string done = "Plugin completed: Plan Tools — Plan (1 source edit)";
    // In these plans index 0 is the source and index 1 the other document. A plan goes through as
    // a whole or not at all: when it is declined or found stale, "SRC" does not reach the source
    // either, and no document is created even if the answer was Yes.
    const Case cases[] = {
        {"one new document asks with 0 and 1",
         R"([{"type":"create_document","text":"made"}])",
         Answer::yes,
         "0 document replacements and 1 new document",
         {},
         done,
         "SRC",
         "other",
         1},
        {"No applies nothing, not even the source edit",
         R"([{"type":"create_document","text":"made"}])",
         Answer::no,
         "0 document replacements and 1 new document",
         {},
         "Agent plan was cancelled",
         "source",
         "other",
         0,
         "user declined the proposed cross-document actions"},
        {"one replacement and two new documents",
         R"([{"type":"replace_document","document_index":1,"text":"OTHER"},{"type":"create_document","text":"a"},)"
         R"({"type":"create_document","text":"b"}])",
         Answer::yes,
         "1 document replacement and 2 new documents",
         {},
         done,
         "SRC",
         "OTHER",
         2},
        {"only activations need no question",
         R"([{"type":"activate_document","document_index":1}])",
         std::nullopt,
         "",
         {},
         done,
         "SRC",
         "other",
         0},
        {"the source document cannot be a target",
         R"([{"type":"replace_document","document_index":0,"text":"x"}])",
         std::nullopt,
         "",
         {},
         "Agent plan was discarded: the source document cannot also be replaced by an agent tool",
         "source",
         "other",
         0,
         "automation plan rejected: the source document cannot also be replaced by an agent tool"},
        {"a target edited while the question is open",
         R"([{"type":"replace_document","document_index":1,"text":"OTHER"}])", Answer::yes,
         "1 document replacement and 0 new documents", edit(false),
         "Agent plan was discarded: document index 1 changed while the agent ran", "source", "!other", 0,
         "automation plan rejected after confirmation: document index 1 changed while the agent ran"},
        {"the source edited while the question is open", R"([{"type":"create_document","text":"made"}])", Answer::yes,
         "0 document replacements and 1 new document", edit(true),
         "Plugin result was discarded because the document changed while it waited for confirmation", "!source",
         "other", 0, "source document changed while command waited for confirmation"},
    };
    std::vector<std::pair<std::string, std::string>> exports;
    std::vector<FixtureCommand> commands;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "plan" + std::to_string(i);
        // Wraps the case's actions in a full plan that also replaces the source text with "SRC".
        // The name serves as export, command id and later lookup key, so the three must stay the
        // same: plan0, plan1 and so on.
        exports.emplace_back(
            name, fmt::format(R"({{"schema_version":1,"source_text":"SRC","actions":{}}})", cases[i].actions));
        // Every command carries the label "Plan", so one status text and one question heading fit
        // all the cases.
        commands.push_back({name, "Plan", name, "document", "replace", R"("automation-v1")"});
    }
    write_plugin("plan-tools", "Plan Tools", commands, "", writer_module(exports));
    reload_plugins(state);
    // Stops here if the generated plugin did not load, since each case below would otherwise throw
    // on the missing plugin.
    ASSERT_TRUE(plugin_registry(state).discovery.errors.empty()) << plugin_registry(state).discovery.errors[0].message;

    const DocumentId source = active();
    const DocumentId other = *new_untitled_document(state);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Resets both documents by replacing their full length, so a case does not depend on what
        // the one before it left behind.
        for (const auto& [id, text] : {std::pair{source, "source"}, std::pair{other, "other"}}) {
            const DocumentEntry& entry = *state.handles.document_store.find_document_entry(id);
            (void)replace_document_range(state, id, 0, entry.text.size(), text);
        }
        // The command works on the active document, and the case before may have activated another
        // or created new ones.
        activate_document_tab(state, source);
        // Documents created by earlier cases stay open, so both counts are taken afresh for each
        // case and compared as differences.
        const std::size_t documents = state.handles.document_store.documents().size();
        const std::size_t questions = dialogs->questions.size();
        // Clears an answer left over from an earlier case, so it cannot be used for a question
        // that should not have been asked.
        dialogs->answers.clear();
        if (c.answer) dialogs->answers.push_back(*c.answer);
        // The hook holds references to this pass's case and to the two ids. It is replaced on each
        // pass and emptied after the loop, so it is not called once they are gone.
        dialogs->while_asking =
            c.while_asking ? std::function<void()>([&] { c.while_asking(source, other); }) : std::function<void()>();
        run_and_wait("plan-tools", "plan" + std::to_string(i));
        if (c.answer) {
            // A hard check, because the lines below read the last question and would look at an
            // older one if none had been added.
            ASSERT_EQ(dialogs->questions.size(), questions + 1);
            EXPECT_EQ(dialogs->questions.back().title, asks);
            EXPECT_EQ(dialogs->questions.back().text, "Plan Tools — Plan\n\nThe agent requested " + c.question_counts +
                                                          ". Changes are local and replacements are undoable.");
        } else {
            EXPECT_EQ(dialogs->questions.size(), questions);
        }
        EXPECT_EQ(status(), c.status);
        const auto text_of = [&](DocumentId id) {
            return state.handles.document_store.find_document_entry(id)->text.to_string();
        };
        EXPECT_EQ(text_of(source), c.source_text);
        EXPECT_EQ(text_of(other), c.other_text);
        EXPECT_EQ(state.handles.document_store.documents().size(), documents + c.new_documents);
        // All the cases write to the same log, so the texts in the table have to differ, or an
        // earlier case could satisfy a later check.
        if (*c.log_entry != '\0') {
            EXPECT_NE(read_file_bytes(dir / "logs/plugins.jsonl").find(c.log_entry), std::string::npos);
        }
    }
    dialogs->while_asking = {};
    // The first case's new document holds the created text.
    EXPECT_TRUE(std::ranges::any_of(state.handles.document_store.documents(),
                                    [](const DocumentEntry& entry) { return entry.text.to_string() == "made"; }));
}

// Runs the capabilities that open a window or pane of the host and checks their status texts,
// their windows and their log entries.
TEST_F(PluginWindowTest, HostCapabilitiesOpenTheirWindows) {
    // Each command names an export that exists, though the host acts in its place. "both" names
    // the trapping one, so running the module by mistake would show up as a failure. It also asks
    // for two capabilities, to show which one is tried first.
    write_plugin("hosts", "Hosts",
                 {{"preview", "Preview", "upper", "document", "replace", R"("markdown-preview-v1")"},
                  {"runner", "Runner", "shape", "document", "replace", R"("command-runner-v1")"},
                  {"remote", "Remote", "hello", "document", "replace", R"("remote-sftp-v1")"},
                  {"both", "Both", "trap", "document", "replace", R"("markdown-preview-v1","compare-documents-v1")"}});
    reload_plugins(state);
    run("hosts", "preview");
    EXPECT_EQ(status(), "Markdown Preview opened");
    run("hosts", "preview");
    EXPECT_EQ(status(), "Markdown Preview closed");
    // Compare comes first: with one document it refuses and the preview stays closed.
    run("hosts", "both");
    EXPECT_EQ(status(), "Open another document before starting Compare and Diff");
    EXPECT_FALSE(state.cells().markdown_preview_shown.peek());
    run("hosts", "runner");
    // The window pointer has to be set before it is used to close the window in the next line, so
    // a missing window ends the test here.
    ASSERT_FALSE(state.cells().run_window.peek().isNull());
    state.cells().run_window.peek()->close();
    run("hosts", "remote");
    // Looks for a visible window by its title among all top-level widgets of the program.
    const auto remote_open = [] {
        return std::ranges::any_of(QApplication::topLevelWidgets(), [](QWidget* top) {
            return top->isVisible() && top->windowTitle() == "Open Remote (SFTP)…";
        });
    };
    EXPECT_TRUE(remote_open());
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowTitle() == "Open Remote (SFTP)…") top->close();
    }
    const std::string log = read_file_bytes(dir / "logs/plugins.jsonl");
    for (const char* message :
         {"Markdown preview opened by host capability", "Markdown preview closed by host capability",
          "external command manager opened by host capability"}) {
        EXPECT_NE(log.find(message), std::string::npos) << message;
    }
    // A refused comparison and the remote form write no finishing entry.
    std::size_t finished = 0;
    // Each search starts one character behind the last match, so every entry is counted once.
    for (std::size_t at = log.find("command_finished"); at != std::string::npos;
         at = log.find("command_finished", at + 1)) {
        ++finished;
    }
    // The three are the preview opening, the preview closing and the command runner.
    EXPECT_EQ(finished, 3u);
}

std::string label_text(QWidget& window, const char* name) {
    // The views of the last state go on the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto* label = window.findChild<PlainLabel*>(name);
    return label ? label->text().toStdString() : "<none>";
}

// With nothing installed the empty state's texts are whole and clear of each other.
TEST_F(PluginWindowTest, AdminEmptyStateFitsTheWindow) {
    reload_plugins(state);
    open_plugin_admin(state);
    QWidget* admin = state.cells().plugin_admin_window.peek().data();
    ASSERT_NE(admin, nullptr);
    // Old widgets are deleted first and the remaining events handled after, so that the layout
    // measured below is the settled one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Makes sure the empty state is really what is showing; otherwise the fit check could pass on
    // some other content.
    ASSERT_EQ(label_text(*admin, "plugin_admin_placeholder"), "No plugins installed");
    app::testing::expect_contents_fit(*admin);
    admin->close();
}

// With nothing installed the details pane centres its empty state: the glyph in a 48 x 48 box on
// the accent at 13 % of the theme in force, then 9 apart the heading, the body (11 px, at most 430
// wide) and the buttons 8 apart and 4 below it; the list's hint is a 12 px paragraph.
TEST_F(PluginWindowTest, AdminEmptyStateTakesItsLooksInBothThemes) {
    reload_plugins(state);
    open_plugin_admin(state);
    QWidget* admin = state.cells().plugin_admin_window.peek().data();
    ASSERT_NE(admin, nullptr);
    for (const Theme theme : {Theme::light, Theme::dark}) {
        state.handles.settings.settings.editor.theme = theme;
        // Changing the stored theme alone tells nobody. Raising the revision is what makes the
        // open window pick up the change.
        state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const UiPalette palette = make_ui_palette(theme);
        // Looked up again on each pass, because the widgets found under the last theme may have
        // been replaced.
        auto* glyph = admin->findChild<PlainLabel*>("plugin_admin_glyph");
        ASSERT_NE(glyph, nullptr);
        QWidget* pane = glyph->parentWidget();
        EXPECT_EQ(glyph->size(), QSize(48, 48));
        // Centres are whole pixels, so a pane and a box whose widths differ by an odd number can
        // be one pixel off.
        EXPECT_LE(std::abs(glyph->geometry().center().x() - pane->rect().center().x()), 1);
        // Read over the panel the pane lies on: the glyph's fill is translucent.
        QWidget* panel = pane->parentWidget();
        // Takes one pixel 4 in from the left edge and halfway down the 48 pixel box, so that it
        // shows the fill and not the glyph in the middle.
        const QColor tint =
            panel->grab(QRect(glyph->mapTo(panel, QPoint(4, 24)), QSize(1, 1))).toImage().pixelColor(0, 0);
        const QColor expected = to_qcolor(composite_over(at_percent(palette.accent, 13), palette.surface));
        // Adds up the differences of the three channels and allows 6 in total, which leaves room
        // for rounding when the translucent fill is blended.
        EXPECT_LE(std::abs(tint.red() - expected.red()) + std::abs(tint.green() - expected.green()) +
                      std::abs(tint.blue() - expected.blue()),
                  6)
            << tint.name().toStdString() << " " << expected.name().toStdString();
        auto* heading = admin->findChild<PlainLabel*>("plugin_admin_placeholder");
        // QRect's bottom is the last row inside the box, hence the extra 1. With the glyph at 100
        // its bottom is 147, and a heading at 157 gives 157 - 147 - 1 = 9.
        EXPECT_EQ(heading->y() - glyph->geometry().bottom() - 1, 9);
        auto* body = admin->findChild<PlainLabel*>("plugin_admin_empty_body");
        EXPECT_LE(body->width(), 430);
        EXPECT_EQ(body->font().pixelSize(), 11);
        auto* actions = admin->findChild<QWidget*>("plugin_admin_empty_actions");
        const auto buttons = actions->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 2);
        // right is likewise the last column inside the button: with a right edge of 99 and the
        // next button at 108, the gap is 108 - 99 - 1 = 8.
        EXPECT_EQ(buttons[1]->x() - buttons[0]->geometry().right() - 1, 8);
        // The 4 pixels below the body are part of the button row's own widget, so they show up as
        // the button's offset inside it.
        EXPECT_EQ(buttons[0]->y(), 4);
        EXPECT_LE(std::abs(actions->geometry().center().x() - pane->rect().center().x()), 1);
        EXPECT_EQ(admin->findChild<PlainLabel*>("plugin_admin_hint")->font().pixelSize(), 12);
    }
    app::testing::expect_contents_fit(*admin);
    admin->close();
}

// Keeps one admin window open while the registry changes under it: from empty, to one plugin with
// five issues, to that plugin being switched off from the window itself.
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
    // The notice is tinted in the accent while discovery passed, brown once it reports load errors.
    const auto notice_tinted_for = [&](bool load_errors) {
        // Compares the label's whole style sheet with the one built for the wanted state, so the
        // check depends on the style function and not on particular colours.
        const auto* notice = admin->findChild<PlainLabel*>("plugin_admin_issues");
        const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
        return notice->styleSheet() ==
               style_sheet_for(style_plugin_admin_notice(palette, load_errors), notice->objectName());
    };
    EXPECT_TRUE(notice_tinted_for(false));
    // This pointer is used again after the reload, unlike the labels, which are looked up by name
    // each time. With nothing selected the button names both actions.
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
    // The heading and three issues make four lines, so there are three line breaks. The other two
    // issues appear only in the count.
    EXPECT_EQ(std::ranges::count(issues, '\n'), 3);
    EXPECT_TRUE(notice_tinted_for(true));
    // The reload selected the first plugin.
    EXPECT_EQ(plugin_admin_selection(state).peek(), std::optional<std::string>("one"));
    EXPECT_EQ(label_text(*admin, "plugin_admin_state"), "Enabled · 1.0 · 1 command · 0 events");
    EXPECT_EQ(enable->text(), "Disable selected");
    // Section labels from before the reload must be gone first, or they would be counted along
    // with the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto sections = admin->findChildren<PlainLabel*>("plugin_admin_section_text");
    ASSERT_EQ(sections.size(), 5);
    EXPECT_EQ(sections[0]->text(), "One 1.0");
    EXPECT_EQ(sections[1]->text(), "No description supplied.");
    EXPECT_EQ(sections[2]->text(), "Upper case · selection");
    EXPECT_EQ(sections[3]->text(), "one");

    // The button acts on the selected plugin, "one". Its own text, the state line and the stored
    // list of disabled ids must all follow.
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
    // Closing does not delete the window at once. The stored pointer becomes null when the window
    // is destroyed, and the wait turns the event loop until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.cells().plugin_admin_window.peek().isNull(); }, 5000));
}

// The exit's last step asks every running plugin command to stop and waits for it: the command
// ends as cancelled at its next fuel slice, instead of running on after the window has gone.
TEST_F(PluginWindowTest, TheExitCancelsARunningCommand) {
    const quillmark::testing::EnvironmentOverride key("OPENAI_API_KEY", "sk-1");
    // The module asks the model once and then loops for ever. It cannot finish by itself, so the
    // command ends in this test only if it is cancelled.
    write_plugin("asker", "Asker", {{"ask", "Ask", "run", "document", "message", R"("openai-responses")"}}, "",
                 wat_to_wasm(R"((module
                   (import "quillmark" "openai_response_len" (func $ai (param i32 i32 i32 i32 i32) (result i32)))
                   (memory (export "memory") 1)
                   (func (export "run") (result i32)
                     (drop (call $ai (i32.const 0) (i32.const 0) (i32.const 1) (i32.const 0) (i32.const 1)))
                     (loop $again (br $again)) (i32.const 0))))"));
    reload_plugins(state);
    // The command is still waiting on the model when the exit comes.
    auto model = std::make_shared<quillmark::testing::ModelAnsweringAtStop>();
    PluginCommands& commands = plugin_commands(state);
    // Every client the command asks for is this one shared model, which the test can watch and
    // which needs no network.
    commands.host_options.model_client_factory = [&](std::string, std::string) { return model; };
    // Consent is given in advance, so no question comes up before the command starts.
    commands.text_sending_allowed.insert("asker");
    // Wraps the real thread starter so that the model gets the thread's own stop token before the
    // command body starts. The model can then see the same stop request that the exit sends to the
    // command.
    commands.start_thread = [&](std::string name, std::function<void(std::stop_token)> body) {
        return spawn_tracked_thread(std::move(name), [&, body = std::move(body)](std::stop_token stop) {
            model->watch(stop);
            body(std::move(stop));
        });
    };
    const std::size_t before = commands.applied_completions;
    run("asker", "ask");
    // Waits until the command is inside the model call, so the exit is sure to meet a running
    // command and not one that has yet to begin.
    ASSERT_TRUE(model->wait_entered());
    EXPECT_EQ(commands.threads.running(), 1u);

    EXPECT_FALSE(request_exit(state));
    // The event loop has not turned since the exit was requested, so a count of zero means the
    // exit itself waited for the thread.
    EXPECT_EQ(commands.threads.running(), 0u);
    // The thread has ended, but its result still has to be handled on the event loop before the
    // status and log show it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands.applied_completions > before; }, 30'000));
    EXPECT_EQ(status(), "Plugin command failed: Asker — Ask");
    EXPECT_NE(
        read_file_bytes(dir / "logs/plugins.jsonl").find("plugin execution failed: WebAssembly run was cancelled"),
        std::string::npos);
}

// The exit waits for plugin threads until its deadline and no longer, even for one that ignores
// its stop request; such a thread stays kept until it ends.
TEST(PluginThreadsTest, TheWaitEndsAtTheDeadline) {
    ManualClock clock;
    PluginThreads threads;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The body takes the stop token but never looks at it, so only `release` can end this thread.
    // It uses the test's locals by reference and must therefore be finished before the test
    // returns.
    ASSERT_TRUE(threads.start(spawn_tracked_thread, "test-plugin", [&](std::stop_token) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    }));
    threads.request_stop();
    const Instant deadline = clock.now() + std::chrono::seconds(2);
    // The manual clock stands still unless moved, so a second thread pushes it 3 seconds on, past
    // the deadline at 2. It does not matter whether that happens before or during the wait, as the
    // deadline was fixed beforehand.
    std::thread mover([&] { clock.advance(std::chrono::seconds(3)); });
    threads.wait_until(clock, deadline);
    mover.join();
    // The wait has given up on the thread, but the thread is still counted and has not been
    // dropped.
    EXPECT_EQ(threads.running(), 1u);
    {
        // The flag is set under the same mutex the thread waits with, so the change cannot slip in
        // between its check and its going to sleep.
        const std::scoped_lock lock(mutex);
        release = true;
    }
    released.notify_all();
    // Nothing moves the clock any more, so this second deadline is never reached and the wait
    // returns because the thread has ended.
    threads.wait_until(clock, clock.now() + std::chrono::seconds(2));
    EXPECT_EQ(threads.running(), 0u);
}

}  // namespace
}  // namespace quillmark::app
