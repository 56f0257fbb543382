#include "editor/editor_buffer.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "test_random.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

long send(QsciScintilla& view, unsigned int message, long w = 0, long l = 0) {
    return view.SendScintilla(message, static_cast<unsigned long>(w), l);
}

// Types text as a keyboard would, one key event a character (also for characters without a key).
void type_text(QWidget& view, const QString& text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void send_text(QsciScintilla& view, unsigned int message, long w, const char* text) {
    view.SendScintilla(message, static_cast<uintptr_t>(w), text);
}

// Every kind of edit, made through the editor component as commands and users make them; after
// each one the rope must hold exactly the editor's text.
class EditorBufferTest : public ::testing::Test {
protected:
    void expect_mirrored(const char* what) {
        ASSERT_EQ(buffer.rope().to_string(), editor_text(buffer.owner())) << what;
        ASSERT_EQ(editor_text(view), editor_text(buffer.owner())) << what;
    }

    EditorBuffer buffer{Rope("alpha\nbeta\ngamma\n")};
    QsciScintilla view;
    QsciScintilla second_view;
};

TEST_F(EditorBufferTest, LoadSetsTextWithoutHistory) {
    buffer.attach(view);
    expect_mirrored("load");
    EXPECT_FALSE(send(view, Sci::SCI_CANUNDO));
    EXPECT_FALSE(send(view, Sci::SCI_GETMODIFY));
    buffer.load(Rope("x\ny"));
    expect_mirrored("reload");
}

TEST_F(EditorBufferTest, TypingMultiSelectionRectangleUndoAndASecondView) {
    buffer.attach(view);
    buffer.attach(second_view);
    std::vector<TextChange> changes;
    buffer.on_change = [&](const TextChange& change) { changes.push_back(change); };

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    send(view, Sci::SCI_GOTOPOS, 5);
    type_text(view, QStringLiteral("é!"));
    expect_mirrored("typing");
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.front().position, 5u);
    EXPECT_EQ(changes.front().inserted, 2u);  // "é" is two bytes

    // Three carets typing at once.
    send(view, Sci::SCI_SETSELECTION, 0, 0);
    send(view, Sci::SCI_ADDSELECTION, 9, 9);
    send(view, Sci::SCI_ADDSELECTION, 14, 14);
    type_text(view, QStringLiteral("[]"));
    expect_mirrored("multi-selection typing");

    // A rectangular selection over three lines, then typing replaces each line's part.
    send(view, Sci::SCI_SETRECTANGULARSELECTIONANCHOR, 1);
    const long caret = send(view, Sci::SCI_POSITIONFROMLINE, 2) + 3;
    send(view, Sci::SCI_SETRECTANGULARSELECTIONCARET, caret);
    type_text(view, QStringLiteral("Z"));
    expect_mirrored("rectangular typing");
    QTest::keyClick(&view, Qt::Key_Return);
    expect_mirrored("new line");
    EXPECT_EQ(editor_text(view).find('\r'), std::string::npos);

    // Edits in the second view reach the same document and rope.
    send_text(second_view, Sci::SCI_INSERTTEXT, 0, "second ");
    expect_mirrored("second view");

    while (send(view, Sci::SCI_CANUNDO)) {
        send(view, Sci::SCI_UNDO);
        expect_mirrored("undo");
    }
    EXPECT_EQ(buffer.rope().to_string(), "alpha\nbeta\ngamma\n");
    EXPECT_TRUE(changes.back().undo_or_redo);
    while (send(view, Sci::SCI_CANREDO)) {
        send(view, Sci::SCI_REDO);
        expect_mirrored("redo");
    }
}

