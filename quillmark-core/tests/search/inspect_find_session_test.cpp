// qm-inspect find-session as a reviewer runs it: the Find dialog's commands over files opened as
// the program opens them, checked by their exact output lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Small documents: two matches on one line; two lines; one match; marks on lines 1 and 3; CRLF
// after a two-byte character; UTF-16 with its byte-order mark.
void write_fixtures(const ScratchDir& dir) {
    // The matches cover bytes 0 to 3 and 8 to 11, the selections that most steps over this file
    // expect; changing the text shifts them all.
    dir.write("w.txt", "foo bar foo\n");
    // Replacing both matches is one edit over bytes 0 to 7, which is why undo leaves the caret at
    // 7.
    dir.write("a.txt", "foo\nfoo\n");
    dir.write("b.txt", "x foo\n");
    // Three matches lie on only two lines, so a search that keeps one hit per line (2) differs
    // from one that keeps every hit (3).
    dir.write("m.txt", "foo bar\nbaz\nfoo foo\n");
    // Selections count bytes of the decoded text: the accented letter takes two, so the first
    // match is 6 to 9, and with CRLF stored as one byte the second is 10 to 13. The hit list's
    // column counts characters, which makes the first one 6, not 7.
    dir.write("l.txt", "caf\xc3\xa9 foo\r\nfoo\r\n");
    // Built from single characters because the text contains zero bytes; a plain string literal
    // would end at the first of them.
    dir.write("u.txt", std::string{'\xff', '\xfe', 'f', '\0', 'o', '\0', 'o', '\0', '\n', '\0'});
}

// Puts the subcommand in front of the case's arguments and runs the tool with the scratch folder's
// path, so the cases can name their files without a folder. The returned status, output and error
// text are left for the caller to check.
testing::InspectOutput find_session(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"find-session"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return testing::run_inspect(QM_INSPECT_BINARY, dir, all, dir.path());
}

struct SessionCase {
    const char* what;
    // Options and file names come first, then "--", then the steps in the order they run. File
    // numbers, as in activate=2 or --read-only 2, start at 1.
    std::vector<std::string> arguments;
    // One JSON line per step, then one per document with its final text unless --no-text is given.
    // In the raw strings a real line break ends an output line, while \n is the two characters of
    // a JSON escape.
    std::string printed;
};

