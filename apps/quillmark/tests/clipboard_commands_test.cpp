// The clipboard commands in the main window: binary-safe copy, cut and paste through a scripted
// clipboard (busy, absent formats, oversize, malformed envelopes), the rich pastes and the
// special paste over several carets; then the Clipboard History page over the toolkit's own
// clipboard, with its poll driven by a manual clock and private clips kept out.
#include "editing/clipboard_commands.hpp"
#include "menu_text.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <map>

#include "commands/menu_items.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/editor_commands.hpp"
#include "quillmark/clipboard/binary_envelope.hpp"
#include "quillmark/ui/side_panel_styles.hpp"
#include "shell/main_window.hpp"
#include "widgets/style_adapter.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

// A clipboard whose content, failures and secrecy the test sets.
class ScriptedClipboard final : public Clipboard {
public:
    // The transparent comparator lets read_format look a name up by string_view without building a
    // string first.
    std::map<std::string, std::string, std::less<>> formats;
    // No value means the clipboard holds no text at all, which differs from holding an empty
    // string.
    std::optional<std::string> text;
    std::optional<ClipboardReadError> failure;  // every call fails with it while set
    bool secret = false;

    // The order of the checks gives the three outcomes the commands must tell apart. A set failure
    // wins over everything, an absent name is a success carrying an empty optional, and only a
    // payload above the cap is too_large. A payload of exactly clipboard_payload_cap bytes is
    // still returned.
    ClipboardResult<std::optional<std::string>> read_format(std::string_view name) override {
        if (failure) return std::unexpected(*failure);
        const auto found = formats.find(name);
        if (found == formats.end()) return std::optional<std::string>();
        if (found->second.size() > clipboard_payload_cap)
            return std::unexpected(ClipboardReadError{ClipboardReadError::Kind::too_large, {}});
        return std::optional<std::string>(found->second);
    }
    // Replaces the whole map rather than adding to it, as one clipboard transaction would: formats
    // from earlier writes are gone afterwards, and text and bytes always belong together. When the
    // failure is set, nothing is touched.
    ClipboardResult<void> write_text_and_format(std::string_view written, std::string_view name,
                                                std::string_view bytes) override {
        if (failure) return std::unexpected(*failure);
        formats = {{std::string(name), std::string(bytes)}};
        text = std::string(written);
        return {};
    }
    // Unlike read_format, this applies no cap, so a test can hand the commands text of any length.
    ClipboardResult<std::optional<std::string>> read_text() override {
        if (failure) return std::unexpected(*failure);
        return text;
    }
    // A plain text write also drops the named formats, so a later binary paste cannot find bytes
    // left from an earlier copy.
    ClipboardResult<void> write_text(std::string_view written) override {
        if (failure) return std::unexpected(*failure);
        formats.clear();
        text = std::string(written);
        return {};
    }
    bool holds_secret() override { return secret; }
};

// A shown main window over a given clipboard and clock, with helpers that drive the editor through
// Scintilla messages and read results back from the window's state. All offsets are byte positions
// in the UTF-8 text, not characters.
class ClipboardWindow {
public:
    // The page tests pass a null clipboard to run over the toolkit's own one. The document id is
    // read once, after the window is up, so the window must open with an active document and the
    // helpers keep addressing that one.
    explicit ClipboardWindow(std::unique_ptr<Clipboard> clipboard, const Clock* clock = nullptr)
        : window(main_window_config({}, Theme::light), launch(std::move(clipboard), clock)), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        id = *state.handles.document_store.active_id();
    }

    // Static because it runs in the constructor's initialiser list, before the window or any other
    // member exists. The clock is kept as a bare pointer, so whoever supplies it must keep it
    // alive longer than the window.
    static LaunchState launch(std::unique_ptr<Clipboard> clipboard, const Clock* clock) {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        launch.clipboard = std::move(clipboard);
        launch.clock = clock;
        return launch;
    }

    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    // Reads the document's rope instead of asking the editor widget, so a text check also proves
    // that the edit reached the document.
    std::string text() { return state.document_views().buffer(id)->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    // The text goes through a NUL-terminated string, so anything after an embedded NUL would be
    // lost. Closing the edit step keeps this replacement apart from the command under test; the
    // undo checks rely on that to land on exactly this text.
    void set_text(std::string_view text) {
        view().SendScintilla(Sci::SCI_SETTEXT, 0ul, std::string(text).c_str());
        state.document_views().buffer(id)->end_edit_step();
    }
    void select(long anchor, long caret) {
        view().SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
    }
    // SCI_ADDSELECTION takes the caret first and the anchor second, the reverse of SCI_SETSEL
    // above, hence the swapped arguments.
    void add_region(long anchor, long caret) { view().SendScintilla(Sci::SCI_ADDSELECTION, caret, anchor); }
    // Gives each region as (anchor, caret), so the direction survives: a backward selection has
    // the larger number first, as in {4, 2}, and a bare caret has two equal numbers.
    std::vector<std::pair<long, long>> regions() {
        std::vector<std::pair<long, long>> out;
        for (long i = 0, n = view().SendScintilla(Sci::SCI_GETSELECTIONS); i < n; ++i)
            out.emplace_back(view().SendScintilla(Sci::SCI_GETSELECTIONNANCHOR, static_cast<unsigned long>(i)),
                             view().SendScintilla(Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(i)));
        return out;
    }
    void undo() { view().SendScintilla(Sci::SCI_UNDO); }
    const ClipboardHistory& history() { return state.clipboard->history; }

    MainWindow window;
    // Bound to the window's own state, so it must be declared after the window.
    AppState& state;
    DocumentId id = 0;
};

