/*
 * Checks that searching a file block by block gives the same matches as decoding the whole file
 * and searching its text. query_of compiles a pattern, whole_file_matches gives the reference
 * result, and block_matches runs visit_file_matches_in_blocks on a scratch file and collects what
 * its visitor receives. Most tests compare those two lists over chosen, random or changing files,
 * with block sizes small enough to force awkward cuts. Others pin down the three ends of a search:
 * searched, stopped by the visitor, or whole_file_needed, which tells the caller to fall back. Two
 * tests go through the callers instead, find_in_files and the qm-inspect binary, where blocks and
 * fallback must together look like one search.
 */
#include "quillmark/search/file_block_search.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "inspect_run.hpp"
#include "quillmark/search/file_search.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Matching is case-sensitive unless a test passes its own options. The two value() calls unwrap
// two layers, so a pattern that gives no query ends the test there instead of comparing two empty
// results.
CompiledSearchQuery query_of(std::string_view pattern, SearchMode mode = SearchMode::normal,
                             SearchOptions options = {.match_case = true}) {
    return compile_search_query(pattern, mode, options).value().value();
}

// What the whole-file read gives for these bytes: the decoded text's match contexts.
std::vector<SearchMatchContext> whole_file_matches(const CompiledSearchQuery& query, std::string bytes) {
    // A failed decode is recorded but does not abort: the empty list returned lets the caller go
    // on to its comparison and report the case's name.
    auto text = decode_search_file_bytes(std::move(bytes));
    EXPECT_TRUE(text.has_value());
    return text ? find_matches_with_context(query, *text) : std::vector<SearchMatchContext>{};
}

// One search's outcome. The matches mean something for comparison when end is searched; tests that
// expect whole_file_needed look at end alone.
struct BlockRun {
    FileBlockSearchEnd end{};
    std::vector<SearchMatchContext> matches;
};

// The default limit of 1 GiB is far above the files written here, so size plays no part unless a
// test passes a smaller limit.
BlockRun block_matches(const fs::path& path, const CompiledSearchQuery& query, FileBlockSearchOptions options,
                       std::uint64_t max_file_bytes = std::uint64_t{1} << 30) {
    BlockRun run;
    run.end = visit_file_matches_in_blocks(
        path, query, max_file_bytes,
        [&](const MatchPlace& place) {
            // The place is turned into a match context inside the visit, which gives the same type
            // as find_matches_with_context and lets the two lists be compared with ==.
            run.matches.push_back(match_context_of(place));
            // True asks for the next match; false would end the search as stopped.
            return true;
        },
        options);
    return run;
}

// One text and query to be searched both ways. No expected matches are written down, because the
// whole-file search supplies them; a new case needs just a name, bytes and a pattern.
struct SameAsWholeFile {
    const char* name;
    std::string bytes;
    std::string pattern;
    SearchMode mode = SearchMode::normal;
    SearchOptions options{.match_case = true};
};

