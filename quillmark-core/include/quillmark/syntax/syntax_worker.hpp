// The syntax requests of open documents and the worker that answers them. The window thread
// posts a `SyntaxJob` per document into a request mailbox (edits 180 ms later, everything else at
// once; a newer request replaces an untaken one and merges its edits); the worker takes due jobs
// in ascending document order, drops stale ones by generation, finds clickable links (rescanning
// only the lines an edit touched) and runs the analysis of the document's language, in slices:
// jobs that fall due during a long analysis run before the rest of it, the newest first.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/request_mailbox.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/languages/user_language.hpp"
#include "quillmark/preferences/editor_preferences.hpp"
#include "quillmark/syntax/document_syntax_state.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/syntax/url_detection.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

inline constexpr std::chrono::milliseconds syntax_edit_delay{180};

// One change of a document's text: [start, start + removed) of a text of `base_len` bytes
// replaced by `inserted`.
struct TextDelta {
    std::size_t base_len = 0;
    std::size_t start = 0;
    std::size_t removed = 0;
    std::string inserted;
};

// The worker's memory of a document's last link scan; shared by all jobs of the document.
struct LinkScanCache {
    struct Scan {
        UrlPreferences options;
        std::vector<LinkRange> links;
        Rope text;
        std::uint64_t generation = 0;  // of the job that scanned it
    };
    std::mutex mutex;
    std::optional<Scan> scan;
};

// From this size on, a text's shown lines go out before the rest of its analysis.
inline constexpr std::size_t shown_first_bytes = std::size_t{1} << 20;

// How long a large text's parse trees stay after its last analysis: long enough that a file opened
// to be edited is still held when the user starts typing, short enough that one only read gives
// the memory back soon.
inline constexpr std::chrono::seconds idle_trees_kept_for{60};

// The worker's memory of a document's last grammar parse; shared by all jobs of the document, so
// its trees are freed once the document and its last job are gone.
struct SyntaxParseCache {
    struct Parse {
        Rope text;  // the text the trees describe
        SyntaxTrees trees;
        std::uint64_t generation = 0;  // of the job whose analysis built them
    };
    std::mutex mutex;
    std::optional<Parse> parse;
    // The trees of a text take thirty to fifty times its size and serve only the reparse after an
    // edit: those of a text of this size or more are dropped once the document has had no analysis
    // for `idle_trees_kept_for` (see `SyntaxJobSlices::drop_idle_trees`), and a batch of more than
    // `most_edits_kept` edits spread over half the text or more (a Replace All) keeps none at all.
    // The document's next edit then parses it afresh, and its trees stay again.
    std::size_t idle_trees_dropped_from = shown_first_bytes;
    static constexpr std::size_t most_edits_kept = 64;
};

struct SyntaxJob {
    UrlPreferences link_options;
    std::optional<UserLanguage> user_language;
    std::optional<std::vector<TextDelta>> edits;  // none: a full analysis
    std::shared_ptr<std::atomic<std::uint64_t>> generation_counter;
    Rope text;
    std::shared_ptr<LinkScanCache> link_cache;
    std::shared_ptr<SyntaxParseCache> parse_cache;  // none: every analysis parses from scratch
    // The lines the document's views show (inclusive, in order): a large text's analysis hands
    // their spans over first.
    std::vector<std::pair<std::size_t, std::size_t>> shown_lines;
    DocumentId document = 0;
    std::uint64_t generation = 0;
    bool delayed = false;
    LanguageId language = LanguageId::plain_text;
};

// The lines of a result whose spans differ from those of the document's result before it (of
// `base_generation`), run by run (see `LineMend`). Every other line's spans are that result's,
// moved with the edits.
struct MendedLines {
    std::uint64_t base_generation = 0;
    std::vector<LineMend> runs;
    friend bool operator==(const MendedLines&, const MendedLines&) = default;
};

struct SyntaxResult {
    UrlPreferences link_options;
    std::vector<LinkRange> links;
    std::expected<SyntaxAnalysis, std::string> outcome;  // or the failure text
    std::optional<std::string> warning;                  // limits hit, joined with "; "
    Rope text;
    DocumentId document = 0;
    std::uint64_t generation = 0;
    // The outcome's spans split over the text's lines and the links over theirs, prepared here so
    // that applying the result costs the window thread little. A mended outcome holds only the
    // spans of the lines it redid (see `line_mends`); its split holds every line.
    std::optional<SplitSyntaxSpans> split;
    LineSpanMap link_spans;
    // Set when the analysis mended the previous one instead of redoing it.
    std::optional<MendedLines> mended_lines;
    // Set on the result that goes out first, with the shown lines (and those of the edits) as the
    // whole analysis will have them and every other line's spans as before; its outcome holds no
    // spans, folds or symbols, only the language and whether the parser found errors. The whole
    // result of the same job follows.
    bool shown_only = false;
};

using SyntaxMailbox = RequestMailbox<DocumentId, SyntaxJob>;
using SyntaxTaker = MailboxTaker<DocumentId, SyntaxJob>;

// True when an edit cannot change any highlight, fold, link or hidden range, so nothing is posted.
[[nodiscard]] bool syntax_edit_can_be_skipped(bool delayed, LanguageId language, bool has_user_language,
                                              std::size_t hidden_lines, const UrlPreferences& links);

// Folds the edits of an untaken job into the newer one (which replaces it).
void merge_pending_syntax_edits(SyntaxJob& newer, SyntaxJob&& older);

