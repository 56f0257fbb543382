#include "quillmark/search/file_replace.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::read_file_bytes;
using testing::ScratchDir;

CompiledSearchQuery query_of(std::string_view text, SearchMode mode = SearchMode::normal) {
    auto compiled = compile_search_query(text, mode, SearchOptions{.match_case = true});
    EXPECT_TRUE(compiled && *compiled);
    return std::move(**compiled);
}

ReplaceSummary replace_one(const fs::path& path, std::string_view find, std::string_view replacement,
                           const BeforeReplaceWrite& before = {}, SearchMode mode = SearchMode::normal) {
    ReplaceSummary summary;
    replace_in_file_on_disk(path, query_of(find, mode), replacement, file_search_default_max_file_bytes, true, summary,
                            before);
    return summary;
}

// Every byte outside the matches stays: line endings, mixed endings, byte-order marks and the
// encoding; a replacement's line breaks take the file's detected ending.
TEST(ReplaceInFileOnDisk, RewritesOnlyTheMatchedBytes) {
    struct Case {
        const char* name;
        std::string before;
        const char* find;
        const char* replacement;
        std::string after;
        SearchMode mode = SearchMode::normal;
    };
    const Case cases[] = {
        {"lf", "a foo\nfoo b\n", "foo", "bar", "a bar\nbar b\n"},
        {"crlf", "a foo\r\nb foo\r\n", "foo", "x", "a x\r\nb x\r\n"},
        {"mixed endings stay", "foo\r\nfoo\nfoo\r", "foo", "y", "y\r\ny\ny\r"},
        {"match across a CR LF", "ab\r\ncd\r\n", "b\nc", "-", "a-d\r\n", SearchMode::extended},
        {"replacement break takes the file's ending", "one two\r\nthree\r\n", "two", "2a\n2b",
         "one 2a\r\n2b\r\nthree\r\n", SearchMode::extended},
        {"replacement break takes a lone CR", "one\rtwo\rfoo", "foo", "a\nb", "one\rtwo\ra\rb", SearchMode::extended},
        {"replacement break takes the most common ending", "a\r\nb\r\nc\nfoo", "foo", "x\ny", "a\r\nb\r\nc\nx\r\ny",
         SearchMode::extended},
        {"utf-8 with mark", "\xEF\xBB\xBFk\xC3\xA9y\n", "k\xC3\xA9y", "v", "\xEF\xBB\xBFv\n"},
        {"utf-8 without mark gets none", "k\xC3\xA9y\n", "k\xC3\xA9y", "w", "w\n"},
        {"utf-16 big-endian with mark", std::string("\xFE\xFF\0a\0b\0\n", 8), "a", "z",
         std::string("\xFE\xFF\0z\0b\0\n", 8)},
        {"regex template", "id=42;\n", "id=(\\d+)", "n=$1", "n=42;\n", SearchMode::regex},
    };
    for (const Case& c : cases) {
        const ScratchDir dir;
        const fs::path file = dir.write("f.txt", c.before);
        const ReplaceSummary summary = replace_one(file, c.find, c.replacement, {}, c.mode);
        EXPECT_EQ(read_file_bytes(file), c.after) << c.name;
        EXPECT_EQ(summary.files_changed, 1u) << c.name;
        EXPECT_EQ(summary.changed_files, std::vector<fs::path>{file}) << c.name;
    }
}

