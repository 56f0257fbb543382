// The hits of a Find in Files run, held compactly and made on demand, are those of searching each
// file's decoded text whole, and stay what the search saw when the file changes afterwards.
#include "quillmark/search/file_search_hits.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "quillmark/search/file_search.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The parenthesised constructor is needed here: it repeats the fill character, where braces would
// take both arguments as a list of characters.
std::string long_line(std::size_t chars, char fill) { return std::string(chars, fill); }

// Each case is checked twice: the hits, grouped by file, against a search of the whole decoded
// text, then the separate accessors against the hit made from the same index.
TEST(FileSearchHits, MadeOnDemandTheyEqualTheWholeTextSearch) {
    ScratchDir dir;
    const std::string wide = "\xC3\xA9";  // two bytes, one character
    std::string wide_line;
    for (int i = 0; i < 170; ++i) wide_line += wide;
    // Lengths sit close together on purpose: the lines of exact.txt have 160 and 161 characters,
    // and the second line of wide.txt cuts at byte 300, which is 150 whole two-byte characters.
    // The UTF-16 text needs its length of 30 given, since its zero bytes would end a plain
    // literal: 2 for the mark and 28 for fourteen characters.
    const std::map<std::string, std::string> files = {
        {"plain.txt", "one needle\nnone\nlast needle"},
        {"same-line.txt", "needle needle needle\nx needle\n"},
        {"crlf.txt", "a needle\r\nb needle\r\n\r\nneedle\r\n"},
        {"long.txt", "needle " + long_line(150, 'a') + " needle " + long_line(200, 'b') + " needle\nshort needle\n"},
        {"wide.txt", wide_line + "needle\n" + wide_line.substr(0, 2 * 150) + "needle" + wide + "x\n"},
        {"utf16.txt", std::string("\xFF\xFEn\0e\0e\0d\0l\0e\0 \0n\0e\0e\0d\0l\0e\0\n\0", 30)},
        {"exact.txt", long_line(154, 'c') + "needle\n" + long_line(155, 'c') + "needle\n"},
    };
    for (const auto& [name, bytes] : files) dir.write(name, bytes);

    struct Case {
        const char* label;
        const char* pattern;
        SearchMode mode;
        SearchOptions options;
    };
    const std::vector<Case> cases = {
        {"literal", "needle", SearchMode::normal, {.match_case = true}},
        // Matches that run past the shown part of the line or over lines hold their own text.
        {"over lines", "needle\\s+\\w*", SearchMode::regex, {.match_case = true}},
        {"to the end", "needle.*", SearchMode::regex, {.match_case = true, .dot_matches_newline = true}},
        {"empty matches", "^", SearchMode::regex, {.match_case = true}},
    };
    for (const Case& c : cases) {
        const auto query = compile_search_query(c.pattern, c.mode, c.options).value().value();
        auto request = new_file_search_request(dir.path(), "", true, {});
        std::atomic<bool> cancel{false};
        const auto summary = find_in_files(request, query, cancel, {}).value();
        std::map<std::string, std::vector<SearchMatchContext>> found;
        // The bare file name is enough as a key because the files share one folder and have
        // distinct names. Hits keep their order within a file, which the vector comparison relies
        // on.
        for (const FileSearchHit& hit : summary.hits) found[hit.path.filename().string()].push_back(hit.match);
        for (const auto& [name, bytes] : files) {
            const auto text = decode_search_file_bytes(std::string(bytes));
            ASSERT_TRUE(text) << name;
            // Indexing gives an empty list for a file without hits, so a file missing from the
            // results still fails when the reference finds something in it.
            EXPECT_EQ(found[name], find_matches_with_context(query, *text)) << c.label << " " << name;
        }
        // The parts read without making the hit are the hit's.
        for (std::size_t i = 0; i < summary.hits.size(); ++i) {
            const FileSearchHit hit = summary.hits[i];
            std::string context;
            append_context(context, summary.hits.shown_line(i));
            EXPECT_EQ(context, hit.match.context) << c.label << " " << i;
            EXPECT_EQ(summary.hits.match_text(i), hit.match.match_text) << c.label << " " << i;
            EXPECT_EQ(summary.hits.path(i), hit.path);
            // The test for zero comes first, so that i - 1 is not computed for the first hit,
            // where it would wrap around.
            EXPECT_EQ(summary.hits.starts_file(i), i == 0 || summary.hits[i - 1].path != hit.path);
        }
    }
}

TEST(FileSearchHits, KeepTheTextsOfTheSearchWhenTheFileChanges) {
    ScratchDir dir;
    const fs::path file = dir.write("notes.txt", "first needle\nsecond needle here\n");
    const auto query = compile_search_query("needle", SearchMode::normal, {.match_case = true}).value().value();
    std::atomic<bool> cancel{false};
    const auto summary = find_in_files(new_file_search_request(dir.path(), "", true, {}), query, cancel, {}).value();
    // Overwriting and then deleting leaves nothing to read again: the texts below can come from
    // the summary alone.
    dir.write("notes.txt", "changed\n");
    fs::remove(file);
    ASSERT_EQ(summary.hits.size(), 2u);
    EXPECT_EQ(summary.hits[0].match.context, "first needle");
    EXPECT_EQ(summary.hits[1].match.context, "second needle here");
    EXPECT_EQ(summary.hits[1].match.line, 2u);
    // Lines and columns count from one: "second " fills columns 1 to 7, so the match starts at 8.
    EXPECT_EQ(summary.hits[1].match.column, 8u);
}

}  // namespace
}  // namespace quillmark
