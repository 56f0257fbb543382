// Spell checking: the word splitter's edge cases, the checks against the real en_US dictionary,
// the byte and report limits, a missing dictionary, the worker's newest-wins slot, and the
// qm-inspect subcommand's fixed output.
#include "quillmark/spellcheck/spell_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// The dictionary is loaded on the first call and shared by the tests after that. If loading fails,
// the exception carries the loader's own text, and the static stays uninitialised, so the next
// call tries again.
const SpellDictionary& dictionary() {
    static const SpellDictionary loaded = [] {
        auto found = SpellDictionary::load(SpellDictionary::default_folders());
        if (!found) throw std::runtime_error(found.error());
        return std::move(*found);
    }();
    return loaded;
}

// Ranges are half-open byte offsets into the text, which is why the length is end minus start even
// where a letter takes several bytes.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    for (const WordRange range : split_spell_check_words(text))
        words.emplace_back(text.substr(range.start, range.end - range.start));
    return words;
}

// Keeps the reports in the order found, repeats included, and drops their offsets.
std::vector<std::string> reported(std::string_view text) {
    std::vector<std::string> words;
    for (const MisspelledWord& word : check_spelling(Rope(text), dictionary())) words.push_back(word.word);
    return words;
}

TEST(SpellCheckWords, SplitsAtEverythingButLettersInnerApostrophesAndCombiningMarks) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    // An apostrophe, straight or curly, belongs to a word when it stands between letters, so
    // "a''b" splits and the quotes around a word fall away. Combining marks count as word
    // characters even at the start or alone. Invalid or cut-off UTF-8 separates words. The literal
    // after \xFF is broken in two because "cd" would otherwise be read as more hex digits.
    const std::vector<Case> cases{
        {"", {}},
        {"don't", {"don't"}},
        {"don\u2019t", {"don\u2019t"}},
        {"'quoted'", {"quoted"}},
        {"\u2018quoted\u2019", {"quoted"}},
        {"abc123def", {"abc", "def"}},
        {"nai\u0308ve", {"nai\u0308ve"}},
        {"\u0301abc \u1AB0x \u1DC0", {"\u0301abc", "\u1AB0x", "\u1DC0"}},
        {"a''b rock'n'roll it's'", {"a", "b", "rock'n'roll", "it's"}},
        {"snake_case, kebab-case.", {"snake", "case", "kebab", "case"}},
        {"\u05E9\u05DC\u05D5\u05DD abc \u0645\u0631\u062D\u0628\u0627",
         {"\u05E9\u05DC\u05D5\u05DD", "abc", "\u0645\u0631\u062D\u0628\u0627"}},
        {"ab\xFF"
         "cd \xE2\x80",
         {"ab", "cd"}},
        {"end", {"end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;
    // The curly apostrophe takes three bytes, so the word runs from 2 to 9 although it has five
    // characters.
    EXPECT_EQ(split_spell_check_words("  don\u2019t x"), (std::vector<WordRange>{{2, 9}, {10, 11}}));
}

TEST(SpellCheckWords, ReportsWhatNeitherTheDictionaryNorTheEditorWordsKnowAsWritten) {
    struct Case {
        std::string text;
        std::vector<std::string> reported;
    };
    // Repeated words are reported at every occurrence, and the editor words match in any case. The
    // last single letter is two bytes long, so the exemption goes by letters and not by bytes.
    const std::vector<Case> cases{
        {"", {}},
        {"The quick brown fox jumps over the lazy dog.", {}},
        {"Teh wrold", {"Teh", "wrold"}},
        {"don't don\u2019t 'quoted'", {}},
        {"x q \u00C9", {}},      // single letters are never marked
        {"abc123def", {"abc"}},  // the dictionary knows "def"
        {"qzx123vbnq", {"qzx", "vbnq"}},
        {"unicode html markdown", {}},  // editor words the dictionary lacks
        {"UNICODE Html", {}},
        {"qzxv recieve qzxv", {"qzxv", "recieve", "qzxv"}},
    };
    for (const Case& c : cases) EXPECT_EQ(reported(c.text), c.reported) << c.text;

    const std::vector<MisspelledWord> words = check_spelling(Rope("so Teh\nwrold"), dictionary());
    EXPECT_EQ(words, (std::vector<MisspelledWord>{{"Teh", 3, 6}, {"wrold", 7, 12}}));
}

// The two limits act differently. Text over the byte limit is not examined at all, while too many
// misspellings merely end the list early.
TEST(SpellCheckWords, ExaminesEightMebibytesAtMostAndReportsTenThousandWordsAtMost) {
    std::string text;
    // One byte more than the limit is reserved for the "x" appended later.
    text.reserve(spell_check_byte_limit + 1);
    while (text.size() < spell_check_byte_limit) text += "teh ";
    ASSERT_EQ(text.size(), 8'388'608u);
    const std::vector<MisspelledWord> at_limit = check_spelling(Rope(text), dictionary());
    ASSERT_EQ(at_limit.size(), spell_check_report_limit);
    // Words start four bytes apart, so the 10,000th report starts at 4 * 9,999 = 39,996, which
    // shows that the list is filled from the beginning of the text.
    EXPECT_EQ(at_limit.back().start, 4 * (spell_check_report_limit - 1));
    // A single byte over the limit gives an empty result, not the reports for the part that fits.
    text += "x";
    EXPECT_TRUE(check_spelling(Rope(text), dictionary()).empty());

    // A megabyte without a space is one word, refused without trouble.
    const std::vector<MisspelledWord> long_word = check_spelling(Rope(std::string(1u << 20, 'q')), dictionary());
    ASSERT_EQ(long_word.size(), 1u);
    EXPECT_EQ(long_word[0].end, 1u << 20);

    std::string distinct;
    // Each word with its space takes five bytes and the spellings repeat after 26, so the cap
    // counts occurrences rather than different words. Five words lie beyond it.
    for (int i = 0; i < 10'005; ++i) distinct += "zq" + std::string(1, char('a' + i % 26)) + "q ";
    const std::vector<MisspelledWord> capped = check_spelling(Rope(distinct), dictionary());
    ASSERT_EQ(capped.size(), 10'000u);
    EXPECT_EQ(capped.back().start, 5u * 9'999);
}

TEST(SpellCheckWords, CountsAndCapsThroughTheLimitGiven) {
    const std::string text = "aaz bbz ccz";
    const auto words = split_spell_check_words(text);
    EXPECT_EQ(spell_check_words(text, words, dictionary(), 2).size(), 2u);
    // A limit of zero means no reports, not an unlimited number.
    EXPECT_EQ(spell_check_words(text, words, dictionary(), 0).size(), 0u);
}

TEST(SpellCheckStatus, CountsPossibleMisspellings) {
    EXPECT_EQ(spell_check_status_text(0), "0 possible misspellings");
    EXPECT_EQ(spell_check_status_text(1), "1 possible misspelling");
    EXPECT_EQ(spell_check_status_text(2), "2 possible misspellings");
    // The count is printed without a thousands separator.
    EXPECT_EQ(spell_check_status_text(10'000), "10000 possible misspellings");
}

TEST(SpellCheckWords, KeepsTheEditorWordList) {
    const auto& words = built_in_spell_words();
    // The exact size is pinned, so adding or removing an editor word means changing this number
    // too.
    EXPECT_EQ(words.size(), 116u);
    EXPECT_TRUE(words.contains("a"));
    EXPECT_TRUE(words.contains("your"));
    EXPECT_TRUE(words.contains("unicode"));
}

// An empty folder, an .aff without its .dic, and directories bearing the two file names must all
// end in the same message.
TEST(SpellDictionaryLoad, WithoutAReadableDictionaryGivesTheUnavailableText) {
    const ScratchDir empty;
    const ScratchDir half;
    half.write("en_US.aff", "SET UTF-8\n");
    const ScratchDir folders;
    std::filesystem::create_directories(folders / "en_US.aff");
    std::filesystem::create_directories(folders / "en_US.dic");
    for (const auto* dir : {&empty, &half, &folders}) {
        const auto loaded = SpellDictionary::load({dir->path()});
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), "Spell checking unavailable: no en_US dictionary found");
    }
    // A later folder that has it is used.
    EXPECT_TRUE(SpellDictionary::load({empty.path(), "/usr/share/hunspell"}));
}

struct WorkerRun {
    std::vector<SpellCheckResult> results;
};

// Posts the jobs before the worker starts, then closes the mailbox: the worker wakes once.
WorkerRun run_worker(std::vector<SpellCheckJob> jobs, std::vector<std::filesystem::path> folders) {
    // The single slot holds one job, and a later post replaces the one waiting. Posting everything
    // before the thread starts makes the outcome independent of timing.
    auto ends = make_request_mailbox<SingleSlot, SpellCheckJob>();
    auto [sender, receiver] = make_channel<SpellCheckResult>(unbounded);
    for (SpellCheckJob& job : jobs) ends.mailbox.post(std::move(job));
    // The sender is moved into the worker, which hands it on, hence the mutable lambda. The other
    // captures are references to locals, which stay valid because the thread is joined before this
    // function returns.
    std::jthread worker([&, results = std::move(sender)](std::stop_token stop) mutable {
        run_spell_check_worker(ends.taker, std::move(results), folders, stop);
    });
    { auto gone = std::move(ends.mailbox); }
    // Joining does not request a stop, so the mailbox has to be closed first for the worker to
    // finish. Once it has ended, its results are all in the channel and can be drained without
    // waiting.
    worker.join();
    WorkerRun run;
    while (auto result = receiver.try_recv()) run.results.push_back(std::move(*result));
    return run;
}

TEST(SpellCheckWorker, ChecksOnlyTheNewestJobAndNamesItsDocumentAndRevision) {
    // Both jobs are for document 7. Revision 1 is overwritten in the slot before the worker sees
    // it, so the one result carries revision 2 and the ranges of the second text.
    const WorkerRun run =
        run_worker({{Rope("Teh"), 7, 1}, {Rope("so Teh wrold"), 7, 2}}, SpellDictionary::default_folders());
    ASSERT_EQ(run.results.size(), 1u);
    const SpellCheckResult& result = run.results[0];
    EXPECT_EQ(result.document, 7u);
    EXPECT_EQ(result.revision, 2u);
    EXPECT_FALSE(result.dictionary_missing);
    EXPECT_EQ(result.ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{3, 6}, {7, 12}}));
}

TEST(SpellCheckWorker, WithoutADictionaryMarksNothingAndSaysSo) {
    const ScratchDir empty;
    const WorkerRun run = run_worker({{Rope("Teh wrold"), 3, 9}}, {empty.path()});
    // A result is still sent, with its revision. The flag is what tells a missing dictionary from
    // text without misspellings.
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_TRUE(run.results[0].dictionary_missing);
    EXPECT_TRUE(run.results[0].ranges.empty());
    EXPECT_EQ(run.results[0].revision, 9u);
}

TEST(SpellCheckInspect, PrintsEachReportedWordThenTheCountAndStatus) {
    const ScratchDir dir;
    const auto file = dir.write("note.txt", "Teh caf\xC3\xA9 na\xC3\xAFve wrold is fine.\n");
    const auto out = testing::run_inspect(QM_INSPECT_BINARY, dir, {"spellcheck", file.string()});
    // Finding misspellings is not a failure: the exit status stays 0 with four words reported.
    EXPECT_EQ(out.status, 0) << out.err;
    // Offsets count bytes. The accented letters take two each, so the second word spans 4 to 9 and
    // the third 10 to 16.
    EXPECT_EQ(out.out,
              "{\"start\":0,\"end\":3,\"word\":\"Teh\"}\n"
              "{\"start\":4,\"end\":9,\"word\":\"caf\xC3\xA9\"}\n"  // the dictionary spells it cafe
              "{\"start\":10,\"end\":16,\"word\":\"na\xC3\xAFve\"}\n"
              "{\"start\":17,\"end\":22,\"word\":\"wrold\"}\n"
              "{\"count\":4,\"status\":\"4 possible misspellings\"}\n");

    const auto empty_file = dir.write("empty.txt", "");
    const auto none = testing::run_inspect(QM_INSPECT_BINARY, dir, {"spellcheck", empty_file.string()});
    EXPECT_EQ(none.out, "{\"count\":0,\"status\":\"0 possible misspellings\"}\n");

    const ScratchDir no_dictionary;
    const auto missing = testing::run_inspect(
        QM_INSPECT_BINARY, dir, {"spellcheck", "--dictionary-folder", no_dictionary.path().string(), file.string()});
    // Without a dictionary nothing goes to standard output, not even a zero count, so a reader of
    // the output cannot take it for a finished check.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Spell checking unavailable: no en_US dictionary found\n");
}

}  // namespace
}  // namespace quillmark
