// Live spell checking in the main window, on the injected clock: the words of the active document
// that the en_US dictionary refuses are marked 220 ms after the last change and counted in the
// status bar; results for older text are refused; switching off clears the marks and posts
// nothing more; a burst of edits posts one request.
#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "shell/main_window.hpp"
#include "syntax/spell_checking.hpp"
#include "syntax/syntax_styling.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;
using namespace std::chrono_literals;

class SpellWindow {
public:
    explicit SpellWindow(const ManualClock& clock_in)
        : clock(clock_in),
          window(main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light), launch(clock_in)),
          state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        id = state.handles.document_store.active_id().value_or(0);
    }

    static LaunchState launch(const ManualClock& clock) {
        LaunchState state;
        state.clock = &clock;
        return state;
    }

    SpellChecking& spell() { return *state.spell; }
    DocumentWindowParts& parts(DocumentId document) { return *state.document_views().find(document); }
    EditorBuffer& buffer() { return *state.document_views().buffer(id); }
    void type(std::size_t at, const char* text) {
        buffer().owner().SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at), text);
        buffer().end_edit_step();
    }
    // Moves the manual clock on and runs the deferred steps that fell due.
    void pass(std::chrono::milliseconds time) {
        const_cast<ManualClock&>(clock).advance(time);
        state.deferred().run_due();
    }
    bool wait_applied(std::size_t count) {
        return QTest::qWaitFor([&] { return spell().applied_results >= count; }, 10'000);
    }
    // Marks are drawn with the styles, so a result that arrives before the document's analysis of
    // the same text shows once that analysis has styled the lines.
    bool wait_marked(std::size_t offset) {
        return QTest::qWaitFor([&] { return marked(offset); }, 10'000);
    }
    bool marked(std::size_t offset) {
        EditorView& view = *state.document_views().view(id, SplitPane::primary);
        return view.SendScintilla(Sci::SCI_INDICATORVALUEAT, static_cast<unsigned long>(decoration_indicator),
                                  static_cast<long>(offset)) != 0;
    }
    std::uint64_t revision() { return state.handles.document_store.find_document_entry(id)->text_revision; }
    std::string status() { return state.cells().status_text.peek(); }

    const ManualClock& clock;
    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

TEST(SpellChecking, MarksUnknownWordsAfterTheQuietDelayAndCountsThem) {
    ManualClock clock;
    SpellWindow window(clock);
    ASSERT_NE(window.id, 0u);
    EXPECT_FALSE(window.state.spell->live.peek());

    // Off: typing posts nothing.
    window.type(0, "Teh wrold");
    window.pass(300ms);
    EXPECT_EQ(window.spell().posted_requests, 0u);

    EXPECT_TRUE(toggle_live_spell_checking(window.state));
    EXPECT_EQ(window.status(), "Live spellchecking enabled");
    window.type(9, " is here");
    window.pass(219ms);
    EXPECT_EQ(window.spell().posted_requests, 0u);
    window.pass(1ms);
    EXPECT_EQ(window.spell().posted_requests, 1u);
    ASSERT_TRUE(window.wait_applied(1));
    EXPECT_EQ(window.status(), "2 possible misspellings");
    ASSERT_TRUE(window.wait_marked(0));
    for (const std::size_t offset : {0u, 2u, 4u, 8u}) EXPECT_TRUE(window.marked(offset)) << offset;
    for (const std::size_t offset : {3u, 10u, 13u}) EXPECT_FALSE(window.marked(offset)) << offset;

    // Results for an older revision or a closed document are dropped without a word.
    const std::size_t dropped = window.spell().dropped_results;
    window.state.cells().status_text.set("Ready");
    apply_spell_check_results(window.state, SpellCheckResult{{{10, 12}}, window.id, window.revision() - 1, false});
    apply_spell_check_results(window.state, SpellCheckResult{{{10, 12}}, window.id + 100, window.revision(), false});
    EXPECT_EQ(window.spell().dropped_results, dropped + 2);
    EXPECT_FALSE(window.marked(10));
    EXPECT_TRUE(window.marked(0));
    EXPECT_EQ(window.status(), "Ready");

    // A second document marked while active; off clears the marks of both, the first's too.
    const DocumentId first = window.id;
    window.id = new_untitled_document(window.state).value_or(0);
    window.type(0, "Wrold");
    window.pass(220ms);
    ASSERT_TRUE(window.wait_applied(2));
    EXPECT_TRUE(window.wait_marked(0));
    EXPECT_FALSE(window.parts(first).styling.syntax.decoration_spans().empty());

    // Off clears the marks; a result still on its way is refused, and an edit posts nothing.
    EXPECT_FALSE(toggle_live_spell_checking(window.state));
    EXPECT_EQ(window.status(), "Live spellchecking disabled");
    EXPECT_FALSE(window.marked(0));
    EXPECT_TRUE(window.parts(first).styling.syntax.decoration_spans().empty());
    // (A hidden document's editor restyles when it is painted again; its spans are what counts.)
    apply_spell_check_results(window.state, SpellCheckResult{{{0, 3}}, window.id, window.revision(), false});
    EXPECT_FALSE(window.marked(0));
    window.type(0, "x ");
    window.pass(300ms);
    EXPECT_EQ(window.spell().posted_requests, 2u);
}

TEST(SpellChecking, TenEditsFiftyMillisecondsApartPostOneRequestForTheLastText) {
    ManualClock clock;
    SpellWindow window(clock);
    (void)toggle_live_spell_checking(window.state);
    for (int i = 0; i < 10; ++i) {
        window.type(0, "qz ");
        window.pass(50ms);
    }
    EXPECT_EQ(window.spell().posted_requests, 0u);
    window.pass(169ms);
    EXPECT_EQ(window.spell().posted_requests, 0u);
    window.pass(1ms);
    EXPECT_EQ(window.spell().posted_requests, 1u);
    ASSERT_TRUE(window.wait_applied(1));
    EXPECT_EQ(window.status(), "10 possible misspellings");

    // Switching off inside the delay posts nothing for that edit.
    window.type(0, "zq ");
    window.pass(100ms);
    (void)toggle_live_spell_checking(window.state);
    window.pass(300ms);
    EXPECT_EQ(window.spell().posted_requests, 1u);
}

TEST(SpellChecking, AMissingDictionaryIsReportedOnceAndMarksNothing) {
    ManualClock clock;
    SpellWindow window(clock);
    (void)toggle_live_spell_checking(window.state);
    window.type(0, "Teh");
    const SpellCheckResult missing{{}, window.id, window.revision(), true};
    apply_spell_check_results(window.state, missing);
    EXPECT_EQ(window.status(), "Spell checking unavailable: no en_US dictionary found");
    window.state.cells().status_text.set("Ready");
    apply_spell_check_results(window.state, missing);
    EXPECT_EQ(window.status(), "Ready");
    EXPECT_FALSE(window.marked(0));
}

}  // namespace
}  // namespace quillmark::app
