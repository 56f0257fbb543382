// The Tools menu on a shown window: its twelve items, the document's digest in the Command Output,
// the selection's digest on the clipboard with each refusal, and chosen files hashed on a worker
// (a FIFO among them gets its error line instead of blocking).
#include <sys/stat.h>

#include "editing/clipboard_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_buffer.hpp"
#include "quillmark/editing/selection_markup.hpp"
#include "scripted_window.hpp"
#include "tools/external_commands.hpp"
#include "tools/hash_commands.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

// Digests of the three bytes "abc". The document, selection and file tests below all hash that
// same text, so whichever way the bytes reach the hash, one of these two constants is the expected
// value.
constexpr std::string_view abc_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::string_view abc_md5 = "900150983cd24fb0d6963f7d28e17f72";

// Triggers the real menu actions and reads their effects back from the external command session
// and the clipboard. The document and its selection are set up through set_marked, so a test
// states its input as one marked string.
class ToolsMenuTest : public testing::ScriptedWindowTest {
protected:
    // Dereferences the active document's id without a check, so a document must be open. The
    // editor is the one in the primary pane.
    EditorView& view() {
        return *state.document_views().view(*state.handles.document_store.active_id(), SplitPane::primary);
    }
    // The marks « » enclose a selection and ‸ sets a caret; parsing removes them from the text.
    // The selection is set last because SCI_SETTEXT drops the existing one. A failed ASSERT leaves
    // just this helper, and the calling test goes on.
    void set_marked(std::string_view marked) {
        const auto parsed = parse_selection_markup(marked);
        ASSERT_TRUE(parsed) << marked;
        view().SendScintilla(Sci::SCI_SETTEXT, 0ul, parsed->text.c_str());
        state.document_views().buffer(*state.handles.document_store.active_id())->end_edit_step();
        set_editor_selection(view(), parsed->selection);
    }
    // Emits aboutToShow on every lookup, as opening the menu would, so whatever the menu updates
    // at that moment is current. The result is null when nothing matches, and callers trigger it
    // at once, so labels must match exactly, down to the single "…" character.
    QAction* item(const char* submenu, const char* label) {
        QMenu* tools = menu_titled(QStringLiteral("Tools"));
        emit tools->aboutToShow();
        for (QAction* action : tools->actions()) {
            if (action->text() != QString::fromUtf8(submenu)) continue;
            for (QAction* inner : action->menu()->actions())
                if (inner->text() == QString::fromUtf8(label)) return inner;
        }
        return nullptr;
    }
    std::vector<std::string> output_lines() {
        const CommandOutput& output = external_command_session(state).output;
        return {output.lines.begin(), output.lines.end()};
    }
    std::string output_title() { return external_command_session(state).output.title; }
    std::optional<std::string> clipboard_text() { return state.clipboard->clipboard->read_text().value(); }
};

TEST_F(ToolsMenuTest, FourDigestsWithThreeEnabledItemsEach) {
    QMenu* tools = menu_titled(QStringLiteral("Tools"));
    ASSERT_NE(tools, nullptr);
    emit tools->aboutToShow();
    std::vector<std::string> lines;
    // Flattens the menu into one list: a submenu's name, then its items indented by two spaces,
    // with " (off)" after a disabled one. A single comparison of 4 × (1 + 3) = 16 lines thus
    // covers order, labels and enabled state.
    for (QAction* action : tools->actions()) {
        lines.push_back(action->text().toStdString());
        for (QAction* inner : action->menu()->actions())
            lines.push_back("  " + inner->text().toStdString() + (inner->isEnabled() ? "" : " (off)"));
    }
    std::vector<std::string> expected;
    for (const char* name : {"MD5", "SHA-1", "SHA-256", "SHA-512"}) {
        expected.insert(expected.end(),
                        {name, "  Generate…", "  Generate from files…", "  Generate from selection into clipboard"});
    }
    EXPECT_EQ(lines, expected);
}

