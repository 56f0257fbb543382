#include "quillmark/syntax/syntax_worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "test_random.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

struct Document {
    DocumentId id;
    Rope text;
    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<LinkScanCache> links = std::make_shared<LinkScanCache>();
    LanguageId language = LanguageId::python;

    // The job a request makes: the generation counter moves first, so older jobs go stale.
    SyntaxJob job(bool delayed, std::optional<std::vector<TextDelta>> edits = std::nullopt) {
        SyntaxJob job;
        job.generation_counter = generation;
        job.generation = ++*generation;
        job.text = text;
        job.link_cache = links;
        job.document = id;
        job.delayed = delayed;
        job.language = language;
        job.edits = std::move(edits);
        return job;
    }

    // Edits the text and returns the delta, as the editor reports it.
    TextDelta edit(std::size_t start, std::size_t removed, std::string inserted) {
        TextDelta delta{text.size(), start, removed, inserted};
        text.replace(start, removed, inserted);
        return delta;
    }

    // One to three edits in a row, each removing fewer than `removal` bytes somewhere and
    // inserting one of `pieces`.
    std::vector<TextDelta> random_edits(std::mt19937_64& random, const std::vector<std::string>& pieces,
                                        std::size_t removal) {
        std::vector<TextDelta> deltas;
        const int count = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < count; ++k) {
            const std::size_t at = random() % (text.size() + 1);
            const std::size_t removed = std::min<std::size_t>(random() % removal, text.size() - at);
            deltas.push_back(edit(at, removed, pieces[random() % pieces.size()]));
        }
        return deltas;
    }
};

TEST(SyntaxRequests, EditsWithinTheDelayMergeIntoOneJob) {
    ManualClock clock;
    auto [mailbox, taker] = make_request_mailbox<DocumentId, SyntaxJob>();
    Document doc{1, Rope("abc\n")};
    for (int i = 0; i < 3; ++i) {
        const TextDelta delta = doc.edit(0, 0, "x");
        post_syntax_job(mailbox, doc.job(true, std::vector<TextDelta>{delta}), clock);
        clock.advance(50ms);
    }
    EXPECT_TRUE(taker.take_due(clock.now()).taken.empty());  // 180 ms after the third edit, not before
    clock.advance(130ms);
    auto due = taker.take_due(clock.now());
    ASSERT_EQ(due.taken.size(), 1u);
    const SyntaxJob& job = due.taken[0].request;
    ASSERT_TRUE(job.edits);
    ASSERT_EQ(job.edits->size(), 3u);
    EXPECT_EQ((*job.edits)[0].base_len, 4u);
    EXPECT_EQ((*job.edits)[2].base_len, 6u);
    EXPECT_EQ(job.generation, 3u);
}

TEST(SyntaxRequests, ImmediateRequestOrReplacedTextMakesAFullAnalysis) {
    ManualClock clock;
    auto [mailbox, taker] = make_request_mailbox<DocumentId, SyntaxJob>();
    Document doc{1, Rope("abc\n")};
    post_syntax_job(mailbox, doc.job(true, std::vector<TextDelta>{doc.edit(0, 0, "x")}), clock);
    post_syntax_job(mailbox, doc.job(false), clock);  // a language change: at once, no edits
    auto due = taker.take_due(clock.now());
    ASSERT_EQ(due.taken.size(), 1u);
    EXPECT_FALSE(due.taken[0].request.edits);

    post_syntax_job(mailbox, doc.job(true, std::vector<TextDelta>{doc.edit(0, 0, "y")}), clock);
    doc.text = Rope("replaced entirely\n");
    post_syntax_job(mailbox, doc.job(true, std::vector<TextDelta>{doc.edit(0, 0, "z")}), clock);
    clock.advance(200ms);
    due = taker.take_due(clock.now());
    ASSERT_EQ(due.taken.size(), 1u);
    EXPECT_FALSE(due.taken[0].request.edits);

    EXPECT_TRUE(syntax_edit_can_be_skipped(true, LanguageId::plain_text, false, 0, UrlPreferences{false}));
    EXPECT_FALSE(syntax_edit_can_be_skipped(true, LanguageId::plain_text, false, 0, UrlPreferences{}));
    EXPECT_FALSE(syntax_edit_can_be_skipped(false, LanguageId::plain_text, false, 0, UrlPreferences{false}));
}

