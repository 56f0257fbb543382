// Label translations, the window broadcast order, status bar texts and popup placement.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "quillmark/ui/popup_position.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "quillmark/ui/translations.hpp"

namespace quillmark {
namespace {

TEST(Translations, EveryRowHasAllLanguagesAndDistinctKeys) {
    const auto rows = label_translations();
    ASSERT_EQ(rows.size(), 65u);
    std::set<std::string_view> keys;
    for (const auto& row : rows) {
        EXPECT_FALSE(row.english.empty());
        EXPECT_FALSE(row.french.empty()) << row.english;
        EXPECT_FALSE(row.german.empty()) << row.english;
        EXPECT_FALSE(row.spanish.empty()) << row.english;
        EXPECT_TRUE(keys.insert(row.english).second) << row.english;
    }
    // Every menu title but "?" and every print entry has a row.
    for (auto title : menu_bar_titles()) EXPECT_EQ(keys.contains(title), title != "?") << title;
    for (auto label : print_group_labels()) EXPECT_TRUE(keys.contains(label)) << label;
    EXPECT_EQ(print_group_labels().size(), 15u);
}

TEST(Translations, ExactTexts) {
    struct Case {
        std::string_view label;
        UiLanguage language;
        std::string_view expected;
    };
    for (const auto& c : {
             Case{"File", UiLanguage::french, "Fichier"},
             Case{"Session", UiLanguage::french, "Session"},
             Case{"Macro", UiLanguage::french, "Macro"},
             Case{"Portrait", UiLanguage::french, "Portrait"},
             Case{"Find", UiLanguage::spanish, "Buscar"},
             Case{"Search", UiLanguage::spanish, "Buscar"},
             Case{"Preferences", UiLanguage::german, "Einstellungen"},
             Case{"Close", UiLanguage::german, "Schließen"},
             Case{"Print font size", UiLanguage::french, "Taille de police d\u2019impression"},
             Case{"Open\u2026", UiLanguage::german, "Öffnen\u2026"},
             Case{"Ready", UiLanguage::spanish, "Listo"},
             Case{"File", UiLanguage::english, "File"},
             Case{"print", UiLanguage::german, "print"},
             Case{"Print ", UiLanguage::german, "Print "},
             Case{"Open...", UiLanguage::german, "Open..."},
             Case{"?", UiLanguage::german, "?"},
         }) {
        EXPECT_EQ(translate_label(c.label, c.language), c.expected) << c.label;
    }
    std::vector<std::string> german_titles;
    for (auto title : menu_bar_titles()) german_titles.emplace_back(translate_label(title, UiLanguage::german));
    EXPECT_EQ(german_titles, (std::vector<std::string>{"Datei", "Bearbeiten", "Suche", "Ansicht", "Kodierung",
                                                       "Sprache", "Einstellungen", "Werkzeuge", "Makro", "Ausführen",
                                                       "Erweiterungen", "Fenster", "?"}));
}

TEST(Translations, SystemLanguageFollowsTheFirstUsableName) {
    struct Case {
        std::vector<std::string> names;
        UiLanguage expected;
    };
    for (const auto& c : std::vector<Case>{
             {{"fr-CA"}, UiLanguage::french},
             {{"DE"}, UiLanguage::german},
             {{"de_AT.UTF-8"}, UiLanguage::german},
             {{"es-MX", "de-DE"}, UiLanguage::spanish},
             {{"pt-BR", "de-DE"}, UiLanguage::english},
             {{""}, UiLanguage::english},
             {{}, UiLanguage::english},
             {{"\xff\xfe", "de-DE"}, UiLanguage::german},
             {{"french"}, UiLanguage::english},
         }) {
        EXPECT_EQ(effective_ui_language(UiLanguage::system, c.names), c.expected) << ::testing::PrintToString(c.names);
    }
    const std::vector<std::string> german{"de-DE"};
    EXPECT_EQ(effective_ui_language(UiLanguage::english, german), UiLanguage::english);
    EXPECT_EQ(effective_ui_language(UiLanguage::spanish, german), UiLanguage::spanish);
    EXPECT_EQ(ui_language_choice_labels()[3], "Deutsch");
    EXPECT_EQ(startup_status_text("Ready", UiLanguage::german), "Bereit");
    EXPECT_EQ(startup_status_text("profile folder is read-only", UiLanguage::german), "profile folder is read-only");
    EXPECT_EQ(startup_status_text("Ready ", UiLanguage::french), "Ready ");
}

TEST(Translations, BroadcastPassesInOrder) {
    const auto theme = window_theme_pass();
    ASSERT_EQ(theme.size(), 20u);
    EXPECT_EQ(theme.front(), BroadcastWindow::preferences);
    EXPECT_EQ(theme.back(), BroadcastWindow::run);
    const auto titles = window_title_pass();
    ASSERT_EQ(titles.size(), 37u);
    EXPECT_EQ(titles[0].title, "Preferences");
    EXPECT_EQ(titles[26].title, "Run\u2026");
    EXPECT_EQ(titles[36].title, "Unsaved Project Panel workspace");
    std::set<BroadcastWindow> titled;
    for (const auto& entry : titles) EXPECT_TRUE(titled.insert(entry.window).second);
    // Three windows get the theme but never their title again.
    for (auto window :
         {BroadcastWindow::find_replace, BroadcastWindow::software_updates, BroadcastWindow::open_remote}) {
        EXPECT_FALSE(titled.contains(window));
    }
    std::size_t both = 0;
    for (auto window : theme) both += titled.contains(window) ? 1 : 0;
    EXPECT_EQ(both, 17u);
}

TEST(StatusTexts, DocumentStatusOfCaretsAndSelections) {
    auto status = compute_document_status(Rope(""), 0, {});
    EXPECT_EQ(status.length, 0u);
    EXPECT_EQ(status.lines, 1u);
    EXPECT_EQ(status.line, 1u);
    EXPECT_EQ(status.column, 1u);
    EXPECT_EQ(selection_text(status), "0c/0b");

    // Small chunks put seams all through the text.
    const Rope text("\xC3\xA9t\xC3\xA9\nab\ncd", 2);  // "été", "ab", "cd"
    status = compute_document_status(text, 2, {});
    EXPECT_EQ(status.column, 2u);
    EXPECT_EQ(status.position, 2u);
    status = compute_document_status(text, 8, {});
    EXPECT_EQ(status.line, 2u);
    EXPECT_EQ(status.column, 3u);
    EXPECT_EQ(status.lines, 3u);

    // Overlapping ranges count twice but their characters once.
    const std::array<SelectionRange, 3> overlapping{{{2, 7}, {6, 3}, {3, 3}}};
    status = compute_document_status(text, 7, overlapping);
    EXPECT_EQ(selection_text(status), "2: 4c/5b");
    const std::array<SelectionRange, 1> one{{{0, 5}}};
    EXPECT_EQ(selection_text(compute_document_status(text, 5, one)), "3c/5b");

    // A caret inside a character or a range beyond the end falls back to caret 0.
    const std::array<SelectionRange, 1> stale{{{0, 99}}};
    for (auto fallback : {compute_document_status(text, 1, {}), compute_document_status(text, 5, stale)}) {
        EXPECT_EQ(fallback.position, 0u);
        EXPECT_EQ(fallback.range_count, 0u);
        EXPECT_EQ(fallback.length, text.size());
    }
}

TEST(StatusTexts, Cells) {
    EXPECT_EQ(status_main_cell(nullptr, "Ready"), "Ready");
    EXPECT_EQ(status_path_cell(std::nullopt), "Untitled");

    StatusCellInputs doc;
    doc.status = compute_document_status(Rope("hello"), 0, {});
    doc.language = "Normal text";
    doc.encoding = "UTF-8";
    doc.open_documents = 1;
    EXPECT_EQ(
        status_main_cell(&doc, "Ready"),
        "Len 5  |  Lines 1  |  Ln 1, Col 1  |  Pos 0  |  Sel 0c/0b  |  Normal text  |  1 caret  |  0 bookmarks  |  "
        "UTF-8  |  LF  |  Editable  |  1 documents  |  Ready");
    doc.fold_regions = 4;
    doc.collapsed_folds = 1;
    doc.syntax_errors = true;
    doc.carets = 2;
    doc.bookmark_lines = 1;
    doc.split_active_view = 1;
    doc.line_ending = LineEndingKind::crlf;
    doc.mode = DocumentMode::monitoring;
    EXPECT_EQ(status_main_cell(&doc, "Saved"),
              "Len 5  |  Lines 1  |  Ln 1, Col 1  |  Pos 0  |  Sel 0c/0b  |  Normal text  |  4 folds (1 collapsed)  |  "
              "syntax errors  |  2 carets  |  1 bookmark  |  Secondary view  |  UTF-8  |  CRLF  |  Monitoring  |  1 "
              "documents  |  Saved");

    const std::array<std::size_t, 4> bookmarks{0, 2, 99, 7};
    EXPECT_EQ(bookmark_line_count(Rope("ab\ncd\nef"), bookmarks), 2u);  // lines 0, 0, 2, 2

    EXPECT_EQ(status_right_cell(false, true, false, 0), "Symbols space/tab  |  Wrap off  |  Zoom +0 pt");
    EXPECT_EQ(status_right_cell(true, true, true, -3), "Symbols all  |  Wrap on  |  Zoom -3 pt");
    EXPECT_EQ(status_right_cell(true, false, false, 3), "Symbols EOL  |  Wrap off  |  Zoom +3 pt");
    EXPECT_EQ(recovery_banner_text(2, 3, 1), "Recovery snapshot 1 of 2: 3 tabs, 1 with unsaved changes");
    EXPECT_EQ(recovery_banner_text(0, 3, 1), "");
    EXPECT_EQ(split_pane_header(0, 0), "\u25CF Primary view");
    EXPECT_EQ(split_pane_header(1, 0), "Secondary view");
}

TEST(StatusTexts, ChoiceMarksAndOrdinals) {
    EXPECT_EQ(radio_choice_label("English", true), "\u25CF English");
    EXPECT_EQ(radio_choice_label("English", false), "\u25CB English");
    EXPECT_EQ(radio_choice_label("", true), "\u25CF ");
    EXPECT_EQ(marked_choice_label("A4", true), "\u25CF  A4");
    EXPECT_EQ(marked_choice_label("A4", false), "A4");
    EXPECT_EQ(format_ordinal_label(0), "01");
    EXPECT_EQ(format_ordinal_label(8), "09");
    EXPECT_EQ(format_ordinal_label(9), "10");
    EXPECT_EQ(format_ordinal_label(122), "123");
}

TEST(PopupPosition, BelowAboveAndClamped) {
    struct Case {
        PanePlacement pane;
        CaretBox caret;
        float w, h;
        PopupPoint expected;
    };
    for (const auto& c : {
             Case{{0, 0, 800, 600}, {780, 590, 18}, 360, 200, {436, 370}},
             Case{{0, 0, 800, 600}, {100, 50, 18}, 360, 200, {100, 52}},
             Case{{0, 0, 300, 600}, {100, 50, 18}, 360, 200, {4, 52}},
             Case{{0, 0, 0, 0}, {100, 50, 18}, 360, 200, {100, 4}},
             Case{{0, 0, 0, 0}, {100, 300, 18}, 360, 200, {100, 80}},
             Case{{50, 100, 800, 600}, {150, 200, 18}, 360, 200, {100, 102}},
         }) {
        EXPECT_EQ(popup_position_near_caret(c.pane, c.caret, c.w, c.h), c.expected)
            << c.expected.x << "," << c.expected.y;
    }
}

}  // namespace
}  // namespace quillmark