TEST(ReplaceInFileOnDisk, SkipsAndCountsWhatItMustNotWrite) {
    const ScratchDir dir;
    // Saved by someone else between the read and the rename: the newer file stays.
    const fs::path saved = dir.write("saved.txt", "foo\n");
    ReplaceSummary summary = replace_one(saved, "foo", "bar", [](const fs::path& path) {
        const ScratchDir other;
        fs::copy_file(other.write("n", "newer foo contents\n"), path, fs::copy_options::overwrite_existing);
    });
    EXPECT_EQ(read_file_bytes(saved), "newer foo contents\n");
    EXPECT_EQ(summary.files_changed, 0u);
    EXPECT_EQ(summary.tally.skips.io_error_files, 1u);
    ASSERT_EQ(summary.tally.warnings.size(), 1u);
    EXPECT_EQ(summary.tally.warnings[0].message, "file changed during replacement");

    // Read-only: no write bit.
    const fs::path locked = dir.write("locked.txt", "foo\n");
    ::chmod(locked.c_str(), 0444);
    summary = replace_one(locked, "foo", "bar");
    EXPECT_EQ(read_file_bytes(locked), "foo\n");
    // The rename would replace it all the same here; it is refused as the write it is not allowed.
    EXPECT_EQ(summary.tally.skips.io_error_files, 1u);
    EXPECT_EQ(summary.tally.warnings.at(0).message, "file is read-only");
    EXPECT_EQ(skipped_items_text(summary.tally.skips), "1 file with an I/O error");

    // No match: never written.
    const fs::path untouched = dir.write("none.txt", "nothing\n");
    const auto before = fs::last_write_time(untouched);
    summary = replace_one(untouched, "foo", "bar");
    EXPECT_EQ(summary.tally.files_searched, 1u);
    EXPECT_EQ(summary.files_changed, 0u);
    EXPECT_EQ(fs::last_write_time(untouched), before);

    // A binary file is skipped without a warning.
    const fs::path binary = dir.write("b.bin", std::string("foo\0foo", 7));
    summary = replace_one(binary, "foo", "bar");
    EXPECT_EQ(summary.tally.skips.binary_files, 1u);
    EXPECT_TRUE(summary.tally.warnings.empty());
}

TEST(ReplaceInFiles, WalksTheFolderAndRefusesABadReplacementFirst) {
    const ScratchDir dir;
    dir.write("a.txt", "foo foo\n");
    dir.write("sub/b.txt", "foo\n");
    dir.write("sub/c.md", "foo\n");
    FileSearchRequest request;
    request.root = dir.path();
    request.file_filter = "*.txt";
    std::atomic<bool> cancel{false};
    std::vector<FileSearchProgress> progress;
    auto run = replace_in_files(request, query_of("foo"), "bar", cancel,
                                [&](const FileSearchProgress& p) { progress.push_back(p); });
    ASSERT_TRUE(run);
    EXPECT_EQ(run->replacements, 3u);
    EXPECT_EQ(run->files_changed, 2u);
    EXPECT_EQ(read_file_bytes(dir / "sub/c.md"), "foo\n");
    EXPECT_EQ(read_file_bytes(dir / "a.txt"), "bar bar\n");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().matches, 3u);
    EXPECT_EQ(replace_file_search_status(*run), "2 files, 3 replacements in 2 changed, 0 skipped, 0 folders pruned");
    EXPECT_EQ(replace_finished_status("Replace in Files", *run, 1),
              "Replace in Files finished: 3 replacements in 2 files, 1 open tabs refreshed; skipped: none; 0 reported "
              "issues");

    // An invalid Extended escape in the replacement fails before any file is touched.
    dir.write("d.txt", "foo\n");
    auto bad = replace_in_files(request, query_of("foo", SearchMode::extended), "\\x4", cancel, {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, FileSearchErrorKind::invalid_replacement);
    EXPECT_TRUE(
        file_search_error_text(bad.error()).starts_with("invalid replacement: invalid extended escape at byte "))
        << file_search_error_text(bad.error());
    EXPECT_EQ(read_file_bytes(dir / "d.txt"), "foo\n");

    // The replacement is tried after the root and the limits, before the filters.
    struct Order {
        const char* what;
        fs::path root;
        std::uint64_t max_results;
        const char* filter;
        FileSearchErrorKind expected;
    };
    const Order orders[] = {
        {"missing root", dir / "missing", 10, "[a", FileSearchErrorKind::root_not_directory},
        {"zero limit", dir.path(), 0, "[a", FileSearchErrorKind::invalid_limits},
        {"bad filter", dir.path(), 10, "[a", FileSearchErrorKind::invalid_replacement},
    };
    for (const Order& o : orders) {
        FileSearchRequest ordered = request;
        ordered.root = o.root;
        ordered.max_results = o.max_results;
        ordered.file_filter = o.filter;
        auto refused = replace_in_files(ordered, query_of("foo", SearchMode::extended), "\\x4", cancel, {});
        ASSERT_FALSE(refused) << o.what;
        EXPECT_EQ(refused.error().kind, o.expected) << o.what;
    }

    auto projects = replace_in_projects({dir / "d.txt", dir / "d.txt", dir / "sub/c.md"}, "*.txt", query_of("foo"), "q",
                                        cancel, {});
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->files_changed, 1u);
    EXPECT_EQ(projects->tally.files_searched, 1u);
    EXPECT_EQ(read_file_bytes(dir / "d.txt"), "q\n");
}