class ScriptedClipboardTest : public ::testing::Test {
protected:
    // The member order matters here. The clipboard is created first, the reference is bound to it,
    // and only then does the window take ownership. After that `owned` is null, but the reference
    // stays valid because the object itself has not moved and lives as long as the window.
    ScriptedClipboardTest() : owned(std::make_unique<ScriptedClipboard>()), clipboard(*owned), w(std::move(owned)) {}
    std::unique_ptr<ScriptedClipboard> owned;
    ScriptedClipboard& clipboard;
    ClipboardWindow w;
};

TEST_F(ScriptedClipboardTest, BinaryContentRoundTripsAsOneUndoStep) {
    w.set_text("h\xC3\xA9llo\nw\xC3\xB6rld");
    // "é" takes two bytes, so "llo" starts at byte 3. The selection runs over bytes 3 to 9: three
    // letters, the line feed, "w" and the two bytes of "ö", which makes the 7 in the status.
    w.select(10, 3);  // backward over "llo\nwö"
    copy_binary_content(w.state, BinaryCopy::copy);
    const std::string bytes = "llo\nw\xC3\xB6";
    EXPECT_EQ(w.status(), "Copied 7 binary-safe UTF-8 bytes");
    EXPECT_EQ(clipboard.formats.at(std::string(binary_clipboard_format)), bytes);
    // The same content goes out twice: raw bytes under the named format, and an envelope as plain
    // text for a clipboard that carries text only. The history records the envelope, not the raw
    // bytes.
    EXPECT_EQ(clipboard.text, encode_binary_envelope(bytes));
    ASSERT_EQ(w.history().entries().size(), 1u);
    EXPECT_EQ(w.history().entries().front().text, encode_binary_envelope(bytes));

    w.select(0, 0);
    paste_binary_content(w.state);
    EXPECT_EQ(w.status(), "Pasted 7 binary-safe UTF-8 bytes as one undo step");
    EXPECT_EQ(w.text(), bytes + "h\xC3\xA9llo\nw\xC3\xB6rld");
    // A single undo must bring the whole text back, which holds only if the paste made one step.
    w.undo();
    EXPECT_EQ(w.text(), "h\xC3\xA9llo\nw\xC3\xB6rld");

    // Only the envelope on the clipboard, carrying CR LF: the document keeps LF only and says so.
    clipboard.formats.clear();
    // Four bytes come off the clipboard, but the CR is dropped on insertion. The status counts the
    // 4 clipboard bytes while the document gains 3, so the fourth byte compared below is the old
    // leading "h".
    clipboard.text = encode_binary_envelope("a\r\nb");
    w.select(0, 0);
    paste_binary_content(w.state);
    EXPECT_EQ(w.status(),
              "Pasted 4 binary-safe UTF-8 bytes as one undo step; line breaks follow the document's line ending");
    EXPECT_EQ(w.text().substr(0, 4), "a\nbh");

    // A cut of a backward selection deletes it and leaves the caret at its lower end.
    w.set_text("0123456789");
    w.select(7, 3);
    copy_binary_content(w.state, BinaryCopy::cut);
    EXPECT_EQ(w.status(), "Cut 4 binary-safe UTF-8 bytes");
    EXPECT_EQ(w.text(), "012789");
    EXPECT_EQ(w.regions(), (std::vector<std::pair<long, long>>{{3, 3}}));
}