#include "environment_override.hpp"
#include "quillmark/ui/document_labels.hpp"

namespace quillmark {
namespace {

TEST(DocumentLabels, SwitcherAndWindowsRows) {
    const DocumentRowInput saved{"notes.txt", "/home/a/notes.txt", false};
    const DocumentRowInput untitled{"new 2", std::nullopt, true};
    EXPECT_EQ(switcher_row_texts(saved, 0), (SwitcherRowTexts{"notes.txt", "/home/a/notes.txt", "1"}));
    EXPECT_EQ(switcher_row_texts(untitled, 4), (SwitcherRowTexts{"\u25CF new 2", "Unsaved document", "5"}));
    EXPECT_EQ(switcher_row_texts(std::nullopt, 4), (SwitcherRowTexts{"", "Unsaved document", "5"}));

    // Modification times show in local time: pin the zone for this check only.
    const testing::EnvironmentOverride utc("TZ", "UTC");
    auto row = windows_row_texts(saved, "Normal text", 1234, std::int64_t{86400 + 3600 + 60});
    EXPECT_EQ(row, (WindowsRowTexts{"  notes.txt", "/home/a/notes.txt", "Normal text", "1234", "1970-01-02 01:01"}));
    EXPECT_EQ(windows_row_texts(saved, "C", 0, std::int64_t{-5}).modified, "");
    EXPECT_EQ(windows_row_texts(saved, "C", 0, std::nullopt).modified, "");
    row = windows_row_texts(untitled, "C", 0, std::int64_t{100});
    EXPECT_EQ(row.name, "* new 2");
    EXPECT_EQ(row.path, "");
    EXPECT_EQ(row.modified, "");
}

TEST(DocumentLabels, TreeRowsPluginDetailsAndChoices) {
    EXPECT_EQ(project_tree_row_text(0, ProjectItemKind::folder_or_project, true, "App"), "\u25BE App");
    EXPECT_EQ(project_tree_row_text(2, ProjectItemKind::folder_or_project, false, "src"), "    \u25B8 src");
    EXPECT_EQ(project_tree_row_text(1, ProjectItemKind::file, true, "a.cpp"), "  \u2022 a.cpp");
    EXPECT_EQ(project_tree_row_text(1, ProjectItemKind::file, false, "gone.cpp"), "  \u26A0 gone.cpp");

    const PluginDetailTexts none = plugin_detail_texts(nullptr);
    EXPECT_EQ(none.plugin, "\u2014");
    EXPECT_EQ(none.location, "\u2014");
    PluginDetailInput plugin{"acme.sort",
                             "Sorter",
                             "1.2.0",
                             "  \n",
                             "/plugins/sorter",
                             {{"Sort lines", PluginCommandScope::selection, {}},
                              {"Tidy", PluginCommandScope::document, {"read the document", "write the document"}}},
                             {{"theme-changed", {}}, {"document-saved", {"read the document"}}}};
    const PluginDetailTexts detail = plugin_detail_texts(&plugin);
    EXPECT_EQ(detail.plugin, "Sorter 1.2.0");
    EXPECT_EQ(detail.description, "No description supplied.");
    EXPECT_EQ(detail.commands,
              "Sort lines \u00B7 selection\nTidy \u00B7 document \u00B7 read the document, write the document\n"
              "theme-changed \u00B7 event\ndocument-saved \u00B7 event \u00B7 read the document");
    EXPECT_EQ(detail.id, "acme.sort");

    EXPECT_EQ(page_setup_choice_labels(true, false),
              (std::array<std::string, 4>{"Letter", "\u25CF  A4", "\u25CF  Portrait", "Landscape"}));
    EXPECT_EQ(history_entry_text("", true), "(empty replacement)");
    EXPECT_EQ(history_entry_text("", false), "");
    EXPECT_EQ(opened_status_text("releases page"), "Opened releases page");
    EXPECT_EQ(open_failed_status_text("releases page", "no handler"), "Could not open releases page: no handler");
}

}  // namespace
}  // namespace quillmark
