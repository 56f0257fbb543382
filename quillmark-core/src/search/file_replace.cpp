#include "quillmark/search/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/file_stamp.hpp"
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
        std::size_t normalized = 0;
        for (std::size_t i = 0; i < raw.size(); ++i, ++normalized) {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
                pairs_.push_back(normalized);
                ++i;
            }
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

// The folders whose renames are not yet durable: each is synced once, when the run moves on to
// another folder and at its end, instead of once per file.
class FolderSyncs {
public:
    FolderSyncs() = default;
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;
    ~FolderSyncs() { flush(); }
    void written(const fs::path& file) {
        fs::path folder = file.parent_path();
        if (pending_ && *pending_ == folder) return;
        flush();
        pending_ = std::move(folder);
    }
    void flush() {
        if (pending_) sync_folder_to_disk(*pending_);
        pending_.reset();
    }

private:
    std::optional<fs::path> pending_;
};

std::expected<void, FileSearchError> check_replacement(const CompiledSearchQuery& query, std::string_view replacement) {
    auto tried = replace_all_matches(query, "", replacement);
    if (tried) return {};
    FileSearchError error{.kind = FileSearchErrorKind::invalid_replacement};
    error.replacement_error = tried.error();
    return std::unexpected(std::move(error));
}

// What one run reuses from file to file: the read buffer and the messages of undecodable files.
struct ReplaceRun {
    explicit ReplaceRun(const FileRunTally& tally) : undecodable(default_undecodable_test(tally)) {}
    UndecodableTest undecodable;
    UndecodableMessages messages;
    std::string bytes;
};

// `syncs`, when given, syncs the file's folder later instead of right after the rename.
void replace_in_file(const fs::path& path, const CompiledSearchQuery& query, std::string_view replacement,
                     std::uint64_t max_file_bytes, bool binary_test, ReplaceSummary& summary,
                     const BeforeReplaceWrite& before_write, FolderSyncs* syncs, ReplaceRun& run) {
    FileRunTally& tally = summary.tally;
    ++tally.files_searched;
    const auto skip = [&](std::uint64_t FileSkipCounts::*counter, std::string_view message) {
        ++tally.files_skipped;
        ++(tally.skips.*counter);
        if (!message.empty()) push_search_warning(tally, path, std::string(message));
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
    const std::string* const bytes = &run.bytes;
    const auto undecodable = [&] {
        ++tally.files_skipped;
        ++tally.skips.undecodable_files;
        run.messages.push(tally, path, *bytes);
    };
    if (!stamp || read_file_stamp(path) != stamp) return skip(&FileSkipCounts::io_error_files, changed_message);
    if (*read == ReadEnd::undecodable) return undecodable();
    TextEncoding encoding = TextEncoding::utf8;
    LineEnding line_ending = LineEnding::lf;
    std::string_view mark;
    bool has_mark = false;
    // The text with its line breaks as stored (`raw`) and with LF breaks only (`text`).
    std::expected<std::string, DocumentError> decoded;
    std::string_view raw;
    std::string normalized;
    std::string_view text;
    const Utf8TextScan scan =
        bytes->starts_with("\xEF\xBB\xBF") ? Utf8TextScan{.first_invalid = 0} : scan_utf8_text(*bytes, normalized);
    if (!scan.first_invalid && !scan.has_nul && !scan.has_escape) {
        // Plain UTF-8 is what detection settles on, and it is its own round trip.
        line_ending = scan.line_ending;
        raw = *bytes;
        text = scan.normalized ? std::string_view(normalized) : raw;
    } else if (detection_fails_certainly(*bytes, bytes->size())) {
        return undecodable();
    } else {
        const auto detected = decode_detecting_encoding(*bytes);
        if (!detected) return skip(&FileSkipCounts::undecodable_files, detected.error().message());
        encoding = detected->encoding;
        line_ending = detected->line_ending;
        mark = byte_order_mark(encoding);
        has_mark = !mark.empty() && bytes->starts_with(mark);
        // It must encode back to exactly the bytes read, or rewriting it would change more than
        // the matches.
        decoded = decode_with_encoding(*bytes, encoding);
        if (!decoded) return skip(&FileSkipCounts::undecodable_files, round_trip_message);
        auto again = encode_with_encoding(*decoded, encoding);
        if (!again || (has_mark ? std::string(mark) + *again : *again) != *bytes) {
            return skip(&FileSkipCounts::undecodable_files, round_trip_message);
        }
        raw = *decoded;
        normalized = normalize_line_breaks(raw);
        text = normalized;
    }
    const RawOffsets offsets(raw);
    std::string out;
    std::size_t previous = 0;
    auto count = visit_replacements(query, text, replacement,
                                    [&](SearchMatch match, std::string_view expansion, std::size_t size) {
                                        if (out.empty()) out.reserve(size + size / 16);
                                        const std::size_t start = offsets.raw(match.start);
                                        out.append(raw, previous, start - previous);
                                        out += with_line_ending(expansion, line_ending);
                                        previous = offsets.raw(match.end);
                                    });
    if (!count) {
        return skip(&FileSkipCounts::processing_error_files, fmt_search_error(count.error()));
    }
    if (*count == 0) return;
    out.append(raw.substr(previous));
    if (lacks_write_permission(path)) return skip(&FileSkipCounts::read_only_files, read_only_message);
    auto encoded = encode_with_encoding(out, encoding);
    if (!encoded) return skip(&FileSkipCounts::io_error_files, encoded.error().message());
    if (has_mark) encoded->insert(0, mark);
    if (before_write) before_write(path);
    auto writer = AtomicFileWriter::create(path, AtomicWriteOptions{.symlinks = SymlinkPolicy::follow,
                                                                    .expected_stamp = stamp,
                                                                    .existing_copy = std::nullopt,
                                                                    .defer_folder_sync = syncs != nullptr});
    const auto failed = [&](const AtomicWriteError& error) {
        switch (error.kind) {
            case AtomicWriteError::Kind::read_only:
                return skip(&FileSkipCounts::read_only_files, read_only_message);
            case AtomicWriteError::Kind::changed:
                return skip(&FileSkipCounts::io_error_files, changed_message);
            default:
                return skip(&FileSkipCounts::io_error_files, error.message);
        }
    };
    if (!writer) return failed(writer.error());
    if (auto written = writer->write(*encoded); !written) return failed(written.error());
    if (auto committed = writer->commit(); !committed) return failed(committed.error());
    if (syncs) syncs->written(writer->destination());
    ++summary.files_changed;
    summary.replacements += *count;
    summary.changed_files.push_back(path);
    summary.changed_counts.push_back(*count);
}

}  // namespace

