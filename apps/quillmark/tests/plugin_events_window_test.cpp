// Editor events delivered to plugins from the window, on the manual clock: the observer's queue
// collapses typing, a flush every 40 ms runs the subscribed handlers on one thread, handlers'
// editor commands are checked again against the live documents, and shutdown handlers run
// before the exit's save prompts.
#include "files/close_commands.hpp"
#include "instance/program_exit.hpp"
#include "plugin_window_fixture.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/file_modes.hpp"
#include "status_history.hpp"
#include "syntax/syntax_highlighting.hpp"

#include <sstream>

namespace quillmark::app {
namespace {

using namespace testing_plugins;
using namespace std::chrono_literals;
using quillmark::testing::read_file_bytes;
using Sci = QsciScintillaBase;
using Command = PluginEditorCommand;

std::size_t occurrences(const std::string& text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class PluginEventsWindowTest : public PluginWindowTest {
protected:
    PluginEventsWindowTest() { settle(); }

    PluginEvents& events() { return plugin_events(state); }
    // Flushes what waits and handles every outcome of the batches started, until nothing is left.
    void settle() {
        for (int round = 0; round < 16; ++round) {
            pass(40ms);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !events().delivery_running; }, 30'000));
            QCoreApplication::processEvents();
            if (events().queue.empty() && !events().flush_scheduled) return;
        }
    }
    void write_echo(const std::string& id, std::string_view subscriptions) {
        write_plugin(id, "Echo " + id, {}, subscriptions, echo);
    }
    std::string log() { return read_file_bytes(dir / "logs/plugins.jsonl"); }
    std::uint64_t revision(DocumentId id) {
        return state.handles.document_store.find_document_entry(id)->text_revision;
    }
    std::string text_of(DocumentId id) {
        return state.handles.document_store.find_document_entry(id)->text.to_string();
    }

    const std::string echo = event_module();
};

TEST_F(PluginEventsWindowTest, TypingQueuesOneTextAndOneSelectionChange) {
    write_echo("echo", R"({"event":"text-changed","export":"echo"},{"event":"selection-changed","export":"echo2"})");
    reload_plugins(state);
    const std::uint64_t before = revision(active());
    for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) {
        view().SendScintilla(Sci::SCI_REPLACESEL, 0ul, key);
        state.document_views().buffer(active())->end_edit_step();
    }
    ASSERT_EQ(events().queue.size(), 2u);
    EXPECT_EQ(events().queue.events()[0].event.kind, PluginEventKind::text_changed);
    EXPECT_EQ(events().queue.events()[1].event.kind, PluginEventKind::selection_changed);
    settle();
    const std::string entries = log();
    EXPECT_EQ(occurrences(entries, "event=text-changed"), 1u);
    EXPECT_EQ(occurrences(entries, "event=selection-changed"), 1u);
    // The merged change keeps the newest one: its previous revision is the one seen at the key before.
    EXPECT_EQ(revision(active()), before + 10);
    EXPECT_NE(entries.find(fmt::format("\\\"previous_revision\\\":{}}}", before + 9)), std::string::npos) << entries;
    EXPECT_NE(entries.find("\\\"anchor_bytes\\\":10,\\\"active_bytes\\\":10"), std::string::npos) << entries;
    EXPECT_EQ(status(), "Plugin event failed: Echo echo — selection-changed");
}

TEST_F(PluginEventsWindowTest, OneFlushDeliversAtMost64AndNothingToDisabledPlugins) {
    write_echo("aa-off", R"({"event":"document-opened","export":"echo"})");
    for (int i = 0; i < 65; ++i) write_echo(fmt::format("p{:02}", i), R"({"event":"document-opened","export":"echo"})");
    set_plugin_enabled(state, "aa-off", false);
    reload_plugins(state);
    ASSERT_EQ(plugin_registry(state).discovery.plugins.size(), 66u);
    ASSERT_TRUE(new_untitled_document(state).has_value());
    pass(40ms);
    EXPECT_EQ(status(), "Plugin event deliveries reached the bounded per-flush limit");
    settle();
    const std::string entries = log();
    EXPECT_EQ(occurrences(entries, "event=document-opened"), 64u);
    EXPECT_EQ(occurrences(entries, R"("plugin_id":"aa-off","duration)"), 0u);
}

// Between two keys the observer looks only at what changed; every change of a document's name,
// path, language or read-only state still shows in the next events about it.
TEST_F(PluginEventsWindowTest, EventsDescribeEachDocumentAsItIsNow) {
    const DocumentId first = active();
    const DocumentId second = *new_untitled_document(state);
    settle();
    const std::string first_name = events().seen.documents.at(first).name;
    const std::string second_name = events().seen.documents.at(second).name;
    FileCommandHost& host = file_commands(state).host();
    const auto type = [&] {
        view().SendScintilla(Sci::SCI_REPLACESEL, 0ul, "k");
        state.document_views().buffer(active())->end_edit_step();
    };
    // Between the start and the end of the text, which is never empty here.
    const auto move_caret = [&] {
        const long caret = view().SendScintilla(Sci::SCI_GETCURRENTPOS);
        const long end = view().SendScintilla(Sci::SCI_GETLENGTH);
        view().SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret == 0 ? end : 0));
        state.cells().caret_revision.update([](std::uint64_t& n) { ++n; });
    };
    const std::filesystem::path saved = dir / "notes.md";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> then;
        PluginEventKind kind;  // the event after `then` that carries the record
        DocumentId document;
        std::string document_name;
        std::optional<std::string> path;
        std::optional<std::string> language;  // none: the document's own, as named now
        bool read_only;
    };
    const Case cases[] = {
        {"typing", [] {}, type, PluginEventKind::text_changed, second, second_name, std::nullopt, std::nullopt, false},
        {"read-only switched on", [&] { toggle_read_only(host, second); }, move_caret,
         PluginEventKind::selection_changed, second, second_name, std::nullopt, std::nullopt, true},
        {"read-only switched off", [&] { toggle_read_only(host, second); }, type, PluginEventKind::text_changed, second,
         second_name, std::nullopt, std::nullopt, false},
        {"read-only set without notice",
         [&] { state.handles.document_store.find_document_entry(second)->read_only = true; }, move_caret,
         PluginEventKind::selection_changed, second, second_name, std::nullopt, std::nullopt, true},
        {"language chosen",
         [&] {
             state.handles.document_store.find_document_entry(second)->read_only = false;
             set_active_document_language(state, state, LanguageId::markdown);
         },
         type, PluginEventKind::text_changed, second, second_name, std::nullopt, "Markdown", false},
        {"saved under a name", [&] { ASSERT_TRUE(save_document_to_path(host, second, saved)); }, type,
         PluginEventKind::text_changed, second, "notes.md", display_path(saved), std::nullopt, false},
        {"the document before it closed", [&] { close_document_with_prompt(state, first); }, type,
         PluginEventKind::text_changed, second, "notes.md", display_path(saved), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)events().queue.take(events().queue.size());
        c.change();
        c.then();
        const std::vector<QueuedPluginEvent>& queued = events().queue.events();
        const auto found = std::ranges::find_if(queued.rbegin(), queued.rend(), [&](const QueuedPluginEvent& e) {
            return e.event.kind == c.kind && e.event.document && e.event.document->document_id == c.document;
        });
        ASSERT_NE(found, queued.rend());
        const DocumentEventInfo& record = *found->event.document;
        EXPECT_EQ(record.name, c.document_name);
        EXPECT_EQ(record.path, c.path);
        EXPECT_EQ(record.language, c.language.value_or(document_language_text(state, c.document)));
        EXPECT_EQ(record.read_only, c.read_only);
        EXPECT_EQ(record.revision, revision(c.document));
    }
    // The closed document is reported with its record as last seen.
    const std::vector<QueuedPluginEvent>& queued = events().queue.events();
    const auto closed = std::ranges::find(queued, PluginEventKind::document_closed,
                                          [](const QueuedPluginEvent& e) { return e.event.kind; });
    ASSERT_NE(closed, queued.end());
    EXPECT_EQ(closed->event.document->document_id, first);
    EXPECT_EQ(closed->event.document->name, first_name);
}

