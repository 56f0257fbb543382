// Printing from the main window: the active document printed to a PDF file on disk (checked
// against the core's layout and by poppler), cancelling and a failing copy, Print Preview, Page
// Setup's checks in order, and the Print submenu's marks and one-click settings. The print dialog,
// the spooler and the viewer are replaced; rendering, files and menus are real.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "fit_checks.hpp"
#include "menu_text.hpp"
#include "menus/file_menu.hpp"
#include "plain_window_config.hpp"
#include "printing/page_setup_window.hpp"
#include "printing/print_commands.hpp"
#include "quillmark/printing/print_layout.hpp"
#include "quillmark/printing/print_template.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "ssh_server.hpp"  // run_program
#include "test_paths.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::read_file_bytes;
using quillmark::testing::run_program;
using quillmark::testing::ScratchDir;
using testing::ScriptedDialogs;

// Our own print files in the print folder, by name.
std::vector<std::filesystem::path> own_print_files() {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // The process id is part of the prefix, so print files of other processes are not counted, and
    // the trailing dash keeps id 12 from matching files of id 123.
    const std::string prefix = "print-" + std::to_string(::getpid()) + "-";
    // With the error code overload, a folder that cannot be opened gives an end iterator, so the
    // result is then an empty list. The order of the entries is whatever the file system returns.
    for (const auto& entry : std::filesystem::directory_iterator(system_print_folder_path(), error)) {
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
}

// Each test gets its own main window with scripted dialogs, line numbers switched on, and an
// unsaved document of 130 numbered lines. Tests replace single functions in services() before they
// print, then read the status text, the recorded dialog messages and the files left on disk.
class PrintWindowTest : public ::testing::Test {
protected:
    PrintWindowTest() : window(plain_config(), LaunchState{}), state(window.state()) {
        auto scripted = std::make_unique<ScriptedDialogs>();
        // The raw pointer is taken before the move, because file_commands holds the object
        // afterwards. It stays valid only while that dialog service is not replaced.
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        // The tests that look for numbered lines in the PDF and for the marked "Line numbers" menu
        // item depend on this setting.
        state.handles.settings.settings.print.line_numbers = true;
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        std::string text;
        // 130 lines are enough to fill several pages; the PDF test requires at least three.
        for (int i = 1; i <= 130; ++i) text += "line " + std::to_string(i) + " of the printed text\n";
        // The id is dereferenced unchecked, so the fixture relies on a new window already having
        // an active document.
        const DocumentId id = *state.handles.document_store.active_id();
        EditorView& view = *state.document_views().view(id, SplitPane::primary);
        view.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, text.c_str());
        state.document_views().buffer(id)->end_edit_step();
        // Instead of starting a viewer, the path is recorded and success is returned, so a test
        // can check which files would have been opened.
        services().open_with_default = [this](const std::filesystem::path& path) -> std::expected<void, std::string> {
            opened.push_back(path);
            return {};
        };
    }

    // Returned by reference, so assigning to a member changes the service that the print commands
    // use for this window.
    PrintServices& services() { return print_state(state).services; }
    std::string status() { return state.cells().status_text.peek(); }
    // Pages the core lays the active document out on.
    std::size_t expected_pages() {
        const DocumentEntry& entry = *state.handles.document_store.active_document_entry();
        // This is a copy, so normalizing it leaves the stored settings as they are.
        PrintPreferences preferences = state.handles.settings.settings.print;
        normalize_print_preferences(preferences);
        const PrintDocumentSource source{"new 1", entry.text, std::nullopt};
        // Only the number of pages is used, so a default time is enough for the date texts.
        return layout_print_document(source, preferences, print_date_texts(LocalTime{})).pages.size();
    }

    // Declared before the window and therefore destroyed after it, so the folder outlives
    // everything the window holds.
    ScratchDir dir;
    MainWindow window;
    // Bound from window.state() in the constructor, so it must stay declared after the window:
    // members are initialized in declaration order.
    AppState& state;
    // Not owned; the object belongs to state.file_commands.
    ScriptedDialogs* dialogs = nullptr;
    std::vector<std::filesystem::path> opened;
};