TEST(SyntaxWorker, StaleJobsGiveNoResultAndLanguagesDispatch) {
    SyntaxEngine engine;
    Document doc{1, Rope("def f():\n    return 'https://example.org/x'\n")};
    const SyntaxJob first = doc.job(false);
    const SyntaxJob second = doc.job(false);
    EXPECT_FALSE(process_syntax_job(engine, first).has_value());
    const auto result = process_syntax_job(engine, second);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->outcome.has_value());
    // The spans travel split over the lines, as the window draws them.
    ASSERT_TRUE(result->split.has_value());
    EXPECT_GT(result->split->lines.span_count(), 0u);
    ASSERT_EQ(result->links.size(), 1u);

    doc.language = LanguageId::plain_text;
    const auto plain = process_syntax_job(engine, doc.job(false));
    ASSERT_TRUE(plain && plain->outcome);
    EXPECT_TRUE(plain->outcome->highlights.empty());
    EXPECT_EQ(plain->outcome->language, LanguageId::plain_text);
}

TEST(SyntaxWorker, IncrementalLinksMatchAFullScan) {
    const testing::RandomRun run(300);
    std::mt19937_64 random(run.seed);
    const std::vector<std::string> pieces = {"https://a.example/p ", "\n", "x", " ", "ftp://f.example", ".", "(", ")"};
    Document doc{1, Rope("start https://s.example/q end\nsecond line\n")};
    (void)scan_links_for_job(doc.job(false));
    for (int i = 0; i < run.iterations; ++i) {
        const std::vector<TextDelta> deltas = doc.random_edits(random, pieces, 4);
        const auto incremental = scan_links_for_job(doc.job(true, deltas));
        EXPECT_EQ(incremental, find_links_in_document(TextSource(doc.text), UrlPreferences{})) << doc.text.to_string();
    }
}

// Line `line` of `text`, its break included.
std::string line_of_text(const Rope& text, std::size_t line) {
    const std::size_t start = text.line_start(line);
    const std::size_t end = line + 1 < text.line_count() ? text.line_start(line + 1) : text.size();
    return text.substr(start, end - start);
}

// The lines an edit's scan names as rescanned hold every changed byte: the lines before them are
// the text's lines before the edits, and so is every line after them, moved by what the edits
// added or removed.
TEST(SyntaxWorker, TheRescannedLinesHoldEveryChangedLine) {
    const testing::RandomRun run(150);
    std::mt19937_64 random(run.seed);
    const std::vector<std::string> pieces = {"https://a.example/p ", "\n", "x", "", "a\nb\n", "ftp://f.example"};
    Document doc{1, Rope("start https://s.example/q end\nsecond line\nthird\n")};
    (void)scan_links_for_job(doc.job(false));
    for (int i = 0; i < run.iterations; ++i) {
        const Rope before = doc.text;
        const std::vector<TextDelta> deltas = doc.random_edits(random, pieces, 6);
        const LinkScan scan = scan_links_and_lines_for_job(doc.job(true, deltas));
        ASSERT_TRUE(scan.rescanned);
        ASSERT_EQ(scan.rescanned->runs.size(), 1u);
        const LineMend lines = scan.rescanned->runs.front();
        const std::string context = before.to_string() + " -> " + doc.text.to_string();
        ASSERT_EQ(lines.first, lines.previous_first) << context;
        ASSERT_LE(lines.first + lines.count, doc.text.line_count()) << context;
        ASSERT_LE(lines.previous_first + lines.previous_count, before.line_count()) << context;
        for (std::size_t line = 0; line < lines.first; ++line)
            EXPECT_EQ(line_of_text(doc.text, line), line_of_text(before, line)) << context;
        for (std::size_t line = lines.first + lines.count; line < doc.text.line_count(); ++line) {
            const std::size_t earlier = line - lines.count + lines.previous_count;
            ASSERT_LT(earlier, before.line_count()) << context;
            EXPECT_EQ(line_of_text(doc.text, line), line_of_text(before, earlier)) << context;
        }
        EXPECT_EQ(scan.links, find_links_in_document(TextSource(doc.text), UrlPreferences{})) << context;
    }
}

