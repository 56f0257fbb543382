// User-defined languages and completion word lists in the window: imports through the Language
// and Settings menus with a scripted Open dialog recolour open documents and are saved; removals
// ask first and return documents to detection by path; failed imports store nothing.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "menu_text.hpp"
#include "plain_window_config.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "syntax/syntax_styling.hpp"
#include "syntax/user_language_commands.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;
using quillmark::testing::ScratchDir;
using testing::ScriptedDialogs;

constexpr const char* foo_language = R"(<?xml version="1.0"?>
<NotepadPlus><UserLang name="Foo" ext="foo">
<KeywordLists><Keywords name="Keywords1">alpha beta</Keywords></KeywordLists>
<Styles><WordsStyle name="Keywords1" fgColor="FF0000"/></Styles>
</UserLang></NotepadPlus>)";

// Two KeyWord entries, one of them with func="yes", which is where the later status text "2 ...
// keywords (1 functions)" comes from. The raw string needs its own delimiter because stopFunc=")"
// contains a parenthesis followed by a quote, which would end a plain R"(...)" literal.
constexpr const char* foo_api = R"xml(<NotepadPlus><AutoComplete>
<Environment ignoreCase="no" startFunc="(" stopFunc=")" paramSeparator=","/>
<KeyWord name="alpha"/>
<KeyWord name="alphabet" func="yes"><Overload retVal="int"><Param name="x"/></Overload></KeyWord>
</AutoComplete></NotepadPlus>)xml";

// Starts from default_settings(), so no user languages or completion lists are stored when a test
// begins. The files are taken by value and moved into the launch targets.
LaunchState launch_with(std::vector<std::filesystem::path> files) {
    LaunchState launch;
    launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
    launch.profile.profile.settings = default_settings();
    return launch;
}

// Opens a real window on a.foo and notes.txt and replaces both kinds of dialog with scripts, so a
// test queues files and answers first and then triggers menu items. Everything after that is read
// back from the status text, the stored settings, the settings file and the colours of the view.
class UserLanguageWindowTest : public ::testing::Test {
protected:
    // The initialisers run in the order the members are declared: the files are written into dir,
    // the window is launched with them, and state then refers into that window. The paths are
    // canonicalised before launch, so id_of later searches for the same spelling the window was
    // given.
    UserLanguageWindowTest()
        : source(std::filesystem::weakly_canonical(dir.write("a.foo", "alpha gamma\n"))),
          notes(std::filesystem::weakly_canonical(dir.write("notes.txt", "alpha\n"))),
          window(plain_config(), launch_with({source, notes})),
          state(window.state()) {
        // Settings are written into the scratch directory from here on; saved_settings_mention
        // reads this same file.
        state.handles.settings.path = dir.path() / "settings.json";
        // The raw pointer is taken before the move because file_commands owns the dialogs
        // afterwards. It stays usable only as long as that owner keeps this object.
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        // Title and filter are recorded even when no list is queued, so a closed dialog still
        // leaves a trace of having been asked for. Each call uses up one queued list.
        user_language_open_dialog(state) = [this](const std::string& title, const FileDialogFilter& filter) {
            open_titles.push_back(title);
            open_filters.push_back(filter);
            if (open_lists.empty()) return std::vector<std::filesystem::path>{};
            auto paths = open_lists.front();
            open_lists.pop_front();
            return paths;
        };
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Tests look documents up by path straight away, so both must be open first. The check is
        // an EXPECT because ASSERT macros return from the function and cannot be used in a
        // constructor; a timeout is therefore reported but the test body still runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return documents().size() == 2; }, 10'000));
    }

    const std::vector<DocumentEntry>& documents() { return state.handles.document_store.documents(); }
    // An unknown path gives 0 instead of failing here, so the mistake shows up in whatever uses
    // the id next.
    DocumentId id_of(const std::filesystem::path& path) {
        return state.handles.document_store.find_document_by_path(path).value_or(0);
    }
    // The id must belong to a document that has window parts, since the result of find is
    // dereferenced directly.
    DocumentWindowParts& parts(DocumentId id) { return *state.document_views().find(id); }
    LanguageId language_of(DocumentId id) { return parts(id).styling.syntax.document_language().language; }
    std::string status() { return state.cells().status_text.peek(); }
    Settings& settings() { return state.handles.settings.settings; }

