// qm-inspect find and find-in-files: the search engine over files from the command line.
//   find [--mode normal|extended|regex] [--case] [--word] [--dotall] [--replace TEXT] PATTERN FILE...
//   find-in-files ROOT PATTERN [--mode …] [--case] [--word] [--dotall] [--filters TEXT]
//                 [--exclude TEXT] [--gitignore] [--no-subfolders] [--max-results N]
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "inspect.hpp"
#include "inspect_search_arguments.hpp"
#include "quillmark/base/child_process.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/search/file_block_search.hpp"
#include "quillmark/search/file_search.hpp"
#include "quillmark/search/matching.hpp"
#include "quillmark/search/search_query.hpp"

namespace quillmark::inspect {

namespace {

// Files given to `find` are read whole; this bounds what one file may cost.
constexpr std::uint64_t find_max_file_bytes = std::uint64_t{4} << 30;
// A file searched a block at a time prints its hits only once its end shows that no decoding was
// needed; past this much held output it is searched whole instead, which prints as it goes.
constexpr std::size_t find_held_output_bytes = std::size_t{64} << 20;

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

}  // namespace

std::optional<std::string> parse(std::span<const std::string> arguments, QueryArguments& parsed) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--case") {
            parsed.options.match_case = true;
        } else if (argument == "--word") {
            parsed.options.whole_word = true;
        } else if (argument == "--dotall") {
            parsed.options.dot_matches_newline = true;
        } else if (argument == "--gitignore") {
            parsed.gitignore = true;
        } else if (argument == "--no-subfolders") {
            parsed.subfolders = false;
        } else if (argument == "--skip-binary") {
            parsed.skip_binary = true;
        } else if (argument == "--mode" || argument == "--replace" || argument == "--filters" ||
                   argument == "--exclude" || argument == "--max-results") {
            const auto text = value();
            if (!text) return fmt::format("{} needs a value", argument);
            if (argument == "--mode") {
                const auto mode = search_mode_from_name(*text);
                if (!mode) return fmt::format("unknown mode {}", *text);
                parsed.mode = *mode;
            } else if (argument == "--replace") {
                parsed.replacement = *text;
            } else if (argument == "--filters") {
                parsed.filters = *text;
            } else if (argument == "--exclude") {
                parsed.excluded = *text;
            } else {
                parsed.max_results = std::strtoull(text->c_str(), nullptr, 10);
            }
        } else {
            parsed.positional.push_back(argument);
        }
    }
    return std::nullopt;
}

std::expected<CompiledSearchQuery, std::string> compile(const std::string& pattern, const QueryArguments& parsed) {
    auto compiled = compile_search_query(pattern, parsed.mode, parsed.options);
    if (!compiled) return std::unexpected(fmt_search_error(compiled.error()));
    if (!*compiled) return std::unexpected("Enter text to find");
    return std::move(**compiled);
}

FileSearchRequest file_search_request_of(const std::filesystem::path& root, const QueryArguments& parsed) {
    FileSearchPreferences preferences;
    preferences.excluded_folders = parsed.excluded;
    preferences.respect_gitignore = parsed.gitignore;
    auto request = new_file_search_request(root, parsed.filters, parsed.subfolders, preferences);
    request.max_results = parsed.max_results;
    request.skip_binary_files = parsed.skip_binary;
    return request;
}

namespace {

// PATH:LINE:COLUMN: CONTEXT and a line break.
void append_hit(std::string& out, std::string_view path, std::uint64_t line, std::uint64_t column, ShownLine shown) {
    char number[24];
    out += path;
    for (const std::uint64_t value : {line, column}) {
        out += ':';
        out.append(number, std::to_chars(number, number + sizeof number, value).ptr);
    }
    out += ": ";
    append_context(out, shown);
    out += '\n';
}

void append_hit(std::string& out, std::string_view path, const MatchPlace& place) {
    append_hit(out, path, place.line, place.column, shown_line(place.line_text));
}

// Hits printed through one buffer, written out whenever it fills.
class PrintedHits {
public:
    PrintedHits() { out_.reserve(flush_bytes + 4096); }
    PrintedHits(const PrintedHits&) = delete;
    PrintedHits& operator=(const PrintedHits&) = delete;
    ~PrintedHits() { flush(); }

    std::string& out() { return out_; }
    void filled() {
        if (out_.size() >= flush_bytes) flush();
    }
    void flush() {
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        out_.clear();
    }

private:
    static constexpr std::size_t flush_bytes = std::size_t{64} << 10;
    std::string out_;
};

// Output held back until the end of a file shows that it stands. It goes through a small reused
// buffer into an in-memory file: the kernel fills pages of its own there, where holding it in fresh
// pages of this process would pay for mapping each of them, which costs more than the copy where
// page tables are kept by a hypervisor. Without such a file it is held in memory.
class HeldOutput {
public:
    HeldOutput() : file_(::memfd_create("held-output", MFD_CLOEXEC)) { staged_.reserve(stage_bytes); }

    [[nodiscard]] std::size_t size() const { return size_; }

    // False when it could not be held.
    bool append(std::string_view bytes) {
        staged_ += bytes;
        size_ += bytes.size();
        return staged_.size() < stage_bytes || flush();
    }