// Each case is a refused command, run one after another in the same window. It must report its own
// status and change neither the text nor the history.
TEST_F(ScriptedClipboardTest, BinaryRefusalsLeaveDocumentAndClipboardAlone) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> act;
        std::string status;
    };
    const auto copy = [&] { copy_binary_content(w.state, BinaryCopy::copy); };
    const auto paste = [&] { paste_binary_content(w.state); };
    const std::string format(binary_clipboard_format);
    // The CR LF envelope declares the same count and payload as a valid one would, so its line
    // breaks alone make it malformed. An envelope of zero bytes is well formed but has nothing to
    // paste, so it is reported as a missing format.
    const Case cases[] = {
        {"caret only", [&] { w.select(2, 2); }, copy, "Select one continuous region for a binary copy or cut"},
        {"two regions", [&] { w.select(0, 1), w.add_region(3, 4); }, copy,
         "Binary copy and cut require one continuous selection"},
        {"busy on copy",
         [&] {
             w.select(0, 2);
             // The selection is valid here, so the refusal comes from the clipboard itself. The
             // empty history checked in the loop then shows that a copy is recorded only when the
             // clipboard took it.
             clipboard.failure = ClipboardReadError{ClipboardReadError::Kind::os_error, "busy"};
         },
         copy, "The requested clipboard format is unavailable"},
        {"overtype",
         [&] {
             w.select(0, 2);
             w.view().SendScintilla(Sci::SCI_SETOVERTYPE, 1ul);
         },
         copy, "Binary copy and cut require insert mode"},
        {"nothing on the clipboard", [] {}, paste, "The clipboard does not contain the requested format"},
        {"busy on paste",
         [&] {
             clipboard.failure = ClipboardReadError{ClipboardReadError::Kind::os_error, "x"};
         },
         paste, "The requested clipboard format is unavailable"},
        {"oversize", [&] { clipboard.formats[format] = std::string(clipboard_payload_cap + 1, 'a'); }, paste,
         "Clipboard content exceeds the 8 MiB safety limit"},
        {"not UTF-8 wins over the text",
         [&] {
             // The byte 0xFF never occurs in UTF-8. The text next to it is a valid envelope, so
             // the refusal shows that a bad named format ends the paste and does not fall back to
             // the text.
             clipboard.formats[format] = "\xFF";
             clipboard.text = encode_binary_envelope("fine");
         },
         paste, "Binary clipboard bytes are not valid UTF-8 text"},
        {"CR LF envelope", [&] { clipboard.text = "QUILLMARK-BINARY-V1\r\n1\r\nYQ=="; }, paste,
         "The binary clipboard envelope is malformed"},
        {"count off by one", [&] { clipboard.text = "QUILLMARK-BINARY-V1\n2\nYQ=="; }, paste,
         "The binary clipboard envelope is malformed"},
        {"empty envelope", [&] { clipboard.text = "QUILLMARK-BINARY-V1\n0\n"; }, paste,
         "The clipboard does not contain the requested format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.set_text("abcdef");
        // Overtype is an editor mode that outlives a change of text, so the case that turns it on
        // would otherwise make later copies fail with its message.
        w.view().SendScintilla(Sci::SCI_SETOVERTYPE, 0ul);
        // Assigns through the reference, which resets the failure, formats and text in place while
        // the window keeps using the same object. It must come before arrange, which sets up the
        // next case.
        clipboard = ScriptedClipboard();
        c.arrange();
        c.act();
        EXPECT_EQ(w.status(), c.status);
        EXPECT_EQ(w.text(), "abcdef");
        EXPECT_TRUE(w.history().entries().empty());
    }
}