    // Returns a reference, so a missing title cannot be reported as null; it throws, and
    // GoogleTest turns the exception into a failure of the running test.
    QMenu& menu(const char* title) {
        for (QMenu* m : window.root_view().menus) {
            if (m->title() == QString::fromUtf8(title)) return *m;
        }
        throw std::logic_error(title);
    }
    // The item of a menu path ("Language", "User Defined Language", "Foo"), menus rebuilt as on opening.
    QAction* item(std::vector<const char*> path) {
        // The path must hold at least one title. The first names a menu of the menu bar and each
        // later one a row inside the menu reached so far.
        QMenu* current = &menu(path.front());
        for (std::size_t i = 1; i < path.size(); ++i) {
            // Emitted before the actions are read, because rows such as "Remove Foo…" depend on
            // the languages stored at that moment.
            emit current->aboutToShow();
            QAction* found = nullptr;
            for (QAction* action : current->actions()) {
                if (testing::menu_item_label(*action) == QString::fromUtf8(path[i])) found = action;
            }
            // Covers two outcomes: null when a label is missing at any level, or the wanted action
            // at the last level. The caller has to check for null.
            if (found == nullptr || i + 1 == path.size()) return found;
            current = found->menu();
            // A row in the middle of the path that opens no submenu also ends the search with
            // null.
            if (current == nullptr) return nullptr;
        }
        return nullptr;
    }
    // Looks the item up afresh on each call, so a row that appeared after an import can be chosen.
    // A failed ASSERT leaves only this helper; the calling test continues with its next line.
    void choose(std::vector<const char*> path) {
        QAction* action = item(path);
        ASSERT_NE(action, nullptr) << path.back();
        ASSERT_TRUE(action->isEnabled()) << path.back();
        action->trigger();
    }

    // Styling is up to date once the applied generation has caught up with the latest one
    // requested. QTest::qWaitFor keeps processing events while it polls, so results delivered
    // through the event loop can arrive; after ten seconds it returns false.
    bool wait_current(DocumentId id) {
        return QTest::qWaitFor(
            [&] {
                const DocumentSyntaxRequests& requests = parts(id).styling.requests;
                return requests.applied_generation == requests.generation->load();
            },
            10'000);
    }
    // The colour the view draws the byte at `offset` in, as 0xRRGGBB.
    std::uint32_t colour_at(DocumentId id, std::size_t offset) {
        // The view has to exist before it is dereferenced below, and the first lines are styled
        // before their style bytes are read.
        state.document_views().ensure_view(id, SplitPane::primary);
        style_document_lines(state, id, 0, 10);
        EditorView& view = *state.document_views().view(id, SplitPane::primary);
        // The style number is read from the document's buffer, but the colour belonging to that
        // number is read from the view.
        const auto style =
            parts(id).buffer->owner().SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(offset));
        const auto bgr =
            static_cast<std::uint32_t>(view.SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(style)));
        // Scintilla returns colours as 0xBBGGRR, so red and blue are swapped. Red arrives as
        // 0x0000FF: its low byte moves up to 0xFF0000, and the green and blue parts stay 0.
        return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    }
    // Pending writes are waited for first, otherwise an older file could be read. A settings file
    // that does not exist counts as not mentioning the text.
    bool saved_settings_mention(const std::string& needle) {
        wait_for_settings_writes(state);
        const auto path = dir.path() / "settings.json";
        return std::filesystem::exists(path) &&
               quillmark::testing::read_file_bytes(path).find(needle) != std::string::npos;
    }

    // Must stay ahead of the paths and the window: they are built from it, and as members are
    // destroyed in reverse order the window is gone before the directory object.
    ScratchDir dir;
    std::filesystem::path source, notes;
    MainWindow window;
    AppState& state;
    // Not owned; it points at the object that state.file_commands holds.
    ScriptedDialogs* dialogs = nullptr;
    // The import's Open dialog: the next list of files (closed when none is left), titles and filters.
    std::deque<std::vector<std::filesystem::path>> open_lists;
    std::vector<std::string> open_titles;
    std::vector<FileDialogFilter> open_filters;
};