// A folder run writes while it walks on: its outcomes are those of writing each file before the
// next is searched. More changed files than wait for writing at once, writes that fail (the file
// is saved by someone else first) among more warnings than a run keeps: the changed files in walk
// order, and the warnings the run keeps are the first in walk order, each failed write's in its
// place.
TEST(ReplaceInFiles, CountsItsWritesAndTheirWarningsInWalkOrder) {
    const ScratchDir dir;
    for (int i = 0; i < 260; ++i) dir.write((i % 2 ? "a/m" : "b/m") + std::to_string(i) + ".txt", "x foo\n");
    for (int i = 0; i < 20; ++i) dir.write((i % 2 ? "a/fails" : "b/fails") + std::to_string(i) + ".txt", "foo\n");
    for (int i = 0; i < 110; ++i)
        dir.write((i % 2 ? "a/big" : "b/big") + std::to_string(i) + ".txt", std::string(300, 'z'));
    FileSearchRequest request;
    request.root = dir.path();
    request.max_file_bytes = 200;
    std::atomic<bool> cancel{false};
    std::vector<fs::path> walked;
    FileRunTally listing;
    ASSERT_TRUE(walk_search_folder(request, cancel, listing,
                                   [&](const fs::path& path, bool) {
                                       walked.push_back(path);
                                       return WalkStep::go_on;
                                   },
                                   {}));
    std::vector<fs::path> changed;
    std::vector<std::pair<fs::path, std::string>> warnings;
    for (const fs::path& path : walked) {
        const std::string name = path.filename().string();
        if (name.starts_with("m")) changed.push_back(path);
        if (name.starts_with("fails")) warnings.emplace_back(path, "file changed during replacement");
        if (name.starts_with("big")) warnings.emplace_back(path, "file exceeds the configured size limit");
    }
    warnings.resize(file_search_max_warnings);

    auto run = replace_in_files(request, query_of("foo"), "bar", cancel, {}, [](const fs::path& path) {
        if (path.filename().string().starts_with("fails")) {
            const ScratchDir other;
            fs::copy_file(other.write("n", "newer foo\n"), path, fs::copy_options::overwrite_existing);
        }
    });
    ASSERT_TRUE(run);
    EXPECT_EQ(run->changed_files, changed);
    EXPECT_EQ(run->files_changed, 260u);
    EXPECT_EQ(run->replacements, 260u);
    EXPECT_EQ(run->tally.skips.io_error_files, 20u);
    EXPECT_EQ(run->tally.skips.oversized_files, 110u);
    EXPECT_EQ(read_file_bytes(dir / "a/fails1.txt"), "newer foo\n");
    EXPECT_EQ(read_file_bytes(dir / "a/m1.txt"), "x bar\n");
    std::vector<std::pair<fs::path, std::string>> got;
    for (const FileSearchWarning& warning : run->tally.warnings) got.emplace_back(warning.path, warning.message);
    EXPECT_EQ(got, warnings);
}

// A file named twice (here through a link) is one file: whichever write comes second finds it
// changed, so the run counts one changed file and makes each replacement once.
TEST(ReplaceInFiles, WritesAFileNamedTwiceOnce) {
    const ScratchDir dir;
    const fs::path real = dir.write("real.txt", "foo foo\n");
    fs::create_symlink(real, dir / "link.txt");
    std::atomic<bool> cancel{false};
    auto run = replace_in_projects({dir / "link.txt", real}, "*.txt", query_of("foo"), "bar", cancel, {}, {});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->files_changed, 1u);
    EXPECT_EQ(run->replacements, 2u);
    EXPECT_EQ(read_file_bytes(real), "bar bar\n");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
}

}  // namespace
}  // namespace quillmark
