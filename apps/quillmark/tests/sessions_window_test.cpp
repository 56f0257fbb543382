// Sessions and crash recovery in real windows: a session saved in one window and opened in a fresh
// one, the question before unsaved tabs are replaced, and a recovery snapshot written while the user
// types, left behind by a window that ended without its exit steps, and offered, restored or
// discarded by the next window on the same store.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_commands.hpp"
#include "files/file_commands.hpp"
#include "instance/program_exit.hpp"
#include "plain_window_config.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/file_modes.hpp"
#include "scripted_dialogs.hpp"
#include "sessions/session_commands.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using namespace std::chrono_literals;
using quillmark::testing::ScratchDir;
using testing::ScriptedDialogs;

// One window with scripted dialogs, on the test's clock and recovery store.
struct TestWindow {
    TestWindow(std::vector<std::filesystem::path> files, const RecoveryStore& store, const Clock& clock,
               std::optional<std::filesystem::path> session_file = std::nullopt) {
        LaunchState launch;
        launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
        launch.session_file = std::move(session_file);
        launch.recovery_store = store;
        launch.clock = &clock;
        window = std::make_unique<MainWindow>(plain_config(), std::move(launch));
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        state().file_commands->dialogs = std::move(scripted);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        // Session commands wait until the store has been searched for earlier runs' snapshots.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session_state(state())->discovering; }, 10'000));
    }
    AppState& state() { return window->state(); }
    const std::vector<DocumentEntry>& documents() { return state().handles.document_store.documents(); }
    std::string status() { return state().cells().status_text.peek(); }
    bool wait_for_status(const std::string& prefix) {
        return QTest::qWaitFor([&] { return status().starts_with(prefix); }, 10'000);
    }
    void type(DocumentId id, const char* text) {
        EditorView& view = *state().document_views().view(id, SplitPane::primary);
        view.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, text);
        state().document_views().buffer(id)->end_edit_step();
    }
    // Until the launch file has replaced the start-up document.
    bool wait_for_only(const std::filesystem::path& file) {
        return QTest::qWaitFor([&] { return documents().size() == 1 && documents()[0].path == file; }, 10'000);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& entry : documents()) out.push_back(entry.text.to_string());
        return out;
    }

    std::unique_ptr<MainWindow> window;
    ScriptedDialogs* dialogs = nullptr;
};

class SessionsWindowTest : public ::testing::Test {
protected:
    RecoveryStore store() const { return {dir / "profile" / "recovery", dir / "profile" / "recovery.json"}; }
    std::vector<std::filesystem::path> snapshots() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(store().folder, error)) {
            if (entry.path().extension() == ".json") found.push_back(entry.path());
        }
        return found;
    }

    ScratchDir dir;
    ManualClock clock;
};

TEST_F(SessionsWindowTest, ASavedSessionOpensInAFreshWindowWithItsTabsStateAndSplit) {
    const auto file = std::filesystem::canonical(dir.write("notes.txt", "from disk\n"));
    const std::filesystem::path session_path = dir / "work.qmsession";
    {
        TestWindow first({file}, store(), clock);
        ASSERT_TRUE(first.wait_for_only(file));
        AppState& state = first.state();
        auto untitled = new_untitled_document(state);
        ASSERT_TRUE(untitled);
        first.type(*untitled, "draft");
        state.handles.document_store.find_document_entry(*untitled)->untitled.custom_name = "Ideas";
        set_tab_color(state, *untitled, 3);
        toggle_tab_pin(state, SplitPane::primary, *untitled);
        set_split_orientation(state, SplitOrientation::side_by_side);
        // No extension typed: the session extension is added.
        first.dialogs->save_paths = {dir / "work"};
        save_session_command(state);
        ASSERT_TRUE(first.wait_for_status("Session saved: ")) << first.status();
        EXPECT_EQ(first.status(), "Session saved: " + session_path.string());
        first.dialogs->answers = {QuestionAnswer::no};
        EXPECT_FALSE(request_exit(state));
    }

    TestWindow second({}, store(), clock);
    AppState& state = second.state();
    second.dialogs->open_files = {session_path};
    open_session_command(state);
    ASSERT_TRUE(second.wait_for_status("Session opened: ")) << second.status();
    EXPECT_EQ(second.dialogs->open_file_titles, std::vector<std::string>{"Open Quillmark session"});
    EXPECT_EQ(second.texts(), (std::vector<std::string>{"from disk\n", "draft"}));
    const auto& documents = second.documents();
    EXPECT_EQ(documents[0].path, file);
    EXPECT_FALSE(documents[0].dirty);
    EXPECT_TRUE(documents[1].dirty);
    EXPECT_EQ(documents[1].untitled.custom_name, "Ideas");
    EXPECT_EQ(documents[1].tab_color, 3);
    const SplitLayout& layout = state.cells().split_layout.peek();
    EXPECT_EQ(layout.orientation, SplitOrientation::side_by_side);
    EXPECT_TRUE(is_tab_pinned(layout, SplitPane::primary, documents[1].id));
    // The editor shows the restored text too.
    EXPECT_EQ(state.document_views().buffer(documents[1].id)->rope().to_string(), "draft");

    // Unsaved work is only replaced after the question.
    second.type(documents[0].id, "edit ");
    second.dialogs->open_files = {session_path};
    second.dialogs->answers = {QuestionAnswer::no};
    open_session_command(state);
    ASSERT_TRUE(second.wait_for_status("Session open cancelled")) << second.status();
    ASSERT_EQ(second.dialogs->questions.size(), 1u);
    EXPECT_EQ(second.dialogs->questions[0].title, "Replace open tabs?");
    EXPECT_EQ(second.texts()[0], "edit from disk\n");

    // A file that is no session: the box and the status, the tabs untouched.
    const auto broken = dir.write("broken.qmsession", "{");
    second.dialogs->open_files = {broken};
    open_session_command(state);
    ASSERT_TRUE(second.wait_for_status("Session open failed"));
    EXPECT_EQ(second.dialogs->messages.back(), "Could not open session");
    // The box holds the reader's error text.
    EXPECT_TRUE(second.dialogs->message_texts.back().starts_with("session file contains invalid JSON: "))
        << second.dialogs->message_texts.back();
    EXPECT_EQ(second.documents().size(), 2u);
}