TEST_F(PluginEventsWindowTest, DeliveryThreadTheSystemRefusesLeavesDeliveryFree) {
    write_echo("echo", R"({"event":"document-opened","export":"echo"})");
    reload_plugins(state);
    plugin_commands(state).start_thread =
        [](std::string, std::function<void(std::stop_token)>) -> std::expected<TrackedThread, std::string> {
        return std::unexpected(std::string("no threads left"));
    };
    ASSERT_TRUE(new_untitled_document(state).has_value());
    pass(40ms);
    EXPECT_EQ(status(), "Plugin event delivery could not start: no threads left");
    EXPECT_FALSE(events().delivery_running);
    EXPECT_EQ(occurrences(log(), "event=document-opened"), 0u);

    // The next flush starts its thread: nothing waits for a batch that never ran.
    plugin_commands(state).start_thread = spawn_tracked_thread;
    ASSERT_TRUE(new_untitled_document(state).has_value());
    settle();
    EXPECT_EQ(occurrences(log(), "event=document-opened"), 1u);
    EXPECT_EQ(status(), "Plugin event failed: Echo echo — document-opened");
}

using testing::StatusHistory;

// The lines of the log that deliver an event of the kind naming the document.
std::vector<std::size_t> deliveries_of(const std::string& log, std::string_view kind, DocumentId id) {
    std::vector<std::size_t> found;
    std::istringstream lines(log);
    std::size_t number = 0;
    for (std::string line; std::getline(lines, line); ++number) {
        if (line.find(fmt::format("event={};", kind)) == std::string::npos) continue;
        for (std::size_t n = occurrences(line, fmt::format("\\\"document_id\\\":{},", id)); n > 0; --n) {
            found.push_back(number);
        }
    }
    return found;
}