// Changes reach the handler once the editor has made them, grouped into editing steps: a run of
// typed characters is one step, a command another, an undo its own.
TEST_F(EditorBufferTest, ChangesArriveAfterTheEditGroupedIntoSteps) {
    buffer.attach(view);
    std::vector<TextChange> changes;
    std::vector<std::string> seen;
    buffer.on_change = [&](const TextChange& change) {
        changes.push_back(change);
        // Inside the handler the rope holds the text up to this change.
        seen.push_back(buffer.rope().to_string());
    };
    const auto steps = [&] {
        std::vector<bool> starts;
        for (const TextChange& change : changes) starts.push_back(change.starts_action);
        changes.clear();
        return starts;
    };

    send(view, Sci::SCI_GOTOPOS, 0);
    for (const char* typed : {"a", "b", "c"}) {
        send_text(view, Sci::SCI_ADDTEXT, 1, typed);
        buffer.end_edit_step();
    }
    EXPECT_EQ(steps(), (std::vector<bool>{true, false, false}));  // one typing run
    EXPECT_EQ(seen.front(), "aalpha\nbeta\ngamma\n");

    // A command of two edits; then a character typed elsewhere starts a step of its own.
    send(view, Sci::SCI_BEGINUNDOACTION);
    send_text(view, Sci::SCI_INSERTTEXT, 0, "<");
    send(view, Sci::SCI_DELETERANGE, 4, 1);
    send(view, Sci::SCI_ENDUNDOACTION);
    EXPECT_TRUE(changes.empty());  // not handed on before the step ends
    buffer.end_edit_step();
    send(view, Sci::SCI_GOTOPOS, 9);
    send_text(view, Sci::SCI_ADDTEXT, 1, "!");
    buffer.end_edit_step();
    EXPECT_EQ(steps(), (std::vector<bool>{true, false, true}));

    // "?" continues the run of "!"; an undo made in the same step still opens its own step, and
    // takes back the whole run as the editor does.
    send_text(view, Sci::SCI_ADDTEXT, 1, "?");
    send(view, Sci::SCI_UNDO);
    buffer.end_edit_step();
    const auto undo = changes;
    EXPECT_EQ(steps(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(undo.back().undo_or_redo);
    EXPECT_EQ(buffer.rope().to_string().find_first_of("!?"), std::string::npos);
    expect_mirrored("undo");

    // An edit made outside any view event or command arrives on the next turn of the event loop.
    send_text(view, Sci::SCI_INSERTTEXT, 0, "late ");
    EXPECT_TRUE(changes.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.front().inserted, 5u);
    EXPECT_EQ(seen.back().substr(0, 5), "late ");
    expect_mirrored("late");

    // A handler that replaces the whole text drops the changes still queued behind it.
    buffer.on_change = [&](const TextChange&) {
        buffer.on_change = nullptr;
        buffer.load(Rope("fresh"));
    };
    send_text(view, Sci::SCI_INSERTTEXT, 0, "1");
    send_text(view, Sci::SCI_INSERTTEXT, 0, "2");
    buffer.end_edit_step();
    EXPECT_EQ(buffer.rope().to_string(), "fresh");
    expect_mirrored("load from the handler");
}

TEST_F(EditorBufferTest, RandomEditsMatchTheEditor) {
    buffer.attach(view);
    const quillmark::testing::RandomRun run(400);
    std::mt19937_64 random(run.seed);
    const std::vector<std::string> pieces = {"a", "\n", "é", "日本", "🙂", "xyz\n", ""};
    for (int i = 0; i < run.iterations; ++i) {
        const long length = send(view, Sci::SCI_GETLENGTH);
        const auto position = [&] {
            // Scintilla keeps positions on character boundaries; ask it for one.
            const long raw = static_cast<long>(random() % static_cast<std::uint64_t>(length + 1));
            return send(view, Sci::SCI_POSITIONBEFORE, raw + 1 > length ? length : raw + 1);
        };
        const std::string& piece = pieces[random() % pieces.size()];
        switch (random() % 5) {
            case 0:
                send_text(view, Sci::SCI_INSERTTEXT, position(), piece.c_str());
                break;
            case 1: {
                const long from = position();
                const long to = std::max(from, position());
                send(view, Sci::SCI_DELETERANGE, from, to - from);
                break;
            }
            case 2: {
                const long from = position();
                send(view, Sci::SCI_SETSEL, from, std::max(from, position()));
                send_text(view, Sci::SCI_REPLACESEL, 0, piece.c_str());
                break;
            }
            case 3:
                send(view, Sci::SCI_UNDO);
                break;
            default:
                send(view, Sci::SCI_REDO);
                break;
        }
        expect_mirrored("random edit");
    }
}

// Lines of one- to four-byte characters, at least `size` bytes in all.
std::string large_text(std::size_t size) {
    std::string text;
    text.reserve(size + 64);
    for (int line = 0; text.size() < size; ++line) text += "línea " + std::to_string(line) + " 日本 🙂 ascii\n";
    return text;
}

// From `background_load_bytes` on, the text goes into the component off the window thread. Until
// it is in, the views show an empty document that takes no typing, so nothing typed is lost from
// the rope; then every view, attached before or after, holds the whole text at the save point
// without history, read-only as its owner last asked, and edits are mirrored again.
TEST(EditorBufferLoadTest, LargeTextGoesInOffTheWindowThread) {
    const std::string text = large_text(background_load_bytes + 3);
    for (const bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "writable");
        // Shown first: waiting for the window turns the event loop, which would let the load end.
        QsciScintilla before;
        before.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&before));
        EditorBuffer buffer{Rope(text)};
        // The document is swapped in on a turn of the event loop only, so the load is under way.
        ASSERT_TRUE(buffer.loading());
        buffer.attach(before);
        EXPECT_EQ(send(before, Sci::SCI_GETLENGTH), 0);
        EXPECT_TRUE(before.isReadOnly());
        type_text(before, QStringLiteral("zz"));
        EXPECT_EQ(send(before, Sci::SCI_GETLENGTH), 0);
        EXPECT_TRUE(buffer.rope().to_string() == text);
        buffer.set_read_only(read_only);
        EXPECT_TRUE(before.isReadOnly());

        ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.loading(); }, 120'000));
        QsciScintilla after;
        buffer.attach(after);
        const long lines = static_cast<long>(buffer.rope().line_of(text.size())) + 1;
        for (QsciScintilla* view : {&before, &after}) {
            // Not EXPECT_EQ: a failure would print megabytes.
            EXPECT_TRUE(editor_text(*view) == text);
            EXPECT_EQ(send(*view, Sci::SCI_GETLINECOUNT), lines);
            EXPECT_EQ(view->isReadOnly(), read_only);
            EXPECT_FALSE(send(*view, Sci::SCI_CANUNDO));
            EXPECT_FALSE(send(*view, Sci::SCI_GETMODIFY));
        }
        if (read_only) continue;
        send(before, Sci::SCI_DOCUMENTEND);
        type_text(before, QStringLiteral("é!"));
        EXPECT_TRUE(buffer.rope().to_string() == text + "é!");
        EXPECT_TRUE(editor_text(after) == text + "é!");
        EXPECT_TRUE(send(after, Sci::SCI_GETMODIFY));
        send(after, Sci::SCI_UNDO);
        EXPECT_TRUE(buffer.rope().to_string() == text);
        EXPECT_FALSE(send(before, Sci::SCI_GETMODIFY));
    }
}