TEST_F(SessionsWindowTest, AChosenLanguageIsWrittenWithoutWaitingForTheInterval) {
    TestWindow window({}, store(), clock);
    const DocumentId id = window.documents().front().id;
    window.type(id, "int main;");
    clock.advance(8s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots().size() == 1; }, 10'000));
    set_active_document_language(window.state(), window.state(), LanguageId::c);
    // The clock stands still: only a request due at once can write the new language.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto read = read_recovery_session_file(snapshots().front());
            return read && read->documents.front().language_override == std::optional<std::string>("C");
        },
        10'000));
}

TEST_F(SessionsWindowTest, SavesTabColoursMonitoringClosesAndReopensAreWrittenWithoutWaitingForTheInterval) {
    const auto file = std::filesystem::canonical(dir.write("notes.txt", "on disk\n"));
    TestWindow window({file}, store(), clock);
    ASSERT_TRUE(window.wait_for_only(file));
    AppState& state = window.state();
    const DocumentId notes = window.documents().front().id;
    const DocumentId scratch = new_untitled_document(state).value();
    window.type(scratch, "keep");
    window.type(notes, "typed ");
    clock.advance(8s);
    using Check = std::function<bool(const SessionDocumentData*)>;
    // Waits until this run's snapshot shows the notes file as `check` wants it.
    const auto written = [&](const Check& check) {
        return QTest::qWaitFor(
            [&] {
                const auto found = snapshots();
                if (found.size() != 1) return false;
                auto read = read_recovery_session_file(found.front());
                if (!read) return false;
                const SessionDocumentData* document = nullptr;
                for (const auto& one : read->documents) {
                    if (one.path == file) document = &one;
                }
                return check(document);
            },
            10'000);
    };
    ASSERT_TRUE(written([](const auto* notes_file) { return notes_file && notes_file->dirty; }));
    // From here on the clock stands still: only requests due at once are written.
    struct Case {
        const char* change;
        std::function<void()> make;
        Check check;
    };
    const std::vector<Case> cases = {
        {"save",
         [&] {
             activate_document_tab(state, notes);
             save_command(state);
         },
         [](const auto* notes_file) { return notes_file && !notes_file->dirty; }},
        {"tab colour", [&] { set_tab_color(state, notes, 2); },
         [](const auto* notes_file) { return notes_file && notes_file->tab_color == TabColor::color3; }},
        {"Monitoring on", [&] { toggle_monitoring(file_commands(state).host()); },
         [](const auto* notes_file) { return notes_file && notes_file->monitoring; }},
        {"Monitoring off", [&] { toggle_monitoring(file_commands(state).host()); },
         [](const auto* notes_file) { return notes_file && !notes_file->monitoring; }},
        {"close", [&] { close_command(state); }, [](const auto* notes_file) { return notes_file == nullptr; }},
        {"Restore Last Closed", [&] { restore_last_closed_command(state); },
         [](const auto* notes_file) { return notes_file != nullptr; }},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_TRUE(written(c.check)) << c.change;
    }
}

// A request replaces the waiting one with its due time, so a snapshot asked for when an analysis
// arrives would hold back a change due at once (a tab colour set just after a save) by an interval.
TEST_F(SessionsWindowTest, AnAppliedAnalysisAsksForNoSnapshot) {
    const auto file = std::filesystem::canonical(dir.write("main.c", "int main(void) { return 0; }\n"));
    TestWindow window({file}, store(), clock);
    ASSERT_TRUE(window.wait_for_only(file));
    AppState& state = window.state();
    const DocumentId id = window.documents().front().id;
    window.type(id, "int typed;\n");
    clock.advance(8s);
    RecoveryHandoff& handoff = *session_state(state)->recovery;
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots().size() == 1 && !handoff.waiting_due(); }, 10'000));
    const std::size_t applied = state.syntax->applied_results;
    request_syntax_update(state, id, std::nullopt);
    // The result's cells and their effects are settled by the time the count moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.syntax->applied_results > applied; }, 10'000));
    EXPECT_FALSE(handoff.waiting_due().has_value());
    // So a change due at once is written at once, the clock standing still.
    set_tab_color(state, id, 2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            auto read = read_recovery_session_file(snapshots().front());
            return read && read->documents.front().tab_color == TabColor::color3;
        },
        10'000));
}

