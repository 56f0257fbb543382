/*
 * Runs external commands through the real window and checks what the user sees: the confirmation
 * question, the status line, the Output page, the Run menu and the Run dialog. A run starts with a
 * scripted answer to its question, a real child process then does its work, and its result reaches
 * the session's output through the event loop. The tests therefore check the starting state first
 * and wait for the result after it. The commands are Unix programs such as /bin/sh, sleep and
 * touch, so the tests need a system that has them.
 */
#include "tools/external_commands.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "fit_checks.hpp"
#include "instance/program_exit.hpp"
#include "scripted_window.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "tools/run_dialog.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

// Adds shortcuts to the scripted window for the Output page, the Run menu and the Run dialog.
// Widgets are looked up by object name, so renaming one in the program makes the lookup return
// null here.
class ExternalCommandsWindowTest : public app::testing::ScriptedWindowTest {
protected:
    // This body runs before the base class is torn down, so the state is still usable and an open
    // Run window is closed while the things it refers to exist.
    ~ExternalCommandsWindowTest() override {
        if (QWidget* open = state.cells().run_window.peek().data()) open->close();
    }

    ExternalCommandSession& session() { return external_command_session(state); }
    // Needs an active document: the active id is dereferenced without a check.
    EditorView& view() {
        return *state.document_views().view(*state.handles.document_store.active_id(), SplitPane::primary);
    }
    // Returns a copy, so a list taken earlier does not change as more output arrives.
    std::vector<std::string> lines() { return {session().output.lines.begin(), session().output.lines.end()}; }
    QWidget* page() { return window.findChild<QWidget*>("command_output_page"); }
    QPushButton* page_button(const char* name) { return window.findChild<QPushButton*>(name); }
    // Keeps the event loop turning while it waits, which is what lets process results arrive.
    // Gives false after 20 seconds, so callers assert on it.
    bool wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