    // Prints all that was held, in order; false when it could not be read back.
    bool print() {
        if (!flush()) return false;
        if (file_.valid()) {
            staged_.resize(stage_bytes);
            for (off_t at = 0; at < static_cast<off_t>(size_);) {
                const ssize_t n = ::pread(file_.get(), staged_.data(), staged_.size(), at);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                std::fwrite(staged_.data(), 1, static_cast<std::size_t>(n), stdout);
                at += n;
            }
        } else {
            std::fwrite(staged_.data(), 1, staged_.size(), stdout);
        }
        return true;
    }

private:
    static constexpr std::size_t stage_bytes = std::size_t{64} << 10;

    bool flush() {
        if (!file_.valid()) return true;
        for (std::size_t done = 0; done < staged_.size();) {
            const ssize_t n = ::write(file_.get(), staged_.data() + done, staged_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        staged_.clear();
        return true;
    }

    UniqueFd file_;
    std::string staged_;
    std::size_t size_ = 0;
};

enum class BlockFind : std::uint8_t { printed, whole_file_needed, output_lost };

// Prints the hits of a file searched a block at a time, unless it has to be read whole.
BlockFind print_hits_from_blocks(const std::string& path, const CompiledSearchQuery& query) {
    HeldOutput out;
    std::string hit;
    const auto end = visit_file_matches_in_blocks(path, query, find_max_file_bytes, [&](const MatchPlace& place) {
        hit.clear();
        append_hit(hit, path, place);
        return out.append(hit) && out.size() <= find_held_output_bytes;
    });
    if (end != FileBlockSearchEnd::searched) return BlockFind::whole_file_needed;
    return out.print() ? BlockFind::printed : BlockFind::output_lost;
}

int find(std::span<const std::string> arguments) {
    QueryArguments parsed;
    if (auto error = parse(arguments, parsed)) return fail(*error);
    if (parsed.positional.size() < 2) return fail("usage: find [options] PATTERN FILE...");
    auto query = compile(parsed.positional[0], parsed);
    if (!query) return fail(query.error());
    std::size_t replacements = 0;
    for (std::size_t i = 1; i < parsed.positional.size(); ++i) {
        const std::string& path = parsed.positional[i];
        if (!parsed.replacement) {
            const BlockFind printed = print_hits_from_blocks(path, *query);
            if (printed == BlockFind::printed) continue;
            if (printed == BlockFind::output_lost) return fail(fmt::format("{}: the hits could not be printed", path));
        }
        auto bytes = read_file_for_search(path, find_max_file_bytes, false);
        if (!bytes) {
            return fail(fmt::format(
                "{}: {}", path,
                bytes.error().kind == FileReadRefusalKind::oversized ? "file is too large" : bytes.error().message));
        }
        auto text = decode_search_file_bytes(std::move(*bytes));
        if (!text) return fail(fmt::format("{}: {}", path, text.error()));
        if (parsed.replacement) {
            auto outcome = replace_all_matches(*query, *text, *parsed.replacement);
            if (!outcome) return fail(fmt_search_error(outcome.error()));
            std::fwrite(outcome->text.data(), 1, outcome->text.size(), stdout);
            replacements += outcome->count;
        } else {
            PrintedHits printed;
            visit_match_places(*query, *text, [&](const MatchPlace& place) {
                append_hit(printed.out(), path, place);
                printed.filled();
                return true;
            });
        }
    }
    if (parsed.replacement) std::fprintf(stderr, "%zu replacements\n", replacements);
    return 0;
}

int find_in_files_command(std::span<const std::string> arguments) {
    QueryArguments parsed;
    if (auto error = parse(arguments, parsed)) return fail(*error);
    if (parsed.positional.size() != 2) return fail("usage: find-in-files ROOT PATTERN [options]");
    auto query = compile(parsed.positional[1], parsed);
    if (!query) return fail(query.error());
    const auto root = canonical_path_or_original(std::filesystem::absolute(parsed.positional[0]));
    const auto request = file_search_request_of(root, parsed);
    std::atomic<bool> cancel{false};
    auto summary = find_in_files(request, *query, cancel, {});
    if (!summary) return fail(file_search_error_text(summary.error()));
    {
        const FileSearchHits& hits = summary->hits;
        PrintedHits printed;
        std::string path;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            if (hits.starts_file(i)) path = hits.path(i).string();
            append_hit(printed.out(), path, hits.line(i), hits.column(i), hits.shown_line(i));
            printed.filled();
        }
    }
    std::printf("%s\n", file_search_finished_status("Find in Files", *summary).c_str());
    return 0;
}

const bool registered_find = register_subcommand(
    "find", "[--mode normal|extended|regex] [--case] [--word] [--dotall] [--replace TEXT] PATTERN FILE...", find);
const bool registered_find_in_files = register_subcommand(
    "find-in-files",
    "ROOT PATTERN [--mode M] [--case] [--word] [--dotall] [--filters TEXT] [--exclude TEXT] [--gitignore] "
    "[--no-subfolders] [--max-results N]",
    find_in_files_command);

}  // namespace

}  // namespace quillmark::inspect