void replace_in_file_on_disk(const fs::path& path, const CompiledSearchQuery& query, std::string_view replacement,
                             std::uint64_t max_file_bytes, bool binary_test, ReplaceSummary& summary,
                             const BeforeReplaceWrite& before_write) {
    ReplaceRun run(summary.tally);
    replace_in_file(path, query, replacement, max_file_bytes, binary_test, summary, before_write, nullptr, run);
    run.messages.fill(summary.tally.warnings);
}

std::expected<ReplaceSummary, FileSearchError> replace_in_files(
    const FileSearchRequest& request, const CompiledSearchQuery& query, std::string_view replacement,
    const std::atomic<bool>& cancel, const FileSearchProgressSink& progress, const BeforeReplaceWrite& before_write) {
    if (auto checked = check_replacement(query, replacement); !checked) return std::unexpected(checked.error());
    ReplaceSummary summary;
    FolderSyncs syncs;
    ReplaceRun run(summary.tally);
    auto walked = walk_search_folder(
        request, cancel, summary.tally,
        [&](const fs::path& path, bool binary_test) {
            replace_in_file(path, query, replacement, request.max_file_bytes, binary_test, summary, before_write,
                            &syncs, run);
            return WalkStep::go_on;
        },
        [&] {
            if (progress) progress(progress_of(summary));
        });
    syncs.flush();
    run.messages.fill(summary.tally.warnings);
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
    FolderSyncs syncs;
    ReplaceRun run(summary.tally);
    for (const fs::path& path : paths) {
        if (cancel.load(std::memory_order_relaxed)) {
            summary.tally.cancelled = true;
            break;
        }
        const ProjectFileClass kind = classify_project_file(*filter, path);
        if (kind == ProjectFileClass::not_matched) continue;
        replace_in_file(path, query, replacement, file_search_default_max_file_bytes, kind != ProjectFileClass::forced,
                        summary, before_write, &syncs, run);
        if (progress && summary.tally.files_searched % file_search_progress_every == 0) progress(progress_of(summary));
    }
    syncs.flush();
    run.messages.fill(summary.tally.warnings);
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
