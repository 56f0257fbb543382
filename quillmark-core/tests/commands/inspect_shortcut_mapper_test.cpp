// qm-inspect shortcuts mapper-save and mapper-status and qm-inspect context-menu normalize, run
// as a reviewer runs them: drafts as a JSON object, the printed table or refusal, and the exit
// status.
#include <gtest/gtest.h>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Every command's default text, in id order, in the form the table is saved in.
constexpr std::string_view default_table =
    "new_document\tPrimary+N\n"
    "open_document\tPrimary+O\n"
    "save_document\tPrimary+S\n"
    "save_all_documents\tPrimary+Shift+S\n"
    "save_document_as\tPrimary+Alt+S\n"
    "close_document\tPrimary+W\n"
    "restore_closed_document\tPrimary+Shift+T\n"
    "close_all_documents\tPrimary+Shift+W\n"
    "undo\tPrimary+Z\n"
    "redo\tPrimary+Y\n"
    "cut\tPrimary+X\n"
    "copy\tPrimary+C\n"
    "paste\tPrimary+V\n"
    "select_all\tPrimary+A\n"
    "toggle_find\tPrimary+F\n"
    "find_next\tF3\n"
    "find_previous\tShift+F3\n"
    "duplicate_line\tPrimary+D\n"
    "delete_line\tPrimary+Shift+L\n"
    "move_line_up\tAlt+ArrowUp\n"
    "move_line_down\tAlt+ArrowDown\n"
    "toggle_full_screen\tF11\n"
    "toggle_post_it\tF12\n"
    "toggle_distraction_free\t\n"
    "open_about\tF1\n"
    "focus_other_view\tF8\n"
    "hide_lines\tAlt+H\n"
    "toggle_fold\tAlt+F\n"
    "collapse_all_folds\tAlt+0\n"
    "expand_all_folds\tAlt+Shift+0\n"
    "toggle_bookmark\tPrimary+F2\n"
    "previous_bookmark\tShift+F2\n"
    "next_bookmark\tF2\n"
    "open_external_commands\tF5\n"
    "complete_word\tCtrl+Enter\n"
    "complete_function\tCtrl+Space\n"
    "show_function_parameters\tCtrl+Shift+Space\n"
    "complete_path\tCtrl+Alt+Space\n"
    "uppercase\tCtrl+Shift+U\n"
    "lowercase\tCtrl+U\n"
    "proper_case\tAlt+U\n"
    "proper_case_blend\tAlt+Shift+U\n"
    "sentence_case\tCtrl+Alt+U\n"
    "sentence_case_blend\tCtrl+Alt+Shift+U\n"
    "split_lines\tCtrl+I\n"
    "join_lines\tCtrl+J\n"
    "insert_blank_line_above\tCtrl+Alt+Enter\n"
    "insert_blank_line_below\tCtrl+Alt+Shift+Enter\n"
    "insert_date_time_short\t\n"
    "insert_date_time_long\t\n"
    "insert_date_time_iso8601\t\n"
    "insert_date_time_custom\t\n";

// Returns the table with one command's text replaced and its newline kept. The search takes the
// first place where the name and a tab occur, so a name that is the tail of an earlier command's
// name would change the wrong line. A name not in the table makes replace throw std::out_of_range.
std::string with_line(std::string_view table, std::string_view name, std::string_view text) {
    std::string out(table);
    const std::string prefix = std::string(name) + "\t";
    const auto at = out.find(prefix);
    const auto end = out.find('\n', at);
    out.replace(at, end - at, prefix + std::string(text));
    return out;
}

// GoogleTest builds a new fixture for each test, so no test sees another's scratch directory.
class InspectShortcutMapper : public ::testing::Test {
protected:
    testing::InspectOutput inspect(std::vector<std::string> arguments) {
        return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments);
    }

    ScratchDir dir;
};

