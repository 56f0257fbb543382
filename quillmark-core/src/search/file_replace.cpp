#include "quillmark/search/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/file_stamp.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/search/file_block_search.hpp"
#include "quillmark/text/document_text.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "quillmark/text/text_codecs.hpp"
#include "search/file_read.hpp"
#include "search/undecodable_messages.hpp"

namespace quillmark {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view changed_message = "file changed during replacement";
constexpr std::string_view read_only_message = "file is read-only";
constexpr std::string_view round_trip_message = "file does not round-trip in its detected encoding";

// Where each position of the LF-only text lies in the text as stored: every CR LF pair is one
// LF there, a lone CR is an LF of the same length.
class RawOffsets {
public:
    explicit RawOffsets(std::string_view raw) {
        const char* const begin = raw.data();
        const char* const end = begin + raw.size();
        for (const char* cr = begin; (cr = static_cast<const char*>(std::memchr(cr, '\r', end - cr))) != nullptr;
             ++cr) {
            if (cr + 1 < end && cr[1] == '\n') pairs_.push_back(static_cast<std::size_t>(cr - begin) - pairs_.size());
        }
    }
    [[nodiscard]] std::size_t raw(std::size_t normalized) const {
        return normalized + static_cast<std::size_t>(std::ranges::lower_bound(pairs_, normalized) - pairs_.begin());
    }

private:
    std::vector<std::size_t> pairs_;  // LF-only positions of the LFs that were CR LF
};

bool lacks_write_permission(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

std::string with_line_ending(std::string_view text, LineEnding ending) {
    const std::string lf = normalize_line_breaks(text);
    if (ending == LineEnding::lf) return lf;
    const std::string_view eol = line_ending_text(ending);
    std::string out;
    out.reserve(lf.size());
    for (const char c : lf) {
        if (c == '\n') {
            out.append(eol);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

FileSearchProgress progress_of(const ReplaceSummary& summary) {
    return {summary.tally.files_searched, summary.replacements, summary.tally.files_skipped,
            summary.tally.folders_skipped};
}

// A file's new bytes, made from a read its stamp vouches for, with the replacements they hold.
struct PlannedWrite {
    fs::path path;
    std::string bytes;
    std::optional<FileStamp> stamp;
    std::size_t count = 0;
};

// The count and message a failed write is skipped with.
std::pair<std::uint64_t FileSkipCounts::*, std::string> write_failure(const AtomicWriteError& error) {
    switch (error.kind) {
        case AtomicWriteError::Kind::read_only:
            return {&FileSkipCounts::io_error_files, std::string(read_only_message)};
        case AtomicWriteError::Kind::changed:
            return {&FileSkipCounts::io_error_files, std::string(changed_message)};
        default:
            return {&FileSkipCounts::io_error_files, error.message};
    }
}

// The writes of a run, in the order the walk planned them. Those of a folder walk are made on
// threads of their own, so that the walk searches on while the files are synced to disk, and
// several at a time: a sync waits mostly for the disk, which takes the syncs of many files in one
// go. Each file is synced before it is renamed into place, and a folder is synced once the writes
// in order have moved on from it (and at the end); the outcomes are counted in order, and the
// warning of a failed write is put where it would have stood had the walk waited for it. Two
// writes of one file are never under way together. A single file is written at once.
class ReplaceWrites {
public:
    explicit ReplaceWrites(bool background) : background_(background) {}
    ReplaceWrites(const ReplaceWrites&) = delete;
    ReplaceWrites& operator=(const ReplaceWrites&) = delete;
    ~ReplaceWrites() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        work_.notify_all();
        writers_.clear();  // joins: each ends once no write is left
        // A run that never finished still makes what it renamed durable.
        if (pending_folder_) ready_syncs_.push_back(std::move(*pending_folder_));
        for (const fs::path& folder : ready_syncs_) sync_folder_to_disk(folder);
    }

    void push(PlannedWrite write, ReplaceSummary& summary) {
        if (!background_) {
            Item item{std::move(write), summary.tally.warnings.size()};
            write_item(item, false);
            record(item, summary, false);
            return;
        }
        if (!started_) {
            started_ = true;
            add_writer();
        }
        std::vector<Item> done;
        bool more_writers = false;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] {
                return writers_.empty() || (items_.size() - next_ < max_pending && queued_bytes_ < max_pending_bytes);
            });
            take_done(done);
            queued_bytes_ += write.bytes.size();
            items_.push_back(Item{std::move(write), summary.tally.warnings.size()});
            more_writers = !writers_.empty() && busy_ == writers_.size() && writers_.size() < max_writers;
        }
        if (more_writers) add_writer();
        work_.notify_one();
        for (Item& item : done) record(item, summary, true);
        // Without a thread of its own the run writes on its own thread, in the same order.
        if (writers_.empty()) drain_here();
    }

    // Waits for every write and for the last folder's sync, and counts every outcome.
    void finish(ReplaceSummary& summary) {
        std::vector<Item> done;
        {
            std::unique_lock lock(mutex_);
            flush_requested_ = true;
            settle();
            work_.notify_all();
            finished_.wait(lock, [&] {
                return writers_.empty() ||
                       (settled_ == items_.size() && !pending_folder_ && ready_syncs_.empty() && busy_ == 0);
            });
        }
        if (writers_.empty()) drain_here();
        {
            const std::lock_guard lock(mutex_);
            flush_requested_ = false;
            take_done(done);
        }
        for (Item& item : done) record(item, summary, true);
    }

    // Once the messages of undecodable files are in: the warnings of failed writes in their places,
    // and no more warnings than a run keeps.
    void place_warnings(std::vector<FileSearchWarning>& warnings) {
        std::size_t placed = 0;
        for (auto& [at, warning] : late_warnings_) {
            const std::size_t index = std::min(at + placed, warnings.size());
            warnings.insert(warnings.begin() + static_cast<std::ptrdiff_t>(index), std::move(warning));
            ++placed;
        }
        late_warnings_.clear();
        if (warnings.size() > file_search_max_warnings) warnings.resize(file_search_max_warnings);
    }

private:
    // At most this many writes, and this many of their bytes, wait for the writing threads.
    static constexpr std::size_t max_pending = 256;
    static constexpr std::size_t max_pending_bytes = std::size_t{64} << 20;
    // Enough syncs under way for the disk to take them together.
    static constexpr std::size_t max_writers = 8;

    struct Item {
        PlannedWrite write;
        std::size_t warnings_at = 0;  // the run's warnings when the write was planned
        std::expected<void, AtomicWriteError> outcome;
        std::optional<fs::path> renamed_into;  // the folder the new file was renamed into
        bool done = false;
    };

    void add_writer() {
        auto thread = spawn_named_worker("quillmark-replace", [this](std::stop_token) { serve(); });
        if (thread) writers_.push_back(std::move(*thread));
    }

    // The file written, synced and renamed; its folder's sync is left to the run when deferred.
    static void write_item(Item& item, bool defer_folder_sync) {
        auto writer =
            AtomicFileWriter::create(item.write.path, AtomicWriteOptions{.symlinks = SymlinkPolicy::follow,
                                                                         .expected_stamp = item.write.stamp,
                                                                         .existing_copy = std::nullopt,
                                                                         .defer_folder_sync = defer_folder_sync});
        if (!writer) {
            item.outcome = std::unexpected(writer.error());
        } else if (auto written = writer->write(item.write.bytes); !written) {
            item.outcome = std::unexpected(written.error());
        } else if (auto committed = writer->commit(); !committed) {
            item.outcome = std::unexpected(committed.error());
        } else if (defer_folder_sync) {
            item.renamed_into = writer->destination().parent_path();
        }
        item.write.bytes = std::string();
    }

    static bool same_file(const PlannedWrite& a, const PlannedWrite& b) {
        return a.path == b.path ||
               (a.stamp && b.stamp && a.stamp->device == b.stamp->device && a.stamp->inode == b.stamp->inode);
    }

    // Under the lock: whether the next write may start, which it may not while an earlier write of
    // the same file is under way.
    [[nodiscard]] bool next_may_start() const {
        if (next_ == items_.size()) return false;
        for (std::size_t i = settled_; i < next_; ++i) {
            if (!items_[i].done && same_file(items_[i].write, items_[next_].write)) return false;
        }
        return true;
    }

    // Under the lock: past the writes finished in order, each folder the writes have moved on from
    // is ready for its sync, and at the end the last one.
    void settle() {
        for (; settled_ < items_.size() && items_[settled_].done; ++settled_) {
            std::optional<fs::path>& folder = items_[settled_].renamed_into;
            if (!folder || folder == pending_folder_) continue;
            if (pending_folder_) ready_syncs_.push_back(std::move(*pending_folder_));
            pending_folder_ = std::move(folder);
        }
        if (flush_requested_ && settled_ == items_.size() && pending_folder_) {
            ready_syncs_.push_back(std::move(*pending_folder_));
            pending_folder_.reset();
        }
    }

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] {
                return !ready_syncs_.empty() || next_may_start() || (closing_ && next_ == items_.size());
            });
            if (!ready_syncs_.empty()) {
                const fs::path folder = std::move(ready_syncs_.front());
                ready_syncs_.pop_front();
                ++busy_;
                lock.unlock();
                sync_folder_to_disk(folder);
                lock.lock();
                --busy_;
                finished_.notify_all();
                continue;
            }
            if (next_may_start()) {
                Item& item = items_[next_++];
                const std::size_t bytes = item.write.bytes.size();
                ++busy_;
                lock.unlock();
                write_item(item, true);
                lock.lock();
                --busy_;
                queued_bytes_ -= std::min(queued_bytes_, bytes);
                item.done = true;
                settle();
                room_.notify_one();
                finished_.notify_all();
                // A folder may be ready for its sync, or a write that waited for this one may start.
                work_.notify_all();
                continue;
            }
            return;
        }
    }

    void drain_here() {
        for (; next_ < items_.size(); ++next_) {
            write_item(items_[next_], true);
            items_[next_].done = true;
        }
        queued_bytes_ = 0;
        settle();
        for (; !ready_syncs_.empty(); ready_syncs_.pop_front()) sync_folder_to_disk(ready_syncs_.front());
    }

    // Under the lock: the finished writes at the front, handed out in order.
    void take_done(std::vector<Item>& done) {
        for (; settled_ > 0; --settled_, --next_) {
            done.push_back(std::move(items_.front()));
            items_.pop_front();
        }
    }

    void record(Item& item, ReplaceSummary& summary, bool late) {
        if (item.outcome) {
            ++summary.files_changed;
            summary.replacements += item.write.count;
            summary.changed_files.push_back(std::move(item.write.path));
            summary.changed_counts.push_back(item.write.count);
            return;
        }
        auto [counter, message] = write_failure(item.outcome.error());
        ++summary.tally.files_skipped;
        ++(summary.tally.skips.*counter);
        if (!late) {
            push_search_warning(summary.tally, item.write.path, std::move(message));
        } else if (item.warnings_at < file_search_max_warnings) {
            late_warnings_.emplace_back(item.warnings_at,
                                        FileSearchWarning{std::move(item.write.path), std::move(message)});
        }
    }

    bool background_;
    bool started_ = false;
    std::mutex mutex_;
    std::condition_variable work_, room_, finished_;
    std::deque<Item> items_;   // a deque: those being written stay where they are while others are added
    std::size_t settled_ = 0;  // the writes before it are finished
    std::size_t next_ = 0;     // the first write not started
    std::size_t queued_bytes_ = 0;
    std::size_t busy_ = 0;                    // writing threads writing or syncing
    std::optional<fs::path> pending_folder_;  // renamed into by the last settled writes, not yet synced
    std::deque<fs::path> ready_syncs_;
    bool flush_requested_ = false;
    bool closing_ = false;
    std::vector<std::pair<std::size_t, FileSearchWarning>> late_warnings_;
    std::vector<std::jthread> writers_;  // last: joined before the state they use goes
};