TEST_F(ToolsMenuTest, DocumentDigestGoesToTheCommandOutput) {
    // A bare caret inside the text: the digest must still be that of the whole "abc", not of the
    // part before or after the caret.
    set_marked("ab‸c");
    item("SHA-256", "Generate…")->trigger();
    EXPECT_EQ(output_title(), "SHA-256 · Current document · new 1");
    EXPECT_EQ(output_lines(), std::vector<std::string>{std::string(abc_sha256)});
    EXPECT_EQ(status(), "Generated 1 hash result");
    EXPECT_TRUE(state.cells().command_output_shown.peek());
    // An empty document digests to the published digest of empty input.
    set_marked("‸");
    item("MD5", "Generate…")->trigger();
    EXPECT_EQ(output_lines(), std::vector<std::string>{"d41d8cd98f00b204e9800998ecf8427e"});
}

TEST_F(ToolsMenuTest, SelectionDigestGoesToTheClipboardOrIsRefused) {
    // An empty clipboard value marks a refusal, where the text written beforehand must survive.
    struct Case {
        const char* marked;
        const char* submenu;
        std::string status;
        std::optional<std::string> clipboard;
    };
    // Two good ranges, then the two refusals that differ in wording: several carets ask for one
    // range, a single caret without a selection asks for any text.
    const Case cases[] = {
        {"x «abc» y", "SHA-256", "Copied SHA-256 hash of 3 selected UTF-8 bytes", std::string(abc_sha256)},
        {"«abc»", "MD5", "Copied MD5 hash of 3 selected UTF-8 bytes", std::string(abc_md5)},
        {"‸ab‸c", "MD5", "Select one text range to hash", std::nullopt},
        {"ab‸c", "MD5", "Select text to hash", std::nullopt},
    };
    for (const Case& c : cases) {
        // Written again for each case, so a digest left by the row before cannot pass for this
        // row's result.
        ASSERT_TRUE(state.clipboard->clipboard->write_text("before").has_value());
        set_marked(c.marked);
        item(c.submenu, "Generate from selection into clipboard")->trigger();
        EXPECT_EQ(status(), c.status) << c.marked;
        EXPECT_EQ(clipboard_text(), c.clipboard.value_or("before")) << c.marked;
    }
    // The same text and command succeeded in the table's second row, so the refusal here can come
    // from overtype mode alone.
    set_marked("«abc»");
    view().SendScintilla(Sci::SCI_SETOVERTYPE, 1ul);
    item("MD5", "Generate from selection into clipboard")->trigger();
    EXPECT_EQ(status(), "Hashing a selection requires insert mode");
}

TEST_F(ToolsMenuTest, ChosenFilesAreHashedOnAWorkerAndAFifoIsRefused) {
    // Opening a FIFO to read normally blocks until a writer appears, and none does here. It is
    // listed before the regular file, so the expected output also shows that a refused entry does
    // not stop the ones after it.
    const auto file = dir.write("abc.txt", "abc");
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dialogs->open_file_lists.push_back({fifo, file});
    item("MD5", "Generate from files…")->trigger();
    EXPECT_EQ(dialogs->open_files_titles, std::vector<std::string>{"MD5 · Generate from files"});
    // The action returns before the hashing is done. qWaitFor keeps the event loop running
    // meanwhile, so results handed back to this thread can arrive, and gives up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running_file_hashes(*state.hashes) == 0; }, 10'000));
    EXPECT_EQ(output_title(), "MD5 · 2 files");
    // The lines keep the order in which the files were chosen, and the error line counts as one of
    // the 2 results in the status.
    EXPECT_EQ(output_lines(), (std::vector<std::string>{"ERROR  " + fifo.string() + "  not a regular file",
                                                        std::string(abc_md5) + "  " + file.string()}));
    EXPECT_EQ(status(), "Generated 2 hash results");

    // A cancelled dialog changes nothing and starts nothing.
    EXPECT_FALSE(hash_files_command(state, HashAlgorithm::sha1));
    // Still the title of the MD5 run, so the cancelled SHA-1 command has not replaced the output.
    EXPECT_EQ(output_title(), "MD5 · 2 files");
}

}  // namespace
}  // namespace quillmark::app