TEST_F(InspectShortcutMapper, SavePrintsTheCanonicalTableOrTheRefusal) {
    const std::string refused = "Shortcut settings were not saved: ";
    // The table alone goes to stdout; the "saved" message goes to stderr just as refusals do.
    // Status 1 means the drafts were understood but refused, and 2 means the argument itself was
    // unusable.
    struct Case {
        const char* drafts;
        std::string out;
        std::string err;
        int status;
    };
    const std::string saved = "Keyboard shortcuts saved\n";
    // Drafts hold only the changed commands, and the rest keep their defaults, so "{}" saves the
    // default table. The printed table always has every command: the blank "find_next" keeps its
    // line with nothing after the tab. Refusals name commands by their label, such as "Open
    // document", while an unknown name is repeated as it was given.
    const Case cases[] = {
        {"{}", std::string(default_table), saved, 0},
        // Texts as typed are saved in their canonical form; a blank text unbinds.
        {R"({"hide_lines": " alt + shift + h ", "insert_date_time_custom": "ctrl+alt+d", "find_next": "  "})",
         with_line(
             with_line(with_line(default_table, "hide_lines", "Alt+Shift+H"), "insert_date_time_custom", "Ctrl+Alt+D"),
             "find_next", ""),
         saved, 0},
        {R"({"open_document": "Ctrl+Bogus"})", "", refused + "Open document: unknown key 'Bogus'\n", 1},
        // The same chord, letter case aside, is a repeat; the lower id is named first.
        {R"({"open_document": "primary+n"})", "", refused + "New document and Open document both use Primary+N\n", 1},
        // Ctrl and Primary are other chords as texts.
        {R"({"open_document": "Ctrl+N"})", with_line(default_table, "open_document", "Ctrl+N"), saved, 0},
        // The table may hold a chord that a fixed or reserved chord takes first.
        {R"({"hide_lines": "Primary+G"})", with_line(default_table, "hide_lines", "Primary+G"), saved, 0},
        {R"({"hide_lines": "Primary+Shift+R"})", with_line(default_table, "hide_lines", "Primary+Shift+R"), saved, 0},
        {R"({"no_such_command": "F4"})", "", "unknown command no_such_command\n", 2},
        {R"(["F4"])", "", "DRAFTS is not a JSON object\n", 2},
    };
    for (const Case& c : cases) {
        // The expectations below do not stop the loop, so the trace tells which drafts a failure
        // belongs to.
        SCOPED_TRACE(c.drafts);
        const auto run = inspect({"shortcuts", "mapper-save", c.drafts});
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
    }
}

TEST_F(InspectShortcutMapper, StatusPrintsTheAssignmentLineOfOneCommand) {
    // The drafts are laid over the defaults before comparing. The third case asks about
    // toggle_fold, which is not in the drafts: its default Alt+F meets "Alt+F" on hide_lines and
    // "alt+f" on toggle_bookmark, and both are listed in table order. An empty text is reported as
    // unassigned.
    const struct {
        const char* drafts;
        const char* name;
        const char* out;
    } cases[] = {
        // Raw texts compared ignoring ASCII case, not parsed chords.
        {R"({"hide_lines": "primary+n"})", "hide_lines", "Conflicts with: New document\n"},
        {R"({"hide_lines": "Ctrl+N"})", "hide_lines",
         "No shortcut conflicts for this item.  Current binding: Ctrl+N\n"},
        {R"({"hide_lines": "Alt+F", "toggle_bookmark": "alt+f"})", "toggle_fold",
         "Conflicts with: Hide selected lines, Toggle bookmark\n"},
        {R"({"hide_lines": ""})", "hide_lines", "This command is currently unassigned.\n"},
        {"{}", "toggle_fold", "No shortcut conflicts for this item.  Current binding: Alt+F\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drafts);
        const auto run = inspect({"shortcuts", "mapper-status", c.drafts, c.name});
        EXPECT_EQ(run.out, c.out);
        // A conflict is only reported here, so the status stays 0; the same kind of clash makes
        // mapper-save refuse with 1.
        EXPECT_EQ(run.status, 0);
    }
    const auto unknown = inspect({"shortcuts", "mapper-status", "{}", "no_such_command"});
    EXPECT_EQ(unknown.err, "unknown command no_such_command\n");
    EXPECT_EQ(unknown.status, 2);
}

TEST_F(InspectShortcutMapper, ContextMenuNormalizePrintsTheWellFormedList) {
    // Makes the long runs of separators that bring the next item to a chosen place in the list.
    const auto repeated = [](std::string word, int n) {
        return std::vector<std::string>(static_cast<std::size_t>(n), word);
    };
    // Flattens the parts into one list, keeping their order.
    const auto joined = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // The limit of 32 counts the items as given, before separators are merged. With 30 separators
    // copy is item 1 + 30 + 1 = 32 and stays; with 31 it is the 33rd and is cut off, after which
    // the trailing separators are trimmed and only "cut" is left. In the second case the repeated
    // cut goes first, so the separators around it become one. A list of separators alone prints as
    // an empty line.
    const struct {
        const char* name;
        std::vector<std::string> items;
        const char* out;
    } cases[] = {
        {"separators only", {"separator", "separator"}, "\n"},
        {"repeats dropped, separators merged and trimmed",
         {"separator", "cut", "separator", "copy", "separator", "cut", "separator", "separator", "duplicate-line"},
         "cut separator copy separator duplicate-line\n"},
        // The 32nd item is kept, the 33rd is not.
        {"32nd kept", joined({{"cut"}, repeated("separator", 30), {"copy"}}), "cut separator copy\n"},
        {"33rd dropped", joined({{"cut"}, repeated("separator", 31), {"copy"}}), "cut\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each item is passed as an argument of its own after the two command words.
        std::vector<std::string> arguments = {"context-menu", "normalize"};
        arguments.insert(arguments.end(), c.items.begin(), c.items.end());
        const auto run = inspect(arguments);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, 0);
    }
    // One unknown word fails the whole call with status 2, even though a valid item comes before
    // it.
    const auto unknown = inspect({"context-menu", "normalize", "cut", "bogus"});
    EXPECT_EQ(unknown.err, "unknown context menu item bogus\n");
    EXPECT_EQ(unknown.status, 2);
}

}  // namespace
}  // namespace quillmark