// The plain text is a fallback for an absent format only. HTML wins over the "plain" beside it,
// and malformed RTF is refused even though usable text is there. When neither is present, the
// paste reports a missing format.
TEST_F(ScriptedClipboardTest, RichPastesAndTheirFallback) {
    struct Case {
        std::map<std::string, std::string, std::less<>> formats;
        std::optional<std::string> text;
        RichClipboardKind kind;
        std::string pasted;  // empty: refused, the document unchanged
        std::string status;
    };
    const Case cases[] = {
        {{{"HTML Format", R"html(<p onclick="x()">Hi <a href="y">there</a><script>s()</script></p>)html"}},
         "plain",
         RichClipboardKind::html,
         "<p>Hi there</p>",
         "Pasted sanitized HTML markup as one undo step; active content was removed"},
        {{{"Rich Text Format", R"({\rtf1{\fonttbl{\f0 Arial;}}\f0 Hello\par World})"}},
         std::nullopt,
         RichClipboardKind::rtf,
         "Hello\nWorld",
         "Pasted RTF as plain text in one undo step; objects and fields were ignored"},
        {{},
         "plain\r\ntext",
         RichClipboardKind::rtf,
         "plain\ntext",
         "Pasted the clipboard's bounded plain-text fallback as one undo step"},
        {{{"Rich Text Format", R"({\RTF1 x})"}},
         "plain",
         RichClipboardKind::rtf,
         "",
         "RTF clipboard content is malformed or unsupported"},
        {{{"HTML Format", "a <b"}}, std::nullopt, RichClipboardKind::html, "", "HTML clipboard metadata is malformed"},
        {{}, std::nullopt, RichClipboardKind::html, "", "The clipboard does not contain the requested format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        w.set_text("[]");
        // The caret sits between the brackets, so the result shows both where the paste went and
        // that nothing around it changed. A refusal leaves "[]".
        w.select(1, 1);
        clipboard.formats = c.formats;
        clipboard.text = c.text;
        paste_rich_clipboard(w.state, c.kind);
        EXPECT_EQ(w.status(), c.status);
        EXPECT_EQ(w.text(), "[" + c.pasted + "]");
    }
}

TEST_F(ScriptedClipboardTest, SpecialPasteCoversEveryCaretAndKeepsDirections) {
    w.set_text("0123456789ab");
    w.select(0, 0);
    w.add_region(10, 10);
    // The five letters inserted at 0 push the second caret from 10 to 15, and its own copy moves
    // it on to 20. The first caret ends at 5.
    EXPECT_TRUE(paste_special_text(w.state, "ABCDE"));
    EXPECT_EQ(w.text(), "ABCDE0123456789ABCDEab");
    EXPECT_EQ(w.regions(), (std::vector<std::pair<long, long>>{{5, 5}, {20, 20}}));

    w.set_text("0123456789");
    w.select(6, 2);  // backward
    // The two letters replace bytes 2 to 5, and the region then covers the new text from 2 to 4.
    // As the caret was at the lower end before, it stays there, giving {4, 2} and not {2, 4}.
    EXPECT_TRUE(paste_special_text(w.state, "xy"));
    EXPECT_EQ(w.text(), "01xy6789");
    EXPECT_EQ(w.regions(), (std::vector<std::pair<long, long>>{{4, 2}}));
    w.undo();
    EXPECT_EQ(w.text(), "0123456789");
}

TEST_F(ScriptedClipboardTest, TheEditMenuOffersTheCommands) {
    QMenu* edit = menu_titled(w.window.root_view().menus, "Edit");
    // Tells the menu it is about to open, so its rows are examined as a user would find them.
    emit edit->aboutToShow();
    QMenu* special = nullptr;
    QAction* history = nullptr;
    for (QAction* action : edit->actions()) {
        if (action->text() == QStringLiteral("Paste Special")) special = action->menu();
        if (testing::menu_item_label(*action) == QStringLiteral("Clipboard History")) history = action;
    }
    ASSERT_NE(special, nullptr);
    ASSERT_NE(history, nullptr);
    QStringList labels;
    for (QAction* action : special->actions()) labels << (action->isSeparator() ? "—" : action->text());
    EXPECT_EQ(labels, (QStringList{"Copy Binary Content", "Cut Binary Content", "Paste Binary Content", "—",
                                   "Paste HTML as Sanitized Markup", "Paste RTF as Plain Text"}));
    w.set_text("ab");
    w.select(0, 2);
    // Triggering the action, not calling the command directly, checks that the row is connected.
    // Index 0 is the binary copy, by the label order compared above.
    special->actions().at(0)->trigger();
    EXPECT_EQ(w.status(), "Copied 2 binary-safe UTF-8 bytes");
    history->trigger();
    EXPECT_TRUE(w.state.cells().clipboard_history_shown.peek());
}

// The toolkit's clipboard (in-process under the offscreen platform) and a manual clock for the poll.
class ClipboardHistoryPageTest : public ::testing::Test {
protected:
    // Declared before the window because the window holds its address; members are destroyed in
    // reverse order, so the clock outlives its user.
    ManualClock clock;
    ClipboardWindow w{nullptr, &clock};

    // The toolkit's clipboard belongs to the whole process, so text left by an earlier test would
    // otherwise be captured here.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void set_clipboard(const QString& text, bool secret = false) {
        // setMimeData takes ownership of the object, so it is not deleted here.
        auto* data = new QMimeData;
        data->setText(text);
        // Password managers on KDE set this hint to mark a clip as private. The text is present as
        // well, so only the hint can keep it out of the history.
        if (secret) data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        QGuiApplication::clipboard()->setMimeData(data);
    }
    // The clock moves only here, so no poll comes due between calls, however long the test waits
    // for events.
    void poll() {
        clock.advance(std::chrono::milliseconds(500));
        w.state.deferred().run_due();
    }
    QWidget* page() { return w.window.findChild<QWidget*>(QStringLiteral("clipboard_history_page")); }
    QListWidget* list() { return page()->findChild<QListWidget*>(QStringLiteral("clipboard_history_list")); }
    QPushButton* button(const char* name) { return page()->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Lists the history newest first, the same order as the rows of the page.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& entry : w.history().entries()) out.push_back(entry.text);
        return out;
    }
    // The preview and statistics of a list row.
    std::vector<std::string> row_texts(int row) {
        std::vector<std::string> out;
        for (auto* label : list()->itemWidget(list()->item(row))->findChildren<QLabel*>())
            out.push_back(label->text().toStdString());
        return out;
    }
};

