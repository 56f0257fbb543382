#include "quillmark/syntax/syntax_worker.hpp"

#include <algorithm>
#include <iterator>
#include <thread>

#include "quillmark/base/free_memory.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/syntax/user_language_pass.hpp"

namespace quillmark {

namespace {

// The start of the line that holds pos.
std::size_t line_start_of(const Rope& text, std::size_t pos) { return text.line_start(text.line_of(pos)); }

// The start of the line after the one that holds pos, or the end of the text.
std::size_t next_line_start(const Rope& text, std::size_t pos) {
    const std::size_t line = text.line_of(pos);
    return line + 1 < text.line_count() ? text.line_start(line + 1) : text.size();
}

void sort_by_start(std::vector<LinkRange>& links) { std::ranges::stable_sort(links, {}, &LinkRange::start); }

// The cached scan with the deltas applied, and the lines they touched as one run: the lines of
// the run are rescanned; every link outside it is the cached one, moved with the edits.
struct UpdatedLinks {
    std::vector<LinkRange> links;
    LineMend lines;
};

// Applies the deltas to the cached scan; none when a delta does not fit the text it is given.
std::optional<UpdatedLinks> update_links(const LinkScanCache::Scan& cached, const SyntaxJob& job) {
    Rope text = cached.text;
    std::vector<LinkRange> links = cached.links;
    // The bytes the edits touched so far, in the edited text and in the cached one; the text
    // before them is the same in both.
    std::optional<std::pair<std::size_t, std::size_t>> touched;
    std::size_t touched_before_end = 0;
    for (const TextDelta& delta : *job.edits) {
        if (delta.base_len != text.size() || delta.start + delta.removed > text.size()) return std::nullopt;
        const std::size_t s = delta.start;
        const std::size_t e = delta.start + delta.removed;
        const std::size_t n = delta.inserted.size();
        const std::size_t old_size = text.size();
        const std::size_t old_first = line_start_of(text, s);
        const std::size_t old_after = std::min(old_size, next_line_start(text, e));
        if (!touched) {
            touched = std::pair{s, e};
            touched_before_end = e;
        } else {
            auto& [from, to] = *touched;
            if (e > to) {
                touched_before_end += e - to;
                to = e;
            }
            from = std::min(from, s);
        }
        touched->second = touched->second - delta.removed + n;
        text.replace(s, delta.removed, delta.inserted);
        const std::size_t length = text.size();
        const std::size_t new_first = line_start_of(text, std::min(length, s));
        const std::size_t new_after = std::min(length, next_line_start(text, std::min(length, s + n)));

        std::vector<LinkRange> kept;
        for (const LinkRange& link : links) {
            if (link.end <= old_first) {
                kept.push_back(link);
            } else if (link.start >= old_after) {
                // Entirely after the change: shifted by what the change added or removed.
                kept.push_back({link.start - delta.removed + n, link.end - delta.removed + n});
            }
        }
        const auto found = find_links_in_range(TextSource(text), new_first, new_after, job.link_options);
        kept.insert(kept.end(), found.begin(), found.end());
        sort_by_start(kept);
        links = std::move(kept);
    }
    if (text.size() != job.text.size()) return std::nullopt;
    UpdatedLinks updated{std::move(links), {}};
    if (touched) {
        // The lines holding the touched bytes, ends included: the rest of the last one follows them
        // unchanged, and so does every line after it.
        LineMend& lines = updated.lines;
        lines.first = text.line_of(touched->first);
        lines.count = text.line_of(touched->second) - lines.first + 1;
        lines.previous_first = lines.first;
        lines.previous_count = cached.text.line_of(touched_before_end) - lines.first + 1;
    }
    return updated;
}

// Whether each delta fits the text the ones before it leave, by its sizes alone.
bool edits_fit(std::size_t size, const std::vector<TextDelta>& edits) {
    for (const TextDelta& delta : edits) {
        if (delta.base_len != size || delta.start > size || delta.removed > size - delta.start) return false;
        size = size - delta.removed + delta.inserted.size();
    }
    return true;
}

// Whether the edits are a batch that went through the text (see `SyntaxParseCache`). Each delta's
// place is in the text the ones before it left, which is near enough to tell a spread.
bool spread_batch(const std::vector<TextDelta>& edits, std::size_t size) {
    if (edits.size() <= SyntaxParseCache::most_edits_kept) return false;
    std::size_t first = size, last = 0;
    for (const TextDelta& delta : edits) {
        first = std::min(first, delta.start);
        last = std::max(last, delta.start + delta.inserted.size());
    }
    return last > first && 2 * (last - first) >= size;
}

std::string join_warnings(std::vector<std::string> warnings) {
    std::ranges::sort(warnings);
    warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
    std::string joined;
    for (const auto& warning : warnings) {
        if (!joined.empty()) joined += "; ";
        joined += warning;
    }
    return joined;
}

}  // namespace

bool syntax_edit_can_be_skipped(bool delayed, LanguageId language, bool has_user_language, std::size_t hidden_lines,
                                const UrlPreferences& links) {
    return delayed && language == LanguageId::plain_text && !has_user_language && hidden_lines == 0 && !links.enabled;
}

void merge_pending_syntax_edits(SyntaxJob& newer, SyntaxJob&& older) {
    // A full analysis stays full; edits join only when the newer ones start from the older text.
    if (!older.edits || !newer.edits || newer.edits->empty() || newer.edits->front().base_len != older.text.size()) {
        newer.edits.reset();
        return;
    }
    std::vector<TextDelta> joined = std::move(*older.edits);
    joined.insert(joined.end(), std::make_move_iterator(newer.edits->begin()),
                  std::make_move_iterator(newer.edits->end()));
    newer.edits = std::move(joined);
}

void post_syntax_job(SyntaxMailbox& mailbox, SyntaxJob job, const Clock& clock) {
    const Instant due =
        job.delayed ? clock.now() + std::chrono::duration_cast<Duration>(syntax_edit_delay) : clock.now();
    const DocumentId document = job.document;
    mailbox.post(document, std::move(job), due,
                 [](SyntaxJob& newer, SyntaxJob&& older) { merge_pending_syntax_edits(newer, std::move(older)); });
}

LinkScan scan_links_and_lines_for_job(const SyntaxJob& job, const std::stop_token& stop) {
    LinkScan scan;
    std::lock_guard lock(job.link_cache->mutex);
    auto& cache = job.link_cache->scan;
    std::optional<UpdatedLinks> updated;
    // Each edit rescans its lines but moves every link after it: a large batch scans afresh.
    constexpr std::size_t most_link_edits = 64;
    if (cache && job.edits && job.edits->size() <= most_link_edits && cache->options == job.link_options)
        updated = update_links(*cache, job);
    if (updated) {
        scan.links = std::move(updated->links);
        scan.rescanned = MendedLines{cache->generation, {updated->lines}};
    } else {
        scan.links = find_links_in_document(TextSource(job.text), job.link_options, stop);
    }
    if (stop.stop_requested()) {
        cache.reset();
        scan.rescanned.reset();
        return scan;
    }
    cache = LinkScanCache::Scan{job.link_options, scan.links, job.text, job.generation};
    return scan;
}

std::vector<LinkRange> scan_links_for_job(const SyntaxJob& job, const std::stop_token& stop) {
    return scan_links_and_lines_for_job(job, stop).links;
}

namespace {

enum class SplitSpans : std::uint8_t { no, yes };

SplitSyntaxAnalysis analyse_for_job(SyntaxEngine& engine, const SyntaxJob& job, SplitSpans split_spans,
                                    const std::function<void(const SplitSyntaxSpans&, bool)>& deliver = {}) {
    const TextSource text(job.text);
    SplitSyntaxAnalysis out;
    const auto split_whole = [&] {
        // An analysis that keeps the colours shown has nothing to split.
        if (split_spans == SplitSpans::yes && out.analysis && !out.analysis->keeps_shown)
            out.split = split_syntax_spans(text, *out.analysis);
    };
    if (!job.parse_cache) {
        out.analysis = run_syntax_analysis(engine, job.language, text);
        split_whole();
        return out;
    }
    std::lock_guard lock(job.parse_cache->mutex);
    auto& cached = job.parse_cache->parse;
    SyntaxTrees trees;
    std::uint64_t base = 0;
    // The trees are told of the edits as the text is replayed through them, once; edits that do not
    // lead to exactly the job's text leave trees that fit no text, which are dropped for a parse
    // from scratch.
    if (cached && job.edits && !cached->trees.empty() && cached->trees.language() == job.language &&
        edits_fit(cached->text.size(), *job.edits)) {
        Rope before = std::move(cached->text);
        for (const TextDelta& delta : *job.edits) {
            cached->trees.edit(before, delta.start, delta.removed, delta.inserted);
            before.replace(delta.start, delta.removed, delta.inserted);
        }
        if (before == job.text) {
            trees = std::move(cached->trees);
            base = cached->generation;
        }
    }
    cached.reset();
    std::optional<ShownLines> shown;
    if (deliver && !job.shown_lines.empty() && job.text.size() >= shown_first_bytes)
        shown = ShownLines{job.shown_lines, deliver};
    out.analysis = run_syntax_analysis(engine, job.language, text, trees, shown ? &*shown : nullptr);
    if (split_spans == SplitSpans::yes && out.analysis) {
        // Kept trees hold their analysis's spans split over lines, mended where the analysis was.
        if (const SplitSyntaxSpans* split = trees.split()) {
            out.split = *split;
            if (out.analysis->line_mends) out.mended_lines = MendedLines{base, *out.analysis->line_mends};
        } else {
            split_whole();
        }
    }
    const bool replaced_all = job.edits && spread_batch(*job.edits, job.text.size());
    if (!trees.empty() && (!replaced_all || job.text.size() < job.parse_cache->idle_trees_dropped_from)) {
        cached = SyntaxParseCache::Parse{job.text, std::move(trees), job.generation};
    } else if (job.text.size() >= shown_first_bytes) {
        // The result goes out while the trees of a large text are freed.
        engine.release(std::move(trees));
    }
    return out;
}

}  // namespace

std::expected<SyntaxAnalysis, SyntaxAnalysisError> analyse_syntax_for_job(SyntaxEngine& engine, const SyntaxJob& job) {
    return analyse_for_job(engine, job, SplitSpans::no).analysis;
}

SplitSyntaxAnalysis analyse_and_split_for_job(SyntaxEngine& engine, const SyntaxJob& job,
                                              const std::function<void(const SplitSyntaxSpans&, bool)>& shown) {
    return analyse_for_job(engine, job, SplitSpans::yes, shown);
}

std::optional<SyntaxResult> process_syntax_job(SyntaxEngine& engine, const SyntaxJob& job, const std::stop_token& stop,
                                               const Clock& clock, const std::function<void(SyntaxResult)>& early) {
    if (job.generation_counter && job.generation_counter->load() != job.generation) return std::nullopt;
    SyntaxResult result{job.link_options, {}, SyntaxAnalysis{}, std::nullopt, job.text, job.document, job.generation};
    const TextSource text(job.text);
    // A large text's scan for links (a batch of edits scans afresh) runs alongside its grammar
    // analysis; the results wait for it.
    const bool analysed = !job.user_language && job.language != LanguageId::plain_text;
    std::optional<std::jthread> scanner;
    if (analysed && job.text.size() >= shown_first_bytes) {
        auto started = spawn_named_worker("quillmark-links",
                                          [&](std::stop_token) { result.links = scan_links_for_job(job, stop); });
        if (started) scanner = std::move(*started);
    }
    if (!scanner) {
        LinkScan scan = scan_links_and_lines_for_job(job, stop);
        result.links = std::move(scan.links);
        // Plain text has no spans but its links: only the lines rescanned for them changed.
        if (!analysed && !job.user_language) result.mended_lines = std::move(scan.rescanned);
    }
    // Once the scan is joined its links are placed; a scan made here was placed below.
    const auto await_links = [&] {
        if (!scanner) return;
        scanner->join();
        scanner.reset();
        if (!stop.stop_requested()) result.link_spans = link_spans_from_ranges(text, result.links);
    };
    // Scanning a large text for links takes a while; a worker told to stop ends here.
    if (!scanner) {
        if (stop.stop_requested()) return std::nullopt;
        result.link_spans = link_spans_from_ranges(text, result.links);
    }
    const auto send_shown = [&](const SplitSyntaxSpans& spans, bool has_errors) {
        await_links();
        if (stop.stop_requested()) return;
        SyntaxAnalysis outcome;
        outcome.language = job.language;
        outcome.has_errors = has_errors;
        SyntaxResult first{result.link_options, result.links,  std::move(outcome), std::nullopt, job.text,
                           job.document,        job.generation};
        first.split = spans;
        first.link_spans = result.link_spans;
        first.shown_only = true;
        early(std::move(first));
    };
    if (job.user_language) {
        // Past the scan limit the pass does no work, so the text is not copied for it either.
        SyntaxAnalysis analysis = job.text.size() > udl_scan_limit
                                      ? skipped_user_language_analysis(*job.user_language)
                                      : run_user_language_pass(*job.user_language, job.text.to_string(), clock);
        if (!analysis.warnings.empty()) result.warning = join_warnings(analysis.warnings);
        result.outcome = std::move(analysis);
    } else if (analysed) {
        SplitSyntaxAnalysis analysis =
            analyse_and_split_for_job(engine, job, early ? std::function(send_shown) : nullptr);
        if (analysis.analysis) {
            if (!analysis.analysis->warnings.empty()) result.warning = join_warnings(analysis.analysis->warnings);
            result.outcome = std::move(*analysis.analysis);
            result.split = std::move(analysis.split);
            result.mended_lines = std::move(analysis.mended_lines);
            // The window draws the split spans; a large text's whole list would only wait to be freed.
            if (result.split) std::vector<HighlightSpan>().swap(result.outcome->highlights);
        } else {
            result.outcome = std::unexpected(analysis.analysis.error().message());
        }
    }
    await_links();
    // A worker told to stop during the analysis drops its result rather than splitting it.
    if (stop.stop_requested()) return std::nullopt;
    if (result.outcome && !result.split && !result.outcome->keeps_shown)
        result.split = split_syntax_spans(text, *result.outcome);
    return result;
}

struct SyntaxJobSlices::Task {
    SyntaxJob job;
    std::unique_ptr<SyntaxEngine> engine;
    std::optional<std::jthread> thread;  // none while it runs on the thread that took it
    std::vector<SyntaxJob> arrived;      // taken at its last pause, to run before it goes on
    bool started = false;
    bool whole = false;  // runs through without pausing: no thread could be started for it
    bool has_turn = false;
    bool ended = false;
};

SyntaxJobSlices::SyntaxJobSlices(const Clock& clock, std::stop_token stop, Send send)
    : clock_(clock), stop_(std::move(stop)), send_(std::move(send)) {}

SyntaxJobSlices::~SyntaxJobSlices() = default;

void SyntaxJobSlices::push(std::vector<SyntaxJob> jobs) {
    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) {
        // A started job of the same document holds its caches: it goes on just before this one.
        const auto holder = std::ranges::find_if(waiting_, [&](const std::unique_ptr<Task>& task) {
            return task->started && task->job.document == job->document;
        });
        std::unique_ptr<Task> held;
        if (holder != waiting_.end()) {
            held = std::move(*holder);
            waiting_.erase(holder);
        }
        waiting_.push_back(std::make_unique<Task>());
        waiting_.back()->job = std::move(*job);
        if (held) waiting_.push_back(std::move(held));
    }
}