// Whatever drives the component directly gets the whole text at once; a load replaced or dropped
// before it is in leaves nothing behind (the sanitizers see a document not released).
TEST(EditorBufferLoadTest, OwnerFinishesTheLoadAndALaterLoadOrTheEndCancelsIt) {
    const std::string text = large_text(background_load_bytes);
    EditorBuffer buffer{Rope(text)};
    ASSERT_TRUE(buffer.loading());
    EXPECT_TRUE(editor_text(buffer.owner()) == text);
    EXPECT_FALSE(buffer.loading());
    EXPECT_FALSE(buffer.owner().SendScintilla(Sci::SCI_GETREADONLY));
    // The finished load's wake-up finds nothing left to do.
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor_text(buffer.owner()) == text);

    buffer.load(Rope(text + "more"));
    ASSERT_TRUE(buffer.loading());
    buffer.load(Rope("small"));
    EXPECT_FALSE(buffer.loading());
    QCoreApplication::processEvents();
    EXPECT_EQ(editor_text(buffer.owner()), "small");
    EXPECT_EQ(buffer.rope().to_string(), "small");

    // Read-only set on the component itself outlasts a load.
    buffer.owner().SendScintilla(Sci::SCI_SETREADONLY, 1ul);
    buffer.load(Rope(text));
    ASSERT_TRUE(buffer.loading());
    buffer.finish_loading();
    EXPECT_TRUE(buffer.owner().SendScintilla(Sci::SCI_GETREADONLY));
    EXPECT_TRUE(editor_text(buffer.owner()) == text);

    auto dropped = std::make_unique<EditorBuffer>(Rope(text));
    ASSERT_TRUE(dropped->loading());
    dropped.reset();
}