// Blocks of every small size put each cut (after a CR, inside a UTF-8 sequence, inside a match,
// between CR and LF) somewhere in each text; the results must be those of the whole file.
TEST(FileBlockSearch, GivesTheWholeFileResultsWhereverTheBlocksAreCut) {
    // The line is 348 bytes long with needle starting at column 302, so a 160-character context
    // cannot hold the line and must be cut. Two such lines are joined in the case, which puts the
    // second match beyond the first one's long tail.
    const std::string long_line = std::string(300, 'x') + " needle " + std::string(40, 'y');
    // Bytes outside ASCII are written as hex escapes, and some literals are split in two so that a
    // following letter such as the a of abc is not read as another hex digit.
    const SameAsWholeFile cases[] = {
        {"matches on many lines", "abc abc\nabcabc\n\nzabc\nabc", "abc"},
        {"CR LF breaks", "one abc\r\ntwo abc\r\n\r\nabc\r\nlast", "abc"},
        {"lone CR breaks", "a abc\rabc\r\rabc\r", "abc"},
        {"mixed breaks", "abc\r\n\rabc\n\r\nabc\r", "abc"},
        {"non-ASCII columns",
         "\xC3\xA9 abc \xE2\x98\x83 abc\n\xF0\x9F\x98\x80"
         "abc\xC3\xA9\n",
         "abc"},
        {"non-ASCII needle", "caf\xC3\xA9 x caf\xC3\xA9\ncaf\xC3\xA9", "caf\xC3\xA9"},
        {"any case", "ABC abc\nAbC\naBc", "abc", SearchMode::normal, {.match_case = false}},
        {"kelvin sign", "k K \xE2\x84\xAA\nlink", "k", SearchMode::normal, {.match_case = false}},
        {"whole words",
         "abc\nxabc abc\nabcx\n abc\n",
         "abc",
         SearchMode::normal,
         {.match_case = true, .whole_word = true}},
        {"extended escapes", "a\tb\na\tb\r\n", "a\\tb", SearchMode::extended},
        {"context cut at 160 characters", long_line + "\n" + long_line, "needle"},
        {"no match", "nothing here\r\n", "abc"},
        {"only line breaks", "\n\r\n\r\r", "abc"},
        {"empty file", "", "abc"},
        {"a literal holding a line break", "one\nabc\r\none\nabc one\n", "one\\nabc", SearchMode::extended},
        // Regular expressions, some of whose matches cross lines and so the blocks' ends.
        {"regex within a line", "error 404\nerrno 12\nerror\t500 x\n", "err(or|no)\\s\\d{3}", SearchMode::regex},
        {"regex across blank lines", "error\n\n  \n\t404\nerrno\r\n\r\n123 errno 7\n", "err(or|no)\\s+\\d{3}",
         SearchMode::regex},
        {"regex across lines of text", "a1\nb\nc2\nzz\na\n3\n", "[a-c]\\d?\\n\\w\\n", SearchMode::regex},
        {"regex with a bounded crossing", "x\n\n\ny x\ny\n", "x\\s{0,3}y", SearchMode::regex},
        {"regex dot matching line breaks",
         "begin\nmiddle\nend begin end\n",
         "begin.*?end",
         SearchMode::regex,
         {.match_case = true, .dot_matches_newline = true}},
        {"regex inline dot-all flag", "begin\nmiddle\nend begin end\n", "(?s)begin.{0,12}end", SearchMode::regex},
        {"regex repeated lines", "ab\nab\nab\ncd\nab\n", "(ab\\n)+cd", SearchMode::regex},
        {"regex line anchors", "one\n\ntwo\nthree\n", "^t\\w+$", SearchMode::regex},
        {"regex empty lines", "a\n\n\nb\n\n", "^$", SearchMode::regex},
        {"regex empty matches", "ab\nb\n", "a*", SearchMode::regex},
        {"regex text start and end", "abc\nabc\nabc", "\\Aabc|abc\\z", SearchMode::regex},
        {"regex word boundaries", "ab\nb ab\nabc\n", "\\bb", SearchMode::regex},
        {"regex negated class", "ax\nbx\n\nqx\n", "[^x]x", SearchMode::regex},
        {"regex any case", "ERROR\n 404 Error\n\n500\n", "error\\s+\\d+", SearchMode::regex, {.match_case = false}},
        {"regex non-ASCII", "caf\xC3\xA9\n\xC3\xA9t\xC3\xA9\r\n\xC3\xA9\n", "\xC3\xA9\\s*\xC3\xA9", SearchMode::regex},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        const fs::path file = dir.write("case.txt", c.bytes);
        // Compiled once and shared by the reference search and the block sizes, so a difference in
        // results can come only from how the file was read.
        const auto query = query_of(c.pattern, c.mode, c.options);
        const auto expected = whole_file_matches(query, c.bytes);
        // Size 1 cuts after each byte, and 3 splits a two-byte or four-byte UTF-8 sequence. 4096
        // exceeds the longest text here, 697 bytes, so it shows the result with no cut inside the
        // text.
        for (const std::size_t block : {1, 2, 3, 5, 7, 11, 64, 4096}) {
            SCOPED_TRACE(c.name);
            const auto run = block_matches(file, query, {.block_bytes = block});
            // The end is checked as well as the matches: in cases that expect no match, a search
            // that gave up at once would also return an empty list.
            EXPECT_EQ(run.end, FileBlockSearchEnd::searched) << c.name << ", block " << block;
            EXPECT_EQ(run.matches, expected) << c.name << ", block " << block;
        }
    }
}