void SyntaxJobSlices::take_turn(Task& task) {
    std::unique_lock lock(mutex_);
    task.has_turn = true;
    turn_.notify_all();
    turn_.wait(lock, [&] { return !task.has_turn; });
}

void SyntaxJobSlices::pause(Task& task, const Poll& poll) {
    if (stop_.stop_requested()) return;
    std::vector<SyntaxJob> arrived = poll();
    if (arrived.empty()) return;
    std::unique_lock lock(mutex_);
    task.arrived = std::move(arrived);
    task.has_turn = false;
    turn_.notify_all();
    turn_.wait(lock, [&] { return task.has_turn; });
}

void SyntaxJobSlices::finish(Task& task, const Poll& poll) {
    SyntaxEngine& engine = *task.engine;
    // A job without a thread of its own runs on the thread that took it, which waits in `run` for
    // the jobs it hands over: while the job still waits among them, the first arrival starts a
    // thread that goes on with them, and from then on the job waits for its turns like the others.
    std::optional<std::jthread> successor;
    const auto pause_here = [&] {
        if (successor) return pause(task, poll);
        if (stop_.stop_requested()) return;
        std::vector<SyntaxJob> arrived = poll();
        if (arrived.empty()) return;
        std::unique_lock lock(mutex_);
        push(std::move(arrived));
        auto started = spawn_named_worker("quillmark-slice", [this, &poll](std::stop_token) { run({}, poll); });
        // Without a second thread the job goes on here, and the arrivals wait for it.
        if (!started) return;
        successor = std::move(*started);
        turn_.wait(lock, [&] { return task.has_turn; });
    };
    if (task.thread) {
        engine.set_pause_point([this, &task, &poll] { pause(task, poll); });
    } else if (!task.whole) {
        engine.set_pause_point(pause_here);
    }
    const auto early = [&](SyntaxResult shown) { send_(std::move(shown)); };
    auto result = process_syntax_job(engine, task.job, stop_, clock_, early);
    engine.set_pause_point({});
    // A large text's whole analysis freed the trees of the one before it and its own passes' lists.
    const bool whole = result && !result->mended_lines && task.job.text.size() >= shown_first_bytes;
    if (result) keep_trees(task.job);
    if (result) send_(std::move(*result));
    if (whole) release_free_memory();
    if (!successor) return;
    {
        std::lock_guard lock(mutex_);
        task.ended = true;
        task.has_turn = false;
        turn_.notify_all();
    }
    // The successor returns once every job it went on with has ended, this one included.
    successor->join();
}