// A replacement put in like a load: the rope and the change handler have it at once, as the
// removal and the insertion the editor's own replacement reports; the views, once the text is
// in, show it at the save point without history, each with its selection and first line moved
// as the edit moves them. From `background_load_bytes` on, it goes in off the window thread,
// and a second replacement while the first is still going in lands on top of it.
TEST(EditorBufferLoadTest, AReplacementPutInLikeALoadKeepsEachViewsPlace) {
    const std::string head = large_text(1000);
    const std::string tail = large_text(1500);
    const std::string small_middle = "old middle\nof two lines\n";
    const std::string large_middle = large_text(background_load_bytes);
    struct Case {
        const char* name;
        std::string old_middle;
        std::string new_middle;
        bool off_thread;
    };
    const Case cases[] = {
        {"small", small_middle, "new\n", false},
        {"large insertion", small_middle, "X" + large_middle, true},
        {"large removal", "X" + large_middle, "new\n", false},
        {"large both", large_middle, "Y" + large_middle + "Y", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = head + c.old_middle + tail;
        const std::string after = head + c.new_middle + tail;
        EditorBuffer buffer{Rope(before)};
        ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.loading(); }, 120'000));
        QsciScintilla in_head;
        QsciScintilla in_tail;
        for (QsciScintilla* view : {&in_head, &in_tail}) {
            view->resize(400, 200);
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
            buffer.attach(*view);
        }
        // In the head: a selection and the second line at the top. In the tail: the caret 7 bytes
        // into it, the anchor inside the old middle, the tail's fourth line at the top.
        send(in_head, Sci::SCI_SETSELECTION, 20, 3);
        send(in_head, Sci::SCI_SETFIRSTVISIBLELINE, 1);
        const std::size_t tail_start = head.size() + c.old_middle.size();
        send(in_tail, Sci::SCI_SETSELECTION, static_cast<long>(tail_start + 7), static_cast<long>(head.size() + 2));
        const long head_lines = send(in_tail, Sci::SCI_LINEFROMPOSITION, static_cast<long>(head.size()));
        const long old_tail_line = send(in_tail, Sci::SCI_LINEFROMPOSITION, static_cast<long>(tail_start));
        send(in_tail, Sci::SCI_SETFIRSTVISIBLELINE, old_tail_line + 3);
        std::vector<TextChange> changes;
        int loaded = 0;
        buffer.on_change = [&](const TextChange& change) { changes.push_back(change); };
        buffer.on_loaded = [&] { ++loaded; };

        // The last case hands over the text after the edit as a rope built already.
        buffer.replace_as_load(head.size(), tail_start, c.new_middle,
                               &c == &cases[std::size(cases) - 1] ? Rope(after) : Rope());
        EXPECT_TRUE(buffer.rope().to_string() == after);
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].position, head.size());
        EXPECT_EQ(changes[0].removed, c.old_middle.size());
        EXPECT_EQ(changes[0].removed_line_breaks, static_cast<std::size_t>(std::ranges::count(c.old_middle, '\n')));
        EXPECT_TRUE(changes[0].starts_action);
        EXPECT_EQ(changes[1].position, head.size());
        EXPECT_EQ(changes[1].inserted, c.new_middle.size());
        EXPECT_FALSE(changes[1].starts_action);
        ASSERT_EQ(buffer.loading(), c.off_thread);
        std::string last = after;
        if (c.off_thread) {
            EXPECT_EQ(loaded, 0);
            EXPECT_EQ(send(in_head, Sci::SCI_GETLENGTH), 0);
            // On top of the one still going in: one more byte at the very start.
            buffer.replace_as_load(0, 0, "!");
            last = "!" + after;
            EXPECT_TRUE(buffer.rope().to_string() == last);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.loading(); }, 120'000));
        }
        EXPECT_EQ(loaded, 1);
        const long shift = c.off_thread ? 1 : 0;
        const long new_tail_start = static_cast<long>(head.size() + c.new_middle.size()) + shift;
        for (QsciScintilla* view : {&in_head, &in_tail}) {
            EXPECT_TRUE(editor_text(*view) == last);
            EXPECT_FALSE(send(*view, Sci::SCI_CANUNDO));
            EXPECT_FALSE(send(*view, Sci::SCI_GETMODIFY));
            EXPECT_FALSE(view->isReadOnly());
        }
        EXPECT_EQ(send(in_head, Sci::SCI_GETCURRENTPOS), 20 + shift);
        EXPECT_EQ(send(in_head, Sci::SCI_GETANCHOR), 3 + shift);
        EXPECT_EQ(send(in_head, Sci::SCI_GETFIRSTVISIBLELINE), 1);
        EXPECT_EQ(send(in_tail, Sci::SCI_GETCURRENTPOS), new_tail_start + 7);
        EXPECT_EQ(send(in_tail, Sci::SCI_GETANCHOR), static_cast<long>(head.size()) + shift);
        const long new_tail_line = send(in_tail, Sci::SCI_LINEFROMPOSITION, new_tail_start);
        EXPECT_EQ(send(in_tail, Sci::SCI_GETFIRSTVISIBLELINE), new_tail_line + 3);
        EXPECT_EQ(send(in_tail, Sci::SCI_LINEFROMPOSITION, static_cast<long>(head.size()) + shift), head_lines);

        // Edits are mirrored again, and the old text is not one Undo away.
        const auto caret = static_cast<std::size_t>(new_tail_start + 7);
        send(in_tail, Sci::SCI_GOTOPOS, static_cast<long>(caret));
        type_text(in_tail, QStringLiteral("é"));
        EXPECT_TRUE(buffer.rope().to_string() == last.substr(0, caret) + "é" + last.substr(caret));
        EXPECT_TRUE(buffer.rope().to_string() == editor_text(buffer.owner()));
        send(in_tail, Sci::SCI_UNDO);
        EXPECT_TRUE(buffer.rope().to_string() == last);
        EXPECT_FALSE(send(in_tail, Sci::SCI_CANUNDO));
    }
}

// An action waiting for a text still going in runs once it is in and the views have their places,
// so what it does to them stays; with no load under way it runs at once.
TEST(EditorBufferLoadTest, ActionsWaitForATextGoingIn) {
    const std::string text = large_text(background_load_bytes);
    EditorBuffer buffer{Rope("short\ntext\n")};
    QsciScintilla view;
    buffer.attach(view);
    std::vector<long> carets;
    buffer.when_loaded([&] { carets.push_back(send(view, Sci::SCI_GETCURRENTPOS)); });
    EXPECT_EQ(carets, std::vector<long>{0});
    send(view, Sci::SCI_GOTOPOS, 6);
    buffer.replace_as_load(0, 0, text);
    ASSERT_TRUE(buffer.loading());
    buffer.when_loaded([&] {
        carets.push_back(send(view, Sci::SCI_GETCURRENTPOS));
        send(view, Sci::SCI_GOTOPOS, 1);
    });
    EXPECT_EQ(carets.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.loading(); }, 120'000));
    EXPECT_EQ(carets, (std::vector<long>{0, static_cast<long>(text.size()) + 6}));
    EXPECT_EQ(send(view, Sci::SCI_GETCURRENTPOS), 1);
}

}  // namespace
}  // namespace quillmark::app