std::expected<void, FileSearchError> check_replacement(const CompiledSearchQuery& query, std::string_view replacement) {
    auto tried = replace_all_matches(query, "", replacement);
    if (tried) return {};
    FileSearchError error{.kind = FileSearchErrorKind::invalid_replacement};
    error.replacement_error = tried.error();
    return std::unexpected(std::move(error));
}

// What a file's bytes come to: a skip (counted, with its message when it has one), an undecodable
// file, no match, or the text with the replacements made and how it is stored.
struct ReplacePlan {
    enum class Kind : std::uint8_t { skip, undecodable, unchanged, write };
    Kind kind = Kind::unchanged;
    std::uint64_t FileSkipCounts::*counter = nullptr;
    std::string message;
    std::string out;
    std::size_t count = 0;
    TextEncoding encoding = TextEncoding::utf8;
    std::string_view mark;  // the byte-order mark the file starts with, if any
};

ReplacePlan skip_plan(std::uint64_t FileSkipCounts::*counter, std::string message) {
    return ReplacePlan{.kind = ReplacePlan::Kind::skip, .counter = counter, .message = std::move(message)};
}

ReplacePlan plan_file_replacement(std::string_view bytes, const CompiledSearchQuery& query,
                                  std::string_view replacement) {
    TextEncoding encoding = TextEncoding::utf8;
    LineEnding line_ending = LineEnding::lf;
    std::string_view mark;
    // The text with its line breaks as stored (`raw`) and with LF breaks only (`text`).
    std::expected<std::string, DocumentError> decoded;
    std::string_view raw;
    std::string normalized;
    std::string_view text;
    const Utf8TextScan scan =
        bytes.starts_with("\xEF\xBB\xBF") ? Utf8TextScan{.first_invalid = 0} : scan_utf8_text(bytes, normalized);
    if (!scan.first_invalid && !scan.has_nul && !scan.has_escape) {
        // Plain UTF-8 is what detection settles on, and it is its own round trip.
        line_ending = scan.line_ending;
        raw = bytes;
        text = scan.normalized ? std::string_view(normalized) : raw;
    } else if (detection_fails_certainly(bytes, bytes.size())) {
        return ReplacePlan{.kind = ReplacePlan::Kind::undecodable};
    } else {
        const auto detected = decode_detecting_encoding(bytes);
        if (!detected) return skip_plan(&FileSkipCounts::undecodable_files, detected.error().message());
        encoding = detected->encoding;
        line_ending = detected->line_ending;
        mark = byte_order_mark(encoding);
        const bool has_mark = !mark.empty() && bytes.starts_with(mark);
        if (!has_mark) mark = {};
        // It must encode back to exactly the bytes read, or rewriting it would change more than
        // the matches.
        decoded = decode_with_encoding(bytes, encoding);
        if (!decoded) return skip_plan(&FileSkipCounts::undecodable_files, std::string(round_trip_message));
        auto again = encode_with_encoding(*decoded, encoding);
        if (!again || (has_mark ? std::string(mark) + *again : *again) != bytes) {
            return skip_plan(&FileSkipCounts::undecodable_files, std::string(round_trip_message));
        }
        raw = *decoded;
        normalized = normalize_line_breaks(raw);
        text = normalized;
    }
    ReplacePlan plan;
    plan.encoding = encoding;
    plan.mark = mark;
    // Made at the first match: most files searched hold none.
    std::optional<RawOffsets> offsets;
    std::size_t previous = 0;
    auto count = visit_replacements(query, text, replacement,
                                    [&](SearchMatch match, std::string_view expansion, std::size_t size) {
                                        if (!offsets) {
                                            offsets.emplace(raw);
                                            plan.out.reserve(size + size / 16);
                                        }
                                        const std::size_t start = offsets->raw(match.start);
                                        plan.out.append(raw, previous, start - previous);
                                        plan.out += with_line_ending(expansion, line_ending);
                                        previous = offsets->raw(match.end);
                                    });
    if (!count) return skip_plan(&FileSkipCounts::processing_error_files, fmt_search_error(count.error()));
    if (*count == 0) return ReplacePlan{};
    plan.out.append(raw.substr(previous));
    plan.kind = ReplacePlan::Kind::write;
    plan.count = *count;
    return plan;
}