// Runs one language through its whole life: the .foo file starts as plain text, turns red on
// import without being reopened, survives a removal answered with no, and goes back to plain text
// after a yes.
TEST_F(UserLanguageWindowTest, ImportRecoloursOpenDocumentAndRemovalReturnsItToDetectionByPath) {
    const DocumentId id = id_of(source);
    ASSERT_TRUE(wait_current(id));
    EXPECT_EQ(language_of(id), LanguageId::plain_text);
    EXPECT_NE(colour_at(id, 0), 0xFF0000U);

    open_lists.push_back({dir.write("foo.xml", foo_language)});
    choose({"Language", "User Defined Language", "Import Riroriz++ UDL / Function List XML…"});
    EXPECT_EQ(open_titles.back(), "Import Riroriz++ User Defined Language and Function List");
    EXPECT_EQ(open_filters.back(), (FileDialogFilter{"Riroriz++ XML", {"xml"}}));
    EXPECT_EQ(status(), "Imported 1 user language: Foo");
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(saved_settings_mention("\"Foo\""));
    // The language has changed as soon as the menu command returns, while the colours follow
    // later, which is why they are read only after wait_current.
    EXPECT_EQ(language_of(id), LanguageId::user_defined);
    ASSERT_TRUE(wait_current(id));
    EXPECT_EQ(colour_at(id, 0), 0xFF0000U);  // alpha
    EXPECT_NE(colour_at(id, 6), 0xFF0000U);  // gamma
    // notes.txt holds the keyword alpha too, but its extension does not match, so the import
    // leaves it alone.
    EXPECT_EQ(language_of(id_of(notes)), LanguageId::plain_text);

    // The language is listed, marked for the active document, with its removal.
    activate_document_tab(state, id);
    QAction* listed = item({"Language", "User Defined Language", "Foo"});
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(testing::menu_item_marked(*listed));

    // The answer has to be queued before the item is triggered, since the question is asked while
    // the command runs.
    dialogs->answers.push_back(QuestionAnswer::no);
    choose({"Language", "User Defined Language", "Remove Foo…"});
    ASSERT_EQ(dialogs->questions.size(), 1U);
    EXPECT_EQ(dialogs->questions[0].title, "Remove user language");
    EXPECT_EQ(dialogs->questions[0].text, "Remove the imported user language \u2018Foo\u2019?");
    EXPECT_EQ(settings().user_languages.size(), 1U);

    dialogs->answers.push_back(QuestionAnswer::yes);
    choose({"Language", "User Defined Language", "Remove Foo…"});
    EXPECT_EQ(status(), "Removed user language Foo");
    EXPECT_TRUE(settings().user_languages.empty());
    // The needle includes the quotation marks, so only the complete string "Foo" in the file
    // counts.
    EXPECT_FALSE(saved_settings_mention("\"Foo\""));
    EXPECT_EQ(language_of(id), LanguageId::plain_text);
    ASSERT_TRUE(wait_current(id));
    EXPECT_NE(colour_at(id, 0), 0xFF0000U);
    // With the list empty, a disabled placeholder row takes the place of the languages.
    QAction* none = item({"Language", "User Defined Language", "No imported languages"});
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isEnabled());
}

