#include "quillmark/syntax/syntax_worker.hpp"

#include <gtest/gtest.h>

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
        std::vector<TextDelta> deltas;
        const int count = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < count; ++k) {
            const std::size_t at = random() % (doc.text.size() + 1);
            const std::size_t removed = std::min<std::size_t>(random() % 4, doc.text.size() - at);
            deltas.push_back(doc.edit(at, removed, pieces[random() % pieces.size()]));
        }
        const auto incremental = scan_links_for_job(doc.job(true, deltas));
        EXPECT_EQ(incremental, find_links_in_document(TextSource(doc.text), UrlPreferences{})) << doc.text.to_string();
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

}  // namespace
}  // namespace quillmark