// Three hundred files that one look at the window finds at once: the queue takes what it holds,
// the rest follows as flushes make room, every opening is delivered once, nothing is dropped and
// the last file's report is the last status text of the open.
TEST_F(PluginEventsWindowTest, MoreOpeningsThanTheQueueHoldsAreEachDeliveredOnce) {
    write_echo("echo", R"({"event":"document-opened","export":"echo"})");
    reload_plugins(state);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back(std::filesystem::canonical(dir.write(fmt::format("open/f{}.txt", i), "x\n")));
    }
    StatusHistory statuses(state);
    const std::string last_opened = "Opened file 300 of 300: " + display_path(files.back());
    // Effects wait for the end of a batch: the observer runs once, after every file is open.
    batch([&] {
        FileCommandState& commands = file_commands(state);
        open_paths(commands.host(), commands.files, files);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status() == last_opened; }, 120'000)) << status();
    });
    EXPECT_EQ(events().queue.size(), plugin_event_queue_limit);
    EXPECT_TRUE(events().held_back);
    EXPECT_EQ(statuses.texts.back(), last_opened);
    settle();
    EXPECT_FALSE(events().held_back);
    const std::string entries = log();
    EXPECT_EQ(occurrences(entries, "event=document-opened"), 300u);
    for (const std::filesystem::path& file : files) {
        const DocumentId id = *state.handles.document_store.find_document_by_path(file);
        EXPECT_EQ(deliveries_of(entries, "document-opened", id).size(), 1u) << file;
    }
    EXPECT_EQ(std::ranges::count(statuses.texts, plugin_event_dropped_text), 0);
}

// An event queued while 256 wait is dropped with the status text; the observer and the saves
// instead wait for room, in their order, and a batch of plugin commands applied meanwhile still
// goes unreported without taking what waits with it.
TEST_F(PluginEventsWindowTest, AFullQueueDropsAQueuedEventWhileTheWindowsOwnEventsWaitForRoom) {
    write_echo("echo", R"({"event":"document-opened","export":"echo"},{"event":"document-saved","export":"echo2"})");
    reload_plugins(state);
    PluginEvent other;
    other.kind = PluginEventKind::document_opened;
    other.document = DocumentEventInfo{"elsewhere", "Plain text", std::nullopt, 9999, 1, false};
    for (std::size_t i = 0; i < plugin_event_queue_limit; ++i) queue_plugin_event(state, other);
    EXPECT_NE(status(), plugin_event_dropped_text);
    queue_plugin_event(state, other);
    EXPECT_EQ(status(), plugin_event_dropped_text);
    EXPECT_EQ(events().queue.size(), plugin_event_queue_limit);

    set_status_text(state, "Ready");
    StatusHistory statuses(state);
    const DocumentId waiting = *new_untitled_document(state);
    const std::filesystem::path saved = dir / "waiting.txt";
    ASSERT_TRUE(save_document_to_path(file_commands(state).host(), waiting, saved));
    Command create;
    create.kind = Command::Kind::create_document;
    create.text = "made by a plugin";
    apply_plugin_event_commands(state,
                                {std::vector{create}, "echo", "Echo", clock.now(), PluginEventKind::text_changed});
    const DocumentId made = active();
    ASSERT_NE(made, waiting);
    EXPECT_EQ(events().queue.size(), plugin_event_queue_limit);
    EXPECT_EQ(events().held_saves.size(), 1u);
    settle();
    const std::string entries = log();
    EXPECT_EQ(occurrences(entries, "event=document-opened"), plugin_event_queue_limit + 1);
    const std::vector<std::size_t> opened = deliveries_of(entries, "document-opened", waiting);
    const std::vector<std::size_t> saves = deliveries_of(entries, "document-saved", waiting);
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_LT(opened[0], saves[0]);
    EXPECT_TRUE(deliveries_of(entries, "document-opened", made).empty());
    EXPECT_EQ(std::ranges::count(statuses.texts, plugin_event_dropped_text), 0);
}