// What one run reuses from file to file: the read buffer and the messages of undecodable files.
struct ReplaceRun {
    explicit ReplaceRun(const FileRunTally& tally) : undecodable(default_undecodable_test(tally)) {}
    UndecodableTest undecodable;
    UndecodableMessages messages;
    std::string bytes;
};

void skip_file(FileRunTally& tally, const fs::path& path, std::uint64_t FileSkipCounts::*counter,
               std::string_view message) {
    ++tally.files_skipped;
    ++(tally.skips.*counter);
    if (!message.empty()) push_search_warning(tally, path, std::string(message));
}

void undecodable_file(FileRunTally& tally, ReplaceRun& run, const fs::path& path, std::string_view bytes) {
    ++tally.files_skipped;
    ++tally.skips.undecodable_files;
    run.messages.push(tally, path, bytes);
}

// Settles every outcome of a plan but a write; false when the file is to be written.
bool settled_by_plan(const ReplacePlan& plan, FileRunTally& tally, ReplaceRun& run, const fs::path& path,
                     std::string_view bytes) {
    switch (plan.kind) {
        case ReplacePlan::Kind::skip:
            skip_file(tally, path, plan.counter, plan.message);
            return true;
        case ReplacePlan::Kind::undecodable:
            undecodable_file(tally, run, path, bytes);
            return true;
        case ReplacePlan::Kind::unchanged:
            return true;
        case ReplacePlan::Kind::write:
            break;
    }
    return false;
}