// A plain-text result says which lines an edit changed, against the result it mended, so that
// the window restyles those alone; a text scanned afresh says none.
TEST(SyntaxWorker, APlainTextEditNamesTheLinesItChanged) {
    struct Case {
        const char* name;
        std::size_t start;
        std::size_t removed;
        const char* inserted;
        LineMend lines;
    };
    const Case cases[] = {
        {"a key in the middle line", 14, 0, "x", {1, 1, 1, 1}},
        {"a line break typed", 14, 0, "\n", {1, 2, 1, 1}},
        {"a line break deleted", 10, 1, "", {0, 1, 0, 2}},
        {"a key in the last line, which has no break", 22, 0, "x", {2, 1, 2, 1}},
        {"a key at the end of the text", 23, 0, "x", {2, 1, 2, 1}},
        {"two lines replaced by one", 3, 12, "X", {0, 1, 0, 2}},
    };
    SyntaxEngine engine;
    for (const Case& c : cases) {
        Document doc{1, Rope("first line\nsecond\nthird")};
        doc.language = LanguageId::plain_text;
        const auto whole = process_syntax_job(engine, doc.job(false));
        ASSERT_TRUE(whole) << c.name;
        EXPECT_FALSE(whole->mended_lines) << c.name;
        const auto delta = doc.edit(c.start, c.removed, c.inserted);
        const auto mended = process_syntax_job(engine, doc.job(true, std::vector<TextDelta>{delta}));
        ASSERT_TRUE(mended) << c.name;
        EXPECT_EQ(mended->mended_lines, (MendedLines{whole->generation, {c.lines}})) << c.name;
    }
}

TEST(SyntaxWorker, AStopEndsTheLinkScanAndKeepsNoPartialScan) {
    Document doc{1, Rope("see https://a.example/x\n")};
    std::stop_source stop;
    stop.request_stop();
    SyntaxEngine engine;
    EXPECT_FALSE(process_syntax_job(engine, doc.job(false), stop.get_token()).has_value());
    // With nothing cached, an edit after the stop scans the whole text instead of mending a partial scan.
    const auto delta = doc.edit(0, 0, "x");
    EXPECT_EQ(scan_links_for_job(doc.job(true, std::vector<TextDelta>{delta})), (std::vector<LinkRange>{{5, 24}}));
}

TEST(SyntaxWorker, ServesTheMailboxInDocumentOrderUntilClosed) {
    ManualClock clock;
    auto ends = make_request_mailbox<DocumentId, SyntaxJob>();
    auto [sender, receiver] = make_channel<SyntaxResult>(unbounded);
    // Posted before the worker starts, so one wake finds all three due together.
    std::vector<Document> docs = {{7, Rope("a = 1\n")}, {3, Rope("b = 2\n")}, {5, Rope("c = 3\n")}};
    for (auto& doc : docs) post_syntax_job(ends.mailbox, doc.job(false), clock);
    std::thread worker([&, taker = std::move(ends.taker), sender = std::move(sender)]() mutable {
        run_syntax_worker(taker, std::move(sender), clock);
    });
    std::vector<DocumentId> order;
    for (int i = 0; i < 3; ++i) {
        auto result = receiver.recv();
        ASSERT_TRUE(result);
        order.push_back(result->document);
    }
    EXPECT_EQ(order, (std::vector<DocumentId>{3, 5, 7}));
    { auto gone = std::move(ends.mailbox); }
    worker.join();
}