TEST_F(PrintWindowTest, PrintsTheActiveDocumentToAPdfFile) {
    const auto target = dir.path() / "out.pdf";
    // A target with a path and an empty printer choice sends the job to a file instead of a
    // printer.
    services().choose_printer = [&](QWidget*) { return std::optional<PrintTarget>(PrintTarget{target, {}}); };
    // Through the toolbar's button, as the user prints.
    auto* button = window.findChild<QAbstractButton*>(QStringLiteral("toolbar_button_3"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    const std::size_t pages = expected_pages();
    // With fewer pages, the later check of the last page's footer would say little about page
    // breaks.
    ASSERT_GE(pages, 3u);
    EXPECT_EQ(status(), "Sent " + std::to_string(pages) + " page(s) to " + display_path(target));
    EXPECT_TRUE(read_file_bytes(target).starts_with("%PDF-"));
    // The checks above need no outside tool and have already run here; the skip leaves out only
    // the ones made with poppler.
    if (::access("/usr/bin/pdfinfo", X_OK) != 0) GTEST_SKIP() << "poppler-utils missing";
    const auto info = dir.path() / "info.txt";
    ASSERT_EQ(run_program({"/usr/bin/pdfinfo", target.string()}, info), 0);
    EXPECT_TRUE(read_file_bytes(info).contains("Pages:           " + std::to_string(pages) + "\n"))
        << read_file_bytes(info);
    // Letter paper is 8.5 by 11 inches, which at 72 points per inch is 612 by 792.
    EXPECT_TRUE(read_file_bytes(info).contains("612 x 792 pts (letter)")) << read_file_bytes(info);
    const auto text = dir.path() / "text.txt";
    ASSERT_EQ(run_program({"/usr/bin/pdftotext", "-layout", target.string(), text.string()}), 0);
    // Unsaved edits are printed, numbered, under the footer's page count.
    const std::string printed = read_file_bytes(text);
    // The first 130 is the printed line number and the rest is the document's last line, so this
    // covers the end of the text as well as the numbering. The -layout option keeps both on one
    // row.
    EXPECT_TRUE(printed.contains("130 line 130 of the printed text")) << printed;
    EXPECT_TRUE(printed.contains("Page " + std::to_string(pages) + " of " + std::to_string(pages))) << printed;
}

TEST_F(PrintWindowTest, CancellingDeletesTheJobAndAFailingCopyKeepsIt) {
    std::vector<std::filesystem::path> at_dialog;
    services().choose_printer = [&](QWidget*) {
        // Listing the files from inside the callback shows that the PDF already exists while the
        // user is choosing a printer.
        at_dialog = own_print_files();
        // An empty optional means the user cancelled.
        return std::optional<PrintTarget>();
    };
    const auto before = own_print_files();
    print_document(state);
    EXPECT_EQ(status(), "Print cancelled");
    // Exactly one more file than before: the job's own PDF, which must be gone again once printing
    // was cancelled.
    ASSERT_EQ(at_dialog.size(), before.size() + 1);
    EXPECT_EQ(own_print_files(), before);

    int launched = 0;
    services().choose_printer = [](QWidget*) {
        // No path but a printer with three copies, so the job goes through launch_copy, once for
        // each copy.
        return std::optional<PrintTarget>(PrintTarget{std::nullopt, PrinterChoice{"Office Laser", 3}});
    };
    services().launch_copy = [&](const ChildCommand&) -> std::expected<void, std::string> {
        // The counter is raised before the test, so the first copy starts and the second fails.
        if (++launched == 2) return std::unexpected(std::string("spooler stopped"));
        return {};
    };
    print_document(state);
    // A count of 2 shows that the job stops at the first failure; had it gone on to the third
    // copy, this would be 3.
    EXPECT_EQ(launched, 2);
    ASSERT_EQ(dialogs->messages, std::vector<std::string>{"Could not print document"});
    EXPECT_TRUE(
        dialogs->message_texts[0].starts_with("could not start PDF copy 2 of 3 (spooler stopped)\n\n"
                                              "The generated PDF remains at "))
        << dialogs->message_texts[0];
    EXPECT_EQ(own_print_files().size(), before.size() + 1);
    // The kept PDF is deleted here, or it would stay in the print folder after the test.
    for (const auto& path : own_print_files()) std::filesystem::remove(path);
}

// The print dialog program's answer decides the job: sent reports the printer and keeps the PDF,
// cancelled deletes it, an error keeps it and names it in the box.
TEST_F(PrintWindowTest, ThePrintDialogsOutcomeEndsTheJob) {
    using Kind = PrintDialogOutcomeKind;
    // Counted once for all cases, since nothing in the loop changes the document or the print
    // settings.
    const std::size_t pages = expected_pages();
    // An empty box_start means that no message box is expected; otherwise it is the text before
    // the PDF's path.
    struct Case {
        PrintDialogOutcome outcome;
        std::string status;
        std::string box_start;
        bool pdf_kept;
    };
    const std::vector<Case> cases = {
        {{Kind::sent, {"Office Laser", 1}, ""}, "Sent " + std::to_string(pages) + " page(s) to Office Laser", "", true},
        {{Kind::sent, {"Office Laser", 2}, ""},
         "Sent " + std::to_string(pages) + " page(s) to Office Laser (2 copies)",
         "",
         true},
        {{Kind::cancelled, {}, ""}, "Print cancelled", "", false},
        {{Kind::error, {}, "lp is missing"}, "", "lp is missing\n\nThe generated PDF remains at ", true},
    };
    for (const Case& c : cases) {
        // Taken anew in each round, so the comparison at the end of the round finds just the files
        // this job added.
        const auto before = own_print_files();
        std::vector<std::filesystem::path> shown;
        services().print_dialog = [&](QWidget* parent, const std::filesystem::path& pdf) {
            EXPECT_EQ(parent, &window);
            shown.push_back(pdf);
            return c.outcome;
        };
        // Status and messages are reset so that nothing carries over from the previous case. The
        // error case expects an empty status, which shows that a failed job writes none.
        state.cells().status_text.set("");
        dialogs->messages.clear();
        dialogs->message_texts.clear();
        print_document(state);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(status(), c.status);
        if (c.box_start.empty()) {
            EXPECT_TRUE(dialogs->messages.empty());
        } else {
            ASSERT_EQ(dialogs->messages, std::vector<std::string>{"Could not print document"});
            // The box must name the very file that was handed to the dialog, followed by a full
            // stop.
            EXPECT_EQ(dialogs->message_texts[0], c.box_start + display_path(shown[0]) + ".");
        }
        EXPECT_EQ(std::filesystem::exists(shown[0]), c.pdf_kept) << c.status;
        // Sent and failed jobs keep their PDF, so it is removed here; files that were there before
        // the round are left alone.
        for (const auto& path : own_print_files()) {
            if (std::find(before.begin(), before.end(), path) == before.end()) std::filesystem::remove(path);
        }
    }
}

// Rendering runs off the window thread: the window's event loop turns before the print dialog
// is reached, so a long document does not freeze it.
TEST_F(PrintWindowTest, TheWindowKeepsTurningWhileTheDocumentRenders) {
    bool turned = false;
    // A zero timer fires only when the event loop runs, so the flag stays false if print_document
    // blocks the window thread all the way to the dialog.
    QTimer::singleShot(0, &window, [&] { turned = true; });
    bool turned_before_dialog = false;
    services().print_dialog = [&](QWidget*, const std::filesystem::path& pdf) {
        // The flag is copied at this moment because a turn of the event loop after the dialog
        // would set it too and prove nothing.
        turned_before_dialog = turned;
        EXPECT_TRUE(read_file_bytes(pdf).starts_with("%PDF-"));
        // A default outcome counts as cancelled, as the status check below confirms.
        return PrintDialogOutcome{};
    };
    print_document(state);
    EXPECT_TRUE(turned_before_dialog);
    EXPECT_EQ(status(), "Print cancelled");
}

// The real print dialog program: a job file that is not a regular file is refused before any
// window is shown, and the refusal comes back as the job's error.
TEST_F(PrintWindowTest, ThePrintDialogProgramRefusesAJobFileThatIsNotRegular) {
    const auto fifo = dir.path() / "fifo.pdf";
    // Opening a FIFO for reading normally blocks until a writer appears, so a program that opened
    // the job before checking its type could hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A missing path, a folder and a FIFO must all give the same error text, which ends with the
    // path.
    for (const auto& job : {dir.path() / "missing.pdf", dir.path(), fifo}) {
        EXPECT_EQ(run_print_dialog_program(&window, job),
                  (PrintDialogOutcome{
                      PrintDialogOutcomeKind::error, {}, "the print document does not exist: " + job.string()}));
    }
}

TEST_F(PrintWindowTest, PreviewSavesWhereChosenAndOpensTheViewer) {
    // The empty entry is the answer of a user who cancels the save dialog.
    dialogs->save_paths = {std::nullopt};
    print_preview(state);
    EXPECT_EQ(status(), "Print preview cancelled");
    const auto target = dir.path() / "preview.pdf";
    dialogs->save_paths = {target};
    print_preview(state);
    // Exactly one entry, so the cancelled preview before it opened nothing.
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{target});
    // Only the start and the end of the status are compared; what stands between the page count
    // and the path in brackets is left open.
    EXPECT_TRUE(status().starts_with("Print preview exported: " + std::to_string(expected_pages()) + " page(s), "))
        << status();
    EXPECT_TRUE(status().ends_with("(" + display_path(target) + ")")) << status();
    EXPECT_TRUE(read_file_bytes(target).starts_with("%PDF-"));
}

// The window's own save dialog, not a script: it proposes the document's name as a PDF and
// offers only PDF documents, so the name keeps its extension.
TEST_F(PrintWindowTest, PreviewDialogProposesAPdfName) {
    // The proposed name is derived from the document's path, so doc.txt should become doc.pdf.
    state.handles.document_store.active_document_entry()->path = dir.path() / "doc.txt";
    state.file_commands->dialogs = make_qt_dialog_service(&window);
    // The scripted service has just been replaced, so the pointer to it must not be used any more.
    dialogs = nullptr;
    QString proposed;
    QStringList filters;
    // The timer has to be set before print_preview is called, because that call returns only after
    // the modal dialog has been closed.
    QTimer::singleShot(0, &window, [&] {
        const auto look = [&] {
            auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (open == nullptr) return false;
            proposed = open->selectedFiles().value(0);
            filters = open->nameFilters();
            // Rejecting ends the dialog and lets print_preview return with a cancelled result. The
            // name and filters must be read before this.
            open->reject();
            return true;
        };
        // If the file dialog is not up when the timer fires, events are processed and the look
        // repeated for up to five seconds.
        if (!look()) (void)QTest::qWaitFor(look, 5000);
    });
    print_preview(state);
    EXPECT_EQ(status(), "Print preview cancelled");
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/doc.pdf"))) << proposed.toStdString();
    EXPECT_EQ(filters, QStringList{QStringLiteral("PDF document (*.pdf)")});
}

TEST_F(PrintWindowTest, PageSetupChecksInOrderAndStoresOnlyOnApply) {
    open_page_setup(state);
    QWidget* setup = print_state(state).page_setup_window.data();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->windowTitle(), QStringLiteral("Page Setup"));
    // This and the helpers below capture setup by reference, so they act on whichever window it
    // points to when they are called.
    const auto field = [&](const char* name) { return setup->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    const auto message = [&] {
        return setup->findChild<QLabel*>(QStringLiteral("page_setup_message"))->text().toStdString();
    };
    const auto type = [&](const char* name, const char* text) {
        // Key clicks add to the text already in the field, so it is emptied first.
        field(name)->clear();
        QTest::keyClicks(field(name), QString::fromUtf8(text));
    };
    const auto apply = [&] {
        for (auto* button : setup->findChildren<QAbstractButton*>()) {
            if (button->text() == QStringLiteral("Apply")) QTest::mouseClick(button, Qt::LeftButton);
        }
    };
    EXPECT_EQ(message(), "Margins: 5–75 mm · Font: 6–24 pt · Tab width: 2, 4, or 8");
    EXPECT_EQ(field("page_setup_margin_left")->text(), QStringLiteral("18"));
    const PrintPreferences stored = state.handles.settings.settings.print;
    // Three fields are wrong at once. Each Apply must report just the first remaining error, in
    // the order tab width, left margin, font size, whatever order they were typed in.
    type("page_setup_tab_width", "3");
    type("page_setup_margin_left", "4");
    type("page_setup_font_size", "70000");
    apply();
    EXPECT_EQ(message(), "Tab width must be 2, 4, or 8");
    type("page_setup_tab_width", "8");
    apply();
    EXPECT_EQ(message(), "Left margin must be between 5 and 75");
    // Blanks around a number are accepted: " 12 " passes the check and is stored as 12 below.
    type("page_setup_margin_left", " 12 ");
    apply();
    EXPECT_EQ(message(), "Font size must be a whole number from 6 to 24");
    // The tab width and margin are valid by now, yet nothing may be stored while the font size is
    // still wrong.
    EXPECT_EQ(state.handles.settings.settings.print, stored);
    type("page_setup_font_size", "12");
    apply();
    EXPECT_EQ(status(), "Page setup applied");
    // A successful Apply closes the window, after which the tracked pointer reads null.
    EXPECT_EQ(print_state(state).page_setup_window.data(), nullptr);
    EXPECT_EQ(state.handles.settings.settings.print.tab_width, 8);
    EXPECT_EQ(state.handles.settings.settings.print.margin_left_mm, 12);
    EXPECT_EQ(state.handles.settings.settings.print.font_size_pt, 12);

    // Escape closes without storing.
    open_page_setup(state);
    // Opening again makes a new window, so the pointer is fetched again before the helpers are
    // used.
    setup = print_state(state).page_setup_window.data();
    type("page_setup_font_size", "20");
    QTest::keyClick(setup, Qt::Key_Escape);
    EXPECT_EQ(print_state(state).page_setup_window.data(), nullptr);
    EXPECT_EQ(state.handles.settings.settings.print.font_size_pt, 12);
}

// A space of 12 parts the subtitle from the columns; the left column is 540 wide and 18 before the
// preview, both filling the row's height though the row centres its items; each of the four
// sections has its title 7 above its box, and what the sections hold fits the column.
TEST_F(PrintWindowTest, PageSetupLaysOutItsColumnsAndSections) {
    open_page_setup(state);
    QWidget* setup = print_state(state).page_setup_window.data();
    ASSERT_NE(setup, nullptr);
    // Lets pending layout and show events run, so the geometry read below is final.
    QApplication::processEvents();
    const auto part = [&](const char* name) {
        auto* widget = setup->findChild<QWidget*>(QString::fromLatin1(name));
        // An ASSERT cannot be used in a lambda that returns a value, so a missing part is only
        // reported here and the null pointer is returned.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    };
    QWidget* spacer = part("page_setup_spacer");
    QWidget* row = part("page_setup_columns");
    QWidget* left = part("page_setup_left_column");
    QWidget* preview = part("page_setup_preview");
    EXPECT_EQ(spacer->height(), 12);
    EXPECT_LT(spacer->geometry().bottom(), row->y());
    EXPECT_EQ(left->width(), 540);
    // QRect::right() is x + width - 1, hence the extra 1. A 540 wide column at x 0 has right 539,
    // and a preview at 558 gives 558 - 539 - 1 = 18.
    EXPECT_EQ(preview->x() - left->geometry().right() - 1, 18);
    EXPECT_EQ(left->height(), row->height());
    EXPECT_EQ(preview->height(), row->height());
    const auto sections = setup->findChildren<QWidget*>(QStringLiteral("page_setup_section"));
    ASSERT_EQ(sections.size(), 4);
    for (QWidget* section : sections) {
        QWidget* title = section->layout()->itemAt(0)->widget();
        QWidget* box = section->layout()->itemAt(1)->widget();
        // QRect::bottom() is likewise one less than y + height, so 1 is subtracted again to get
        // the true gap.
        EXPECT_EQ(box->y() - title->geometry().bottom() - 1, 7) << static_cast<QLabel*>(title)->text().toStdString();
    }
    app::testing::expect_contents_fit(*left);
}

TEST_F(PrintWindowTest, PageSetupPreviewShowsTheDraftsRawOnAPageOfTheChosenOrientation) {
    // The fixture switched line numbers on; the expected texts below start from the defaults,
    // where they are off.
    state.handles.settings.settings.print = default_print_preferences();
    open_page_setup(state);
    QWidget* setup = print_state(state).page_setup_window.data();
    ASSERT_NE(setup, nullptr);
    const auto text = [&](const char* name) {
        return setup->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    };
    const auto click = [&](const QString& caption) {
        for (auto* button : setup->findChildren<QPushButton*>()) {
            // Compared by the ending, so a button is found whatever stands before its caption.
            if (button->text().endsWith(caption)) QTest::mouseClick(button, Qt::LeftButton);
        }
    };
    QWidget* page = setup->findChild<QWidget*>(QStringLiteral("page_setup_page"));
    ASSERT_NE(page, nullptr);
    // Equal minimum and maximum sizes fix the page at 166 by 218, so the layout cannot stretch it.
    EXPECT_EQ(page->minimumSize(), QSize(166, 218));
    EXPECT_EQ(page->maximumSize(), QSize(166, 218));
    // The sheet casts a soft black shadow at 18 %.
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(page->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    // 18 % of 255 is 45.9, rounded to an alpha of 46.
    EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 46));
    EXPECT_EQ(shadow->blurRadius(), 8);
    setup->show();
    QWidget* summary = setup->findChild<QLabel*>(QStringLiteral("page_setup_summary"));
    const auto summary_top = [&] {
        // The layout is activated and events processed first, or the position could date from
        // before the last change.
        setup->layout()->activate();
        QCoreApplication::processEvents();
        return summary->mapTo(setup, QPoint(0, 0));
    };
    // Measured before any click, as the reference for the position after the page is turned.
    const QPoint portrait_summary = summary_top();
    EXPECT_EQ(text("page_setup_page_header"), "$(FILE_NAME)");
    EXPECT_EQ(text("page_setup_page_footer"), "Page $(PAGE) of $(TOTAL_PAGES)");
    EXPECT_EQ(text("page_setup_page_body"),
              "Quillmark print preview\nText follows the selected margins.\nLong lines can wrap safely.");
    EXPECT_EQ(text("page_setup_summary"),
              "Letter · Portrait\nMargins: 18 / 18 / 18 / 18 mm\nFont: 10 pt · Tab: 4\nNo line numbers · Wrap on");

    click(QStringLiteral("Landscape"));
    click(QStringLiteral("A4"));
    click(QStringLiteral("Line numbers"));
    // Landscape swaps the two sides, while the change from Letter to A4 leaves the drawn size
    // alone.
    EXPECT_EQ(page->minimumSize(), QSize(218, 166));
    // Turning the page swaps its sides and moves nothing else.
    EXPECT_EQ(summary_top(), portrait_summary);
    EXPECT_EQ(text("page_setup_page_body"),
              "1   Quillmark print preview\n2   Text follows the selected margins.\n3   Long lines can wrap safely.");
    EXPECT_EQ(text("page_setup_summary"),
              "A4 · Landscape\nMargins: 18 / 18 / 18 / 18 mm\nFont: 10 pt · Tab: 4\nLine numbers · Wrap on");
    // A header of blanks is hidden in the preview, yet stays as typed in the draft.
    auto* header = setup->findChild<QLineEdit*>(QStringLiteral("page_setup_header"));
    header->clear();
    QTest::keyClicks(header, QStringLiteral("   "));
    EXPECT_EQ(text("page_setup_page_header"), "Header hidden");
    // The preview treats three blanks as no header, but the draft must not be trimmed while the
    // user is typing.
    EXPECT_EQ(print_state(state).drafts.header, "   ");
    setup->close();
}

// The whole Print submenu of the File menu, in order: the choices carry "● " or three spaces
// before their labels as the stored print preferences say; the font size line is greyed.
TEST_F(PrintWindowTest, PrintSubmenuShowsTheStoredChoicesAndChangesThem) {
    std::unique_ptr<QMenu> file_menu;
    const auto print_menu = [&]() -> QMenu* {
        // Each call destroys the menu built before, so menus and actions obtained earlier are
        // invalid after it.
        file_menu = std::make_unique<QMenu>();
        build_file_menu(*file_menu, state);
        for (QAction* action : file_menu->actions()) {
            if (action->menu() != nullptr && action->text() == QStringLiteral("Print")) return action->menu();
        }
        return nullptr;
    };
    const auto rows = [](QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions()) {
            // A separator becomes a dash and a disabled item gets " (off)", so one list comparison
            // covers order, marks and enabled state.
            texts << (action->isSeparator()
                          ? QStringLiteral("\u2014")
                          : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        }
        return texts;
    };
    const auto item = [](QMenu& menu, const QString& label) -> QAction* {
        for (QAction* action : menu.actions()) {
            // Compared by the label without its mark, so "A4 paper" is found whether or not it is
            // the current choice.
            if (testing::menu_item_label(*action) == label) return action;
        }
        return nullptr;
    };
    QMenu* menu = print_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(rows(*menu),
              (QStringList{"Print\u2026", "Print Preview\u2026", "\u2014", "Page setup\u2026", "\u25cf Letter paper",
                           "   A4 paper", "\u25cf Portrait", "   Landscape", "\u2014", "\u25cf Line numbers",
                           "\u25cf Wrap long lines", "\u25cf Standard margins", "   Narrow margins", "\u2014",
                           "Print font size: 10 pt (off)", "Smaller print font", "Larger print font"}));

    item(*menu, QStringLiteral("A4 paper"))->trigger();
    EXPECT_EQ(status(), "Print paper set to A4");
    item(*menu, QStringLiteral("Narrow margins"))->trigger();
    EXPECT_EQ(status(), "Print margins set to 8 mm");
    item(*menu, QStringLiteral("Larger print font"))->trigger();
    EXPECT_EQ(status(), "Print font size increased");
    item(*menu, QStringLiteral("Landscape"))->trigger();
    item(*menu, QStringLiteral("Wrap long lines"))->trigger();
    // The menu is built again so that its marks and font size line come from the changed settings;
    // the font size has gone from 10 to 11 pt.
    menu = print_menu();
    EXPECT_EQ(rows(*menu),
              (QStringList{"Print\u2026", "Print Preview\u2026", "\u2014", "Page setup\u2026", "   Letter paper",
                           "\u25cf A4 paper", "   Portrait", "\u25cf Landscape", "\u2014", "\u25cf Line numbers",
                           "   Wrap long lines", "   Standard margins", "\u25cf Narrow margins", "\u2014",
                           "Print font size: 11 pt (off)", "Smaller print font", "Larger print font"}));
    // Margins that are neither all 18 nor all 8 mm mark neither item.
    state.handles.settings.settings.print.margin_left_mm = 18;
    menu = print_menu();
    EXPECT_EQ(item(*menu, QStringLiteral("Standard margins"))->text(), QStringLiteral("   Standard margins"));
    EXPECT_EQ(item(*menu, QStringLiteral("Narrow margins"))->text(), QStringLiteral("   Narrow margins"));
}

}  // namespace
}  // namespace quillmark::app