void replace_in_file(const fs::path& path, const CompiledSearchQuery& query, std::string_view replacement,
                     std::uint64_t max_file_bytes, bool binary_test, ReplaceSummary& summary,
                     const BeforeReplaceWrite& before_write, ReplaceWrites& writes, ReplaceRun& run) {
    FileRunTally& tally = summary.tally;
    const auto skip = [&](std::uint64_t FileSkipCounts::*counter, std::string_view message) {
        skip_file(tally, path, counter, message);
    };
    const std::optional<FileStamp> stamp = read_file_stamp(path);
    const auto read = read_file_at(AT_FDCWD, path.c_str(), max_file_bytes, binary_test, run.bytes, run.undecodable);
    if (!read) {
        switch (read.error().kind) {
            case FileReadRefusalKind::binary:
                return skip(&FileSkipCounts::binary_files, {});
            case FileReadRefusalKind::oversized:
                return skip(&FileSkipCounts::oversized_files, "file exceeds the configured size limit");
            case FileReadRefusalKind::io:
                return skip(&FileSkipCounts::io_error_files, read.error().message);
        }
    }
    if (!stamp || read_file_stamp(path) != stamp) return skip(&FileSkipCounts::io_error_files, changed_message);
    if (*read == ReadEnd::undecodable) return undecodable_file(tally, run, path, run.bytes);
    ReplacePlan plan = plan_file_replacement(run.bytes, query, replacement);
    if (settled_by_plan(plan, tally, run, path, run.bytes)) return;
    // A rename replaces a file without write permission as easily as any other: such a file is
    // refused as the failed write it is where replacing it is not allowed.
    if (lacks_write_permission(path)) return skip(&FileSkipCounts::io_error_files, read_only_message);
    auto encoded = encode_with_encoding(plan.out, plan.encoding);
    if (!encoded) return skip(&FileSkipCounts::io_error_files, encoded.error().message());
    if (!plan.mark.empty()) encoded->insert(0, plan.mark);
    if (before_write) before_write(path);
    writes.push(PlannedWrite{path, std::move(*encoded), stamp, plan.count}, summary);
}