// A worker waiting for a job due later, on a clock that never moves, stops at once when told,
// with its mailbox still open.
TEST(SyntaxWorker, StopsAtOnceWhenToldWhileAJobIsPending) {
    ManualClock clock;
    auto ends = make_request_mailbox<DocumentId, SyntaxJob>();
    auto [sender, receiver] = make_channel<SyntaxResult>(unbounded);
    Document doc{1, Rope("a = 1\n")};
    post_syntax_job(ends.mailbox, doc.job(true), clock);
    std::jthread worker([&, taker = std::move(ends.taker), sender = std::move(sender)](std::stop_token stop) mutable {
        run_syntax_worker(taker, std::move(sender), clock, stop);
    });
    worker.request_stop();
    worker.join();
    EXPECT_EQ(receiver.try_recv().error(), RecvError::closed) << "no result, and the worker's sender is gone";
}

// The worker wakes for kept trees falling idle with nothing else to do: once its clock has moved
// past the interval, the next job it takes finds them dropped, while an edit just before keeps them.
TEST(SyntaxWorker, DropsTheTreesOfAnIdleLargeText) {
    ManualClock clock;
    auto ends = make_request_mailbox<DocumentId, SyntaxJob>();
    auto [sender, receiver] = make_channel<SyntaxResult>(unbounded);
    Document big{1, Rope("def f(a):\n    return a\n\n")};
    big.language = LanguageId::python;
    const auto parse = std::make_shared<SyntaxParseCache>();
    parse->idle_trees_dropped_from = big.text.size();
    Document other{2, Rope("x = 1\n")};
    const auto post = [&](Document& doc, std::optional<std::vector<TextDelta>> edits = std::nullopt) {
        SyntaxJob job = doc.job(false, std::move(edits));
        if (doc.id == big.id) job.parse_cache = parse;
        post_syntax_job(ends.mailbox, std::move(job), clock);
        auto result = receiver.recv();
        EXPECT_TRUE(result && result->document == doc.id);
        return result;
    };
    const auto kept = [&] {
        std::lock_guard lock(parse->mutex);
        return parse->parse.has_value();
    };
    std::thread worker([&, taker = std::move(ends.taker), sender = std::move(sender)]() mutable {
        run_syntax_worker(taker, std::move(sender), clock);
    });
    (void)post(big);
    clock.advance(idle_trees_kept_for - std::chrono::seconds(1));
    (void)post(other);
    EXPECT_TRUE(kept()) << "within the interval";
    const auto edited = post(big, std::vector<TextDelta>{big.edit(0, 0, "# note\n")});
    EXPECT_TRUE(edited && edited->mended_lines) << "the edit within the interval reparsed the kept trees";
    clock.advance(idle_trees_kept_for);
    (void)post(other);
    EXPECT_FALSE(kept()) << "dropped once idle";
    { auto gone = std::move(ends.mailbox); }
    worker.join();
}

// `unit` repeated to at least `size` bytes.
std::string repeated_to(std::string_view unit, std::size_t size) {
    std::string text;
    while (text.size() < size) text += unit;
    return text;
}

// Half-written C and TOML: most statements broken, so that recovery runs all over the text.
constexpr std::string_view broken_c = "void f(void) {\n    int v = (1 + ;\n    call(a, b;\n    x = ;\n}\n";
constexpr std::string_view broken_toml = "[table\nkey = \nlist = [1, 2,, 3]\ninline = {a = 1,}\nname = \"v\"\n\n";