void SyntaxJobSlices::keep_trees(const SyntaxJob& job) {
    if (!job.parse_cache || job.text.size() < job.parse_cache->idle_trees_dropped_from) return;
    const Instant idle_at = clock_.now() + std::chrono::duration_cast<Duration>(idle_trees_kept_for);
    std::lock_guard lock(mutex_);
    const auto same =
        std::ranges::find_if(kept_, [&](const KeptTrees& kept) { return kept.cache.lock() == job.parse_cache; });
    if (same != kept_.end()) {
        *same = {job.parse_cache, job.generation, idle_at};
    } else {
        kept_.push_back({job.parse_cache, job.generation, idle_at});
    }
}

void SyntaxJobSlices::drop_idle_trees() {
    std::vector<KeptTrees> idle;
    {
        // A running analysis holds its cache while it pauses, which takes this lock: the caches are
        // locked only after it is let go.
        std::lock_guard lock(mutex_);
        const Instant now = clock_.now();
        const auto from =
            std::partition(kept_.begin(), kept_.end(), [&](const KeptTrees& kept) { return kept.idle_at > now; });
        idle.assign(std::make_move_iterator(from), std::make_move_iterator(kept_.end()));
        kept_.erase(from, kept_.end());
    }
    std::vector<SyntaxParseCache::Parse> dropped;
    for (const KeptTrees& kept : idle) {
        const auto cache = kept.cache.lock();
        if (!cache) continue;
        std::lock_guard lock(cache->mutex);
        // Trees a later analysis built are timed by its own entry, or not at all.
        if (cache->parse && cache->parse->generation == kept.generation)
            dropped.push_back(std::move(*std::exchange(cache->parse, std::nullopt)));
    }
    if (dropped.empty()) return;
    dropped.clear();
    release_free_memory();
}