TEST_F(PluginEventsWindowTest, HandlerCommandsAreCheckedAgainstTheLiveDocuments) {
    const DocumentId a = active();
    (void)replace_document_range(state, a, 0, 0, "a\xC3\xA9z");  // "aéz": é is two bytes
    const DocumentId b = *new_untitled_document(state);
    activate_document_tab(state, a);
    settle();
    const auto command = [](Command::Kind kind, DocumentId id, std::uint64_t revision) {
        Command c;
        c.kind = kind;
        c.document_id = id;
        c.expected_revision = revision;
        return c;
    };
    struct Case {
        const char* name;
        std::function<std::vector<Command>()> commands;
        std::string status;  // "Ready": applied without a status of its own
        std::function<void()> check;
    };
    const Case cases[] = {
        {"an edit after the event makes the batch stale",
         [&] { return std::vector{command(Command::Kind::replace_document, a, revision(a) - 1)}; },
         fmt::format("Plugin event result was stale: plugin editor command targets stale document {} revision {}; "
                     "current revision is {}",
                     a, revision(a) - 1, revision(a)),
         [&] { EXPECT_EQ(text_of(a), "a\xC3\xA9z"); }},
        {"a closed target",
         [&] { return std::vector{command(Command::Kind::activate_document, 999, 0)}; },
         "Plugin event result was stale: plugin editor command targets closed document 999",
         {}},
        {"an offset inside a character refuses the whole batch",
         [&] {
             Command create;
             create.kind = Command::Kind::create_document;
             create.text = "never";
             Command insert = command(Command::Kind::insert_text, a, revision(a));
             insert.offset_bytes = 2;
             return std::vector{create, insert};
         },
         "Plugin event result was rejected: editor command offset is not a UTF-8 boundary",
         [&] { EXPECT_EQ(state.handles.document_store.documents().size(), 2u); }},
        {"insert and a backwards selection apply",
         [&] {
             Command insert = command(Command::Kind::insert_text, a, revision(a));
             insert.offset_bytes = 3;
             insert.text = "!";
             Command select = command(Command::Kind::set_selection, b, revision(b));
             return std::vector{insert, select};
         },
         "Ready",
         [&] {
             EXPECT_EQ(text_of(a), "a\xC3\xA9!z");
             EXPECT_EQ(active(), b);
         }},
        {"a selection from anchor 4 back to 1",
         [&] {
             Command select = command(Command::Kind::set_selection, a, revision(a));
             select.anchor_bytes = 4;
             select.active_bytes = 1;
             return std::vector{select};
         },
         "Ready",
         [&] {
             EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), 1);
             EXPECT_EQ(view().SendScintilla(Sci::SCI_GETANCHOR), 4);
         }},
        {"an empty message still shows its box",
         [&] {
             Command message;
             message.kind = Command::Kind::show_message;
             return std::vector{message};
         },
         "Ready",
         [&] {
             EXPECT_EQ(dialogs->messages.back(), "Plugin event");
             EXPECT_EQ(dialogs->message_texts.back(), "");
         }},
        {"an empty batch changes nothing", [] { return std::vector<Command>{}; }, "Ready", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_status_text(state, "Ready");
        const std::size_t queued = events().queue.size();
        PluginEventOutcome outcome{c.commands(), "echo", "Echo", clock.now(), PluginEventKind::text_changed};
        apply_plugin_event_commands(state, outcome);
        EXPECT_EQ(status(), c.status);
        if (c.check) c.check();
        // What a batch changed is not reported back to plugins.
        EXPECT_EQ(events().queue.size(), queued);
        EXPECT_FALSE(events().suppress);
        settle();
    }

    // A failed handler leaves its reason in the log and names the event in the status bar.
    PluginEventOutcome failed{std::unexpected(std::string("boom")), "echo", "Echo", clock.now(),
                              PluginEventKind::document_saved};
    apply_plugin_event_commands(state, failed);
    EXPECT_EQ(status(), "Plugin event failed: Echo — document-saved");
    EXPECT_NE(log().find(R"("event":"event_failed")"), std::string::npos);
    EXPECT_NE(log().find("event=document-saved; boom"), std::string::npos);

    // Saves forbidden by the command line count as nothing applied: later edits are still reported.
    state.handles.read_only_policy = ReadOnlyPolicy::saving_forbidden;
    apply_plugin_event_commands(state, {std::vector{command(Command::Kind::save_document, a, revision(a))}, "echo",
                                        "Echo", clock.now(), PluginEventKind::text_changed});
    EXPECT_EQ(status(), "Saving forbidden by -fullReadOnlySavingForbidden; document contents were not written");
    EXPECT_FALSE(events().suppress);
}