// A file the walk read whole ahead: every outcome but a write is settled on those bytes; a file
// with matches is read again the usual way, after its stamp, so that what is written rests on a
// read its stamp vouches for.
bool settle_read_ahead(WalkedFileRead& file, const CompiledSearchQuery& query, std::string_view replacement,
                       FileRunTally& tally, ReplaceRun& run) {
    const std::string_view bytes = *file.bytes;
    if (file.binary_test && looks_binary(bytes)) {
        skip_file(tally, file.path.get(), &FileSkipCounts::binary_files, {});
        return true;
    }
    return settled_by_plan(plan_file_replacement(bytes, query, replacement), tally, run, file.path.get(), bytes);
}

// A file the read-ahead did not hold (a large one, mostly) is searched a block at a time through
// one small buffer first, where its text is its own bytes: most hold no match, and then nothing
// else is read. Anything else goes to the usual read.
bool holds_no_match_in_blocks(WalkedFileRead& file, const CompiledSearchQuery& query, std::uint64_t max_file_bytes) {
    if (!query.line_reach) return false;
    const auto end = visit_file_matches_in_blocks_at(file.open_fd(), file.open_name(), query, max_file_bytes,
                                                     [](const MatchPlace&) { return false; },
                                                     {.block_bytes = std::size_t{64} << 10});
    return end == FileBlockSearchEnd::searched;
}

}  // namespace