std::optional<Instant> SyntaxJobSlices::next_idle_trees() {
    std::lock_guard lock(mutex_);
    const auto first = std::ranges::min_element(kept_, {}, &KeptTrees::idle_at);
    if (first == kept_.end()) return std::nullopt;
    return first->idle_at;
}

void SyntaxJobSlices::run(std::vector<SyntaxJob> jobs, const Poll& poll) {
    push(std::move(jobs));
    while (!waiting_.empty()) {
        std::unique_ptr<Task> task = std::move(waiting_.back());
        waiting_.pop_back();
        if (!task->started) {
            // Jobs already taken are dropped once the worker is told to stop, stale ones unread.
            const SyntaxJob& job = task->job;
            if (stop_.stop_requested() || (job.generation_counter && job.generation_counter->load() != job.generation))
                continue;
            if (engines_.empty()) {
                engines_.push_back(std::make_unique<SyntaxEngine>(clock_));
                engines_.back()->set_stop_token(stop_);
            }
            task->engine = std::move(engines_.back());
            engines_.pop_back();
            task->started = true;
            if (waiting_.empty()) {
                // Nothing else waits: the job runs here, among the waiting in case it hands them over.
                Task& here = *task;
                waiting_.push_back(std::move(task));
                finish(here, poll);
                // Handed over, it ended with the rest of the waiting jobs; else it is still there.
                const auto self = std::ranges::find_if(
                    waiting_, [&](const std::unique_ptr<Task>& waiting) { return waiting.get() == &here; });
                if (self != waiting_.end()) {
                    engines_.push_back(std::move((*self)->engine));
                    waiting_.erase(self);
                }
                continue;
            }
            Task& started = *task;
            auto thread = spawn_named_worker("quillmark-slice", [this, &started, &poll](std::stop_token) {
                {
                    std::unique_lock lock(mutex_);
                    turn_.wait(lock, [&] { return started.has_turn; });
                }
                finish(started, poll);
                std::lock_guard lock(mutex_);
                started.ended = true;
                started.has_turn = false;
                turn_.notify_all();
            });
            if (thread) {
                task->thread = std::move(*thread);
            } else {
                // Without a thread of its own the job runs here, whole.
                task->whole = true;
                finish(*task, poll);
                task->ended = true;
            }
        }
        if (!task->ended) take_turn(*task);
        if (task->ended) {
            task->thread.reset();
            engines_.push_back(std::move(task->engine));
            continue;
        }
        std::vector<SyntaxJob> arrived = std::move(task->arrived);
        waiting_.push_back(std::move(task));
        push(std::move(arrived));
    }
}

void run_syntax_worker(SyntaxTaker& taker, Sender<SyntaxResult> results, const Clock& clock,
                       const std::stop_token& stop) {
    const std::stop_callback wake_on_stop(stop, taker.closer());
    SyntaxJobSlices slices(clock, stop, [&](SyntaxResult result) { (void)results.send(std::move(result)); });
    const auto jobs_of = [](std::vector<TakenRequest<DocumentId, SyntaxJob>> taken) {
        std::vector<SyntaxJob> jobs;
        jobs.reserve(taken.size());
        for (auto& one : taken) jobs.push_back(std::move(one.request));
        return jobs;
    };
    // What falls due during an analysis runs in its next pause.
    const SyntaxJobSlices::Poll poll = [&] { return jobs_of(taker.take_due(clock.now()).taken); };
    // Idle trees go before the jobs taken with them, so a job taken after the instant meets them dropped.
    serve_mailbox_batches(
        taker, clock,
        [&](std::vector<TakenRequest<DocumentId, SyntaxJob>> taken) { slices.run(jobs_of(std::move(taken)), poll); },
        [&] { slices.drop_idle_trees(); }, [&] { return slices.next_idle_trees(); });
}

}  // namespace quillmark