// Seeded random texts of short lines, blank lines and line breaks against expressions whose
// matches cross lines in different ways: every block size gives the whole file's matches.
TEST(FileBlockSearch, RandomTextsGiveTheWholeFileResults) {
    // Set SEED to a decimal number to replay a failure; the failure messages print the seed in
    // use. Without it the run uses 64 and is the same each time.
    const std::uint64_t seed = std::getenv("SEED") ? std::strtoull(std::getenv("SEED"), nullptr, 10) : 64;
    const char* pieces[] = {"ab", "b", "a", " ", "\t", "\n", "\n\n", "\r\n", "7", "42", "x", "\xC3\xA9"};
    const char* patterns[] = {"a\\s+\\d",   "b\\n+a",   "(?s)a.{0,4}7", "^\\s*$",        "x(\\s|a)*b",
                              "[^x]{2}\\n", "\\d\\s?$", "ab\\s*ab",     "(a\\n\\n?){2}", "\\bb\\s+x"};
    ScratchDir dir;
    // The added 1 matters for SEED=0: a state of zero would stay zero through the shifts and XORs
    // below, and each draw would pick the first piece.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 12; ++round) {
        std::string bytes;
        // Gives 20 to 319 pieces of at most two bytes, so a text is at most 638 bytes and the 600
        // block searches stay quick.
        const std::size_t count = 20 + next() % 300;
        for (std::size_t i = 0; i < count; ++i) bytes += pieces[next() % std::size(pieces)];
        const fs::path file = dir.write("random.txt", bytes);
        for (const char* pattern : patterns) {
            const auto query = query_of(pattern, SearchMode::regex);
            const auto expected = whole_file_matches(query, bytes);
            for (const std::size_t block : {1, 2, 5, 13, 64}) {
                const auto run = block_matches(file, query, {.block_bytes = block});
                // A fatal check, unlike the table test's: the first mismatch ends the test with
                // what is needed to replay it, instead of repeating it for later block sizes.
                ASSERT_EQ(run.end, FileBlockSearchEnd::searched) << "SEED=" << seed << " " << pattern;
                ASSERT_EQ(run.matches, expected)
                    << "SEED=" << seed << " round " << round << " " << pattern << " block " << block;
            }
        }
    }
}

