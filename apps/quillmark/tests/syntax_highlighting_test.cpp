// Syntax highlighting in the main window: files are coloured when they open, in both looks; an
// edit restyles once its debounce has passed on the injected clock; stale results are refused;
// large files stay plain; the Language menu lists, filters and switches languages.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/document_views.hpp"
#include "menu_text.hpp"
#include "plain_window_config.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/languages/highlight_kind.hpp"
#include "search/find_window_commands.hpp"
#include "shell/main_window.hpp"
#include "syntax/language_menu.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "syntax/syntax_styling.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;
using namespace std::chrono_literals;
using quillmark::testing::ScratchDir;

// Runs a whole MainWindow on real files for each test, with the clock in the test's hands. The
// files go in at launch and the document store hands back their ids; tests then wait until the
// applied generation matches the requested one before they read styles or colours. Tests declare
// their ScratchDir and ManualClock before this object, so both are destroyed after the window that
// uses them.
class SyntaxWindow {
public:
    // Waits for the window to be exposed because styling follows what a view shows, and the tests
    // that scroll need real painting. A timeout is ignored here; it surfaces later as a failed
    // expectation.
    SyntaxWindow(std::vector<std::filesystem::path> files, const ManualClock& clock, Settings settings = {})
        : window(plain_config(), launch(std::move(files), clock, std::move(settings))), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    // Keeps a pointer to the clock, not a copy, so the caller's clock has to outlive the window
    // and a later advance() on it is seen by the application.
    static LaunchState launch(std::vector<std::filesystem::path> files, const ManualClock& clock, Settings settings) {
        LaunchState state;
        state.launch_targets = DocumentLaunchTargets{std::move(files), {}};
        state.profile.profile.settings = std::move(settings);
        state.clock = &clock;
        return state;
    }

    // Opens nothing itself: it turns the event loop until a file given at launch shows up in the
    // document store, for 10 s at most. Callers pass the canonical path, since the lookup is by
    // path and a scratch directory may be reached through a link. After a timeout the test is
    // marked failed but goes on with id 0.
    DocumentId open(const std::filesystem::path& path) {
        std::optional<DocumentId> id;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (id = state.handles.document_store.find_document_by_path(path)).has_value(); }, 10'000));
        return id.value_or(0);
    }
    // Dereferences the lookup unchecked, so the id must belong to a document that already has its
    // window parts.
    DocumentWindowParts& parts(DocumentId id) { return *state.document_views().find(id); }
    // Waits until the spans describe the document's current text.
    bool wait_current(DocumentId id) {
        // Needs a request that can finish by itself. After a plain edit the clock must first be
        // advanced past the debounce, or this waits its 10 s and returns false.
        return QTest::qWaitFor(
            [&] {
                // Looked up again on each poll, so no reference is held while the event loop runs.
                // The generation is loaded atomically.
                const DocumentSyntaxRequests& requests = parts(id).styling.requests;
                return requests.applied_generation == requests.generation->load();
            },
            10'000);
    }
    EditorView& view(DocumentId id) { return *state.document_views().view(id, SplitPane::primary); }
    // Reads the style number stored for one byte. Scintilla keeps these numbers with the document
    // text, so the buffer's owner can answer for it; what a number looks like is defined per view,
    // which is why the colour and bold helpers ask the view instead. Style 0 is plain text, or a
    // line not styled yet.
    int style_at(DocumentId id, std::size_t offset) {
        return static_cast<int>(
            parts(id).buffer->owner().SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(offset)));
    }
    // The colour the view draws the byte at `offset` in, as 0xRRGGBB.
    std::uint32_t colour_at(DocumentId id, std::size_t offset) {
        const auto bgr = static_cast<std::uint32_t>(
            view(id).SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(style_at(id, offset))));
        // Scintilla packs colours as 0xBBGGRR, so the outer bytes trade places and green stays.
        // For example 0x1E5EB4 gives 0xB40000 | 0x005E00 | 0x00001E = 0xB45E1E.
        return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    }
    bool bold_at(DocumentId id, std::size_t offset) {
        return view(id).SendScintilla(Sci::SCI_STYLEGETBOLD, static_cast<unsigned long>(style_at(id, offset))) != 0;
    }
    // The setting is written before the revision is raised, so whatever reacts to the revision
    // reads the new theme. The revision goes up even when the theme is the same as before, which
    // one test uses to send a settings change that alters no look.
    void set_theme(Theme theme) {
        state.handles.settings.settings.editor.theme = theme;
        state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
    }
    std::string status() { return state.cells().status_text.peek(); }

    // Must stay declared before `state`, which is a reference bound to what window.state() returns
    // during construction.
    MainWindow window;
    AppState& state;
};

struct Expectation {
    // The first occurrence in the text is the one checked, so a needle has to be chosen so that
    // nothing earlier matches: "0" in the C++ case first appears in "return 0".
    const char* needle;
    std::optional<HighlightKind> kind;  // none: plain text
};

struct FileCase {
    const char* name;
    const char* text;
    LanguageId language;
    std::vector<Expectation> expected;
};