// Selections keep their direction: select=11:0 prints as [11,0]. They also follow the edit.
// Replacing both "foo" by "X" shortens the selected text from 11 to 7 bytes and gives [7,0]; "YY"
// for each "X" then gives [9,0], so the second Replace All still covers the whole selection.
// Counting in 9:0 finds one match, since the other ends at 11.
TEST(InspectFindSession, RunsTheDialogCommandsAsTheWindowDoes) {
    ScratchDir dir;
    // Written once for all cases: the sessions must leave the files alone, or a later case would
    // start from changed text.
    write_fixtures(dir);
    // Replace works in two moves. In "foo bar foo" the first step only selects 0 to 3, the second
    // puts X there, the third selects the remaining match, now at 6 to 9, and the fourth replaces
    // it. Without wrap, a failed search keeps the selection but drops the match's place, so the
    // counter falls back to "2 matches" and the next search starts from the top.
    const SessionCase cases[] = {
        {"find next and previous wrap around",
         {"--find", "foo", "w.txt", "--", "next", "next", "next", "previous", "previous"},
         R"({"step":"next","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"step":"next","status":"Match 2 of 2","selection":[8,11],"counter":"2/2"}
{"step":"next","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"step":"previous","status":"Match 2 of 2","selection":[8,11],"counter":"2/2"}
{"step":"previous","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"document":"w.txt","text":"foo bar foo\n"}
)"},
        {"without wrap the search stops, then starts again from the top; the caret does not move it",
         {"--find", "foo", "--no-wrap", "--no-text", "w.txt", "--", "next", "next", "next", "next", "previous",
          "caret=0", "previous"},
         R"({"step":"next","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"step":"next","status":"Match 2 of 2","selection":[8,11],"counter":"2/2"}
{"step":"next","status":"No matches","selection":[8,11],"counter":"2 matches"}
{"step":"next","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"step":"previous","status":"No matches","selection":[0,3],"counter":"2 matches"}
{"step":"caret=0","status":"","selection":[0,0],"counter":"2 matches"}
{"step":"previous","status":"Match 2 of 2","selection":[8,11],"counter":"2/2"}
)"},
        {"the dialog's button goes backward with Backward direction on",
         {"--find", "foo", "--backward", "--no-text", "w.txt", "--", "button", "button"},
         R"({"step":"button","status":"Match 2 of 2","selection":[8,11],"counter":"2/2"}
{"step":"button","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
)"},
        {"in regex mode the button goes forward, the menu's Find Previous still backward",
         {"--find", "fo+", "--mode", "regex", "--backward", "--no-text", "w.txt", "--", "button", "previous"},
         R"({"step":"button","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"step":"previous","status":"Match 2 of 2","selection":[8,11],"counter":"2/2"}
)"},
        {"count, and an empty query",
         {"--find", "foo", "--no-text", "w.txt", "--", "count", "find=", "count"},
         R"({"step":"count","status":"Count: 2 matches","selection":[0,0],"counter":"2 matches"}
{"step":"find=","status":"","selection":[0,0],"counter":"—"}
{"step":"count","status":"Enter text to count","selection":[0,0],"counter":"—"}
)"},
        {"count in selection leaves out a match crossing its end",
         {"--find", "foo", "--in-selection", "--no-text", "w.txt", "--", "count", "select=9:0", "count"},
         R"({"step":"count","status":"Select text before counting in selection","selection":[0,0],"counter":"2 matches"}
{"step":"select=9:0","status":"","selection":[9,0],"counter":"2 matches"}
{"step":"count","status":"Count: 1 match in selected text","selection":[9,0],"counter":"2 matches"}
)"},
        {"replace all in one document is one undo step",
         {"--find", "foo", "--replace", "quux", "a.txt", "b.txt", "--", "next", "replace-all", "undo"},
         R"({"step":"next","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"step":"replace-all","status":"Replaced 2 matches","selection":[0,0],"counter":"0 matches"}
{"step":"undo","status":"","selection":[7,7],"counter":"2 matches"}
{"document":"a.txt","text":"foo\nfoo\n"}
{"document":"b.txt","text":"x foo\n"}
)"},
        {"replace selects a match first, then replaces it",
         {"--find", "foo", "--replace", "X", "w.txt", "--", "replace", "replace", "replace", "replace"},
         R"({"step":"replace","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"step":"replace","status":"Replaced 1 match","selection":[0,0],"counter":"1 matches"}
{"step":"replace","status":"Match 1 of 1","selection":[6,9],"counter":"1/1"}
{"step":"replace","status":"Replaced 1 match","selection":[6,6],"counter":"0 matches"}
{"document":"w.txt","text":"X bar X\n"}
)"},
        {"replace all in the selection taken by the Replace tab, twice",
         {"--find", "foo", "--replace", "X", "--in-selection", "w.txt", "--", "replace-all", "select=11:0",
          "replace-tab", "replace-all", "find=X", "with=YY", "replace-all"},
         R"({"step":"replace-all","status":"Selection changed — select text and reopen Replace","selection":[0,0],"counter":"2 matches"}
{"step":"select=11:0","status":"","selection":[11,0],"counter":"2 matches"}
{"step":"replace-tab","status":"","selection":[11,0],"counter":"2 matches"}
{"step":"replace-all","status":"Replaced 2 matches in selection","selection":[7,0],"counter":"0 matches"}
{"step":"find=X","status":"","selection":[7,0],"counter":"2 matches"}
{"step":"with=YY","status":"","selection":[7,0],"counter":"2 matches"}
{"step":"replace-all","status":"Replaced 2 matches in selection","selection":[9,0],"counter":"0 matches"}
{"document":"w.txt","text":"YY bar YY\n"}
)"},
        {"replace all in open documents answered No changes nothing",
         {"--find", "foo", "--replace", "X", "--answer", "no", "a.txt", "b.txt", "--", "replace-all-docs"},
         R"({"step":"replace-all-docs","status":"Replace All cancelled","selection":[0,0],"counter":"2 matches","question":"Replace 3 matches in 2 open documents?"}
{"document":"a.txt","text":"foo\nfoo\n"}
{"document":"b.txt","text":"x foo\n"}
)"},
        {"replace all in open documents without confirmation asks nothing",
         {"--find", "foo", "--replace", "X", "--no-confirm", "a.txt", "b.txt", "--", "replace-all-docs", "activate=2",
          "undo"},
         R"({"step":"replace-all-docs","status":"Replace All: 3 matches replaced in 2 documents","selection":[0,0],"counter":"0 matches"}
{"step":"activate=2","status":"","selection":[0,0],"counter":"0 matches"}
{"step":"undo","status":"","selection":[5,5],"counter":"1 matches"}
{"document":"a.txt","text":"X\nX\n"}
{"document":"b.txt","text":"x foo\n"}
)"},
        {"read-only documents are skipped and refuse Replace All",
         {"--find", "foo", "--replace", "X", "--read-only", "2", "a.txt", "b.txt", "--", "replace-all-docs",
          "activate=2", "replace-all", "replace"},
         R"({"step":"replace-all-docs","status":"Replace All: 2 matches replaced in 1 document; skipped 1 match in 1 read-only document","selection":[0,0],"counter":"0 matches","question":"Replace 2 matches in 1 open document?"}
{"step":"activate=2","status":"","selection":[0,0],"counter":"1 matches"}
{"step":"replace-all","status":"Read-only mode blocked that edit","selection":[0,0],"counter":"1 matches"}
{"step":"replace","status":"Read-only mode blocked that edit","selection":[0,0],"counter":"1 matches"}
{"document":"a.txt","text":"X\nX\n"}
{"document":"b.txt","text":"x foo\n"}
)"},
        {"only read-only matches",
         {"--find", "x", "--replace", "X", "--read-only", "2", "--read-only", "1", "--no-text", "a.txt", "b.txt", "--",
          "replace-all-docs"},
         R"({"step":"replace-all-docs","status":"No writable matches replaced — skipped 1 match in 1 read-only document","selection":[0,0],"counter":"0 matches"}
)"},
        {"an edit while the question is open cancels the whole Replace All",
         {"--find", "foo", "--replace", "X", "--edit-during-question", "2:END", "a.txt", "b.txt", "--",
          "replace-all-docs"},
         R"({"step":"replace-all-docs","status":"Replace All cancelled: an open document changed while the question was shown","selection":[0,0],"counter":"2 matches","question":"Replace 3 matches in 2 open documents?"}
{"document":"a.txt","text":"foo\nfoo\n"}
{"document":"b.txt","text":"x foo\nEND"}
)"},
        {"an edit of a document outside the plan lets Replace All go on",
         {"--find", "x", "--replace", "Y", "--edit-during-question", "1:zzz", "a.txt", "b.txt", "--",
          "replace-all-docs"},
         R"({"step":"replace-all-docs","status":"Replace All: 1 match replaced in 1 document","selection":[0,0],"counter":"0 matches","question":"Replace 1 match in 1 open document?"}
{"document":"a.txt","text":"foo\nfoo\nzzz"}
{"document":"b.txt","text":"Y foo\n"}
)"},
        {"an invalid regular expression reports its error and changes nothing",
         {"--find", "(", "--mode", "regex", "--replace", "X", "a.txt", "b.txt", "--", "next", "count", "replace",
          "replace-all", "replace-all-docs", "find-all", "mark"},
         R"({"step":"next","status":"invalid regular expression: missing ): (","selection":[0,0],"counter":"—"}
{"step":"count","status":"invalid regular expression: missing ): (","selection":[0,0],"counter":"—"}
{"step":"replace","status":"invalid regular expression: missing ): (","selection":[0,0],"counter":"—"}
{"step":"replace-all","status":"invalid regular expression: missing ): (","selection":[0,0],"counter":"—"}
{"step":"replace-all-docs","status":"invalid regular expression: missing ): (","selection":[0,0],"counter":"—"}
{"step":"find-all","status":"invalid regular expression: missing ): (","selection":[0,0],"counter":"—"}
{"step":"mark","status":"invalid regular expression: missing ): (","selection":[0,0],"counter":"—"}
{"document":"a.txt","text":"foo\nfoo\n"}
{"document":"b.txt","text":"x foo\n"}
)"},
        {"mark bookmarks the matching lines and copy-marked copies them",
         {"--find", "foo", "--no-text", "m.txt", "--", "copy-marked", "mark", "copy-marked"},
         R"({"step":"copy-marked","status":"No marked lines to copy","selection":[0,0],"counter":"3 matches"}
{"step":"mark","status":"Marked 3 matches and bookmarked matching lines","selection":[0,0],"counter":"3 matches","title":"Find All — 2 matches in current document","hits":[["m.txt",1,1,"foo"],["m.txt",3,1,"foo"]],"bookmarks":[1,3]}
{"step":"copy-marked","status":"Copied 2 marked lines","selection":[0,0],"counter":"3 matches","clipboard":"foo bar\nfoo foo"}
)"},
        {"mark without bookmarks, every hit kept",
         {"--find", "foo", "--no-bookmark-line", "--every-hit", "--no-text", "m.txt", "--", "mark", "copy-marked"},
         R"({"step":"mark","status":"Marked 3 matches","selection":[0,0],"counter":"3 matches","title":"Find All — 3 matches in current document","hits":[["m.txt",1,1,"foo"],["m.txt",3,1,"foo"],["m.txt",3,5,"foo"]],"bookmarks":[]}
{"step":"copy-marked","status":"No marked lines to copy","selection":[0,0],"counter":"3 matches"}
)"},
        {"files are decoded as on open: CRLF becomes LF, UTF-16 becomes UTF-8",
         {"--find", "foo", "l.txt", "u.txt", "--", "next", "next", "find-all-docs"},
         R"({"step":"next","status":"Match 1 of 2","selection":[6,9],"counter":"1/2"}
{"step":"next","status":"Match 2 of 2","selection":[10,13],"counter":"2/2"}
{"step":"find-all-docs","status":"Found 3 matches","selection":[10,13],"counter":"2/2","title":"Find All — 3 matches in 2 of 2 open documents","hits":[["l.txt",1,6,"foo"],["l.txt",2,1,"foo"],["u.txt",1,1,"foo"]]}
{"document":"l.txt","text":"café foo\nfoo\n"}
{"document":"u.txt","text":"foo\n"}
)"},
        {"selection searches: persistent ones change the query, volatile ones do not",
         {"--no-text", "w.txt", "--", "caret=9", "select-next", "select-next", "volatile-previous", "next"},
         R"({"step":"caret=9","status":"","selection":[9,9],"counter":"—"}
{"step":"select-next","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
{"step":"select-next","status":"Match 2 of 2","selection":[8,11],"counter":"2/2"}
{"step":"volatile-previous","status":"Volatile match 1 of 2 — persistent Find query unchanged","selection":[0,3],"counter":"2/2"}
{"step":"next","status":"Match 1 of 2","selection":[0,3],"counter":"1/2"}
)"},
    };
    for (const SessionCase& c : cases) {
        // Each case runs the tool anew, so no last match, query or undo step carries over from the
        // case before.
        const auto out = find_session(dir, c.arguments);
        // A step that finds nothing, is cancelled or meets an invalid pattern is still a normal
        // run with status 0; the error text is added to explain a real failure.
        EXPECT_EQ(out.status, 0) << c.what << "\n" << out.err;
        EXPECT_EQ(out.out, c.printed) << c.what;
    }
    // The session edits only its own copies: the files stay as they were.
    EXPECT_EQ(testing::read_file_bytes(dir / "a.txt"), "foo\nfoo\n");
    // Several cases replace text in this file's document, so unchanged bytes show that the edits
    // stayed in memory.
    EXPECT_EQ(testing::read_file_bytes(dir / "w.txt"), "foo bar foo\n");
}

