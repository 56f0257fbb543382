#include "documents/editor_buffer.hpp"

#include <gtest/gtest.h>

#include <QTest>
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

TEST_F(EditorBufferTest, RandomEditsMatchTheEditor) {
    buffer.attach(view);
    const auto run = testing::random_run("EditorBuffer.RandomEditsMatchTheEditor", 400);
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

}  // namespace
}  // namespace quillmark::app