TEST_F(PluginEventsWindowTest, ShutdownHandlersSaveBeforeTheExitPrompts) {
    const DocumentId id = active();
    const std::filesystem::path file = dir / "notes.txt";
    ASSERT_TRUE(save_document_to_path(file_commands(state).host(), id, file));
    // A user's save is an event for plugins.
    ASSERT_FALSE(events().queue.empty());
    EXPECT_EQ(events().queue.events().back().event.kind, PluginEventKind::document_saved);
    settle();
    (void)replace_document_range(state, id, 0, 0, "kept");
    settle();
    ASSERT_TRUE(state.handles.document_store.find_document_entry(id)->dirty);
    write_plugin("saver", "Saver", {},
                 R"({"event":"shutdown-intent","export":"command","capabilities":["editor-commands-v1"]})",
                 event_module({fmt::format(R"(["save_document",{},{}])", id, revision(id))}));
    reload_plugins(state);
    const std::uint64_t sequence = events().queue.sequence();
    EXPECT_FALSE(request_exit(state));
    EXPECT_EQ(read_file_bytes(file), "kept");
    EXPECT_TRUE(dialogs->questions.empty());
    EXPECT_EQ(events().queue.sequence(), sequence + 1);
    // The plugin's own save is not reported back.
    EXPECT_TRUE(std::ranges::none_of(events().queue.events(), [](const QueuedPluginEvent& e) {
        return e.event.kind == PluginEventKind::document_saved;
    }));
}

// Each fill of the whole memory was one interpreter step, so a shutdown handler looping on it held
// File > Exit for half an hour before the first question. The fills are charged by the bytes
// they fill: the handler ends out of fuel, and the exit goes on to ask about the unsaved document.
TEST_F(PluginEventsWindowTest, AShutdownHandlerFillingMemoryWithoutEndDoesNotHoldTheExit) {
    (void)replace_document_range(state, active(), 0, 0, "unsaved");
    settle();
    write_plugin("filler", "Filler", {}, R"({"event":"shutdown-intent","export":"fill"})",
                 wat_to_wasm(R"((module (memory (export "memory") 512)
                   (func (export "fill") (result i32)
                     (loop (memory.fill (i32.const 0) (i32.const 7) (i32.const 33554432)) (br 0))
                     (i32.const 0))))"));
    reload_plugins(state);
    QMenu* file_menu = nullptr;
    for (QAction* action : window.menuBar()->actions()) {
        if (action->menu() != nullptr && action->menu()->title() == QStringLiteral("File")) file_menu = action->menu();
    }
    ASSERT_NE(file_menu, nullptr);
    emit file_menu->aboutToShow();
    for (QAction* action : file_menu->actions()) {
        if (action->text().startsWith(QStringLiteral("Exit"))) action->trigger();
    }
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Unsaved changes");
    EXPECT_EQ(status(), "Exit cancelled");
    EXPECT_NE(log().find("event=shutdown-intent; plugin event execution failed: all fuel consumed by WebAssembly"),
              std::string::npos)
        << log();
}

}  // namespace
}  // namespace quillmark::app