// What a result shows: its spans line by line, folds, outline, errors, links and mended lines.
void expect_same_result(const SyntaxResult& sliced, const SyntaxResult& whole) {
    ASSERT_TRUE(sliced.outcome && whole.outcome);
    ASSERT_TRUE(sliced.split && whole.split);
    EXPECT_EQ(sliced.split->lines, whole.split->lines);
    EXPECT_EQ(sliced.outcome->folds, whole.outcome->folds);
    EXPECT_EQ(sliced.outcome->outline, whole.outcome->outline);
    EXPECT_EQ(sliced.outcome->has_errors, whole.outcome->has_errors);
    EXPECT_EQ(sliced.outcome->warnings, whole.outcome->warnings);
    EXPECT_EQ(sliced.links, whole.links);
    EXPECT_EQ(sliced.mended_lines.has_value(), whole.mended_lines.has_value());
}

// One document twice over: its jobs through the slices, and the same jobs through an engine of
// its own, uninterrupted, with caches of their own.
struct TwinDocument {
    Document doc;
    std::shared_ptr<SyntaxParseCache> sliced_parse = std::make_shared<SyntaxParseCache>();
    std::shared_ptr<SyntaxParseCache> whole_parse = std::make_shared<SyntaxParseCache>();
    std::shared_ptr<LinkScanCache> whole_links = std::make_shared<LinkScanCache>();

    std::pair<SyntaxJob, SyntaxJob> jobs(std::optional<std::vector<TextDelta>> edits) {
        SyntaxJob sliced = doc.job(edits.has_value(), edits);
        sliced.parse_cache = sliced_parse;
        SyntaxJob whole = sliced;
        whole.parse_cache = whole_parse;
        whole.link_cache = whole_links;
        return {std::move(sliced), std::move(whole)};
    }
};

// A job that falls due during a long analysis runs in its next pause, before the rest of it: the
// small document's result goes out first, and both equal those of uninterrupted runs.
TEST(SyntaxJobSlices, AJobDueDuringALongAnalysisGoesOutBeforeIt) {
    ManualClock clock;
    TwinDocument big{{1, Rope(repeated_to(broken_c, 24 * 1024))}};
    big.doc.language = LanguageId::c;
    TwinDocument small{{2, Rope("[a]\nb = 1\n")}};
    small.doc.language = LanguageId::toml;
    auto [big_job, big_alone] = big.jobs(std::nullopt);
    auto [small_job, small_alone] = small.jobs(std::nullopt);

    std::vector<SyntaxResult> sent;
    SyntaxJobSlices slices(clock, {}, [&](SyntaxResult result) { sent.push_back(std::move(result)); });
    int polls = 0;
    std::optional<SyntaxJob> arriving = std::move(small_job);
    slices.run(std::vector<SyntaxJob>{std::move(big_job)}, [&] {
        ++polls;
        std::vector<SyntaxJob> due;
        if (arriving) due.push_back(*std::exchange(arriving, std::nullopt));
        return due;
    });
    ASSERT_GT(polls, 1) << "the big analysis paused more than once";
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].document, 2u);
    EXPECT_EQ(sent[1].document, 1u);

    SyntaxEngine engine(clock);
    const auto big_whole = process_syntax_job(engine, big_alone, {}, clock);
    const auto small_whole = process_syntax_job(engine, small_alone, {}, clock);
    ASSERT_TRUE(big_whole && small_whole);
    expect_same_result(sent[1], *big_whole);
    expect_same_result(sent[0], *small_whole);
    EXPECT_TRUE(sent[1].outcome->has_errors);
}

// A job with nothing beside it runs on the thread that runs the slices, polled at its pauses but
// starting no thread; one that arrives meanwhile runs elsewhere while the first waits, and the
// first ends where it began.
TEST(SyntaxJobSlices, ALoneJobRunsOnTheCallersThread) {
    ManualClock clock;
    Document big{1, Rope(repeated_to(broken_c, 4 * 1024))};
    big.language = LanguageId::c;
    Document small{2, Rope("[a]\nb = 1\n")};
    small.language = LanguageId::toml;
    std::vector<std::pair<DocumentId, std::thread::id>> sent;
    SyntaxJobSlices slices(
        clock, {}, [&](SyntaxResult result) { sent.emplace_back(result.document, std::this_thread::get_id()); });
    const std::thread::id caller = std::this_thread::get_id();
    int polls = 0;
    slices.run(std::vector<SyntaxJob>{big.job(false)}, [&] {
        ++polls;
        return std::vector<SyntaxJob>{};
    });
    ASSERT_GT(polls, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, caller);

    sent.clear();
    std::optional<SyntaxJob> arriving = small.job(false);
    slices.run(std::vector<SyntaxJob>{big.job(false)}, [&] {
        std::vector<SyntaxJob> due;
        if (arriving) due.push_back(*std::exchange(arriving, std::nullopt));
        return due;
    });
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 2u);
    EXPECT_NE(sent[0].second, caller);
    EXPECT_EQ(sent[1].first, 1u);
    EXPECT_EQ(sent[1].second, caller);
}