TEST_F(SessionsWindowTest, TypedWorkSurvivesAWindowThatEndedWithoutItsExitSteps) {
    {
        TestWindow crashed({}, store(), clock);
        const DocumentId id = crashed.documents().front().id;
        // A later request (the document's analysis asks for one too) postpones the write by an
        // interval, so the manual clock runs on while waiting.
        crashed.type(id, "unsaved work");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(8s);
                return snapshots().size() == 1;
            },
            10'000));
        // More typing is written one interval later, not lost.
        crashed.type(id, "more ");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(8s);
                auto read = read_recovery_session_file(snapshots().front());
                return read && read->documents.front().text == "more unsaved work";
            },
            10'000));
    }  // gone without request_exit, as after a crash
    ASSERT_EQ(snapshots().size(), 1u);
    const std::filesystem::path left_behind = snapshots().front();

    TestWindow next({}, store(), clock);
    AppState& state = next.state();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session_state(state)->recovery_prompt_flag.peek(); }, 10'000));
    auto* bar = next.window->findChild<QWidget*>(QStringLiteral("recovery_bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(session_state(state)->recovery_banner.peek(), "Recovery snapshot 1 of 1: 1 tabs, 1 with unsaved changes");
    open_session_command(state);
    EXPECT_EQ(next.status(), "Restore or discard the pending recovery first");

    QTest::mouseClick(next.window->findChild<QAbstractButton*>(QStringLiteral("recovery_restore")), Qt::LeftButton);
    EXPECT_EQ(next.status(), "Recovered 1 tabs with 1 unsaved; 0 snapshot(s) remain");
    EXPECT_EQ(next.texts(), std::vector<std::string>{"more unsaved work"});  // the empty start tab is left out
    EXPECT_TRUE(next.documents().front().dirty);
    EXPECT_FALSE(bar->isVisible());
    // Once the restored work is snapshotted again, the old snapshot goes. The restored document's
    // analysis asks for later snapshots meanwhile, and the last one asked for is the one that
    // counts: let the manual clock run until it has been written.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(8s);
            return !std::filesystem::exists(left_behind);
        },
        10'000))
        << next.status();
    EXPECT_EQ(snapshots().size(), 1u);

    // A clean exit removes this run's snapshot.
    next.dialogs->answers = {QuestionAnswer::no};
    EXPECT_FALSE(request_exit(state));
    EXPECT_TRUE(snapshots().empty());
}

TEST_F(SessionsWindowTest, DiscardDeletesTheSnapshotAndHidesTheBar) {
    {
        TestWindow crashed({}, store(), clock);
        crashed.type(crashed.documents().front().id, "throw away");
        clock.advance(8s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots().size() == 1; }, 10'000));
    }
    TestWindow next({}, store(), clock);
    AppState& state = next.state();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session_state(state)->recovery_prompt_flag.peek(); }, 10'000));
    QTest::mouseClick(next.window->findChild<QAbstractButton*>(QStringLiteral("recovery_discard")), Qt::LeftButton);
    EXPECT_EQ(next.status(), "Discarded recovery snapshot; 0 snapshot(s) remain");
    EXPECT_FALSE(session_state(state)->recovery_prompt_flag.peek());
    EXPECT_TRUE(snapshots().empty());
    EXPECT_EQ(next.texts(), std::vector<std::string>{""});
}

TEST_F(SessionsWindowTest, AnOwnInstanceSessionIsWrittenBackAtExitOrTheExitStops) {
    const auto file = std::filesystem::canonical(dir.write("kept.txt", "kept\n"));
    const std::filesystem::path automatic = dir / "auto.qmsession";
    {
        TestWindow window({file}, store(), clock, automatic);
        ASSERT_TRUE(window.wait_for_only(file));
        window.state().handles.settings.settings.multi_instance.mode = MultiInstanceMode::session_in_new_instance;
        EXPECT_FALSE(request_exit(window.state()));
    }
    auto written = read_session_file(automatic);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->documents.size(), 1u);
    EXPECT_EQ(written->documents[0].path, file);

    // A folder in the session file's place cannot be replaced: the window stays open.
    std::filesystem::remove(automatic);
    std::filesystem::create_directories(automatic / "inside");
    TestWindow window({file}, store(), clock, automatic);
    ASSERT_TRUE(window.wait_for_only(file));
    window.state().handles.settings.settings.multi_instance.mode = MultiInstanceMode::session_in_new_instance;
    EXPECT_TRUE(request_exit(window.state()));
    EXPECT_EQ(window.status(), "Automatic session save failed");
    EXPECT_EQ(window.dialogs->messages.back(), "Could not save session on exit");
}

}  // namespace
}  // namespace quillmark::app