// All four files are opened in one window and checked under both themes, so the second round also
// proves that a theme change recolours text that was already styled.
TEST(SyntaxHighlighting, OpenedFilesAreColouredInBothLooks) {
    const FileCase cases[] = {
        {"a.py",
         "# note\ndef f():\n    return \"text\"\n",
         LanguageId::python,
         {{"# note", HighlightKind::comment}, {"def", HighlightKind::keyword}, {"\"text\"", HighlightKind::string}}},
        {"a.cpp",
         "// see http://example.com\nint main() { return 0; } /* c */ const char* s = \"s\";\n",
         LanguageId::cpp,
         {{"// see", HighlightKind::comment},
          {"return", HighlightKind::keyword},
          {"/* c */", HighlightKind::comment},
          {"\"s\"", HighlightKind::string},
          {"0", HighlightKind::number},
          {" {", std::nullopt}}},
        {"a.json",
         "{\"key\": \"value\", \"n\": 12, \"b\": true}\n",
         LanguageId::json,
         {{"\"value\"", HighlightKind::string}, {"12", HighlightKind::number}, {": ", std::nullopt}}},
        {"a.md",
         "# Title\n\nSome `code` and text\n",
         LanguageId::markdown,
         {{"Title", HighlightKind::type}, {"code", HighlightKind::string}, {"Some", std::nullopt}}},
    };
    ScratchDir dir;
    ManualClock clock;
    std::vector<std::filesystem::path> paths;
    // `paths` stays parallel to `cases`; the loop below pairs them by index, and the link check at
    // the end relies on index 1 being the C++ file.
    for (const FileCase& c : cases) paths.push_back(dir.write(c.name, c.text));
    SyntaxWindow window(paths, clock);
    for (Theme theme : {Theme::light, Theme::dark}) {
        window.set_theme(theme);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const FileCase& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + (theme == Theme::dark ? " dark" : " light"));
            const DocumentId id = window.open(std::filesystem::canonical(paths[i]));
            ASSERT_TRUE(window.wait_current(id));
            EXPECT_EQ(window.parts(id).styling.syntax.document_language().language, c.language);
            // view() dereferences the primary pane's view, and with four files in one window a
            // document need not have one yet, so it is made sure of before any colour is read.
            window.state.document_views().ensure_view(id, SplitPane::primary);
            style_document_lines(window.state, id, 0, 100);
            const std::string text(c.text);
            for (const Expectation& e : c.expected) {
                SCOPED_TRACE(e.needle);
                const std::size_t offset = text.find(e.needle);
                ASSERT_NE(offset, std::string::npos);
                if (!e.kind) {
                    // Plain text is recognised by its style number alone; there is no
                    // HighlightKind whose look it could be compared with.
                    EXPECT_EQ(window.style_at(id, offset), 0);
                    continue;
                }
                const HighlightLook look = highlight_kind_look(*e.kind, theme);
                EXPECT_NE(window.style_at(id, offset), 0);
                EXPECT_EQ(window.colour_at(id, offset), look.rgb);
                // The last byte is checked as well as the first, so a span that is cut short
                // fails: for "return" these are offset and offset + 5.
                EXPECT_EQ(window.colour_at(id, offset + std::string_view(e.needle).size() - 1), look.rgb);
                EXPECT_EQ(window.bold_at(id, offset), look.bold);
            }
        }
    }
    // The link in the C++ comment carries the link underline.
    const DocumentId cpp = window.open(std::filesystem::canonical(paths[1]));
    Sci& owner = window.parts(cpp).buffer->owner();
    const auto link = static_cast<unsigned long>(std::string(cases[1].text).find("http"));
    // The link starts at byte 7, after "// see ". The next check reads byte 1, the second slash:
    // it lies in the same comment but outside the link, so the underline must not spread over the
    // whole comment.
    EXPECT_NE(
        owner.SendScintilla(Sci::SCI_INDICATORVALUEAT, static_cast<unsigned long>(link_underline_indicator), link), 0);
    EXPECT_EQ(owner.SendScintilla(Sci::SCI_INDICATORVALUEAT, static_cast<unsigned long>(link_underline_indicator), 1ul),
              0);
}