// A reparse that runs out of time gives a result that keeps the colours shown (nothing to split,
// and a warning that says so); the trees are gone, and the next job's analysis equals one from
// scratch.
TEST(SyntaxWorker, AParseOutOfTimeKeepsTheColoursShown) {
    ManualClock clock;
    SyntaxEngine engine(clock);
    TwinDocument doc{{1, Rope(repeated_to("int f(int a) {\n    return a; // a\n}\n", 4 * 1024))}};
    doc.doc.language = LanguageId::c;
    auto [first, first_whole] = doc.jobs(std::nullopt);
    ASSERT_TRUE(process_syntax_job(engine, first, {}, clock));
    engine.set_parse_time_limit(0ms);
    auto [stopped_job, stopped_whole] = doc.jobs(std::vector{doc.doc.edit(0, 0, "/*")});
    const auto stopped = process_syntax_job(engine, stopped_job, {}, clock);
    ASSERT_TRUE(stopped && stopped->outcome);
    EXPECT_TRUE(stopped->outcome->keeps_shown);
    EXPECT_FALSE(stopped->split);
    ASSERT_TRUE(stopped->warning);
    EXPECT_EQ(*stopped->warning, "Syntax analysis warning: C parsing stopped after 0 ms; the last highlighting stays");

    engine.set_parse_time_limit(SyntaxEngine::default_parse_time_limit);
    auto [next, next_whole] = doc.jobs(std::vector{doc.doc.edit(doc.doc.text.size(), 0, "*/\n")});
    const auto mended = process_syntax_job(engine, next, {}, clock);
    SyntaxEngine scratch(clock);
    next_whole.parse_cache.reset();
    const auto whole = process_syntax_job(scratch, next_whole, {}, clock);
    ASSERT_TRUE(mended && whole);
    EXPECT_FALSE(mended->outcome->keeps_shown);
    expect_same_result(*mended, *whole);
}

// A parse that waits at its pauses, here a second each on a clock that moves only then, is not
// stopped by its 100 ms limit: the limit bounds its own work.
TEST(SyntaxJobSlices, TimeSpentPausedIsNotChargedToTheParseLimit) {
    ManualClock clock;
    SyntaxEngine engine(clock);
    engine.set_parse_time_limit(100ms);
    int pauses = 0;
    engine.set_pause_point([&] {
        ++pauses;
        clock.advance(1s);
    });
    const std::string text = repeated_to(broken_c, 8 * 1024);
    const auto analysis = run_syntax_analysis(engine, LanguageId::c, TextSource(text));
    ASSERT_TRUE(analysis);
    EXPECT_GT(pauses, 2);
    EXPECT_TRUE(analysis->warnings.empty());
    EXPECT_FALSE(analysis->highlights.empty());
    EXPECT_TRUE(analysis->has_errors);
}

