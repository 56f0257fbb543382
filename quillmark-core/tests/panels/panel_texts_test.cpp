/*
 * Pins the exact wording that panel text functions build from plain values: titles, row labels,
 * counts, captions and messages. The recurring rules are that zero-based indexes and lines are
 * shown from one, that only a count of 1 takes the singular, and that a missing value gets a fixed
 * fallback text. The expected strings hold non-ASCII marks such as "·", "▸" and "—", so the source
 * must stay UTF-8. No state is carried from one check to the next.
 */
#include "quillmark/panels/panel_texts.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// An index past the last panel is held at panel 3, so 7 gives "3" and not "8". The path "/" has no
// file name, so the whole path is shown, and the byte 0xFF, which is not valid UTF-8, is replaced
// by U+FFFD (EF BF BD).
TEST(PanelTexts, ProjectPanels) {
    EXPECT_EQ(project_panel_title(0, std::nullopt, false), "Project Panel 1 — Workspace");
    EXPECT_EQ(project_panel_title(0, std::filesystem::path("/p/proj.workspace"), true),
              "Project Panel 1 — proj.workspace *");
    EXPECT_EQ(project_panel_title(7, std::nullopt, false), "Project Panel 3 — Workspace");
    EXPECT_EQ(project_panel_title(1, std::filesystem::path("/"), false), "Project Panel 2 — /");
    EXPECT_EQ(project_panel_title(0, std::filesystem::path("/p/a\xFF.workspace"), false),
              "Project Panel 1 — a\xEF\xBF\xBD.workspace");
    // The third argument picks the filled or the hollow dot, but only when the second is true;
    // otherwise the label has no dot.
    EXPECT_EQ(project_panel_switch_label(0, true, true), "● P1");
    EXPECT_EQ(project_panel_switch_label(1, true, false), "○ P2");
    EXPECT_EQ(project_panel_switch_label(2, false, true), "P3");
}

TEST(PanelTexts, FolderAsWorkspace) {
    EXPECT_EQ(workspace_header_text(1), "Workspace (1 root)");
    EXPECT_EQ(workspace_header_text(0), "Workspace (0 roots)");
    // A selection of zero adds nothing, so the status stands alone without a "0 selected" part.
    EXPECT_EQ(workspace_status_line("Indexed", 0), "Indexed");
    EXPECT_EQ(workspace_status_line("Indexed", 3), "Indexed · 3 selected");
    EXPECT_EQ(workspace_root_row_text("/src", true, true), "Selected, ▾ /src");
    EXPECT_EQ(workspace_root_row_text("/src", false, false), "▸ /src");

    struct Case {
        WorkspaceEntryRow row;
        WorkspaceFilter filter;
        std::string text;
    };
    // The three flags give, in order, an arrow, its open form and the "Selected, " prefix. With a
    // blank filter a row is indented by two blanks per path component and shows only the last one:
    // "a/b" gets four blanks, then the arrow and "b". Both slash and backslash separate
    // components, and an empty path counts as one. An active filter shows root and path in full
    // without indentation. A row without a path reads "Unavailable" even when selected.
    const std::vector<Case> cases = {
        // Three components: six blanks, then two in place of an arrow.
        {{"/r", "a\\b\\c.txt", false, false, false}, WorkspaceFilter::blank, "        c.txt"},
        {{"/r", "a/b", true, true, true}, WorkspaceFilter::blank, "Selected,     ▾ b"},
        {{"/r", "a", true, false, false}, WorkspaceFilter::blank, "  ▸ a"},
        {{"/r", "", false, false, false}, WorkspaceFilter::blank, "    "},
        {{"/r", "a\\b\\c.txt", false, false, true}, WorkspaceFilter::active, "Selected, /r › a\\b\\c.txt"},
        {{"/r", "top.md", false, false, false}, WorkspaceFilter::active, "/r › top.md"},
        {{"/r", std::nullopt, false, false, true}, WorkspaceFilter::blank, "Unavailable"},
    };
    for (const Case& c : cases) EXPECT_EQ(workspace_entry_row_text(c.row, c.filter), c.text);
}