TEST(SyntaxHighlighting, AnOpenedCommentRestylesTheRestAfterTheDebounce) {
    ScratchDir dir;
    ManualClock clock;
    const std::string text = "int a = 1;\nint b = 2; */\nint c;\n";
    const auto path = dir.write("edit.cpp", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    // The counter is compared with this baseline, since opening the file has already applied a
    // result of its own.
    const std::size_t applied = window.state.syntax->applied_results;
    const std::size_t b_offset = text.find('b');
    EXPECT_NE(window.colour_at(id, b_offset), highlight_kind_look(HighlightKind::comment, Theme::light).rgb);

    // Two edits inside one debounce make one analysis, 180 ms after the second.
    Sci& owner = window.parts(id).buffer->owner();
    // The two characters go in as separate edits at offsets 0 and 1, so the text afterwards is two
    // bytes longer and every offset taken from `text` needs + 2 below.
    owner.SendScintilla(Sci::SCI_INSERTTEXT, 0ul, "/");
    window.parts(id).buffer->end_edit_step();
    clock.advance(100ms);
    owner.SendScintilla(Sci::SCI_INSERTTEXT, 1ul, "*");
    window.parts(id).buffer->end_edit_step();
    // By now 279 ms have passed since the first edit but only 179 ms since the second. An
    // unchanged counter therefore shows that the second edit started the delay over.
    clock.advance(179ms);
    EXPECT_EQ(window.state.syntax->applied_results, applied);
    clock.advance(1ms);
    ASSERT_TRUE(window.wait_current(id));
    // Exactly one more result: the first edit did not get an analysis of its own.
    EXPECT_EQ(window.state.syntax->applied_results, applied + 1);
    EXPECT_EQ(window.colour_at(id, b_offset + 2), highlight_kind_look(HighlightKind::comment, Theme::light).rgb);
    EXPECT_EQ(window.colour_at(id, text.find("*/") + 3), highlight_kind_look(HighlightKind::comment, Theme::light).rgb);
    EXPECT_EQ(window.colour_at(id, text.find("int c") + 2), highlight_kind_look(HighlightKind::type, Theme::light).rgb);

    // Settings that do not touch the look leave the colours as they are.
    window.set_theme(Theme::light);
    EXPECT_EQ(window.colour_at(id, text.find("int c") + 2), highlight_kind_look(HighlightKind::type, Theme::light).rgb);
}

// A result styles only what the view shows; lines scrolled into view are styled as they paint.
TEST(SyntaxHighlighting, OnlyShownLinesAreStyledUntilTheyScrollIntoView) {
    ScratchDir dir;
    ManualClock clock;
    std::string text;
    // Each line is 16 bytes: "int" starts at 0 and the comment at 11. The later offsets count on
    // that.
    for (int line = 0; line < 3000; ++line) text += "int v = 1; // c\n";
    const auto path = dir.write("long.cpp", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    // Start of the last line that has text: 3000 * 16 - 16 = 47984. The empty line after the final
    // newline is not meant.
    const std::size_t last_line = text.size() - std::string("int v = 1; // c\n").size();
    EXPECT_NE(window.style_at(id, 0), 0);
    // The analysis already covers the whole text at this point; style 0 here means only that the
    // spans were not yet written into the editor for a line out of view.
    EXPECT_EQ(window.style_at(id, last_line), 0);
    const auto& styled = window.parts(id).styling.requests.styled_lines;
    // One flag for each line. 200 is a loose upper bound for what a window shows, far below the
    // 3000 lines, so the test does not depend on the font or the window height.
    EXPECT_LT(std::count(styled.begin(), styled.end(), true), 200);

    EditorView& view = window.view(id);
    view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 2990ul);
    // Lines scrolled in are styled as part of painting. repaint() paints before it returns,
    // whereas update() would only schedule it and the colours would be read too early.
    view.viewport()->repaint();
    EXPECT_EQ(window.colour_at(id, last_line), highlight_kind_look(HighlightKind::type, Theme::light).rgb);
    EXPECT_EQ(window.colour_at(id, last_line + 11), highlight_kind_look(HighlightKind::comment, Theme::light).rgb);
}

// A text loaded into the editor off the window thread is styled where it shows once it is in.
TEST(SyntaxHighlighting, ATextLoadedOffTheWindowThreadIsStyledOnceItIsIn) {
    ScratchDir dir;
    ManualClock clock;
    std::string text;
    while (text.size() <= background_load_bytes) text += "int v = 1; // c\n";
    // The loop above stops once the text is larger than background_load_bytes, so the file is just
    // big enough to be loaded off the window thread.
    const auto path = dir.write("large.cpp", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    EditorBuffer& buffer = *window.parts(id).buffer;
    // The wait is written out here because wait_current() does not look at loading() and gives up
    // after 10 s. Both conditions must hold in the same poll: the text is in, and the result
    // applied is the one last asked for.
    const DocumentSyntaxRequests& requests = window.parts(id).styling.requests;
    // The analysis of megabytes takes its time under the sanitizers.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !buffer.loading() && requests.applied_generation == requests.generation->load(); }, 120'000));
    // The text may have arrived after the last paint, so a paint is forced before the colours of
    // the first line are read.
    window.view(id).viewport()->repaint();
    EXPECT_EQ(window.colour_at(id, 0), highlight_kind_look(HighlightKind::type, Theme::light).rgb);
    EXPECT_EQ(window.colour_at(id, 11), highlight_kind_look(HighlightKind::comment, Theme::light).rgb);
}

// After an edit only the lines whose spans changed are styled again: a line styled before, out of
// view, keeps its styles and moves down with the line the edit added.
TEST(SyntaxHighlighting, AnEditRestylesOnlyTheLinesItChanged) {
    ScratchDir dir;
    ManualClock clock;
    const std::string line = "int v = 1; // c\n";
    std::string text;
    for (int i = 0; i < 3000; ++i) text += line;
    const auto path = dir.write("mend.cpp", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    EditorView& view = window.view(id);
    // Scrolling to the end and back leaves the last lines styled but out of view. Without this
    // trip they would be unstyled, and the test could not tell kept styles from missing ones.
    view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 2990ul);
    view.viewport()->repaint();
    view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 0ul);
    view.viewport()->repaint();
    // A reference, not a copy: the same vector is read again after the edit to see how its flags
    // moved.
    const auto& styled = window.parts(id).styling.requests.styled_lines;
    // 3000 lines of text and the empty one after the last newline.
    ASSERT_EQ(styled.size(), 3001u);
    ASSERT_TRUE(styled[2995]);

    const std::size_t applied = window.state.syntax->applied_results;
    const std::string added = "long w = 2;\n";
    window.parts(id).buffer->owner().SendScintilla(Sci::SCI_INSERTTEXT, 5 * line.size(), added.c_str());
    window.parts(id).buffer->end_edit_step();
    clock.advance(180ms);
    ASSERT_TRUE(window.wait_current(id));
    EXPECT_EQ(window.state.syntax->applied_results, applied + 1);
    ASSERT_EQ(styled.size(), 3002u);
    EXPECT_TRUE(styled[2996]) << "styled before the edit, one line further down now";
    const std::size_t last_line = text.size() + added.size() - line.size();
    // The view is still at the top, so this colour comes from the style bytes written before the
    // edit. The last line now starts at 48000 + 12 - 16 = 47996, and + 12 is the second slash of
    // its comment.
    EXPECT_EQ(window.colour_at(id, last_line + 12), highlight_kind_look(HighlightKind::comment, Theme::light).rgb);
    EXPECT_EQ(window.colour_at(id, 5 * line.size() + 1), highlight_kind_look(HighlightKind::type, Theme::light).rgb);
    // In "long w = 2;" byte 1 lies in "long" and byte 9 is the digit, so the added line is checked
    // both for its type and for its number.
    EXPECT_EQ(window.colour_at(id, 5 * line.size() + 9), highlight_kind_look(HighlightKind::number, Theme::light).rgb);
}

// Results are built by hand and given straight to syntax_results_effect, which lets the test
// choose the generation they carry instead of racing a real analysis.
TEST(SyntaxHighlighting, AStaleResultIsRefused) {
    ScratchDir dir;
    ManualClock clock;
    const auto path = dir.write("stale.py", "x = 1\n");
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    // Both values are taken before the edit: the generation to make a result that is out of date,
    // the revision to show later that the spans were left alone.
    const std::uint64_t old_generation = window.parts(id).styling.requests.generation->load();
    const std::uint64_t revision = window.parts(id).styling.syntax.revision();
    // The edit makes the result of the old text stale, even though its analysis waits for the debounce.
    window.parts(id).buffer->owner().SendScintilla(Sci::SCI_INSERTTEXT, 0ul, "# ");
    SyntaxResult stale;
    stale.document = id;
    stale.generation = old_generation;
    // The document and the text are the current ones, so it is the generation that gives this
    // result away as old.
    stale.text = window.parts(id).buffer->rope();
    SyntaxAnalysis analysis;
    analysis.language = LanguageId::python;
    // A span that would visibly change the document if it were applied, so a refused result and an
    // applied one cannot look alike.
    analysis.highlights.push_back(HighlightSpan{0, 3, no_span_style, HighlightKind::keyword});
    stale.outcome = analysis;
    const std::size_t dropped = window.state.syntax->dropped_results;
    syntax_results_effect(window.state, stale);
    EXPECT_EQ(window.state.syntax->dropped_results, dropped + 1);
    EXPECT_EQ(window.parts(id).styling.syntax.revision(), revision);
    // A failed analysis of the current text reports and keeps the spans.
    SyntaxResult failed;
    failed.document = id;
    // Loaded again after the edit. With the old generation this result would be dropped like the
    // one before and its error would not reach the status text.
    failed.generation = window.parts(id).styling.requests.generation->load();
    failed.text = window.parts(id).buffer->rope();
    failed.outcome = std::unexpected(std::string("could not load the parser"));
    syntax_results_effect(window.state, failed);
    EXPECT_EQ(window.status(), "Syntax analysis unavailable: could not load the parser");
    EXPECT_EQ(window.parts(id).styling.syntax.revision(), revision);
}

// A result whose parse ran out of time leaves the colours, folds and outline shown as they were
// and reports its warning.
TEST(SyntaxHighlighting, AParseOutOfTimeKeepsTheColoursShown) {
    ScratchDir dir;
    ManualClock clock;
    const std::string text = "def f():\n    return 1  # one\n";
    const auto path = dir.write("kept.py", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    DocumentWindowParts& parts = window.parts(id);
    const std::uint32_t comment = window.colour_at(id, text.find('#'));
    ASSERT_EQ(comment, highlight_kind_look(HighlightKind::comment, Theme::light).rgb);
    // Copied, not referenced, so that the comparison after the result is with the folds as they
    // were.
    const std::vector<FoldRegion> folds = parts.styling.syntax.fold_regions();
    const std::uint64_t revision = parts.styling.syntax.revision();
    SyntaxResult stopped;
    stopped.document = id;
    stopped.generation = parts.styling.requests.generation->load();
    stopped.text = parts.buffer->rope();
    stopped.link_options = parts.styling.syntax.clone_link_options();
    SyntaxAnalysis analysis;
    analysis.language = LanguageId::python;
    // The analysis carries no highlights and no folds. Applied as an ordinary result it would
    // empty both; this flag is what makes the document keep what it shows.
    analysis.keeps_shown = true;
    stopped.outcome = std::move(analysis);
    stopped.warning = "Syntax analysis warning: Python parsing stopped after 10000 ms; the last highlighting stays";
    syntax_results_effect(window.state, std::move(stopped));
    EXPECT_EQ(window.status(),
              "Syntax analysis warning: Python parsing stopped after 10000 ms; the last highlighting stays");
    EXPECT_EQ(parts.styling.syntax.revision(), revision);
    EXPECT_EQ(parts.styling.syntax.fold_regions(), folds);
    EXPECT_EQ(window.colour_at(id, text.find('#')), comment);
}

// The decorations' looks, whole, in both themes: link background and underline (each drawn unless the
// link indicator leaves it out), the smart-highlight background and the decoration underline.
TEST(SyntaxHighlighting, LinksSmartHighlightsAndDecorationsDrawInTheirColours) {
    ScratchDir dir;
    ManualClock clock;
    const std::string text = "see https://a.example/x and word word\n";
    const auto path = dir.write("links.txt", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    // What one indicator must look like: its Scintilla drawing style, the same in both themes, and
    // its colour in each, written as 0xRRGGBB.
    struct Look {
        int indicator;
        int style;
        std::uint32_t dark;
        std::uint32_t light;
    };
    const Look looks[] = {
        {link_background_indicator, Sci::INDIC_STRAIGHTBOX, 0x62442A, 0xFFE8D6},
        {link_underline_indicator, Sci::INDIC_PLAIN, 0xEFAF61, 0xB45E1E},
        {smart_highlight_indicator, Sci::INDIC_STRAIGHTBOX, 0x2A5851, 0xA6EFE2},
        {decoration_indicator, Sci::INDIC_PLAIN, 0x5C66FF, 0x1C2BC4},
    };
    for (const Theme theme : {Theme::dark, Theme::light}) {
        window.set_theme(theme);
        for (const Look& look : looks) {
            SCOPED_TRACE(look.indicator);
            const auto number = static_cast<unsigned long>(look.indicator);
            const auto bgr = static_cast<std::uint32_t>(window.view(id).SendScintilla(Sci::SCI_INDICGETFORE, number));
            // The same swap of the outer bytes as in colour_at(), since indicator colours come
            // back as 0xBBGGRR too.
            EXPECT_EQ(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF),
                      theme == Theme::dark ? look.dark : look.light);
            EXPECT_EQ(window.view(id).SendScintilla(Sci::SCI_INDICGETSTYLE, number), look.style);
        }
    }

    // Scintilla answers with a bit mask in which bit n stands for indicator n, so several
    // indicators on one byte can be tested with a single read.
    const auto indicators_at = [&](std::size_t offset) {
        return static_cast<unsigned long>(window.parts(id).buffer->owner().SendScintilla(
            Sci::SCI_INDICATORALLONFOR, static_cast<unsigned long>(offset)));
    };
    const unsigned long background = 1ul << link_background_indicator;
    const unsigned long underline = 1ul << link_underline_indicator;
    const std::size_t link = text.find("https");
    const std::pair<LinkIndicator, unsigned long> modes[] = {
        {LinkIndicator::underline, underline},
        {LinkIndicator::background, background},
        {LinkIndicator::underline_and_background, underline | background},
    };
    for (const auto& [mode, drawn] : modes) {
        window.state.handles.settings.settings.url.indicator = mode;
        window.state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
        // Changing the link setting may lead to a new analysis, so the indicators are read only
        // once the applied result is current again.
        ASSERT_TRUE(window.wait_current(id));
        // Masked to the two link bits, so other indicators on the same byte do not matter, while a
        // link bit that the mode leaves out still fails the comparison.
        EXPECT_EQ(indicators_at(link) & (underline | background), drawn) << static_cast<int>(mode);
    }

    DocumentSyntaxState& syntax = window.parts(id).styling.syntax;
    const TextSource source(window.parts(id).buffer->rope());
    const std::size_t word = text.find("word");
    // The selection is the first "word", bytes 28 to 32 with the end excluded. The second one
    // starts at 33, which is word + 5, and is the one expected to light up.
    syntax.update_smart_highlights(source, std::pair{word, word + 4}, SmartHighlightOptions{true, false, true});
    ASSERT_TRUE(syntax.set_decoration_ranges(source, {{0, 3}}));
    // The ranges were set on the syntax state directly, so the test itself asks for the restyle
    // before it reads the editor's indicators.
    restyle_document(window.state, id);
    EXPECT_NE(indicators_at(word + 5) & (1ul << smart_highlight_indicator), 0ul) << "the other occurrence";
    EXPECT_EQ(indicators_at(word) & (1ul << smart_highlight_indicator), 0ul) << "not the selection itself";
    EXPECT_NE(indicators_at(1) & (1ul << decoration_indicator), 0ul);
}

// A large text's shown lines come first: their colours show at once, the folds the edits moved stay,
// and the whole result of the same request then replaces everything.
TEST(SyntaxHighlighting, ShownLinesShowBeforeTheWholeResult) {
    ScratchDir dir;
    ManualClock clock;
    const std::string text = "int f(void) {\n    return 1;\n}\nint g;\n";
    const auto path = dir.write("shown.c", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    DocumentWindowParts& parts = window.parts(id);
    const std::vector<FoldRegion> folds = parts.styling.syntax.fold_regions();
    // The function body has to give a fold, or the later checks that folds stay and then go would
    // prove nothing.
    ASSERT_FALSE(folds.empty());
    const std::uint64_t whole = parts.styling.requests.whole_generation;
    request_syntax_update(window.state, id, std::nullopt);
    const std::uint64_t generation = parts.styling.requests.generation->load();
    // Makes a result with a single span and no folds for the current generation. The missing folds
    // matter: the first result must not clear those shown, the second one must.
    const auto result = [&](std::size_t start, std::size_t end, HighlightKind kind) {
        SyntaxResult made;
        made.document = id;
        made.generation = generation;
        made.text = parts.buffer->rope();
        made.link_options = parts.styling.syntax.clone_link_options();
        SyntaxAnalysis analysis;
        analysis.language = LanguageId::c;
        analysis.highlights.push_back(
            HighlightSpan{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), no_span_style, kind});
        // The split has to be made before the analysis is moved into the outcome on the next line.
        made.split = split_syntax_spans(TextSource(made.text), analysis);
        made.outcome = std::move(analysis);
        return made;
    };
    // "int" is given as a comment, and as a keyword in the second result. A real analysis would
    // call it a type, so each colour can only come from the result just handed over.
    SyntaxResult first = result(text.find("int g"), text.find("int g") + 3, HighlightKind::comment);
    first.outcome->has_errors = true;
    first.shown_only = true;
    syntax_results_effect(window.state, std::move(first));
    EXPECT_EQ(window.colour_at(id, text.find("int g")), highlight_kind_look(HighlightKind::comment, Theme::light).rgb);
    EXPECT_EQ(parts.styling.syntax.fold_regions(), folds);
    EXPECT_TRUE(parts.styling.syntax.document_language().has_syntax_errors);
    // A result for the shown lines alone does not count as the whole one, so this mark stays where
    // it was until the second result moves it to `generation`.
    EXPECT_EQ(parts.styling.requests.whole_generation, whole);
    syntax_results_effect(window.state, result(text.find("int g"), text.find("int g") + 3, HighlightKind::keyword));
    EXPECT_EQ(window.colour_at(id, text.find("int g")), highlight_kind_look(HighlightKind::keyword, Theme::light).rgb);
    EXPECT_TRUE(parts.styling.syntax.fold_regions().empty()) << "the whole result's folds";
    EXPECT_FALSE(parts.styling.syntax.document_language().has_syntax_errors);
    EXPECT_EQ(parts.styling.requests.whole_generation, generation);
}

// Replace All hands the analysis its matches one by one: the result mends the lines around them,
// and the document's spans are those of the replaced text analysed afresh.
TEST(SyntaxHighlighting, ReplaceAllIsAnalysedAroundItsMatches) {
    ScratchDir dir;
    ManualClock clock;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += i % 100 == 7 ? "int old_name = 1;\n" : "int value = 2; // note\n";
    const auto path = dir.write("replace.c", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    const std::size_t mended = window.state.syntax->mended_results;
    find_cells(window.state).find_text.set("old_name");
    // The replacement brings in a comment and has another length than the name, so both the kinds
    // of the spans and the offsets after each match change.
    find_cells(window.state).replace_text.set("/* a */ x");
    replace_all_in_document(window.state, window.state, window.state);
    EXPECT_EQ(window.status(), "Replaced 30 matches");
    clock.advance(syntax_edit_delay);
    ASSERT_TRUE(window.wait_current(id));
    EXPECT_EQ(window.state.syntax->mended_results, mended + 1) << "one mend of the whole batch";
    const Rope now = window.parts(id).buffer->rope();
    SyntaxEngine engine;
    // A new engine analyses the replaced text from nothing. Comparing its lines with the mended
    // ones catches any line that mending left out of date, not only those a colour check would
    // happen to look at.
    const auto fresh = run_syntax_analysis(engine, LanguageId::c, TextSource(now));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(window.parts(id).styling.syntax.line_spans(), split_syntax_spans(TextSource(now), *fresh).lines);
    // Searching from about the middle finds a replacement that is not in the first screenful. Its
    // line is then given as both first and last, which styles just that one.
    const std::size_t comment = now.to_string().find("/* a */", text.size() / 2);
    style_document_lines(window.state, id, now.line_of(comment), now.line_of(comment));
    EXPECT_EQ(window.colour_at(id, comment), highlight_kind_look(HighlightKind::comment, Theme::light).rgb);
}

TEST(SyntaxHighlighting, LargeFilesStayPlain) {
    ScratchDir dir;
    ManualClock clock;
    std::string text;
    while (text.size() < 1'100'000) text += "int value = 42; // comment\n";
    const auto path = dir.write("big.cpp", text);
    Settings settings;
    settings.performance.large_file_restriction = true;
    // 1 MiB is 1,048,576 bytes and the text has at least 1,100,000, so the file is over the limit
    // although its name says C++.
    settings.performance.large_file_size_mib = 1;
    SyntaxWindow window({path}, clock, settings);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    EXPECT_EQ(window.parts(id).styling.syntax.document_language().language, LanguageId::plain_text);
    // Styled explicitly, so that style 0 below means the file is plain and not merely that its
    // lines were not styled yet.
    style_document_lines(window.state, id, 0, 20);
    for (const char* needle : {"int", "42", "// comment"}) EXPECT_EQ(window.style_at(id, text.find(needle)), 0);
}

// Saving under a new name finds the language again and colours the text.
TEST(SyntaxHighlighting, ANewPathIsDetectedAgain) {
    ManualClock clock;
    SyntaxWindow window({}, clock);
    // A window started without files still has an active document, which has no name to detect a
    // language from. That is why it counts as plain text even with Python source in it.
    const DocumentId id = *window.state.handles.document_store.active_id();
    window.parts(id).buffer->owner().SendScintilla(Sci::SCI_INSERTTEXT, 0ul, "import os\n");
    window.parts(id).buffer->end_edit_step();
    ASSERT_EQ(window.parts(id).styling.syntax.document_language().language, LanguageId::plain_text);
    // Only the path in the document's entry changes and nothing is written to disk, so the
    // language has to follow from the name and the text in the editor.
    window.state.handles.document_store.find_document_entry(id)->path = "/tmp/renamed.py";
    detect_document_language_again(window.state, window.state, id);
    EXPECT_EQ(window.parts(id).styling.syntax.document_language().language, LanguageId::python);
    // The clock is not advanced, so this wait succeeds only if detecting the language again asks
    // for its analysis without the edit debounce.
    ASSERT_TRUE(window.wait_current(id));
    style_document_lines(window.state, id, 0, 5);
    EXPECT_EQ(window.colour_at(id, 0), highlight_kind_look(HighlightKind::keyword, Theme::light).rgb);
}

// Searches depth first and returns the first match, or null. Labels are compared without the
// current-language marker. A submenu's own title is tested before its entries, so in the compact
// menu "C" finds the letter group and not the language.
QAction* find_action(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (testing::menu_item_label(*action) == text) return action;
        if (action->menu()) {
            if (QAction* found = find_action(*action->menu(), text)) return found;
        }
    }
    return nullptr;
}

TEST(SyntaxHighlighting, TheLanguageMenuSwitchesAndAnalysesAgain) {
    ScratchDir dir;
    ManualClock clock;
    const std::string text = "def f():\n    return 1\n";
    // The .txt name makes the document start as plain text, so the Python colours seen later can
    // only come from the menu.
    const auto path = dir.write("script.txt", text);
    SyntaxWindow window({path}, clock);
    const DocumentId id = window.open(std::filesystem::canonical(path));
    ASSERT_TRUE(window.wait_current(id));
    QMenu menu;
    build_language_menu(menu, window.state);
    // "● " marks the current language, three spaces stand before the others.
    QAction* none = menu.actions().front();
    EXPECT_EQ(none->text(), QStringLiteral("\u25cf None (Normal Text)"));
    QAction* python = find_action(menu, QStringLiteral("Python"));
    ASSERT_NE(python, nullptr);
    EXPECT_EQ(python->text(), QStringLiteral("   Python"));
    python->trigger();
    EXPECT_EQ(window.status(), "Using language Python");
    ASSERT_TRUE(window.wait_current(id));
    style_document_lines(window.state, id, 0, 10);
    EXPECT_EQ(window.colour_at(id, 0), highlight_kind_look(HighlightKind::keyword, Theme::light).rgb);
    // The marks are set while the menu is built, so it is built again to show the new choice.
    // Entries are looked up afresh from here on, not through the pointers taken from the earlier
    // build.
    build_language_menu(menu, window.state);
    EXPECT_TRUE(testing::menu_item_marked(*find_action(menu, QStringLiteral("Python"))));
    EXPECT_FALSE(testing::menu_item_marked(*find_action(menu, QStringLiteral("None (Normal Text)"))));
    // The choice is stored by its display name in the document's entry.
    EXPECT_EQ(window.state.handles.document_store.find_document_entry(id)->language_override, "Python");

    // Back to plain text: the colours go at once.
    find_action(menu, QStringLiteral("None (Normal Text)"))->trigger();
    // As with the switch to Python, no time passes on the clock: choosing a language does not wait
    // for the edit debounce.
    ASSERT_TRUE(window.wait_current(id));
    style_document_lines(window.state, id, 0, 10);
    EXPECT_EQ(window.style_at(id, 0), 0);
}

TEST(SyntaxHighlighting, TheLanguageMenuInFullInBothForms) {
    ManualClock clock;
    Settings settings;
    settings.language.compact_menu = false;
    SyntaxWindow window({}, clock, settings);
    QMenu menu;
    build_language_menu(menu, window.state);
    // Every row, separators as "—", submenus by their titles.
    const auto rows = [](QMenu& m) {
        // Strips the marker and the padding, so the lists below do not depend on which language is
        // current. The marker is two QChars, the dot and a space.
        QStringList out;
        for (QAction* action : m.actions()) {
            QString text = action->text();
            if (text.startsWith(QStringLiteral("\u25cf "))) text.remove(0, 2);
            out << (action->isSeparator() ? QStringLiteral("—") : text.trimmed());
        }
        return out;
    };
    // 64 names in the exact order of the flat menu; the comparison covers order as well as
    // content. It is not strictly alphabetical: "Batch" stands before "Bash", and "C#" comes after
    // "Common Lisp".
    const QStringList languages = {"Ada",        "Assembly",   "AutoIt",      "Batch",       "Bash",
                                   "C",          "CMake",      "COBOL",       "Common Lisp", "C#",
                                   "C++",        "CSS",        "D",           "Dart",        "Diff",
                                   "Dockerfile", "Elixir",     "Erlang",      "Forth",       "Fortran",
                                   "GDScript",   "Go",         "Haskell",     "HTML",        "INI file",
                                   "Java",       "JavaScript", "JSON",        "JSON5",       "Julia",
                                   "Kotlin",     "LaTeX",      "Lua",         "Makefile",    "Markdown",
                                   "MATLAB",     "Nim",        "Objective-C", "OCaml",       "Pascal",
                                   "Perl",       "PHP",        "PostScript",  "PowerShell",  "Properties file",
                                   "Python",     "R",          "Raku",        "Ruby",        "Rust",
                                   "SAS",        "Scala",      "Scheme",      "SQL",         "Swift",
                                   "Tcl",        "TOML",       "TSX",         "TypeScript",  "Visual Basic",
                                   "Verilog",    "VHDL",       "XML",         "YAML"};
    const QStringList expected = QStringList{"None (Normal Text)", "—"} + languages +
                                 QStringList{"—", "User Defined Language", "Completion APIs"};
    EXPECT_EQ(rows(menu), expected);

    // Written without raising the settings revision: building the menu reads the setting at that
    // moment.
    window.state.handles.settings.settings.language.compact_menu = true;
    build_language_menu(menu, window.state);
    // The same languages by first letter; letters without a language get no group. Order within a
    // group can differ from the flat form, as "Bash" comes before "Batch" here.
    const std::vector<std::pair<QString, QStringList>> groups = {
        {"A", {"Ada", "Assembly", "AutoIt"}},
        {"B", {"Bash", "Batch"}},
        {"C", {"C", "CMake", "COBOL", "Common Lisp", "C#", "C++", "CSS"}},
        {"D", {"D", "Dart", "Diff", "Dockerfile"}},
        {"E", {"Elixir", "Erlang"}},
        {"F", {"Forth", "Fortran"}},
        {"G", {"GDScript", "Go"}},
        {"H", {"Haskell", "HTML"}},
        {"I", {"INI file"}},
        {"J", {"Java", "JavaScript", "JSON", "JSON5", "Julia"}},
        {"K", {"Kotlin"}},
        {"L", {"LaTeX", "Lua"}},
        {"M", {"Makefile", "Markdown", "MATLAB"}},
        {"N", {"Nim"}},
        {"O", {"Objective-C", "OCaml"}},
        {"P", {"Pascal", "Perl", "PHP", "PostScript", "PowerShell", "Properties file", "Python"}},
        {"R", {"R", "Raku", "Ruby", "Rust"}},
        {"S", {"SAS", "Scala", "Scheme", "SQL", "Swift"}},
        {"T", {"Tcl", "TOML", "TSX", "TypeScript"}},
        {"V", {"Visual Basic", "Verilog", "VHDL"}},
        {"X", {"XML"}},
        {"Y", {"YAML"}},
    };
    std::vector<std::pair<QString, QStringList>> built;
    for (QAction* action : menu.actions()) {
        // Titles of one character are the letter groups, which leaves out the "User Defined
        // Language" and "Completion APIs" submenus.
        if (action->menu() && action->text().size() == 1) built.emplace_back(action->text(), rows(*action->menu()));
    }
    EXPECT_EQ(built, groups);
}

TEST(SyntaxHighlighting, TheLanguageMenuGroupsAndFilters) {
    ManualClock clock;
    Settings settings;
    // Five of these are all the languages under J, so that group must vanish instead of staying
    // empty. Rust is one of four under R, so that group must stay and only get shorter.
    settings.language.disabled_languages = {LanguageId::java,  LanguageId::java_script, LanguageId::json,
                                            LanguageId::json5, LanguageId::julia,       LanguageId::rust};
    SyntaxWindow window({}, clock, settings);
    QMenu menu;
    build_language_menu(menu, window.state);
    QStringList letters;
    for (QAction* action : menu.actions()) {
        if (action->menu()) letters << action->text();
    }
    // The letter groups, then the user-defined language and completion list submenus.
    EXPECT_EQ(letters.join(""), QStringLiteral("ABCDEFGHIKLMNOPRSTVXYUser Defined LanguageCompletion APIs"));
    QStringList r_group;
    for (QAction* action : menu.actions()) {
        if (action->text() == "R") {
            // Safe to follow menu() only in the compact form, where a top-level "R" is a letter
            // group and not the language entry.
            for (QAction* item : action->menu()->actions()) r_group << item->text().trimmed();
        }
    }
    EXPECT_EQ(r_group, (QStringList{"R", "Raku", "Ruby"}));

    window.state.handles.settings.settings.language.compact_menu = false;
    build_language_menu(menu, window.state);
    QStringList items;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) items << action->text().trimmed();
    }
    // "None (Normal Text)", the 64 languages less the 6 disabled ones, and the two submenus at the
    // end: 61 rows without separators.
    EXPECT_EQ(items.size(), 1 + 64 - 6 + 2);
    EXPECT_EQ(items.indexOf("Batch") + 1, items.indexOf("Bash"));
    EXPECT_EQ(items.indexOf("Java"), -1);
}

}  // namespace
}  // namespace quillmark::app