TEST_F(ClipboardHistoryPageTest, CapturesListsPastesAndKeepsPrivateClipsOut) {
    ASSERT_NE(page(), nullptr);
    EXPECT_FALSE(page()->isVisible());
    w.set_text("first\tline\nsecond");
    // Ten bytes: "first", the tab and "line", which stops before the line feed. This is where the
    // row's 10 characters, 1 line and 10 bytes come from.
    w.select(0, 10);
    ASSERT_TRUE(run_builtin_editor_command(w.state, ShortcutCommand::copy));
    EXPECT_EQ(texts(), std::vector<std::string>{"first\tline"});

    toggle_clipboard_history(w.state, true);
    EXPECT_EQ(w.status(), "Clipboard History shown · click an entry or use the keyboard to paste it");
    EXPECT_TRUE(page()->isVisible());
    // The clipboard still holds the text just copied when the page opens, so a count of 1 also
    // shows that the same text does not get a second row.
    ASSERT_EQ(list()->count(), 1);
    EXPECT_EQ(row_texts(0), (std::vector<std::string>{"first ⇥ line", "10 characters · 1 line · 10 bytes"}));

    // The poll captures what another program copied, but never a password manager's clip.
    set_clipboard(QStringLiteral("from elsewhere"));
    poll();
    set_clipboard(QStringLiteral("hunter2"), true);
    poll();
    EXPECT_EQ(texts(), (std::vector<std::string>{"from elsewhere", "first\tline"}));

    // Paused: nothing is captured, and the clip copied meanwhile stays out after resuming.
    button("clipboard_history_pause")->click();
    EXPECT_EQ(w.status(), "Clipboard History capture paused · private clips will not be stored");
    EXPECT_EQ(button("clipboard_history_pause")->text(), QStringLiteral("Resume"));
    set_clipboard(QStringLiteral("private"));
    poll();
    button("clipboard_history_pause")->click();
    EXPECT_EQ(w.status(), "Clipboard History capture resumed · the current private clip remains excluded");
    // "private" is still on the clipboard when this poll runs after the resume. The size of 2
    // shows that it is skipped; capture starts again only with the next, different clip.
    poll();
    EXPECT_EQ(texts().size(), 2u);
    set_clipboard(QStringLiteral("public"));
    poll();
    EXPECT_EQ(texts().front(), "public");

    // A click on an older row pastes it into the editor and moves it to the front with its id.
    const std::uint64_t old_id = w.history().entries().back().id;
    w.set_text("");
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(list()->item(2)).center());
    // The paste may land only once events have been processed, so the test waits for the text
    // before it looks at the history.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.text() == "first\tline"; }, 5'000)) << w.text();
    EXPECT_EQ(w.history().entries().front().id, old_id);
    EXPECT_EQ(w.status(), "Paste");

    // Delete on the selected row removes it; Remove on a row too; then Clear twice.
    list()->setCurrentRow(0);
    // The entry just pasted is at the front and goes first, which leaves 2 of 3. The row's own
    // button then removes another, so that Clear still has one entry to remove.
    QTest::keyClick(list(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.history().entries().size() == 2; }, 5'000));
    EXPECT_EQ(w.status(), "Clipboard History entry removed");
    list()->itemWidget(list()->item(0))->findChild<QPushButton*>(QStringLiteral("clipboard_history_remove"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.history().entries().size() == 1; }, 5'000));
    button("clipboard_history_clear")->click();
    EXPECT_EQ(w.status(), "Clipboard History cleared");
    EXPECT_EQ(list()->count(), 0);
    button("clipboard_history_clear")->click();
    EXPECT_EQ(w.status(), "Clipboard History is empty");

    // Closed: the poll ends.
    button("clipboard_history_close")->click();
    EXPECT_EQ(w.status(), "Clipboard History hidden");
    EXPECT_FALSE(page()->isVisible());
    set_clipboard(QStringLiteral("after close"));
    // The history was cleared above, so it can stay empty only if this poll no longer captures
    // "after close".
    poll();
    EXPECT_TRUE(w.history().entries().empty());
}

// The first click of a double click pastes its entry and moves it to the front; the second
// press then lies over another entry, which must not be pasted as well.
TEST_F(ClipboardHistoryPageTest, DoubleClickPastesTheClickedEntryOnce) {
    toggle_clipboard_history(w.state, true);
    for (const char* text : {"a", "b", "c"}) {
        set_clipboard(QString::fromLatin1(text));
        poll();
    }
    ASSERT_EQ(texts(), (std::vector<std::string>{"c", "b", "a"}));
    w.set_text("");
    // The point is taken before the first click because the rows move afterwards. Row 2 is "a"
    // now; once "a" goes to the front, the same point lies over "b".
    const QPoint at = list()->visualItemRect(list()->item(2)).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.text() == "a"; }, 5'000)) << w.text();
    ASSERT_EQ(texts(), (std::vector<std::string>{"a", "c", "b"}));
    // The rest of the double click, as the system delivers it: a double-click press, a release.
    const QPointF where(at);
    const QPointF global(list()->viewport()->mapToGlobal(at));
    // The events are sent by hand so that the paste and the reordering finish between the first
    // click and the second press.
    QMouseEvent twice(QEvent::MouseButtonDblClick, where, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &twice);
    QMouseEvent up(QEvent::MouseButtonRelease, where, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &up);
    // An unwanted second paste might only be queued, so pending events are run before checking
    // that nothing changed.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(w.text(), "a");
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(ClipboardHistoryPageTest, TogglingTwiceLeavesOnePoll) {
    toggle_clipboard_history(w.state, true);
    toggle_clipboard_history(w.state, false);
    // Two polls are now waiting, one from each time the page was shown. Had both scheduled again,
    // the pending count below would stay at 2.
    toggle_clipboard_history(w.state, true);
    set_clipboard(QStringLiteral("one"));
    // The polls of the earlier toggles end when they come due; only the newest schedules again.
    for (int i = 0; i < 3; ++i) {
        poll();
        EXPECT_EQ(w.state.deferred().actions().pending(), 1u);
    }
    EXPECT_EQ(texts(), std::vector<std::string>{"one"});
}

}  // namespace
}  // namespace quillmark::app