TEST(PanelTexts, FunctionListAndDocumentMap) {
    // A false first argument forces zero whatever the total is. A filter of blanks counts as no
    // filter, so the total of 2 is shown although the match count is 0.
    EXPECT_EQ(function_list_count_text(false, 5, "", 0), "0 symbols");
    EXPECT_EQ(function_list_count_text(true, 1, "", 1), "1 symbol");
    EXPECT_EQ(function_list_count_text(true, 2, "   ", 0), "2 symbols");
    EXPECT_EQ(function_list_count_text(true, 9, "ma", 2), "2 of 9 symbols");
    EXPECT_EQ(function_list_caption(true, CaretSymbol{"Method", 41}, FunctionListOrder::line), "Method · line 42");
    EXPECT_EQ(function_list_caption(false, CaretSymbol{"Method", 41}, FunctionListOrder::a_z), "A–Z order");
    EXPECT_EQ(function_list_caption(true, std::nullopt, FunctionListOrder::kind), "Kind order");
    EXPECT_EQ(function_list_caption(true, std::nullopt, FunctionListOrder::line), "Line order");
    EXPECT_EQ(function_list_name_cell(std::nullopt), "Unavailable");
    EXPECT_EQ(function_list_line_cell(9), ":10");
    EXPECT_EQ(function_list_line_cell(std::nullopt), "");
    EXPECT_EQ(function_list_document_header(std::nullopt), "No active document");
    EXPECT_EQ(document_map_caption(DocumentMapTarget::lines, 1), "1 line — click or drag to navigate");
    EXPECT_EQ(document_map_caption(DocumentMapTarget::lines, 120), "120 lines — click or drag to navigate");
    // Only the lines target uses the count, so the 1 passed here has no effect.
    EXPECT_EQ(document_map_caption(DocumentMapTarget::empty, 1), "Empty document");
    EXPECT_EQ(document_map_caption(DocumentMapTarget::none, 0), "No active document");
}

TEST(PanelTexts, CharactersClipboardAndCompare) {
    EXPECT_EQ(character_rows_shown_text(1), "1 shown");
    EXPECT_EQ(clipboard_history_summary(1, false), "1 recent item · capturing · session only");
    EXPECT_EQ(clipboard_history_summary(0, true), "0 recent items · capture paused · session only");
    EXPECT_EQ(compare_header_text("a.txt", "b.txt", 0), "a.txt ↔ b.txt · 0 differences");
    EXPECT_EQ(compare_header_text("a.txt", "b.txt", 1), "a.txt ↔ b.txt · 1 difference");
    EXPECT_EQ(difference_card_title(0, "MOVED"), "1\nMOVED");
    // Staleness outranks any pending message, and the usage hint appears only when the documents
    // are current and the message is empty.
    EXPECT_EQ(compare_message_line(CompareStaleness::stale, "Comparison refreshed"),
              "One of the documents changed. Refresh before applying changes.");
    EXPECT_EQ(compare_message_line(CompareStaleness::current, "Comparison refreshed"), "Comparison refreshed");
    EXPECT_EQ(compare_message_line(CompareStaleness::current, ""),
              "Click difference cards to select them. Both columns share one vertical scroll position.");
    EXPECT_EQ(compare_apply_question(1, "b.txt"),
              "Apply 1 selected change to b.txt? The edit is local and can be undone once.");
    EXPECT_EQ(compare_apply_question(2, "b.txt"),
              "Apply 2 selected changes to b.txt? The edit is local and can be undone once.");
    EXPECT_EQ(compare_applied_message(1), "Applied 1 change as one undoable edit");
    EXPECT_EQ(compare_applied_message(3), "Applied 3 changes as one undoable edit");
}

}  // namespace
}  // namespace quillmark