// Posts the job, due now or, for an edit, `syntax_edit_delay` later.
void post_syntax_job(SyntaxMailbox& mailbox, SyntaxJob job, const Clock& clock);

// The links of the job's text: an incremental update of the cached scan when the job carries
// edits that apply to it, else a full scan; the cache then holds the new scan. A stopped full scan
// leaves the cache empty, so a partial scan is never taken for the document's links.
[[nodiscard]] std::vector<LinkRange> scan_links_for_job(const SyntaxJob& job, const std::stop_token& stop = {});

// A scan's links, and when it only rescanned the lines of the job's edits, those lines as one run
// against the scan of `base_generation` it started from.
struct LinkScan {
    std::vector<LinkRange> links;
    std::optional<MendedLines> rescanned;
};
[[nodiscard]] LinkScan scan_links_and_lines_for_job(const SyntaxJob& job, const std::stop_token& stop = {});

// The analysis of the job's text in its language: a reparse of the cached trees when the job's
// edits lead from the cached text to the job's text, else a parse from scratch; the cache then
// holds the new trees (see `idle_trees_dropped_from`). Either way the result is that of a parse from
// scratch.
[[nodiscard]] std::expected<SyntaxAnalysis, SyntaxAnalysisError> analyse_syntax_for_job(SyntaxEngine& engine,
                                                                                        const SyntaxJob& job);

// The analysis of a job as `analyse_syntax_for_job` gives it, with its spans split over the text's
// lines: where the analysis mended the cached one, only the lines it redid were split afresh, the
// others come from the cached trees' split (and `mended_lines` says which).
struct SplitSyntaxAnalysis {
    std::expected<SyntaxAnalysis, SyntaxAnalysisError> analysis;
    std::optional<SplitSyntaxSpans> split;  // with every successful analysis
    std::optional<MendedLines> mended_lines;
};
// With `shown`, a large text's shown lines go out first through it.
[[nodiscard]] SplitSyntaxAnalysis analyse_and_split_for_job(
    SyntaxEngine& engine, const SyntaxJob& job,
    const std::function<void(const SplitSyntaxSpans&, bool has_errors)>& shown = {});

// The result of one job, or none when a newer request for its document exists or `stop` asked.
// The deadlines of a user-defined language's analysis are read from `clock`.
// A large text's shown lines go out first through `early` when it is given.
[[nodiscard]] std::optional<SyntaxResult> process_syntax_job(SyntaxEngine& engine, const SyntaxJob& job,
                                                             const std::stop_token& stop = {},
                                                             const Clock& clock = system_clock(),
                                                             const std::function<void(SyntaxResult)>& early = {});

// Runs syntax jobs so that one document's analysis never holds another's first colours back for
// long. Each job has an engine of its own, and only one runs at a time: at the pause points of its
// analysis (see `SyntaxEngine::set_pause_point`) the running job asks for jobs that fell due
// meanwhile and, when there are any, waits while they run, the newest first, then resumes where it
// stopped; so its result is that of an uninterrupted run. A job that nothing waits beside runs on
// the caller's thread; the first job to arrive during it starts a thread that goes on with the
// waiting ones, and a job started while others wait gets a thread of its own. A job for a document
// whose older job is waiting runs after that one ends (it holds the document's caches).
class SyntaxJobSlices {
public:
    using Send = std::function<void(SyntaxResult)>;
    // The jobs due since the last call, in ascending document order; called by the running job.
    using Poll = std::function<std::vector<SyntaxJob>()>;

    SyntaxJobSlices(const Clock& clock, std::stop_token stop, Send send);
    ~SyntaxJobSlices();
    SyntaxJobSlices(const SyntaxJobSlices&) = delete;
    SyntaxJobSlices& operator=(const SyntaxJobSlices&) = delete;

    // Runs `jobs` in order, and what `poll` hands over meanwhile, until every one has ended. A job
    // already stale when its turn comes gives no result; once `stop` asks, none do.
    void run(std::vector<SyntaxJob> jobs, const Poll& poll);

    // Frees the trees of every large text whose last analysis here is `idle_trees_kept_for` or more
    // ago on the clock; called between runs.
    void drop_idle_trees();
    // When the next kept trees fall idle; none while no large text's trees are kept.
    [[nodiscard]] std::optional<Instant> next_idle_trees();

    struct Task;

private:
    // A large text's trees as its last analysis here left them.
    struct KeptTrees {
        std::weak_ptr<SyntaxParseCache> cache;
        std::uint64_t generation = 0;
        Instant idle_at;
    };
    void keep_trees(const SyntaxJob& job);

    void push(std::vector<SyntaxJob> jobs);
    void take_turn(Task& task);
    void pause(Task& task, const Poll& poll);
    void finish(Task& task, const Poll& poll);

    const Clock& clock_;
    std::stop_token stop_;
    Send send_;
    std::mutex mutex_;
    std::condition_variable turn_;                        // a task took or gave back its turn
    std::vector<std::unique_ptr<Task>> waiting_;          // the next to run last
    std::vector<std::unique_ptr<SyntaxEngine>> engines_;  // idle, kept with their compiled queries
    std::vector<KeptTrees> kept_;                         // one per parse cache, under mutex_
};

// The worker body: serves the mailbox until every posting side is gone or `stop` asks; a stop also
// ends a running parse. Parse deadlines and due instants come from `clock`.
void run_syntax_worker(SyntaxTaker& taker, Sender<SyntaxResult> results, const Clock& clock,
                       const std::stop_token& stop = {});

}  // namespace quillmark