// Find in Files searches the files its read-ahead does not hold (over 64 KiB) a block at a time:
// each file's hits are those of decoding it whole, whatever it holds past its first blocks, and
// the result limit cuts the hits where the whole-file search cuts them.
TEST(FileBlockSearch, FindInFilesGivesTheWholeFileHitsOfLargeFiles) {
    ScratchDir dir;
    std::string text;
    // Every 97th line, starting with the first, is replaced by a group with two needles. The plain
    // pattern finds both; the regex finds one, since after the first needle and its blank line
    // comes a letter, not a digit.
    for (int i = 0; text.size() < 150'000; ++i) text += i % 97 == 0 ? "a needle\n\n  needle 7 here\n" : "plain line\n";
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The 0xE9 byte followed by a space is not valid UTF-8, and it first appears after 150,000
    // bytes of plain ASCII, so the early blocks give no sign of it.
    std::string latin1 = text;
    for (int i = 0; i < 12; ++i) latin1 += "caf\xE9 needle\n";
    // The first three can be searched in blocks to the end. The other four hold a NUL, an ESC,
    // invalid UTF-8 or a byte-order mark, which the block search hands to the whole-file read,
    // three of them only after many blocks have passed.
    const std::map<std::string, std::string> files = {
        {"plain.txt", text},
        {"crlf.txt", crlf},
        {"utf8.txt", "\xC3\xA9t\xC3\xA9 " + text},
        {"late-nul.txt", text + std::string(1, '\0') + "needle\n"},
        {"late-esc.txt", text + "\x1B needle\n"},
        {"latin1.txt", latin1},
        {"bom.txt", "\xEF\xBB\xBF" + text},
    };
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    std::atomic<bool> cancel{false};
    for (const auto& [pattern, mode] :
         {std::pair{"needle", SearchMode::normal}, {"needle\\s+\\d", SearchMode::regex}}) {
        SCOPED_TRACE(pattern);
        const auto query = query_of(pattern, mode);
        const auto request = new_file_search_request(dir.path(), "", true, FileSearchPreferences{});
        const auto found = find_in_files(request, query, cancel, {}).value();
        // Hits are grouped by file name, so the order in which the folder is walked does not
        // matter, while the order of hits within a file is still compared. This needs the names in
        // the folder to be distinct.
        std::map<std::string, std::vector<SearchMatchContext>> hits;
        for (const auto& hit : found.hits) hits[hit.path.filename().string()].push_back(hit.match);
        for (const auto& [name, bytes] : files) {
            auto decoded = decode_search_file_bytes(std::string(bytes));
            const auto expected =
                decoded ? find_matches_with_context(query, *decoded) : std::vector<SearchMatchContext>{};
            // Without this, a file that failed to decode would expect no hits and match a search
            // that had wrongly skipped it.
            EXPECT_FALSE(expected.empty()) << name;
            EXPECT_EQ(hits[name], expected) << name;
        }
        // A limit reached inside a file keeps that file's first hits.
        auto limited = new_file_search_request(dir.path(), "plain.txt", true, FileSearchPreferences{});
        // Five falls inside the third group for the plain pattern, which finds two hits a group,
        // so the cut comes in the middle of a file with many hits left.
        limited.max_results = 5;
        const auto cut = find_in_files(limited, query, cancel, {}).value();
        ASSERT_EQ(cut.hits.size(), 5u);
        EXPECT_TRUE(cut.result_limit_reached);
        const auto whole = find_matches_with_context(query, text);
        for (std::size_t i = 0; i < cut.hits.size(); ++i) EXPECT_EQ(cut.hits[i].match, whole[i]);
    }
}

// A line longer than the buffer's first room moves to a larger buffer with what it held.
TEST(FileBlockSearch, ReadsALineLongerThanItsBuffer) {
    ScratchDir dir;
    // The second line holds 5 MiB of x before its two matches, so it spans about 80 blocks of 64
    // KiB. The last line has no line break and must still be searched.
    const std::string bytes = "abc\n" + std::string(5 << 20, 'x') + "abc x abc\r\nabc";
    const fs::path file = dir.write("long.txt", bytes);
    const auto query = query_of("abc");
    const auto run = block_matches(file, query, {.block_bytes = 64 << 10});
    EXPECT_EQ(run.end, FileBlockSearchEnd::searched);
    EXPECT_EQ(run.matches, whole_file_matches(query, bytes));
    ASSERT_EQ(run.matches.size(), 4U);
    EXPECT_EQ(run.matches[2].line, 2U);
    // Index 2 is the second match on the long line: abc starts at column 5 MiB + 1, and the next
    // abc is six characters further on. The exact value shows that no bytes were lost or doubled
    // while the buffer grew.
    EXPECT_EQ(run.matches[2].column, (5U << 20) + 7);
}

// Whatever the whole-file read decides differently is left to it, wherever in the file it shows.
TEST(FileBlockSearch, LeavesToTheWholeFileReadWhatNeedsIt) {
    // The 1 MiB default limit leaves the content as the reason for the fallback; one case lowers
    // it to 10 bytes, below the 26 bytes of lines.
    struct Case {
        const char* name;
        std::string bytes;
        std::string pattern;
        SearchMode mode = SearchMode::normal;
        std::uint64_t max_file_bytes = 1 << 20;
    };
    // Most cases start with these valid, matching lines, so with small blocks the search has
    // already passed matches when it meets the bytes it cannot handle.
    const std::string lines = "abc one\nabc two\nabc three\n";
    const Case cases[] = {
        {"invalid UTF-8 late in the file", lines + "caf\xE9\n", "abc"},
        {"a lone continuation byte", lines + "\x80", "abc"},
        {"a cut UTF-8 sequence at the end", lines + "\xE2\x98", "abc"},
        {"NUL", lines + std::string(1, '\0') + "abc", "abc"},
        {"ESC", lines + "\x1B$B", "abc"},
        {"byte-order mark", "\xEF\xBB\xBF" + lines, "abc"},
        {"a file over the limit", lines, "abc", SearchMode::normal, 10},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        const fs::path file = dir.write("case.txt", c.bytes);
        // Blocks of 3 put the telling bytes in a late block, or split them, and make the
        // byte-order mark exactly the first block. With 4096 the file fits in one block.
        for (const std::size_t block : {3, 4096}) {
            const auto run = block_matches(file, query_of(c.pattern, c.mode), {.block_bytes = block}, c.max_file_bytes);
            EXPECT_EQ(run.end, FileBlockSearchEnd::whole_file_needed) << c.name << ", block " << block;
        }
    }
    const auto query = query_of("abc");
    // A missing file and a folder give the same end as undecodable content, so a caller needs one
    // fallback path and gets its error from there.
    EXPECT_EQ(block_matches(dir / "missing.txt", query, {}).end, FileBlockSearchEnd::whole_file_needed);
    EXPECT_EQ(block_matches(dir.path(), query, {}).end, FileBlockSearchEnd::whole_file_needed);
}

// A match could reach back over more crossable lines than a search keeps: the file is searched
// whole instead.
TEST(FileBlockSearch, LeavesLongCrossableRunsToTheWholeFileRead) {
    ScratchDir dir;
    const auto query = query_of("x\\s+y", SearchMode::regex);
    // The 2000 blank lines below exceed the 1000 bytes that may be kept, so the x before them
    // could not be held until the y arrives. Blocks of 64 bytes make the run span many reads.
    const FileBlockSearchOptions options{.block_bytes = 64, .max_kept_bytes = 1000};
    const std::string long_run = "x\n" + std::string(2000, '\n') + "y\n";
    EXPECT_EQ(block_matches(dir.write("long.txt", long_run), query, options).end,
              FileBlockSearchEnd::whole_file_needed);
    // A run within the bound is kept whole and found; so is one broken by lines it may not cross.
    for (const std::string& bytes : {"x\n" + std::string(900, '\n') + "y\n",
                                     "x\n" + std::string(900, '\n') + "z\n" + std::string(900, '\n') + "x y\n"}) {
        // The second text is 1808 bytes, over the bound in total, but its z line ends the first
        // run of 900, so the bytes before it need not be kept. Its one match is the x y at the
        // end.
        const auto run = block_matches(dir.write("short.txt", bytes), query, options);
        EXPECT_EQ(run.end, FileBlockSearchEnd::searched);
        EXPECT_EQ(run.matches, whole_file_matches(query, bytes));
    }
}

// The visitor returns true for the first match and false for the second, so two of the four
// matches are visited. A count of 3 would mean the search went on after being told to stop.
TEST(FileBlockSearch, StopsWhenTheVisitorSaysSo) {
    ScratchDir dir;
    const fs::path file = dir.write("many.txt", "abc\nabc\nabc\nabc\n");
    std::size_t visited = 0;
    const auto end =
        visit_file_matches_in_blocks(file, query_of("abc"), 1 << 20, [&](const MatchPlace&) { return ++visited < 2; });
    EXPECT_EQ(end, FileBlockSearchEnd::stopped);
    EXPECT_EQ(visited, 2U);
}

// The size read before the search is a hint only: the search reads to the end the reads find.
TEST(FileBlockSearch, FollowsAFileThatGrowsOrShrinksWhileItIsRead) {
    const std::string start = "abc x\nabc y\r\nabc z\nzz abc\n";
    struct Case {
        const char* name;
        std::uint64_t after_bytes;  // the change is made once this much was read
        std::optional<std::string> appended;
        std::optional<std::size_t> truncated_to;
        // Used to compute the expected matches. It can differ from the file's final content,
        // because bytes read before a truncation still count.
        std::string seen;  // the bytes the search then finds
        std::uint64_t max_file_bytes = 1 << 20;
        FileBlockSearchEnd end = FileBlockSearchEnd::searched;
    };
    // With 8-byte blocks, a change after 16 bytes comes after two reads: cutting the file to 3
    // bytes leaves those 16, which hold three matches. In the last case 26 bytes pass the limit of
    // 64 at first, and the 100 appended make it 126.
    const Case cases[] = {
        {"grows", 8, "abc more\r\nabc", std::nullopt, start + "abc more\r\nabc"},
        {"shrinks past what was read", 8, std::nullopt, 20, start.substr(0, 20)},
        {"shrinks below what was read", 16, std::nullopt, 3, start.substr(0, 16)},
        {"grows past the limit", 8, std::string(100, 'a'), std::nullopt, {}, 64, FileBlockSearchEnd::whole_file_needed},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        const fs::path file = dir.write("moving.txt", start);
        bool changed = false;
        const auto query = query_of("abc");
        const auto run = block_matches(file, query,
                                       {.block_bytes = 8,
                                        .after_read =
                                            [&](std::uint64_t read) {
                                                // The hook is called again on later reads, so the
                                                // flag keeps the change to a single one, made at the
                                                // first read that reaches the threshold.
                                                if (changed || read < c.after_bytes) return;
                                                changed = true;
                                                if (c.appended) {
                                                    // The stream is a temporary, closed at the end of
                                                    // this statement, so the appended bytes are in the
                                                    // file before the search reads again.
                                                    std::ofstream(file, std::ios::binary | std::ios::app)
                                                        << *c.appended;
                                                }
                                                if (c.truncated_to) fs::resize_file(file, *c.truncated_to);
                                            }},
                                       c.max_file_bytes);
        // Shows that the hook really ran and the file moved; otherwise a search of the unchanged
        // file could be taken for the case under test.
        EXPECT_TRUE(changed) << c.name;
        EXPECT_EQ(run.end, c.end) << c.name;
        if (c.end == FileBlockSearchEnd::searched) {
            EXPECT_EQ(run.matches, whole_file_matches(query, c.seen)) << c.name;
        }
    }
}

// qm-inspect find prints the same lines whether a file is searched in blocks or whole: one file
// spans many blocks and holds far more hits than are held in memory at once, the other shows only
// near its end that it needs the whole-file read. Given both, and one twice, it prints each file's
// lines in the order of the files.
TEST(FileBlockSearch, InspectFindPrintsWhatTheWholeFileSearchFinds) {
    ScratchDir dir;
    std::string plain;
    // Builds at least 1.5 MiB, with two matches on every seventh line around a three-byte
    // character, and with CR LF and LF endings mixed.
    for (int i = 0; plain.size() < (3U << 19); ++i) {
        plain += i % 7 == 0 ? "the needle \xE2\x98\x83 needle\r\n" : "hay hay hay hay hay hay hay\n";
    }
    // The ESC comes after the whole plain text, so the tool meets it when nearly all the hits have
    // been found. Hits from the blocks must then not be printed a second time by the whole-file
    // read.
    const std::string escaped = plain + "\x1B needle\r\n";
    std::map<std::string, std::string> printed;
    for (const auto& [name, bytes] : {std::pair{"plain.txt", plain}, std::pair{"escaped.txt", escaped}}) {
        const fs::path file = dir.write(name, bytes);
        const auto query = query_of("needle");
        std::string expected;
        for (const auto& match : whole_file_matches(query, bytes)) {
            // The tool's line format: path, line, column and context. The whole output is
            // compared, so a change to the format must be made here too.
            expected += file.string() + ":" + std::to_string(match.line) + ":" + std::to_string(match.column) + ": " +
                        match.context + "\n";
        }
        // Keeps the test meaningful if the text above is ever made smaller: below 256 KiB of
        // output it would no longer exercise a large number of hits.
        ASSERT_GT(expected.size(), 256U << 10) << name;
        const auto result = testing::run_inspect(QM_INSPECT_BINARY, dir, {"find", "--case", "needle", file.string()});
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_EQ(result.out, expected) << name;
        printed[file.string()] = expected;
    }
    const std::string plain_file = (dir / "plain.txt").string(), escaped_file = (dir / "escaped.txt").string();
    // The fallback file stands between two block-searched ones, so output from the third that
    // overtook the second would show. The repeated path must print its lines again rather than be
    // merged with the first.
    const auto result = testing::run_inspect(QM_INSPECT_BINARY, dir,
                                             {"find", "--case", "needle", plain_file, escaped_file, plain_file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, printed[plain_file] + printed[escaped_file] + printed[plain_file]);
}

}  // namespace
}  // namespace quillmark