// Here the language is picked by hand for notes.txt, whose extension would not select it, so the
// document carries an override. Removing the language must clear that override as well as the
// stored definition.
TEST_F(UserLanguageWindowTest, ChosenUserLanguageIsDroppedWhenRemoved) {
    open_lists.push_back({dir.write("foo.xml", foo_language)});
    choose({"Settings", "Import", "Import User Defined Language…"});
    ASSERT_EQ(settings().user_languages.size(), 1U);
    const DocumentId id = id_of(notes);
    activate_document_tab(state, id);
    choose({"Language", "User Defined Language", "Foo"});
    EXPECT_EQ(status(), "Using user language Foo");
    EXPECT_EQ(language_of(id), LanguageId::user_defined);
    // The pointer is kept through the second import and the removal, so the later checks see
    // changes made to the same entry. No document is opened or closed in between.
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(id);
    EXPECT_EQ(entry->language_override, std::optional<std::string>("Foo"));
    ASSERT_TRUE(wait_current(id));
    EXPECT_EQ(colour_at(id, 0), 0xFF0000U);

    // An override held in other letter case becomes the name it resolves to when the languages apply.
    state.handles.document_store.find_document_entry(id)->language_override = "FOO";
    // Importing the same definition again is what makes the languages apply once more, and with
    // that "FOO" is rewritten to "Foo".
    open_lists.push_back({dir.write("foo.xml", foo_language)});
    choose({"Settings", "Import", "Import User Defined Language…"});
    EXPECT_EQ(entry->language_override, std::optional<std::string>("Foo"));
    EXPECT_EQ(language_of(id), LanguageId::user_defined);

    dialogs->answers.push_back(QuestionAnswer::yes);
    choose({"Language", "User Defined Language", "Remove Foo…"});
    // With the override gone, detection by path decides again, and notes.txt is plain text.
    EXPECT_EQ(language_of(id), LanguageId::plain_text);
    EXPECT_EQ(entry->language_override, std::nullopt);
}

struct FailedImport {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;  // name, bytes; a null name is a missing file
    // Looked for anywhere in the message, so text may come before it.
    std::string text_start;
};

TEST_F(UserLanguageWindowTest, FailedImportShowsItsTextAndStoresNothing) {
    // 1024 * 1024 is 1,048,576, so this is a single byte over the limit.
    const std::string big(1'048'577, ' ');
    const auto settings_file = dir.path() / "settings.json";
    wait_for_settings_writes(state);
    // A missing file is read as an empty string, so "no file before, no file after" also compares
    // as unchanged.
    const std::string saved_before =
        std::filesystem::exists(settings_file) ? quillmark::testing::read_file_bytes(settings_file) : std::string();
    // In the first case a valid file comes before the missing one, which shows that an import is
    // all or nothing: Foo must not be stored just because it was read first. The name made only of
    // spaces counts as no name.
    const FailedImport cases[] = {
        {"one unreadable file among valid ones",
         {{"foo.xml", foo_language}, {nullptr, ""}, {"bar.xml", foo_language}},
         "could not read "},
        {"a file over the limit", {{"big.xml", big}}, "big.xml exceeds the 1048576 byte UDL import limit"},
        {"nothing named",
         {{"blank.xml", "<UserLang name='  '/>"}},
         "the selected XML did not define or update a named user language"},
        {"not XML", {{"bad.xml", "<UserLang"}}, "UDL XML is invalid: "},
    };
    for (const FailedImport& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::filesystem::path> paths;
        for (const auto& [name, bytes] : c.files) paths.push_back(name ? dir.write(name, bytes) : dir / "missing.xml");
        open_lists.push_back(paths);
        // The dialogs object lives through all the cases, so old messages are cleared to make
        // index 0 belong to the present one.
        dialogs->messages.clear();
        dialogs->message_texts.clear();
        choose({"Language", "User Defined Language", "Import Riroriz++ UDL / Function List XML…"});
        ASSERT_EQ(dialogs->messages, std::vector<std::string>{"Could not import user language"});
        EXPECT_NE(dialogs->message_texts[0].find(c.text_start), std::string::npos) << dialogs->message_texts[0];
        EXPECT_EQ(status(), "UDL import failed");
        EXPECT_TRUE(settings().user_languages.empty());
        // A write might still be under way; without this wait the comparison could read the file
        // too early and miss a change.
        wait_for_settings_writes(state);
        const std::string saved_after =
            std::filesystem::exists(settings_file) ? quillmark::testing::read_file_bytes(settings_file) : std::string();
        EXPECT_EQ(saved_after, saved_before);
    }
    // A closed dialog does nothing at all.
    choose({"Language", "User Defined Language", "Import Riroriz++ UDL / Function List XML…"});
    // No list is queued any more, so the dialog reports itself closed, and the status text is
    // still the one from the last failed case.
    EXPECT_EQ(status(), "UDL import failed");
}