namespace quillmark::app {
namespace {

TEST_F(ClipboardHistoryPageTest, KeysMoveTheSelectionAndNeverRemoveAnUnchosenEntry) {
    toggle_clipboard_history(w.state, true);
    for (const char* text : {"one", "two", "three"}) {
        set_clipboard(QString::fromLatin1(text));
        poll();
    }
    ASSERT_EQ(texts(), (std::vector<std::string>{"three", "two", "one"}));
    const auto label = [&](const char* name) {
        return page()->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    };
    EXPECT_EQ(label("clipboard_history_subtitle"), "3 recent items \u00b7 capturing \u00b7 session only");
    // The header's texts show whole in the dock beside its buttons.
    for (const char* name : {"clipboard_history_title", "clipboard_history_subtitle"}) {
        auto* shown = page()->findChild<QLabel*>(QString::fromLatin1(name));
        const QRect room = shown->contentsRect();
        // Measures the text wrapped to the label's present width. Text that needs more height than
        // the label has, or a word wider than it, would be cut off on screen.
        const QRect needed = shown->fontMetrics().boundingRect(room, Qt::TextWordWrap, shown->text());
        EXPECT_LE(needed.width(), room.width()) << name;
        EXPECT_LE(needed.height(), room.height()) << name;
    }
    EXPECT_EQ(label("clipboard_history_footer"),
              "Click to paste \u00b7 \u2191/\u2193 select \u00b7 Enter/Space paste \u00b7 Delete removes");

    // Nothing chosen: Delete is consumed and removes nothing; Down selects the second entry.
    list()->setFocus();
    // Clears the current item as well as the selection, since a list widget tracks the two
    // separately and the keys could act on either.
    list()->setCurrentItem(nullptr);
    list()->clearSelection();
    QTest::keyClick(list(), Qt::Key_Delete);
    QCoreApplication::processEvents();
    EXPECT_EQ(texts().size(), 3u);
    // With nothing chosen, Down counts from the first row and so lands on row 1.
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(list()->currentRow(), 1);
    QTest::keyClick(list(), Qt::Key_End);
    // Down on the last row and Up on the first stay where they are; the selection does not wrap
    // around.
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(list()->currentRow(), 2);
    QTest::keyClick(list(), Qt::Key_Home);
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_EQ(list()->currentRow(), 0);
    // The chosen entry goes; the selection goes with it, so a second Delete removes nothing.
    QTest::keyClick(list(), Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.history().entries().size() == 2; }, 5'000));
    QTest::keyClick(list(), Qt::Key_Delete);
    // Gives a queued removal the chance to run; without it, the check could pass before an
    // unwanted deletion took effect.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(), (std::vector<std::string>{"two", "one"}));

    button("clipboard_history_pause")->click();
    EXPECT_EQ(label("clipboard_history_subtitle"), "2 recent items \u00b7 capture paused \u00b7 session only");
    EXPECT_EQ(label("clipboard_history_footer"),
              "Capture paused. Existing entries remain available to paste or remove.");
    // With no entries left the list gives way to a card, whose title here names the pause as the
    // reason it is empty.
    button("clipboard_history_clear")->click();
    EXPECT_FALSE(list()->isVisible());
    auto* card = page()->findChild<QWidget*>(QStringLiteral("clipboard_history_card"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("empty_state_title"))->text(),
              QStringLiteral("Clipboard capture is paused"));
}

// The selected row takes the accent at 30 %, a row under the pointer at 24 %; Pause is lit while
// capture is paused.
TEST_F(ClipboardHistoryPageTest, SelectedAndHoveredRowsAndThePausedButtonAreLit) {
    toggle_clipboard_history(w.state, true);
    for (const char* text : {"one", "two"}) {
        set_clipboard(QString::fromLatin1(text));
        poll();
    }
    const UiPalette palette = make_ui_palette(w.state.handles.settings.settings.editor.theme);
    // Reads the colour from the row widget's own palette, where the highlight is set. An alpha of
    // 0 means the row is not lit.
    const auto background = [&](int row) {
        return list()->itemWidget(list()->item(row))->palette().color(QPalette::Window);
    };
    const auto accent = [&](float percent) { return to_qcolor(at_percent(palette.accent, percent)); };
    EXPECT_EQ(background(0).alpha(), 0);
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Down);
    ASSERT_EQ(list()->currentRow(), 1);
    EXPECT_EQ(background(1), accent(30));
    EXPECT_EQ(background(0).alpha(), 0);
    // The enter and leave events are sent straight to the row's widget, so the result does not
    // depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(list()->itemWidget(list()->item(0)), &enter);
    EXPECT_EQ(background(0), accent(24));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list()->itemWidget(list()->item(0)), &leave);
    // Row 1 is still selected; when the pointer leaves row 0, that row goes back to clear and does
    // not keep the hover colour.
    EXPECT_EQ(background(0).alpha(), 0);