// Random edits of two error-laden documents, each analysis cut at random pauses by the other's
// jobs (and by a newer job of its own document): every result equals that of the same jobs run
// whole, one after another.
TEST(SyntaxJobSlices, SlicedAnalysesOfRandomEditsEqualUninterruptedOnes) {
    const testing::RandomRun run(6);
    std::mt19937_64 random(run.seed);
    ManualClock clock;
    std::vector<TwinDocument> docs;
    docs.push_back({{1, Rope(repeated_to(broken_c, 6 * 1024))}});
    docs[0].doc.language = LanguageId::c;
    docs.push_back({{2, Rope(repeated_to(broken_toml, 4 * 1024))}});
    docs[1].doc.language = LanguageId::toml;
    const std::vector<std::string> pieces = {"(", ")", "{", "}", ";", "=", ",", "[", "]", "x", "\n", " ", "\"", "1"};

    std::vector<SyntaxResult> sent;
    SyntaxJobSlices slices(clock, {}, [&](SyntaxResult result) { sent.push_back(std::move(result)); });
    SyntaxEngine engine(clock);
    const auto edits_of = [&](Document& doc) { return doc.random_edits(random, pieces, 6); };
    int interrupted = 0;
    for (int round = 0; round < run.iterations; ++round) {
        sent.clear();
        // The first document's job runs; the other's arrives at a random pause, then sometimes a
        // newer job of the first document's own.
        const std::size_t first = random() % 2;
        TwinDocument& runner = docs[first];
        TwinDocument& other = docs[1 - first];
        auto [runner_job, runner_whole] = runner.jobs(round == 0 ? std::nullopt : std::optional(edits_of(runner.doc)));
        auto [other_job, other_whole] = other.jobs(round == 0 ? std::nullopt : std::optional(edits_of(other.doc)));
        std::vector<SyntaxJob> wholes = {runner_whole};
        // Each job is made as it arrives, so that the one running is not stale before it starts.
        std::vector<std::function<SyntaxJob()>> later;
        later.emplace_back([&, job = std::move(other_job), whole = std::move(other_whole)] {
            wholes.push_back(whole);
            return job;
        });
        if (random() % 2 == 0) {
            later.emplace_back([&, edits = edits_of(runner.doc)] {
                auto [job, whole] = runner.jobs(edits);
                wholes.push_back(std::move(whole));
                return job;
            });
        }
        const int arrive_at = 1 + static_cast<int>(random() % 40);
        int polls = 0;
        std::size_t handed = 0;
        const auto poll = [&] {
            std::vector<SyntaxJob> due;
            if (++polls >= arrive_at && handed < later.size()) due.push_back(later[handed++]());
            return due;
        };
        slices.run(std::vector<SyntaxJob>{std::move(runner_job)}, poll);
        if (handed > 0) ++interrupted;
        if (handed < later.size()) {
            std::vector<SyntaxJob> rest;
            for (; handed < later.size(); ++handed) rest.push_back(later[handed]());
            std::ranges::sort(rest, {}, &SyntaxJob::document);
            slices.run(std::move(rest), [] { return std::vector<SyntaxJob>{}; });
        }
        // Uninterrupted, in the same order per document: every job of a document sees the caches
        // its earlier jobs left, whether or not it was stale by then.
        std::map<std::pair<DocumentId, std::uint64_t>, SyntaxResult> whole_results;
        for (const SyntaxJob& job : wholes) {
            SyntaxJob fresh = job;
            fresh.generation_counter.reset();
            auto result = process_syntax_job(engine, fresh, {}, clock);
            ASSERT_TRUE(result);
            whole_results.emplace(std::pair(job.document, job.generation), std::move(*result));
        }
        for (const SyntaxResult& result : sent) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", document " << result.document);
            const auto found = whole_results.find({result.document, result.generation});
            ASSERT_NE(found, whole_results.end());
            expect_same_result(result, found->second);
        }
        // The newest job of each document gave a result.
        for (const TwinDocument& doc : docs) {
            EXPECT_TRUE(std::ranges::any_of(sent,
                                            [&](const SyntaxResult& r) {
                                                return r.document == doc.doc.id &&
                                                       r.generation == doc.doc.generation->load();
                                            }))
                << "round " << round;
        }
    }
    EXPECT_GT(interrupted, 0) << "some analysis gave way to a job that arrived during it";
}

}  // namespace
}  // namespace quillmark