TEST_F(UserLanguageWindowTest, WarningsAreListedInTheirOwnBox) {
    // The lone "(" in mainExpr is not a valid regular expression, so the function list has a
    // problem while the language itself is still usable.
    const std::string with_warning = R"(<root><UserLang name="Foo" ext="foo"/>
<parser id="p" userDefinedLangName="Foo"><function mainExpr="("/></parser></root>)";
    open_lists.push_back({dir.write("warn.xml", with_warning)});
    choose({"Language", "User Defined Language", "Import Riroriz++ UDL / Function List XML…"});
    // rfind with start position 0 can match only at the very beginning, which makes this a "starts
    // with" check; the wording after the bracket is left open.
    EXPECT_EQ(status().rfind("Imported 1 user language: Foo (", 0), 0U) << status();
    ASSERT_EQ(dialogs->messages, std::vector<std::string>{"User language imported with warnings"});
    EXPECT_FALSE(dialogs->message_texts[0].empty());
    EXPECT_EQ(settings().user_languages.size(), 1U);
}

TEST_F(UserLanguageWindowTest, CompletionListIsImportedForTheActiveLanguageAndRemovedAfterAsking) {
    // The active document decides which language the list is stored for, hence "Plain text" in the
    // titles, status texts and menu rows that follow.
    activate_document_tab(state, id_of(notes));
    // This import takes its file from the scripted file dialogs, not from open_lists, which serves
    // only the user language import.
    dialogs->open_files.push_back(dir.write("api.xml", foo_api));
    choose({"Language", "Completion APIs", "Import Riroriz++ autoCompletion XML…"});
    EXPECT_EQ(dialogs->open_file_titles.back(), "Import completion API for Plain text");
    EXPECT_EQ(status(), "Imported 2 Plain text API keywords (1 functions)");
    ASSERT_EQ(settings().completion_apis.size(), 1U);
    EXPECT_TRUE(saved_settings_mention("alphabet"));

    // A file without a definition is refused and the stored list stays.
    dialogs->open_files.push_back(dir.write("none.xml", "<NotepadPlus/>"));
    choose({"Settings", "Import", "Import Auto-Completion API…"});
    // Comparing the whole list also proves that the successful import before it showed no message
    // box.
    EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Could not import completion API"});
    EXPECT_EQ(dialogs->message_texts.back(), "the XML does not contain a NotepadPlus/AutoComplete definition");
    EXPECT_EQ(status(), "Completion API import failed");
    EXPECT_EQ(settings().completion_apis.size(), 1U);

    // Cancel must keep the list just as a plain no would; only yes removes it.
    dialogs->answers.push_back(QuestionAnswer::cancel);
    choose({"Language", "Completion APIs", "Remove Plain text API…"});
    EXPECT_EQ(dialogs->questions.back().title, "Remove completion API");
    EXPECT_EQ(dialogs->questions.back().text, "Remove the imported Plain text completion API?");
    EXPECT_EQ(settings().completion_apis.size(), 1U);
    dialogs->answers.push_back(QuestionAnswer::yes);
    choose({"Language", "Completion APIs", "Remove Plain text API…"});
    EXPECT_EQ(status(), "Removed Plain text completion API");
    EXPECT_TRUE(settings().completion_apis.empty());
    EXPECT_FALSE(saved_settings_mention("alphabet"));
}

}  // namespace
}  // namespace quillmark::app