    QPushButton* pause = button("clipboard_history_pause");
    EXPECT_FALSE(pause->isChecked());
    pause->click();
    EXPECT_TRUE(pause->isChecked()) << "Resume is drawn lit while capture is paused";
    pause->click();
    EXPECT_FALSE(pause->isChecked());
}

}  // namespace
}  // namespace quillmark::app

namespace quillmark::app {
namespace {

// The toolkit's clipboard through the backend the window uses (in-process under offscreen).
TEST(SystemClipboard, NamedFormatsMapToMimeTypesAndKeepTheCap) {
    QGuiApplication::clipboard()->clear();
    const auto clipboard = make_system_clipboard();
    EXPECT_EQ(clipboard_mime_types("Rich Text Format"),
              (QStringList{QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}));
    EXPECT_EQ(clipboard_mime_types("HTML Format"), QStringList{QStringLiteral("text/html")});
    EXPECT_EQ(clipboard_mime_types(binary_clipboard_format),
              QStringList{QString::fromLatin1(binary_clipboard_format.data())});

    // Text and bytes go in one transaction; the bytes come back exactly, the text as text.
    const std::string bytes("a\0\xc3\xa9\r\n", 6);
    ASSERT_TRUE(clipboard->write_text_and_format("envelope", binary_clipboard_format, bytes));
    EXPECT_EQ(clipboard->read_format(binary_clipboard_format).value(), std::optional<std::string>(bytes));
    EXPECT_EQ(clipboard->read_text().value(), std::optional<std::string>("envelope"));
    // A format that is not there reads as success with no value, not as an error, just as the
    // scripted clipboard reports it.
    EXPECT_EQ(clipboard->read_format("HTML Format").value(), std::optional<std::string>());

    // "Rich Text Format" falls back to the second type; each named payload is read up to the cap.
    const struct {
        const char* type;
        std::size_t size;
        std::optional<ClipboardReadError::Kind> failure;
    } payloads[] = {
        {"application/rtf", 5, std::nullopt},
        {"text/rtf", clipboard_payload_cap, std::nullopt},
        {"text/rtf", clipboard_payload_cap + 1, ClipboardReadError::Kind::too_large},
    };
    for (const auto& payload : payloads) {
        auto* data = new QMimeData;
        // The payload is a run of "r" and not real RTF: the clipboard layer hands bytes over
        // unparsed, and only their number matters here.
        data->setData(QString::fromLatin1(payload.type), QByteArray(static_cast<qsizetype>(payload.size), 'r'));
        // Each call replaces the whole content, so the type offered in one round is gone in the
        // next.
        QGuiApplication::clipboard()->setMimeData(data);
        const auto read = clipboard->read_format("Rich Text Format");
        if (payload.failure) {
            ASSERT_FALSE(read) << payload.type << " " << payload.size;
            EXPECT_EQ(read.error().kind, *payload.failure);
        } else {
            // Two things are checked: the read succeeded, and it found a value. An absent format
            // would pass the first and fail the second.
            ASSERT_TRUE(read && *read) << payload.type << " " << payload.size;
            EXPECT_EQ((*read)->size(), payload.size);
        }
    }

    // Nothing empty is written, and nothing over the cap: the clipboard keeps what it held.
    ASSERT_TRUE(clipboard->write_text("kept"));
    const std::string over(clipboard_payload_cap + 1, 'x');
    const auto empty_text = clipboard->write_text("");
    ASSERT_FALSE(empty_text);
    EXPECT_EQ(empty_text.error(), (ClipboardReadError{ClipboardReadError::Kind::os_error, "content is empty"}));
    // Empty text refuses the whole write, although the bytes beside it are not empty.
    EXPECT_FALSE(clipboard->write_text_and_format("", binary_clipboard_format, "x"));
    const auto too_big = clipboard->write_text_and_format("t", binary_clipboard_format, over);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().kind, ClipboardReadError::Kind::too_large);
    EXPECT_EQ(clipboard->read_text().value(), std::optional<std::string>("kept"));
}

// While the page shows, every poll captures the clipboard's text: after Clear the text still on
// the clipboard comes back at the next poll.
TEST(ClipboardHistoryPoll, EveryPollCapturesTheCurrentText) {
    ManualClock clock;
    auto owned = std::make_unique<ScriptedClipboard>();
    // The reference is taken before ownership passes to the window, so the test can go on changing
    // the clipboard the window reads.
    ScriptedClipboard& clipboard = *owned;
    ClipboardWindow w(std::move(owned), &clock);
    const auto poll = [&] {
        clock.advance(std::chrono::milliseconds(500));
        w.state.deferred().run_due();
    };
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& entry : w.history().entries()) out.push_back(entry.text);
        return out;
    };
    clipboard.text = "first";
    toggle_clipboard_history(w.state, true);  // showing the page captures at once
    EXPECT_EQ(texts(), std::vector<std::string>{"first"});
    // Set directly on the clipboard, as another program would do, so the window learns of it only
    // by polling.
    clipboard.text = "second";
    poll();
    EXPECT_EQ(texts(), (std::vector<std::string>{"second", "first"}));
    clear_clipboard_history(w.state);
    EXPECT_TRUE(texts().empty());
    // Clear empties the history but leaves the clipboard alone, so "second" is captured again.
    // "first" is no longer on the clipboard and does not return.
    poll();
    EXPECT_EQ(texts(), std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace quillmark::app