// All arguments are checked before the first step runs. In the first case "next" is valid and
// comes before "bogus", yet nothing is printed for it.
TEST(InspectFindSession, RefusesBadArgumentsBeforeAnyStep) {
    ScratchDir dir;
    write_fixtures(dir);
    struct Refusal {
        std::vector<std::string> arguments;
        // The whole error output, final line break included. It repeats the refused step, or the
        // option with its value, and also labels the case on failure.
        std::string message;
    };
    // Covers unknown names, values outside the allowed words, and bad forms: select needs two
    // numbers with a colon, and the edit during the question needs a document number before its
    // text. Document numbers are held against the files given, so 3 is refused with two files. A
    // file that cannot be read ends the run the same way.
    const Refusal cases[] = {
        {{"--find", "foo", "a.txt", "--", "next", "bogus"}, "bad step bogus\n"},
        {{"a.txt", "b.txt", "--", "activate=3"}, "bad step activate=3\n"},
        {{"a.txt", "--", "select=4"}, "bad step select=4\n"},
        {{"--read-only", "3", "a.txt", "b.txt"}, "bad option --read-only 3\n"},
        {{"--edit-during-question", "END", "a.txt"}, "bad option --edit-during-question END\n"},
        {{"--mode", "glob", "a.txt"}, "bad option --mode glob\n"},
        {{"--answer", "maybe", "a.txt"}, "bad option --answer maybe\n"},
        {{"--frobnicate", "a.txt"}, "bad option --frobnicate\n"},
        {{"missing.txt"}, "missing.txt: could not read or write the file: No such file or directory (os error 2)\n"},
    };
    for (const Refusal& c : cases) {
        const auto out = find_session(dir, c.arguments);
        EXPECT_EQ(out.status, 1) << c.message;
        // Empty standard output is the proof that no step ran, as each one would have printed a
        // line.
        EXPECT_EQ(out.out, "") << c.message;
        EXPECT_EQ(out.err, c.message);
    }
    // Options without a file have nothing to open, so the usage text is shown with status 1. Only
    // its beginning is compared, which lets the option list change.
    const auto usage = find_session(dir, {"--find", "foo"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_TRUE(usage.err.starts_with("usage: find-session")) << usage.err;
}

}  // namespace
}  // namespace quillmark