    QMenu* run_menu() { return menu_titled("Run"); }
    // Emits aboutToShow by hand so that the menu brings its entries up to date without being
    // opened. A separator reads "-" in the result, which lets one comparison cover both the
    // entries and their grouping.
    std::vector<std::string> run_menu_items() {
        emit run_menu()->aboutToShow();
        std::vector<std::string> items;
        for (QAction* action : run_menu()->actions()) {
            items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        return items;
    }

    // Null while no Run dialog is open. The two lookups below go through this pointer, so they may
    // be used only while the dialog is up.
    QWidget* run_dialog() { return state.cells().run_window.peek().data(); }
    template <class T>
    T* in_dialog(const char* name) {
        return run_dialog()->findChild<T*>(QString::fromLatin1(name));
    }
    std::string dialog_text(const char* name) { return in_dialog<PlainLabel>(name)->text().toStdString(); }
};

TEST_F(ExternalCommandsWindowTest, CapturedRunFillsTheOutputPage) {
    EXPECT_FALSE(page()->isVisible());
    dialogs->answers = {QuestionAnswer::yes};
    // The raw string leaves the backslashes for printf to interpret. It ends "one" with CR LF and
    // "two" with LF, writes "err" to stderr with no line end, and exits with 3. The page must show
    // "one" without its CR, and "err" as a line although nothing ends it.
    const ExternalCommand command{"Show", "",  "/bin/sh", R"(-c "printf 'one\r\ntwo\n'; printf err >&2; exit 3")",
                                  "",     true};
    ASSERT_TRUE(run_external_command(state, command));
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Run Show");
    // The question quotes the program and its arguments as they were entered, with the backslashes
    // unexpanded, and then names the 30-second limit of a captured run.
    EXPECT_EQ(dialogs->questions[0].text,
              "/bin/sh -c \"printf 'one\\r\\ntwo\\n'; printf err >&2; exit 3\"\n\nOutput will be captured and the "
              "process will be stopped after 30 seconds.");
    // Has to be read before the wait: the final status replaces this text once the event loop
    // delivers the result.
    EXPECT_EQ(status(), "Starting external command 'Show'\u2026");
    // The title is empty until a result arrives, so a title that is no longer empty marks the end
    // of the run.
    ASSERT_TRUE(wait([&] { return !session().output.title.empty(); }));
    EXPECT_EQ(session().output.title, "External command \u00b7 Show \u00b7 failed \u00b7 exit 3");
    // Each stream gets its own heading line, stdout first, so three lines of text make the five
    // rows counted below.
    EXPECT_EQ(lines(), (std::vector<std::string>{"[stdout]", "one", "two", "[stderr]", "err"}));
    EXPECT_EQ(status(), "External command 'Show' failed \u00b7 exit 3");
    EXPECT_TRUE(page()->isVisible());
    EXPECT_EQ(window.findChild<QListView*>("command_output_lines")->model()->rowCount(), 5);
    EXPECT_EQ(window.findChild<PlainLabel*>("command_output_title")->text().toStdString(), session().output.title);
    // Lines alternate by their index: line 1 on the stripe, line 0 on the panel's fill.
    auto* list = window.findChild<QListView*>("command_output_lines");
    // The list has just been shown and may not have its final size yet. Grabbing it too early
    // could give an image without the rows that are sampled below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->viewport()->height() > 100; }, 5'000));
    const QImage shot = list->viewport()->grab().toImage();
    // Takes one pixel 3 in from the row's left edge at mid height as the row's fill; a glyph at
    // that spot would give another colour. Widget coordinates are used directly as image pixels,
    // which holds at a device pixel ratio of 1.
    const auto fill_of = [&](int row) {
        const QRect line = list->visualRect(list->model()->index(row, 0));
        return shot.pixelColor(line.left() + 3, line.center().y()).rgb();
    };
    const QColor stripe = to_qcolor(make_ui_palette(state.handles.settings.settings.editor.theme).stripe);
    EXPECT_NE(fill_of(0), fill_of(1));
    EXPECT_EQ(fill_of(2), fill_of(0));
    // name() gives "#rrggbb" without the alpha, so only the visible colour is compared, and a
    // failure prints it readably.
    EXPECT_EQ(QColor(fill_of(1)).name(), stripe.name());

    // Close keeps the lines; Clear empties and hides, and shows the idle placeholder.
    page_button("command_output_close")->click();
    EXPECT_FALSE(page()->isVisible());
    // Showing the page again after Close proves that the lines were only hidden: all five are
    // still there and Clear still has something to do.
    set_command_output_visible(state, true);
    EXPECT_EQ(lines().size(), 5u);
    EXPECT_TRUE(page_button("command_output_clear")->isEnabled());
    page_button("command_output_clear")->click();
    EXPECT_FALSE(page()->isVisible());
    set_command_output_visible(state, true);
    EXPECT_EQ(window.findChild<PlainLabel*>("command_output_title")->text(), "Command Output");
    EXPECT_EQ(window.findChild<PlainLabel*>("command_output_heading")->text(), "No command output");
    EXPECT_FALSE(page_button("command_output_clear")->isEnabled());
    EXPECT_FALSE(page_button("command_output_stop")->isEnabled());
}

// Each case must be turned down before a process starts. The cases differ in whether the refusal
// comes before the question or from the user's own No.
TEST_F(ExternalCommandsWindowTest, RefusalsStartNothing) {
    struct Case {
        const char* name;
        ExternalCommand command;
        // No answer here means that the refusal must come before anything is asked, and the loop
        // then checks that the list of questions stayed empty.
        std::optional<QuestionAnswer> answer;
        // Left empty where the exact wording is not pinned; the loop then checks only the prefix
        // "External command is invalid: ".
        std::string status;
    };
    // The first case has a program of two blanks, which counts as no program. The second needs a
    // document path that the open document does not have.
    const Case cases[] = {
        {"no program",
         {"Blank", "", "  ", "", "", true},
         std::nullopt,
         "External command is invalid: Program is required"},
        {"document variable without a document",
         {"Doc", "", "cat", "$(FULL_CURRENT_PATH)", "", true},
         std::nullopt,
         ""},
        {"user says no", {"Echo", "", "echo", "hi", "", true}, QuestionAnswer::no, "External command cancelled"},
    };
    for (const auto& c : cases) {
        // Questions and answers are both reset, so an answer left over from one case cannot serve
        // the next and the count of questions belongs to this case alone.
        dialogs->questions.clear();
        dialogs->answers.clear();
        if (c.answer) dialogs->answers.push_back(*c.answer);
        EXPECT_FALSE(run_external_command(state, c.command)) << c.name;
        if (!c.status.empty()) {
            EXPECT_EQ(status(), c.status) << c.name;
        }
        if (!c.answer) {
            EXPECT_TRUE(dialogs->questions.empty()) << c.name;
            EXPECT_TRUE(status().starts_with("External command is invalid: ")) << c.name << ": " << status();
            // An invalid command is reported in two places, the window's status line and the Run
            // form's own status, and both must carry the same text.
            EXPECT_EQ(session().form.status.peek(), status()) << c.name;
        }
    }
    EXPECT_TRUE(session().output.lines.empty());

    // Saving forbidden: nothing is asked.
    state.handles.read_only_policy = ReadOnlyPolicy::saving_forbidden;
    dialogs->questions.clear();
    // The same command as in the last case, which got as far as the question there. Here the
    // policy must stop it earlier, so no answer is supplied.
    EXPECT_FALSE(run_external_command(state, {"Echo", "", "echo", "hi", "", true}));
    EXPECT_EQ(status(), "External commands are disabled while document saving is forbidden");
    EXPECT_TRUE(dialogs->questions.empty());
}

TEST_F(ExternalCommandsWindowTest, MissingProgramShowsTheErrorBox) {
    dialogs->answers = {QuestionAnswer::yes};
    // The path lies in the scratch folder and nothing creates it, so the start is bound to fail.
    // The call still returns true, because the failure is found only after the run was accepted
    // and is then reported in a box.
    ASSERT_TRUE(run_external_command(state, {"Ghost", "", (dir.path() / "no-such-program").string(), "", "", true}));
    ASSERT_TRUE(wait([&] { return !dialogs->messages.empty(); }));
    EXPECT_EQ(dialogs->messages[0], "External command failed");
    // Only the start of the message is compared, since the rest gives the reason for the failure.
    EXPECT_TRUE(status().starts_with("External command 'Ghost' failed: ")) << status();
}

TEST_F(ExternalCommandsWindowTest, MonitoredRunsAreStoppedFromThePanel) {
    // One answer for each of the two runs; each run asks its own question.
    dialogs->answers = {QuestionAnswer::yes, QuestionAnswer::yes};
    ASSERT_TRUE(run_external_command(state, {"Nap", "", "sleep", "60", "", false}));
    EXPECT_EQ(dialogs->questions[0].text,
              "sleep 60\n\nThe process will be monitored without a command shell. It can be stopped from the "
              "Output panel.");
    // Starts while the first still runs, which shows that a second monitored command is not turned
    // away.
    ASSERT_TRUE(run_external_command(state, {"Nap2", "", "sleep", "60", "", false}));
    QPushButton* stop = page_button("command_output_stop");
    // Read without any wait: a monitored run counts from the moment it is accepted, not from when
    // its process reports.
    EXPECT_EQ(stop->text(), "Stop (2)");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(lines().front(), "[Nap] starting\u2026");
    // Each run writes a "starting" line and later a line about its process, so two runs make 2 x 2
    // = 4 lines. Waiting for all four before Clear matters: a process line arriving after it would
    // upset the count of two at the end.
    ASSERT_TRUE(wait([&] { return lines().size() >= 4; })) << "both report their process";
    // Cleared while they run: the page shows the running placeholder.
    page_button("command_output_clear")->click();
    EXPECT_FALSE(page()->isVisible());
    set_command_output_visible(state, true);
    EXPECT_EQ(window.findChild<PlainLabel*>("command_output_heading")->text(), "Command is running");
    // The empty panel offers Run… again only once no command runs.
    QPushButton* open_run = page_button("command_output_open_run");
    EXPECT_TRUE(open_run->isHidden());
    // One click asks both commands to stop. They leave the running list only when they have ended,
    // so the status first says "Stopping" and the wait follows.
    stop->click();
    EXPECT_EQ(status(), "Stopping 2 external commands\u2026");
    ASSERT_TRUE(wait([&] { return session().running.empty(); }));
    EXPECT_EQ(stop->text(), "Stop (0)");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(open_run->isHidden());
    EXPECT_TRUE(lines().back().find("stopped \u00b7 process ") != std::string::npos) << lines().back();
    // Clear dropped the first four lines, so what is left is one "stopped" line for each of the
    // two commands.
    EXPECT_EQ(lines().size(), 2u) << "only the lines after Clear";
    EXPECT_EQ(session().output.title, "External commands");
}

// The exit asks every running command to stop and waits for them before it agrees.
TEST_F(ExternalCommandsWindowTest, TheExitStopsRunningCommandsBeforeItAgrees) {
    // One answer for each run. The exit is given none.
    dialogs->answers = {QuestionAnswer::yes, QuestionAnswer::yes};
    ASSERT_TRUE(run_external_command(state, {"Nap", "", "sleep", "60", "", false}));
    // A captured run next to a monitored one, so that the exit is tested on both kinds. The runner
    // counts both, although only the monitored one is listed for the Stop button.
    ASSERT_TRUE(run_external_command(state, {"Held", "", "sleep", "60", "", true}));
    EXPECT_EQ(session().runner->running(), 2U);
    EXPECT_FALSE(request_exit(state));
    // Read straight after the call with no wait in between, so the stopping has to be finished by
    // the time request_exit returns.
    EXPECT_EQ(session().runner->running(), 0U);
}

// A capture-mode run is not registered: while it runs Stop reads "Stop (0)" and does nothing,
// and the panel keeps the previous run's result until this run's one result replaces it.
TEST_F(ExternalCommandsWindowTest, CapturedRunReportsOnceAtTheEndAndStopLeavesIt) {
    dialogs->answers = {QuestionAnswer::yes, QuestionAnswer::yes};
    // The program prints nothing, which gives a known earlier result: the title below and the
    // single line "(no output)".
    ASSERT_TRUE(run_external_command(state, {"Quick", "", "true", "", "", true}));
    const std::string quick = "External command \u00b7 Quick \u00b7 completed \u00b7 exit 0";
    ASSERT_TRUE(wait([&] { return session().output.title == quick; }));

    // These two files are a handshake with the script. It creates "printed" after writing its
    // first line and then polls every 0.05 seconds until the test creates "go". That holds the run
    // at a known point without relying on timing.
    const std::filesystem::path printed = dir.path() / "printed";
    const std::filesystem::path go = dir.path() / "go";
    // The paths stand in single quotes inside an argument in double quotes, so the scratch
    // folder's path must contain neither kind of quote.
    const std::string script =
        "echo 1; : > '" + printed.string() + "'; while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done; echo 2";
    ASSERT_TRUE(run_external_command(state, {"Long", "", "/bin/sh", "-c \"" + script + "\"", "", true}));
    ASSERT_TRUE(wait([&] { return std::filesystem::exists(printed); }));
    // The script has already written "1" by now. Handling the pending events gives an early report
    // the chance to show up, so the unchanged title below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(session().output.title, quick);
    EXPECT_EQ(lines(), std::vector<std::string>{"(no output)"});
    QPushButton* stop = page_button("command_output_stop");
    EXPECT_EQ(stop->text(), "Stop (0)");
    EXPECT_FALSE(stop->isEnabled());
    // Called directly because the button is disabled. The status staying at "Starting" shows that
    // the call announced nothing.
    stop_external_commands(state);
    EXPECT_EQ(status(), "Starting external command 'Long'\u2026");
    EXPECT_TRUE(wait([&] { return session().runner->running() == 1; })) << "the run goes on";

    // The script only tests that the file exists, so its content does not matter.
    std::ofstream(go).put('\n');
    // Waits for a different title, not just for one that is there: the title of the earlier run
    // would satisfy that at once.
    ASSERT_TRUE(wait([&] { return session().output.title != quick; }));
    EXPECT_EQ(session().output.title, "External command \u00b7 Long \u00b7 completed \u00b7 exit 0");
    // Both lines arrive together in the one result, although "1" was printed long before the end.
    EXPECT_EQ(lines(), (std::vector<std::string>{"[stdout]", "1", "2"}));
    EXPECT_EQ(status(), "External command 'Long' completed \u00b7 exit 0");
}

TEST_F(ExternalCommandsWindowTest, RunDialogHeadingsKeepTheirMarkersApart) {
    open_run_dialog(state);
    std::vector<PlainLabel*> markers;
    for (auto* label : run_dialog()->findChildren<PlainLabel*>()) {
        if (label->text() == "Required") markers.push_back(label);
    }
    // Guards the loop below, which would pass without checking anything if no marker were found.
    ASSERT_EQ(markers.size(), 2u);
    // In the dialog's coordinates: the headings sit in the groups and columns of the form.
    const auto in_window = [&](QWidget* widget) {
        // The labels have different parents, so their own positions cannot be compared. Mapping
        // them to the dialog puts them in one coordinate system.
        return QRect(widget->mapTo(run_dialog(), QPoint(0, 0)), widget->size());
    };
    for (PlainLabel* marker : markers) {
        const QRect at = in_window(marker);
        for (auto* label : run_dialog()->findChildren<PlainLabel*>()) {
            // Stretches the marker's rectangle 200 to the left and skips labels outside that
            // strip. For a marker that starts at x = 300, a label on the same row is looked at if
            // it reaches x = 100 or beyond.
            if (label == marker || !in_window(label).intersects(at.adjusted(-200, 0, 0, 0))) continue;
            // The heading in front of it ends well before the marker begins.
            EXPECT_GE(at.left() - in_window(label).right(), 6) << label->text().toStdString();
        }
    }
}

// The Run dialog's fields take the text-field look at their widths and the status line the 32-high
// input look on the surface, in the palette of the theme in force, also after a switch while open.
TEST_F(ExternalCommandsWindowTest, RunDialogFieldsAndStatusFollowTheTheme) {
    open_run_dialog(state);
    ASSERT_NE(run_dialog(), nullptr);
    // Each pair is a field's object name and the width it must have in the dialog.
    const std::pair<const char*, int> widths[] = {
        {"run_name", 400}, {"run_shortcut", 400}, {"run_arguments", 820}, {"run_working_folder", 770}};
    // The dialog stays open through both passes, so whichever theme it opened with, at least one
    // pass changes the theme under it.
    for (const Theme theme : {Theme::light, Theme::dark}) {
        settings().editor.theme = theme;
        // The theme was written straight into the settings, so the revision is raised by hand to
        // announce the change.
        state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
        const UiPalette palette = make_ui_palette(theme);
        for (const auto& [name, width] : widths) {
            auto* field = in_dialog<QLineEdit>(name);
            ASSERT_NE(field, nullptr) << name;
            EXPECT_EQ(field->width(), width) << name;
            // Samples at half the width and 3 down from the top, inside the border and above the
            // line of text, so that the fill is what gets compared.
            EXPECT_EQ(field->grab().toImage().pixelColor(width / 2, 3).rgb(), to_qcolor(palette.field).rgb()) << name;
        }
        auto* status_line = in_dialog<PlainLabel>("run_status");
        EXPECT_GE(status_line->height(), 32);
        EXPECT_EQ(status_line->grab().toImage().pixelColor(4, 4).rgb(), to_qcolor(palette.surface).rgb());
    }
}

// The dialog's parts stand 12 apart in its column: the program group and the command row on the
// surface of the theme in force (also after a switch while open), the name and the shortcut in
// columns 410 wide with each heading 5 above its field, the variable buttons centred across the
// command row inside its padding; and all of it fits the window, no field squeezed.
TEST_F(ExternalCommandsWindowTest, RunDialogGroupsAndRowsTakeTheirLooks) {
    open_run_dialog(state);
    ASSERT_NE(run_dialog(), nullptr);
    // Lets pending layout work finish before any geometry is read.
    QApplication::processEvents();
    const auto part = [&](const char* name) {
        auto* widget = in_dialog<QWidget>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    };
    // The point (6, 6) lies past the border and, in the command row, within the padding of 10, so
    // no child widget covers it.
    const auto fill = [](QWidget* widget) { return widget->grab().toImage().pixelColor(6, 6).rgb(); };
    // Returns the first label with this text inside the given widget. Passing a column instead of
    // the whole dialog keeps the search to that column's heading.
    const auto heading = [&](QWidget* in, const char* text) {
        for (auto* label : in->findChildren<PlainLabel*>()) {
            if (label->text() == QString::fromUtf8(text)) return label;
        }
        ADD_FAILURE() << "no heading " << text;
        // The cast is needed because both returns of the lambda must have the same type; a bare
        // nullptr would not match the PlainLabel pointer returned above.
        return static_cast<PlainLabel*>(nullptr);
    };
    // Each part 12 below the one above it; the arguments and the folder start at their headings.
    const std::pair<QWidget*, QWidget*> column[] = {
        {part("run_program_group"), part("run_name_column")},
        {part("run_name_column"), heading(run_dialog(), "Arguments")},
        {in_dialog<QLineEdit>("run_arguments"), heading(run_dialog(), "Working folder")},
        {in_dialog<QLineEdit>("run_working_folder"), part("run_command_row")}};
    for (const auto& [above, below] : column) {
        // bottom() is the last row inside the widget, hence the extra 1. A part from y = 0 with
        // height 100 has its bottom at 99; the next one at y = 112 gives 112 - 99 - 1 = 12.
        // Positions are relative to the parent, so both widgets of a pair must share one.
        EXPECT_EQ(below->y() - above->geometry().bottom() - 1, 12) << below->objectName().toStdString();
    }
    for (const auto& [name, title, field] : {std::tuple{"run_name_column", "Command name", "run_name"},
                                             std::tuple{"run_shortcut_column", "Shortcut", "run_shortcut"}}) {
        QWidget* box = part(name);
        EXPECT_EQ(box->width(), 410) << name;
        PlainLabel* above = heading(box, title);
        ASSERT_NE(above, nullptr);
        // The same sum as above, taken inside the column, which is the parent of both the heading
        // and the field.
        EXPECT_EQ(in_dialog<QLineEdit>(field)->y() - above->geometry().bottom() - 1, 5) << name;
    }
    QWidget* row = part("run_command_row");
    auto* last = in_dialog<QPushButton>("run_variable_Line");
    // The 11 is the padding of 10 plus a border of 1. In a row 820 wide the last button's right
    // edge is at 808: 820 - 808 - 1 = 11.
    EXPECT_EQ(row->width() - last->geometry().right() - 1, 11);  // padding 10 inside the border
    // center() rounds to whole pixels, so a button and a row whose heights differ by an odd number
    // can be one apart and still be centred.
    EXPECT_LE(std::abs(last->geometry().center().y() - row->rect().center().y()), 1);
    for (const Theme theme : {Theme::light, Theme::dark}) {
        settings().editor.theme = theme;
        state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
        const QRgb surface = to_qcolor(make_ui_palette(theme).surface).rgb();
        for (const char* name : {"run_program_group", "run_command_row"}) {
            EXPECT_EQ(fill(part(name)), surface) << name;
        }
    }
    // Every field keeps its full height in the window's fixed size.
    for (auto* field : run_dialog()->findChildren<QLineEdit*>()) {
        // A layout short of room shrinks fields below their minimum hint, which would cut off the
        // text.
        EXPECT_GE(field->height(), field->minimumSizeHint().height()) << field->objectName().toStdString();
    }
    app::testing::expect_contents_fit(*run_dialog());
}

TEST_F(ExternalCommandsWindowTest, RunMenuAndSavedChordsRunSavedCommands) {
    // A document whose folder has a blank and a quote in its name: the path stays one argument.
    const std::filesystem::path folder = dir.path() / "a b'c \"d\"";
    std::filesystem::create_directories(folder);
    // The path is set on the entry directly and doc.txt itself is never created; only the
    // expansion of the variable depends on it.
    state.handles.document_store.find_document_entry(*state.handles.document_store.active_id())->path =
        folder / "doc.txt";
    // The first command has a shortcut and the second has none, so the menu shows one entry with a
    // chord after its label and one with the name alone.
    settings().external_commands = {{"Touch", "Ctrl+Alt+T", "touch", "$(FULL_CURRENT_PATH).made", "", true},
                                    {"Other", "", "true", "", "", true}};
    EXPECT_EQ(run_menu_items(), (std::vector<std::string>{"Run\u2026    F5", "-", "Touch    Ctrl+Alt+T", "Other", "-",
                                                          "Modify Shortcut/Delete Command\u2026"}));

    dialogs->answers = {QuestionAnswer::yes};
    // Sent to the editor view, so the chord has to work while the user is typing in the document.
    QTest::keyClick(&view(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    // The file appears under this exact name only if the whole path, with its blank and quotes,
    // reached touch as one argument.
    ASSERT_TRUE(wait([&] { return std::filesystem::exists(folder / "doc.txt.made"); }));
    // A separate wait, because the file can exist before the process has ended and its result has
    // been delivered.
    ASSERT_TRUE(wait([&] { return !session().output.title.empty(); }));
    EXPECT_EQ(session().output.title, "External command \u00b7 Touch \u00b7 completed \u00b7 exit 0");

    // A menu entry whose command changed since the menu was built runs nothing.
    emit run_menu()->aboutToShow();
    // Index 3 is "Other": the entries are Run, a separator, Touch, Other, a separator and Modify.
    QAction* other = run_menu()->actions()[3];
    // Removing "Touch" moves "Other" from index 1 to 0 while the menu keeps its old entry.
    // Triggering that entry must notice the mismatch and not run whatever now stands at the old
    // place.
    settings().external_commands.erase(settings().external_commands.begin());
    dialogs->questions.clear();
    other->trigger();
    EXPECT_EQ(status(), "The selected external command is no longer available");
    EXPECT_TRUE(dialogs->questions.empty());
}

TEST_F(ExternalCommandsWindowTest, RunDialogOpensOnceAndStepsThroughSavedCommands) {
    settings().external_commands = {{"A", "", "a"}, {"B", "", "b"}, {"C", "", "c"}};
    QTest::keyClick(&view(), Qt::Key_F5);
    QWidget* dialog = run_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Run\u2026");
    EXPECT_EQ(dialog->size(), QSize(900, 480));
    // The dialog opens on a blank form and not on a saved command, which is also why Delete is
    // disabled below.
    EXPECT_EQ(dialog_text("run_counter"), "New command \u00b7 3/32 saved");
    EXPECT_EQ(dialog_text("run_status"), "Enter a command name and program to enable Run and Save.");
    EXPECT_FALSE(in_dialog<QPushButton>("run_save")->isEnabled());
    EXPECT_FALSE(in_dialog<QPushButton>("run_delete")->isEnabled());

    // Half-typed, then F5 again: the same window, the text stays.
    in_dialog<QLineEdit>("run_program")->setText("typed");
    state.commands.run(ShortcutCommand::open_external_commands);
    // Comparing the pointers proves that no second window was made and that the first was not
    // replaced.
    EXPECT_EQ(run_dialog(), dialog);
    EXPECT_EQ(in_dialog<QLineEdit>("run_program")->text(), "typed");
    // The hint names only what is still missing: the program has been typed, so it no longer
    // appears.
    EXPECT_EQ(dialog_text("run_status"), "Enter a command name to enable Run and Save.");

    // From a blank form the steps go as if the first command were selected. Next moves from index
    // 0 to 1, "Command 2 of 3"; after New, Previous wraps from 0 to 2, "Command 3 of 3"; Next then
    // wraps round to the first.
    in_dialog<QPushButton>("run_next")->click();
    EXPECT_EQ(dialog_text("run_counter"), "Command 2 of 3");
    EXPECT_EQ(in_dialog<QLineEdit>("run_name")->text(), "B");
    in_dialog<QPushButton>("run_new")->click();
    in_dialog<QPushButton>("run_previous")->click();
    EXPECT_EQ(dialog_text("run_counter"), "Command 3 of 3");
    in_dialog<QPushButton>("run_next")->click();
    EXPECT_EQ(dialog_text("run_counter"), "Command 1 of 3");

    // Variables go to the end of the arguments.
    in_dialog<QPushButton>("run_variable_Line")->click();
    EXPECT_EQ(in_dialog<QLineEdit>("run_arguments")->text(), "$(CURRENT_LINE)");
    in_dialog<QPushButton>("run_variable_File name")->click();
    EXPECT_EQ(in_dialog<QLineEdit>("run_arguments")->text(), "$(CURRENT_LINE) $(FILE_NAME)");
    EXPECT_EQ(dialog_text("run_status"), "Inserted $(FILE_NAME) into Arguments");

    // Escape closes; the form survives; "Modify Shortcut/Delete Command…" reopens on it.
    QTest::keyClick(in_dialog<QLineEdit>("run_name"), Qt::Key_Escape);
    // The pointer becomes null only when the window is really gone, which takes some turns of the
    // event loop after the key press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run_dialog() == nullptr; }, 5000));
    // Reopening keeps the selected command but fills the form from the settings, so the variables
    // inserted and never saved are gone.
    show_run_dialog(state, false);
    EXPECT_EQ(dialog_text("run_counter"), "Command 1 of 3");
    EXPECT_EQ(in_dialog<QLineEdit>("run_arguments")->text(), "") << "reloaded from the saved command";
}

TEST_F(ExternalCommandsWindowTest, RunDialogSavesDeletesAndRuns) {
    settings().external_commands = {{"Build", "", "make"}, {"Test", "", "ctest"}, {"Lint", "", "lint"}};
    show_run_dialog(state, false);
    in_dialog<QPushButton>("run_previous")->click();  // the third
    auto* name = in_dialog<QLineEdit>("run_name");
    name->setText("Check");
    in_dialog<QPushButton>("run_save")->click();
    EXPECT_EQ(dialog_text("run_status"), "Saved 'Check'");
    EXPECT_EQ(status(), "External command 'Check' saved");
    EXPECT_EQ(dialog_text("run_counter"), "Command 3 of 3");
    // Renaming a selected command and saving replaces it at its own index; no new entry is added.
    EXPECT_EQ(settings().external_commands[2].name, "Check");

    // A name another entry holds, in another letter case.
    name->setText("BUILD");
    in_dialog<QPushButton>("run_save")->click();
    // Names are compared without regard to letter case, so "BUILD" collides with "Build". The form
    // keeps the typed name and nothing is saved.
    EXPECT_EQ(dialog_text("run_status"), "A command named 'BUILD' already exists");
    EXPECT_EQ(status(), "A command named 'BUILD' already exists");
    // A program removed: the message gives way to the hint once the program is typed again.
    name->setText("Check");
    auto* program = in_dialog<QLineEdit>("run_program");
    program->setText("");
    in_dialog<QPushButton>("run_save")->click();  // disabled: nothing happens
    EXPECT_EQ(settings().external_commands[2].program, "lint");
    // Calls the save directly, past the disabled button, to show that it checks the form itself
    // and does not rely on the button's state.
    save_command_form(state);
    EXPECT_EQ(dialog_text("run_status"), "Command was not saved: Program is required");
    program->setText("lint");
    EXPECT_EQ(dialog_text("run_status"), "Ready to run. Save adds this command to the Run menu for future use.");

    // Delete: asked first; an entry that changed meanwhile is not removed.
    dialogs->answers = {QuestionAnswer::yes};
    // Runs while the question is on screen, so the entry changes between the click and the answer.
    // The Yes was given for "Check", and the entry now called "Renamed" must stay.
    dialogs->while_asking = [&] { settings().external_commands[2].name = "Renamed"; };
    in_dialog<QPushButton>("run_delete")->click();
    EXPECT_EQ(dialogs->questions.back().title, "Remove external command");
    EXPECT_EQ(dialogs->questions.back().text, "Remove 'Check' from the Run menu?");
    EXPECT_EQ(dialog_text("run_status"), "The selected command no longer exists");
    EXPECT_EQ(settings().external_commands.size(), 3u);
    // Without this the next question would rename an entry as well and spoil the deletion that
    // follows.
    dialogs->while_asking = nullptr;
    dialogs->answers = {QuestionAnswer::yes};
    in_dialog<QPushButton>("run_next")->click();  // the first
    in_dialog<QPushButton>("run_delete")->click();
    EXPECT_EQ(status(), "Removed external command 'Build'");
    // With "Build" gone the form stays at the first place, which now holds "Test".
    EXPECT_EQ(dialog_text("run_counter"), "Command 1 of 2");
    EXPECT_EQ(name->text(), "Test");

    // Ctrl+Enter runs the form as typed, with the shortcut ignored, and closes on success.
    in_dialog<QPushButton>("run_new")->click();
    name->setText("Adhoc");
    in_dialog<QLineEdit>("run_shortcut")->setText("Ctrl+S");  // would conflict if it were saved
    program->setText("/bin/sh");
    in_dialog<QLineEdit>("run_arguments")->setText("-c \"echo ad hoc\"");
    in_dialog<QPushButton>("run_capture")->click();
    EXPECT_EQ(in_dialog<QPushButton>("run_capture")->text(), "Capture output  On");
    dialogs->answers = {QuestionAnswer::yes};
    // Sent to the program field, so the chord has to work from inside a text field and not only
    // from the Run button.
    QTest::keyClick(program, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run_dialog() == nullptr; }, 5000));
    // Nothing has run earlier in this test, so the title is empty until this result arrives.
    ASSERT_TRUE(wait([&] { return !session().output.title.empty(); }));
    EXPECT_EQ(lines(), (std::vector<std::string>{"[stdout]", "ad hoc"}));
    EXPECT_EQ(settings().external_commands.size(), 2u) << "a run saves nothing";
}

}  // namespace
}  // namespace quillmark::app
