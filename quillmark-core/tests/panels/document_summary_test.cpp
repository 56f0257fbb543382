/*
 * Checks the counts shown for a document and its selection, then the file details and the
 * formatted texts. Line breaks are given as a bare newline, and the separately passed line ending
 * decides how many bytes each one counts for. Every counting case runs on ropes of several chunk
 * sizes and on a plain string with the same expected numbers, so the result may not depend on how
 * the text is stored.
 */
#include "quillmark/panels/document_summary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "environment_override.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

TEST(DocumentSummary, CountsOfTextAndSelection) {
    struct Case {
        const char* name;
        std::string text;
        LineEnding ending;
        // Regions are byte offsets in either direction, so {3, 0} selects the same as {0, 3}. A
        // true third member marks rows that together count as one range.
        std::vector<SummaryRegion> regions;
        // In order: characters without line breaks, words, lines, bytes, selected characters,
        // selected bytes, selected ranges. For é, two breaks and ab with CR LF, bytes are 2+2+2+2
        // = 8; selecting é and both breaks gives 1+2+2 = 5 characters and 2+2+2 = 6 bytes.
        SummaryCounts counts;
    };
    const std::string e_acute = "\xC3\xA9";
    const std::vector<Case> cases = {
        {"empty", "", LineEnding::lf, {}, {0, 0, 1, 0, 0, 0, 0}},
        {"crlf all selected", "a\nb", LineEnding::cr_lf, {{0, 3}}, {2, 2, 2, 4, 4, 4, 1}},
        {"lf all selected", "a\nb", LineEnding::lf, {{3, 0}}, {2, 2, 2, 3, 3, 3, 1}},
        // A selected line break is a character, and with CR LF two; a multi-byte letter is one.
        {"crlf selection over a break", e_acute + "\n\nab", LineEnding::cr_lf, {{0, 4}}, {3, 2, 3, 8, 5, 6, 1}},
        {"underscore and hash join", "snake_case #tag", LineEnding::lf, {}, {15, 2, 1, 15, 0, 0, 0}},
        {"hyphen separates", "a-b", LineEnding::lf, {}, {3, 2, 1, 3, 0, 0, 0}},
        {"non-ASCII letters", "caf" + e_acute + " x", LineEnding::lf, {}, {6, 2, 1, 7, 0, 0, 0}},
        {"carriage return ends a word", "a\rb", LineEnding::cr, {}, {2, 2, 1, 3, 0, 0, 0}},
        {"caret only", "abc", LineEnding::lf, {{1, 1}}, {3, 1, 1, 3, 0, 0, 0}},
        {"two ranges", "abcdef", LineEnding::lf, {{0, 2}, {3, 5}}, {6, 1, 1, 6, 4, 4, 2}},
        {"column rows are one range",
         "abc\ndef\nghi",
         LineEnding::lf,
         {{0, 1, true}, {4, 5, true}, {8, 9, true}},
         {9, 3, 3, 11, 3, 3, 1}},
        {"caret beside a selection", "abc", LineEnding::lf, {{0, 0, true}, {1, 3, true}}, {3, 1, 1, 3, 2, 2, 1}},
        {"off a boundary is skipped", e_acute + "x", LineEnding::lf, {{1, 3}, {2, 3}}, {2, 1, 1, 3, 1, 1, 1}},
        {"past the end is skipped", "ab", LineEnding::lf, {{0, 9}}, {2, 1, 1, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Chunks of at most 4 bytes spread a word such as snake_case over several, so a word must
        // not be counted again at a seam.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{4}, Rope::default_max_chunk_bytes}) {
            const Rope rope(c.text, chunk);
            EXPECT_EQ(count_document_summary(rope, c.ending, c.regions), c.counts) << c.name << " chunk " << chunk;
        }
        EXPECT_EQ(count_document_summary(TextSource(c.text), c.ending, c.regions), c.counts) << c.name;
    }
}

TEST(DocumentSummary, FileFieldsAndStatus) {
    const auto untitled = summarize_document(TextSource("x"), LineEnding::cr_lf, std::nullopt, {});
    EXPECT_EQ(untitled.name, "Unsaved document");
    EXPECT_EQ(untitled.location, "This document has not been saved yet.");
    EXPECT_EQ(untitled.created, "Unavailable");
    EXPECT_EQ(untitled.modified, "Unavailable");
    EXPECT_EQ(untitled.line_endings, "CRLF");

    testing::ScratchDir folder;
    const auto path = folder.write("notes.txt", "x");
    const auto saved = summarize_document(TextSource("x"), LineEnding::lf, path, {});
    EXPECT_EQ(saved.name, "notes.txt");
    EXPECT_EQ(saved.location, path.string());
    EXPECT_NE(saved.modified, "Unavailable");
    // The value depends on when the test runs, so only the length of the date and time is checked.
    EXPECT_EQ(saved.modified.size(), std::string("2026-01-01 00:00:00").size());
    EXPECT_EQ(saved.line_endings, "LF");

    // The path is still passed after the file is gone: the times must fall back to the fixed text
    // instead of failing the call.
    std::filesystem::remove(path);
    const auto gone = summarize_document(TextSource("x"), LineEnding::cr, path, {});
    EXPECT_EQ(gone.created, "Unavailable");
    EXPECT_EQ(gone.modified, "Unavailable");
    EXPECT_EQ(gone.line_endings, "CR");

    SummaryCounts counts;
    counts.words = 1234567;
    counts.lines = 1000;
    EXPECT_EQ(summary_status_text(counts), "Summary \u2014 1,234,567 words, 1,000 lines");
}

TEST(DocumentSummary, TimeTextIsLocalTime) {
    // Set before the call because the text is in local time; another zone would shift the expected
    // hour.
    testing::EnvironmentOverride utc("TZ", "UTC");
    // The input is nanoseconds since the epoch: 86,400 seconds make one day, hence 2 January, and
    // the extra 5 nanoseconds do not show.
    EXPECT_EQ(summary_time_text(std::int64_t{86'400} * 1'000'000'000 + 5), "1970-01-02 00:00:00");
    EXPECT_EQ(summary_time_text(std::nullopt), "Unavailable");
}

}  // namespace
}  // namespace quillmark