void replace_in_file_on_disk(const fs::path& path, const CompiledSearchQuery& query, std::string_view replacement,
                             std::uint64_t max_file_bytes, bool binary_test, ReplaceSummary& summary,
                             const BeforeReplaceWrite& before_write) {
    ReplaceRun run(summary.tally);
    ReplaceWrites writes(false);
    ++summary.tally.files_searched;
    replace_in_file(path, query, replacement, max_file_bytes, binary_test, summary, before_write, writes, run);
    run.messages.fill(summary.tally.warnings);
}

std::expected<ReplaceSummary, FileSearchError> replace_in_files(
    const FileSearchRequest& request, const CompiledSearchQuery& query, std::string_view replacement,
    const std::atomic<bool>& cancel, const FileSearchProgressSink& progress, const BeforeReplaceWrite& before_write) {
    ReplaceSummary summary;
    ReplaceRun run(summary.tally);
    ReplaceWrites writes(true);
    FileSearchProgress reported;
    const auto report = [&] {
        reported = progress_of(summary);
        if (progress) progress(reported);
    };
    auto walked = walk_reading_ahead(
        request, cancel, summary.tally,
        [&](WalkedFileRead& file) {
            ++summary.tally.files_searched;
            const bool settled = file.bytes ? settle_read_ahead(file, query, replacement, summary.tally, run)
                                            : holds_no_match_in_blocks(file, query, request.max_file_bytes);
            if (!settled) {
                replace_in_file(file.path.get(), query, replacement, request.max_file_bytes, file.binary_test, summary,
                                before_write, writes, run);
            }
            return WalkStep::go_on;
        },
        report, [&] { return check_replacement(query, replacement); });
    writes.finish(summary);
    // The writes still under way when the walk ended are counted now.
    if (const auto now = progress_of(summary);
        now.matches != reported.matches || now.files_skipped != reported.files_skipped) {
        report();
    }
    run.messages.fill(summary.tally.warnings);
    writes.place_warnings(summary.tally.warnings);
    if (!walked) return std::unexpected(std::move(walked.error()));
    return summary;
}

std::expected<ReplaceSummary, FileSearchError> replace_in_projects(
    std::vector<fs::path> paths, std::string_view file_filter, const CompiledSearchQuery& query,
    std::string_view replacement, const std::atomic<bool>& cancel, const FileSearchProgressSink& progress,
    const BeforeReplaceWrite& before_write) {
    auto filter = compile_file_filters(file_filter);
    if (!filter) return std::unexpected(std::move(filter.error()));
    if (auto checked = check_replacement(query, replacement); !checked) return std::unexpected(checked.error());
    std::ranges::sort(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    ReplaceSummary summary;
    ReplaceRun run(summary.tally);
    ReplaceWrites writes(true);
    for (const fs::path& path : paths) {
        if (cancel.load(std::memory_order_relaxed)) {
            summary.tally.cancelled = true;
            break;
        }
        const ProjectFileClass kind = classify_project_file(*filter, path);
        if (kind == ProjectFileClass::not_matched) continue;
        ++summary.tally.files_searched;
        replace_in_file(path, query, replacement, file_search_default_max_file_bytes, kind != ProjectFileClass::forced,
                        summary, before_write, writes, run);
        if (progress && summary.tally.files_searched % file_search_progress_every == 0) progress(progress_of(summary));
    }
    writes.finish(summary);
    run.messages.fill(summary.tally.warnings);
    writes.place_warnings(summary.tally.warnings);
    if (progress) progress(progress_of(summary));
    return summary;
}

std::string replace_file_search_status(const ReplaceSummary& summary) {
    return fmt::format("{} files, {} replacements in {} changed, {} skipped, {} folders pruned{}",
                       summary.tally.files_searched, summary.replacements, summary.files_changed,
                       summary.tally.files_skipped, summary.tally.folders_skipped,
                       summary.tally.cancelled ? " (cancelled)" : "");
}

std::string replace_finished_status(std::string_view kind, const ReplaceSummary& summary, std::size_t tabs_refreshed) {
    return fmt::format(
        "{} finished: {} replacements in {} files, {} open tabs refreshed; skipped: {}; {} reported "
        "issues{}",
        kind, summary.replacements, summary.files_changed, tabs_refreshed, skipped_items_text(summary.tally.skips),
        summary.tally.warnings.size(), summary.tally.cancelled ? " (cancelled)" : "");
}

}  // namespace quillmark
