/*
 * Checks folder search from the compiling of filter text, through the walk and the bounded reads,
 * to the hits and the status line. Tests that need files build a scratch tree, and small helpers
 * turn results into strings and sets that compare directly. The walk hands paths to a callback,
 * and both record into one tally, so the expected counts cover the two together. Two tests take
 * their answer from a reference run, Git's own listing in one and a plain loop in the other.
 * Within a test, a request or cancel flag is often changed and used again, so the order of its
 * steps matters.
 */
#include "quillmark/search/file_search.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/text/encoding_detection.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Folds success and failure into one string, so that a table row can state either outcome as text.
std::string filter_error(std::string_view text) {
    auto compiled = compile_file_filters(text);
    return compiled ? "ok" : file_search_error_text(compiled.error());
}

std::string exclusion_error(std::string_view text) {
    auto compiled = compile_folder_exclusions(text);
    return compiled ? "ok" : file_search_error_text(compiled.error());
}

// Runs the walk and returns the relative paths handed to the per-file step, with their binary test.
struct WalkRun {
    // Sets drop order and repeats, so a path handed over twice would show in the tally's
    // files_searched but not here.
    std::set<std::string> searched;
    std::set<std::string> binary_tested;
    FileRunTally tally;
};

// The callback reads nothing: it notes the path and whether a binary test was asked for. This
// separates what the walk selects from what a read would later refuse.
WalkRun walk(const FileSearchRequest& request) {
    WalkRun run;
    std::atomic<bool> cancel{false};
    auto walked = walk_search_folder(request, cancel, run.tally,
                                     [&](const fs::path& path, bool binary_test) {
                                         // The callback does this count itself, into the same
                                         // tally that the walk fills with skips and warnings.
                                         ++run.tally.files_searched;
                                         // Relative paths with forward slashes keep the expected
                                         // sets free of the scratch folder's location.
                                         const std::string relative =
                                             path.lexically_relative(request.root).generic_string();
                                         run.searched.insert(relative);
                                         if (binary_test) run.binary_tested.insert(relative);
                                         return WalkStep::go_on;
                                     },
                                     {});
    // An EXPECT is used because an ASSERT returns without a value, which does not compile in a
    // function that returns a WalkRun.
    EXPECT_TRUE(walked) << (walked ? "" : file_search_error_text(walked.error()));
    return run;
}

// The empty filter lets every file name through, so a test that passes none also sees the
// .gitignore files among the searched ones. Fields not set here, such as the size and result
// limits, keep the defaults of the request.
FileSearchRequest request_for(const fs::path& root, std::string filter = {}, std::string excluded = ".git") {
    FileSearchRequest request;
    request.root = root;
    request.file_filter = std::move(filter);
    request.excluded_folders = std::move(excluded);
    request.respect_gitignore = true;
    request.skip_binary_files = true;
    return request;
}

// Repeated patterns are counted one by one. pieces(129) is 129 * 3 + 128 = 515 bytes, far below
// the 4,096-byte bound, so its refusal comes from the number of pieces and not from the length.
std::string pieces(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ";") + std::string("*.a");
    return text;
}

TEST(FileFilters, ErrorsAndBounds) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Semicolon, comma and white space all separate pieces, and a leading '+' marks a forced one.
    // The two rows of 4,096 and 4,097 letters hold a single piece each, so they test the length
    // bound apart from the bound on pieces.
    const std::vector<Case> cases = {
        {"", "ok"},
        {"*.txt; *.md,+src/*.c", "ok"},
        {"*.txt +", "a forced file filter must include a pattern after '+'"},
        {"[a", "invalid file filter [a: unclosed character class; missing ']'"},
        {"+{a", "invalid file filter +{a: unclosed alternate group; missing '}'"},
        {"{a{b}}", "invalid file filter {a{b}}: nested alternate groups are not allowed"},
        {"[z-a]", "invalid file filter [z-a]: invalid range; 'z' > 'a'"},
        // The pattern is shown as typed, however long.
        {std::string(100, 'x') + "[a",
         "invalid file filter " + std::string(100, 'x') + "[a: unclosed character class; missing ']'"},
        {pieces(128), "ok"},
        {pieces(129), "file filter or excluded-folder patterns exceed their configured bounds"},
        {std::string(4'096, 'a'), "ok"},
        {std::string(4'097, 'a'), "file filter or excluded-folder patterns exceed their configured bounds"},
    };
    // The label is cut to 40 characters because some filters are thousands of characters long and
    // would swamp a failure message.
    for (const auto& c : cases) EXPECT_EQ(filter_error(c.text), c.expected) << c.text.substr(0, 40);
    EXPECT_EQ(exclusion_error("a;[b"), "invalid excluded-folder pattern [b: unclosed character class; missing ']'");
    EXPECT_EQ(exclusion_error(pieces(129)), "file filter or excluded-folder patterns exceed their configured bounds");
    // Pieces that come down to nothing, such as "./" or the gap between two separators, are passed
    // over and are not an error.
    EXPECT_EQ(exclusion_error(" ./ ; , "), "ok");
}

TEST(FileFilters, GlobsMatchNamesAndPaths) {
    struct Case {
        std::string filter;
        std::string path;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"", "deep/down/any.bin", true},
        {"*.txt", "a/b/notes.TXT", true},  // through the file name, any case
        {"src/*.c", "src/main.c", true},   // through the relative path
        {"src/*.c", "lib/src/main.c", false},
        {"src/*.c", "src/sub/main.c", false},  // a star never matches a slash
        {"src\\*.c", "src/main.c", true},
        {"**/*.h", "a/b/c.h", true},
        {"a?.c", "ab.c", true},
        {"a?.c", "a/.c", false},
        {"*.{h}", "x.h", true},
        {"[!a]*.c", "b.c", true},
        {"[!a]*.c", "a.c", false},
        {"\u00c9t\u00e9.txt", "\u00e9T\u00c9.txt", true},
        // Any white space separates pieces, Unicode's too.
        {"*.txt\u3000*.md", "a.md", true},
        {"*.txt\u00a0*.md", "b.txt", true},
    };
    for (const auto& c : cases) {
        const auto filter = compile_file_filters(c.filter).value();
        // The name is passed beside the path because either may satisfy the filter: "*.txt"
        // matches a/b/notes.TXT through notes.TXT alone, as its star cannot cross the slashes.
        const std::string name = fs::path(c.path).filename().string();
        EXPECT_EQ(matches_name_or_path(filter.include, c.path, name), c.matches) << c.filter << " " << c.path;
    }
    const auto forced = compile_file_filters("*.txt +vendor/lib/*.c +*.log").value();
    // A base is the folder part of a forced pattern. "*.log" has none and gets an empty base, so
    // the list stays in step with the patterns.
    EXPECT_EQ(forced.forced_bases, (std::vector<std::string>{"vendor/lib", ""}));
    // Project files are classified by absolute path, with no root to make them relative. A forced
    // pattern with folders therefore fails on /p/vendor/lib/x.c, while patterns for a bare name
    // still work.
    EXPECT_EQ(classify_project_file(forced, "/p/vendor/lib/x.c"), ProjectFileClass::not_matched);
    EXPECT_EQ(classify_project_file(forced, "/p/a.txt"), ProjectFileClass::matched);
    EXPECT_EQ(classify_project_file(forced, "/p/a.log"), ProjectFileClass::forced);
    // Compiled apart from "+*.log", whose empty base means a match could lie in any folder and
    // would hide the differences tested here.
    const auto based = compile_file_filters("+vendor/lib/*.c").value();
    // A folder must stay open if it leads to the base, is the base or lies below it. The walk
    // would otherwise prune vendor before it ever reached vendor/lib.
    EXPECT_TRUE(may_hold_forced_match(based, "vendor"));
    EXPECT_TRUE(may_hold_forced_match(based, "vendor/lib"));
    EXPECT_TRUE(may_hold_forced_match(based, "vendor/lib/deeper"));
    // The comparison goes by whole path components: "vend" is a prefix of the text "vendor" but is
    // a different folder.
    EXPECT_FALSE(may_hold_forced_match(based, "vend"));
    EXPECT_FALSE(may_hold_forced_match(based, "other"));
    // A name is matched as the whole expression matches it, also where "*" answers without it.
    for (const char* text : {"", "*", "*.c *", "*.c"}) {
        const auto names = compile_file_filters(text).value();
        // The names include ones a shortcut could treat differently from the full expression: an
        // invalid UTF-8 byte, a line break, a lone space and a leading dot.
        for (const std::string name : {"a", "\u00e4.TXT", "x.c", "\xFF.c", "line\nbreak", " ", ".hidden"}) {
            EXPECT_EQ(names.include.matches_name(name), names.include.matches(name)) << text << " " << name;
        }
    }
}

TEST(FileFilters, ExcludedFoldersByNameOrPlace) {
    struct Case {
        std::string excluded;
        std::string folder;
        bool excluded_folder;
    };
    // Excluded folders follow the same name-or-place rule as files: "build" matches at any depth,
    // while "a/build" holds only from the root and leaves b/a/build alone. Leading "./", trailing
    // slashes and backslashes are normalised first.
    const std::vector<Case> cases = {
        {"build", "build", true},
        {"build", "a/b/build", true},
        {".\\build\\", "x/build", true},
        {"a/build", "a/build", true},
        {"a/build", "b/a/build", false},
        {"node_modules;dist", "x/dist", true},
        {"\u3000node_modules\u00a0,dist", "y/node_modules", true},
    };
    for (const auto& c : cases) {
        const auto exclusions = compile_folder_exclusions(c.excluded).value();
        const std::string name = fs::path(c.folder).filename().string();
        EXPECT_EQ(matches_name_or_path(exclusions.folders, c.folder, name), c.excluded_folder)
            << c.excluded << " " << c.folder;
    }
    const auto exclusions = compile_folder_exclusions("build").value();
    // The contents globs answer for a path below an excluded folder, at any depth, without asking
    // about each parent. The folder name must match whole, so builds is not taken for build.
    EXPECT_TRUE(exclusions.contents.matches("x/build/y/z.c"));
    EXPECT_FALSE(exclusions.contents.matches("x/builds/z.c"));
}

TEST(FileReads, SizeLimitAndBinarySniffing) {
    ScratchDir dir;
    struct Case {
        std::string name;
        std::string bytes;
        std::uint64_t limit;
        std::string expected;  // "ok", "binary", "oversized"
    };
    // The zero lands at offset 8,192, just past the 8,192 bytes that are tested. Its twin below
    // has it at offset 8,191, the last tested byte, and so counts as binary.
    std::string zero_at_8192(8'192, 'a');
    zero_at_8192 += '\0';
    std::string zero_at_8191(8'191, 'a');
    zero_at_8191 += '\0';
    // Both UTF-16 rows contain zero bytes and still pass, because they begin with a byte order
    // mark. The little-endian literal is split after the mark, since "\xFEa" would be read as one
    // hexadecimal escape.
    const std::vector<Case> cases = {
        {"exact.txt", "12345", 5, "ok"},
        {"over.txt", "123456", 5, "oversized"},
        {"utf16.txt",
         std::string("\xFF\xFE"
                     "a\0b\0",
                     6),
         100, "ok"},
        {"utf16be.txt", std::string("\xFE\xFF\0a", 4), 100, "ok"},
        {"late-zero.bin", zero_at_8192, 100'000, "ok"},
        {"early-zero.bin", zero_at_8191, 100'000, "binary"},
        {"large.txt", std::string(100'000, 'x'), 100'000, "ok"},
        {"large-over.txt", std::string(100'001, 'x'), 100'000, "oversized"},
    };
    for (const auto& c : cases) {
        const auto path = dir.write(c.name, c.bytes);
        const auto read = read_file_for_search(path, c.limit, true);
        std::string outcome = "ok";
        if (!read) outcome = read.error().kind == FileReadRefusalKind::binary ? "binary" : "oversized";
        EXPECT_EQ(outcome, c.expected) << c.name;
        if (read) {
            // The read gives the raw bytes back, byte order mark included; decoding is a separate
            // step.
            EXPECT_EQ(*read, c.bytes) << c.name;
        }
    }
    // With the binary test off, the same file that was refused in the loop above is read. This
    // depends on the loop having written it.
    EXPECT_TRUE(read_file_for_search(dir / "early-zero.bin", 100'000, false));
    const auto missing = read_file_for_search(dir / "missing", 10, true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, FileReadRefusalKind::io);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
    // One byte over the limit is refused and exactly 262,144 bytes are accepted, so the limit is
    // inclusive.
    dir.write("big.gitignore", std::string(262'145, '#'));
    EXPECT_EQ(read_gitignore_bounded(dir / "big.gitignore").error(), "file exceeds the 262144-byte limit");
    dir.write("ok.gitignore", std::string(262'144, '#'));
    EXPECT_TRUE(read_gitignore_bounded(dir / "ok.gitignore"));
}

TEST(FileWalk, PrunesExcludedAndIgnoredFoldersAndNeverFollowsLinks) {
    ScratchDir dir;
    // The rules take effect in order, the last match winning: keep.log is first ignored by "*.log"
    // and then brought back by the later negation.
    dir.write(".gitignore", "*.log\n/build/\n!keep.log\n");
    dir.write("a.txt", "x");
    dir.write("debug.log", "x");
    dir.write("keep.log", "x");
    dir.write("build/out.txt", "x");
    dir.write("src/build/generated.txt", "x");  // "/build/" is anchored to the root
    // Rules of a nested file add to those above it. In src/deep, y.tmp is ignored by this file and
    // y.log by the one in the root.
    dir.write("src/.gitignore", "*.tmp\n!important.tmp\n");
    dir.write("src/x.tmp", "x");
    dir.write("src/important.tmp", "x");
    dir.write("src/deep/y.tmp", "x");
    dir.write("src/deep/y.log", "x");
    dir.write(".git/config", "x");
    dir.write("node_modules/pkg/index.js", "x");
    dir.write("vendor/lib/forced.c", "x");
    dir.write("vendor/lib/other.txt", "x");
    // This link leads back to the root, so a walk that followed it would go round in a circle.
    fs::create_directory_symlink(dir.path(), dir / "src/loop");
    fs::create_symlink(dir / "a.txt", dir / "link.txt");

    // vendor is excluded but also holds the base of a forced pattern. The walk has to enter it,
    // take the forced file and count the others there one by one.
    auto request = request_for(dir.path(), "*.txt *.log *.tmp *.js +vendor/lib/*.c", ".git;node_modules;vendor");
    const auto run = walk(request);
    EXPECT_EQ(run.searched, (std::set<std::string>{"a.txt", "keep.log", "src/build/generated.txt", "src/important.tmp",
                                                   "vendor/lib/forced.c"}));
    EXPECT_EQ(run.binary_tested.count("vendor/lib/forced.c"), 0u);  // forced files skip the binary test
    EXPECT_EQ(run.tally.skips.ignored_files, 4u);   // debug.log, src/x.tmp, src/deep/y.tmp, src/deep/y.log
    EXPECT_EQ(run.tally.skips.excluded_files, 1u);  // vendor/lib/other.txt, reached for the forced pattern
    EXPECT_EQ(run.tally.skips.ignored_folders, 1u);
    // These are .git and node_modules. vendor is not counted, because it was entered and not
    // pruned.
    EXPECT_EQ(run.tally.skips.excluded_folders, 2u);
    EXPECT_EQ(run.tally.folders_skipped, 3u);
    // The 4 ignored files and 1 excluded file. Files that merely fail the filter, such as the
    // .gitignore files, are not counted as skipped, and neither is the link.
    EXPECT_EQ(run.tally.files_skipped, 5u);
    EXPECT_TRUE(run.tally.warnings.empty());
    EXPECT_EQ(skipped_items_text(run.tally.skips),
              "1 excluded file, 4 ignored files, 2 excluded directories, 1 ignored directory");

    // Without the .gitignore rules and without subfolders.
    request.respect_gitignore = false;
    request.include_subfolders = false;
    const auto flat = walk(request);
    // debug.log returns because its rule is no longer applied, while the filter still leaves out
    // .gitignore. The same request is reused, so its filter and exclusions carry over.
    EXPECT_EQ(flat.searched, (std::set<std::string>{"a.txt", "debug.log", "keep.log"}));
}

// Files reached in an ignored folder for a forced pattern answer to the folder's rule one by one.
TEST(FileWalk, IgnoredFolderRulesReachTheFilesSearchedInside) {
    ScratchDir dir;
    // "gen/" has no slash before the name and so also matches src/gen. The negation for kept.c can
    // take effect because gen/a is entered for the forced file and each file there is judged by
    // itself.
    dir.write(".gitignore", "gen/\n!gen/a/kept.c\n");
    dir.write("gen/a/forced.c", "x");
    dir.write("gen/a/other.c", "x");
    dir.write("gen/a/kept.c", "x");
    dir.write("gen/a/deep/other.c", "x");
    dir.write("gen/b.c", "x");
    dir.write("src/y.c", "x");
    dir.write("src/.gitignore", "*.c\n");
    dir.write("src/gen/z.c", "x");
    const auto run = walk(request_for(dir.path(), "*.c +gen/a/forced.c"));
    EXPECT_EQ(run.searched, (std::set<std::string>{"gen/a/forced.c", "gen/a/kept.c"}));
    // gen/a/other.c, gen/b.c and src/y.c; gen/a/deep and src/gen, which hold no forced file, are pruned
    EXPECT_EQ(run.tally.skips.ignored_files, 3u);
    EXPECT_EQ(run.tally.skips.ignored_folders, 2u);
}

TEST(FileWalk, GitignoreFileAndLineLimits) {
    ScratchDir dir;
    std::string folder;
    for (int i = 0; i < 130; ++i) {
        folder += "d/";
        // Each file holds one comment line, so 130 of them stay far below the limit on rules and
        // only the limit on files can be reached.
        dir.write(folder + ".gitignore", "#\n");
    }
    dir.write(folder + "f.txt", "x");
    const auto deep = walk(request_for(dir.path()));
    // Levels 129 and 130 are both past the limit, yet there is a single warning, for the first
    // file refused.
    ASSERT_EQ(deep.tally.warnings.size(), 1u);
    EXPECT_EQ(deep.tally.warnings[0].message, "nested .gitignore limit of 128 was reached");
    std::string level_129;
    for (int i = 0; i < 129; ++i) level_129 += "d/";
    EXPECT_EQ(deep.tally.warnings[0].path, dir.path() / level_129 / ".gitignore");

    ScratchDir lines;
    const auto comment_lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "# c\n";
        return text;
    };
    // Comment lines count towards the limit too. These 4,000 leave room for 96 more: the 100 lines
    // in a would make 4,100, while the 96 in b make exactly 4,096.
    lines.write(".gitignore", comment_lines(4'000));
    lines.write("a/.gitignore", comment_lines(99) + "*.txt\n");  // 100 lines: not loaded
    lines.write("a/x.txt", "x");
    lines.write("b/.gitignore", comment_lines(95) + "*.txt\n");  // 96 lines: loaded
    lines.write("b/y.txt", "x");
    const auto run = walk(request_for(lines.path()));
    // A refused file is left out whole, so its last rule ignores nothing. Its lines do not use up
    // the remaining room either, which lets b load.
    EXPECT_EQ(run.searched.count("a/x.txt"), 1u);
    EXPECT_EQ(run.searched.count("b/y.txt"), 0u);
    ASSERT_EQ(run.tally.warnings.size(), 1u);
    EXPECT_EQ(run.tally.warnings[0].message, "nested .gitignore rule limit of 4096 would be exceeded");
    EXPECT_EQ(run.tally.warnings[0].path, lines / "a/.gitignore");

    // A rule that does not compile is reported; the other lines still count.
    ScratchDir invalid;
    invalid.write(".gitignore", "[a\n*.txt\n");
    invalid.write("z.txt", "x");
    invalid.write("z.md", "x");
    const auto checked = walk(request_for(invalid.path()));
    // The filter is empty, so the .gitignore file is itself searched, while z.txt is ignored by
    // the second rule.
    EXPECT_EQ(checked.searched, (std::set<std::string>{".gitignore", "z.md"}));
    ASSERT_EQ(checked.tally.warnings.size(), 1u);
    EXPECT_EQ(checked.tally.warnings[0].message,
              "invalid .gitignore rule on line 1: unclosed character class; missing ']'");
}

// A pipe in the tree would block a reader for ever: the walk passes it over and a direct read refuses it.
TEST(FileWalk, PipesAreNeverRead) {
    ScratchDir dir;
    dir.write("a.txt", "x");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    const auto run = walk(request_for(dir.path()));
    EXPECT_EQ(run.searched, (std::set<std::string>{"a.txt"}));
    // The direct read is tested apart from the walk, since a caller can hand it a path that no
    // walk has examined.
    const auto read = read_file_for_search(dir / "pipe.txt", 100, true);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "not a regular file");
}

// The ten counters in their order, each with its singular and plural label.
TEST(FileSkipCounts, EveryCounterHasItsLabelsInTableOrder) {
    struct Row {
        // A pointer to member lets one loop set and check each counter in turn without naming it.
        std::uint64_t FileSkipCounts::*field;
        const char* singular;
        const char* plural;
    };
    const Row rows[] = {
        {&FileSkipCounts::excluded_files, "excluded file", "excluded files"},
        {&FileSkipCounts::ignored_files, "ignored file", "ignored files"},
        {&FileSkipCounts::binary_files, "binary file", "binary files"},
        {&FileSkipCounts::oversized_files, "oversized file", "oversized files"},
        {&FileSkipCounts::io_error_files, "file with an I/O error", "files with I/O errors"},
        {&FileSkipCounts::undecodable_files, "undecodable file", "undecodable files"},
        {&FileSkipCounts::processing_error_files, "file with a processing error", "files with processing errors"},
        {&FileSkipCounts::traversal_errors, "traversal error", "traversal errors"},
        {&FileSkipCounts::excluded_folders, "excluded directory", "excluded directories"},
        {&FileSkipCounts::ignored_folders, "ignored directory", "ignored directories"},
    };
    // A counter added to the struct makes it larger than the table accounts for, and the build
    // stops until a row is added here.
    static_assert(sizeof(FileSkipCounts) == std::size(rows) * sizeof(std::uint64_t), "ten counters, no more");
    EXPECT_EQ(skipped_items_text({}), "none");
    FileSkipCounts all;
    std::string joined;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // A fresh, zeroed value for each row makes the text contain this counter alone; the zero
        // ones are left out of it.
        FileSkipCounts one;
        one.*row.field = 1;
        EXPECT_EQ(skipped_items_text(one), std::string("1 ") + row.singular);
        one.*row.field = 12;
        EXPECT_EQ(skipped_items_text(one), std::string("12 ") + row.plural);
        // Each counter gets its own value, from 2 to 11, so two swapped labels or a changed order
        // would show. Starting at 2 keeps every label in the plural.
        all.*row.field = i + 2;
        joined += (i == 0 ? "" : ", ") + std::to_string(i + 2) + " " + row.plural;
    }
    EXPECT_EQ(skipped_items_text(all), joined);
}

TEST(FileWalk, WarningsStopAtOneHundredWhileCountersGoOn) {
    FileRunTally tally;
    // Pushes past the hundredth are dropped quietly, so callers need not check the size before
    // adding a warning.
    for (int i = 0; i < 150; ++i) push_search_warning(tally, "p", "w");
    EXPECT_EQ(tally.warnings.size(), 100u);
}

TEST(FileWalk, RefusesBadRootsAndLimits) {
    ScratchDir dir;
    const auto file = dir.write("file.txt", "x");
    FileRunTally tally;
    std::atomic<bool> cancel{false};
    // The request is taken by value so each call can be given a temporary. The tally and the
    // cancel flag are shared by the calls, as only the returned error matters here.
    const auto run = [&](FileSearchRequest request) {
        auto walked =
            walk_search_folder(request, cancel, tally, [](const fs::path&, bool) { return WalkStep::go_on; }, {});
        return walked ? std::string("ok") : file_search_error_text(walked.error());
    };
    EXPECT_EQ(run(request_for(file)), "search root is not a directory: " + file.string());
    const std::string limits = "file search limits must be nonzero and no greater than 128 MiB or 1,000,000 results";
    // 134,217,728 is 128 * 1,024 * 1,024, and both maximums are themselves allowed. Each refused
    // row breaks one limit and keeps the other valid, so neither check can hide behind the other.
    for (const auto& [bytes, results, expected] :
         std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>>{{134'217'728, 1'000'000, "ok"},
                                                                            {134'217'729, 1, limits},
                                                                            {0, 1, limits},
                                                                            {1, 1'000'001, limits},
                                                                            {1, 0, limits}}) {
        auto request = request_for(dir.path());
        request.max_file_bytes = bytes;
        request.max_results = results;
        EXPECT_EQ(run(request), expected) << bytes << " " << results;
    }
    // The walk compiles the filter itself, so a malformed one comes back as an error of the walk.
    EXPECT_EQ(run(request_for(dir.path(), "+")), "a forced file filter must include a pattern after '+'");
}

// Git itself is the reference for which files the .gitignore rules leave to search.
TEST(FileWalk, AgreesWithGitOnAGeneratedTree) {
    if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    ScratchDir dir;
    // The rules mix anchored and floating names, negations, an escaped '#' and a trailing space.
    // Git drops that unescaped space, so the rule ignores "trailing" but leaves the file whose
    // name really ends in a space.
    dir.write(".gitignore",
              "*.o\n/out/\ndocs/**/*.tmp\n!docs/keep/*.tmp\nlogs/\n\\#hash\ntrailing \n*.[ab]\ncache/\n"
              "!cache/keep.txt\na/**/z.txt\n[!x]y.md\n");
    const std::vector<std::string> files = {
        "main.c",
        "main.o",
        "out/a.txt",
        "src/out/b.txt",
        "docs/x.tmp",
        "docs/k/y.tmp",
        "docs/keep/z.tmp",
        "logs/1.txt",
        "src/logs/2.txt",
        "#hash",
        "trailing",
        "trailing ",
        "f.a",
        "f.c",
        "src/sub/.gitignore",
        "src/sub/n.md",
        "src/sub/n.txt",
        "src/sub/deeper/n.txt",
        "src/sub/deeper/n.md",
        "weird name.txt",
    };
    for (const auto& file : files) dir.write(file, "x");
    // The loop gave this file the body "x" like all the others, so the real rules have to be
    // written after it.
    dir.write("src/sub/.gitignore", "*.txt\n!deeper/*.txt\n*.md\n!/n.md\n");
    // The listing goes beside the scratch folder, not into it, where it would turn up as an
    // untracked file. The -z option ends names with a zero byte and leaves them unquoted, which
    // suits names with spaces.
    const std::string command = "cd '" + dir.path().string() +
                                "' && git init -q . && git ls-files --others --exclude-standard -z > ../" +
                                dir.path().filename().string() + ".list";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path list_path = dir.path().parent_path() / (dir.path().filename().string() + ".list");
    const std::string listed = testing::read_file_bytes(list_path);
    // The listing lies outside the scratch folder, so it is removed here by hand once it has been
    // read.
    fs::remove(list_path);
    std::set<std::string> expected;
    // Every name, the last included, ends in a zero byte. The find therefore succeeds each time,
    // and end + 1 is either the next name or the size, which ends the loop.
    for (std::size_t start = 0; start < listed.size();) {
        const auto end = listed.find('\0', start);
        expected.insert(listed.substr(start, end - start));
        start = end + 1;
    }
    // The default request excludes .git, which git init has just made and which Git leaves out of
    // its own listing. The empty filter lets all other files be compared.
    const auto run = walk(request_for(dir.path()));
    EXPECT_EQ(run.searched, expected);
}

// The direct path for plain UTF-8 gives what the document decoder gives.
TEST(FindInFiles, DecodesAsTheDocumentDecoderDoes) {
    // The inputs include those that are not plain UTF-8: zero bytes, an escape sequence used by
    // ISO-2022-JP, an encoded surrogate and a code point above U+10FFFF.
    const std::vector<std::string> inputs = {"plain\r\nlines\rmixed\n",
                                             "caf\xC3\xA9",
                                             "\xEF\xBB\xBFwith mark",
                                             std::string("a\0b\0c\0d\0", 8),
                                             "esc \x1B$B",
                                             "\xED\xA0\x80",
                                             "",
                                             "\xF4\x90\x80\x80"};
    for (const auto& input : inputs) {
        const auto ours = decode_search_file_bytes(std::string(input));
        const auto reference = decode_detecting_encoding(input);
        // Both must decode or both must refuse. Stopping on a difference also keeps the reference
        // from being dereferenced when it is empty.
        ASSERT_EQ(ours.has_value(), reference.has_value()) << input;
        if (ours) {
            EXPECT_EQ(*ours, reference->text) << input;
        }
    }
}

TEST(FindInFiles, HitsLimitsAndCancellation) {
    ScratchDir dir;
    dir.write("a.txt", "one needle\nneedle two needle\n");
    dir.write("b.txt", "needle");
    dir.write("bin.dat", std::string("needle\0", 7));
    dir.write("latin1.txt", "caf\xE9 needle");
    auto query = compile_search_query("needle", SearchMode::normal, {}).value().value();
    std::atomic<bool> cancel{false};
    auto request = request_for(dir.path());
    auto summary = find_in_files(request, query, cancel, {}).value();
    EXPECT_EQ(summary.matches, 4u);
    // Files refused during reading or decoding count as searched as well: the two text files with
    // hits, bin.dat and latin1.txt make 4.
    EXPECT_EQ(summary.tally.files_searched, 4u);
    EXPECT_EQ(summary.tally.skips.binary_files, 1u);
    EXPECT_EQ(summary.tally.skips.undecodable_files, 1u);
    EXPECT_EQ(file_search_finished_status("Find in Files", summary),
              "Find in Files finished: 4 matches; skipped: 1 binary file, 1 undecodable file; 1 reported issues");
    // The hit is looked up by file and place, so the test does not depend on the order in which
    // files are visited. "needle two " has 11 characters, which puts the second match at column
    // 12.
    const auto& second = *std::find_if(summary.hits.begin(), summary.hits.end(), [](const FileSearchHit& hit) {
        return hit.path.filename() == "a.txt" && hit.match.line == 2 && hit.match.column == 12;
    });
    EXPECT_EQ(second.match.context, "needle two needle");

    request.max_file_bytes = 10;
    summary = find_in_files(request, query, cancel, {}).value();
    EXPECT_EQ(summary.matches, 1u);  // only b.txt is small enough
    // a.txt has 29 bytes and latin1.txt 11, both over the limit of 10. bin.dat fits with 7 but
    // gives no match, being binary.
    EXPECT_EQ(summary.tally.skips.oversized_files, 2u);
    ASSERT_FALSE(summary.tally.warnings.empty());
    EXPECT_EQ(summary.tally.warnings[0].message, "file exceeds the configured size limit");

    request.max_file_bytes = file_search_default_max_file_bytes;
    // The tree holds 4 matches, so a limit of 3 has to cut the run short and set the flag.
    request.max_results = 3;
    summary = find_in_files(request, query, cancel, {}).value();
    EXPECT_EQ(summary.matches, 3u);
    EXPECT_TRUE(summary.result_limit_reached);

    // Cancelling is not an error: the call still returns a summary, marked as cancelled. The flag
    // is read before the first file, hence the count of zero.
    cancel = true;
    summary = find_in_files(request, query, cancel, {}).value();
    EXPECT_TRUE(summary.tally.cancelled);
    EXPECT_EQ(summary.tally.files_searched, 0u);

    // The same flag serves the next run, which would stop at once if it stayed set.
    cancel = false;
    std::vector<FileSearchProgress> reports;
    // b.txt is listed twice but searched once, and bin.dat fails the filter. That leaves 2 files
    // with 4 matches and, since a filtered file is no skip, 0 skipped.
    const auto projects = find_in_projects({dir / "b.txt", dir / "a.txt", dir / "b.txt", dir / "bin.dat"}, "*.txt",
                                           query, cancel, [&](const FileSearchProgress& p) { reports.push_back(p); })
                              .value();
    EXPECT_EQ(projects.tally.files_searched, 2u);
    EXPECT_EQ(projects.matches, 4u);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(file_search_progress_text(reports.back(), "matches"), "2 files, 4 matches, 0 skipped, 0 folders pruned");
}

// Find in Files reads small files ahead in batches and searches them from a shared buffer; the
// reference reads and searches one file at a time through the walk, as a plain loop would.
FileSearchSummary one_file_at_a_time(const FileSearchRequest& request, const CompiledSearchQuery& query) {
    FileSearchSummary summary;
    std::atomic<bool> cancel{false};
    auto walked = walk_search_folder(request, cancel, summary.tally,
                                     [&](const fs::path& path, bool binary_test) {
                                         // The search adds its hits and counts to the same summary
                                         // whose tally the walk is filling, so the result has the
                                         // shape of a find_in_files run.
                                         search_file_for_matches(path, query, request.max_file_bytes,
                                                                 request.max_results, binary_test, summary);
                                         // The limit is checked after each file, so the walk does
                                         // not go on to further files and count them.
                                         return summary.result_limit_reached ? WalkStep::stop : WalkStep::go_on;
                                     },
                                     {});
    EXPECT_TRUE(walked);
    return summary;
}

void expect_same_run(const FileSearchSummary& ours, const FileSearchSummary& reference, const std::string& label) {
    EXPECT_EQ(ours.matches, reference.matches) << label;
    EXPECT_EQ(ours.result_limit_reached, reference.result_limit_reached) << label;
    EXPECT_EQ(ours.tally.files_searched, reference.tally.files_searched) << label;
    EXPECT_EQ(ours.tally.files_skipped, reference.tally.files_skipped) << label;
    EXPECT_EQ(ours.tally.skips, reference.tally.skips) << label;
    // The sizes are asserted before the loop, which indexes both lists by the same i. Comparing by
    // index also demands the same order, so batches may not rearrange files.
    ASSERT_EQ(ours.hits.size(), reference.hits.size()) << label;
    for (std::size_t i = 0; i < ours.hits.size(); ++i) {
        EXPECT_EQ(ours.hits[i].path, reference.hits[i].path) << label << " hit " << i;
        EXPECT_EQ(ours.hits[i].match, reference.hits[i].match) << label << " hit " << i;
    }
    ASSERT_EQ(ours.tally.warnings.size(), reference.tally.warnings.size()) << label;
    for (std::size_t i = 0; i < ours.tally.warnings.size(); ++i) {
        EXPECT_EQ(ours.tally.warnings[i].path, reference.tally.warnings[i].path) << label;
        EXPECT_EQ(ours.tally.warnings[i].message, reference.tally.warnings[i].message) << label;
    }
}

TEST(FindInFiles, ReadAheadGivesTheHitsOfReadingOneFileAtATime) {
    ScratchDir dir;
    // Every way a file's bytes can differ from its text, and sizes around the read-ahead slot.
    const std::string slot(64 * 1024, 'x');
    // The match starts at byte 65,533 and ends at 65,539, so neither side of the slot's end holds
    // it whole.
    std::string across = slot.substr(0, 64 * 1024 - 3) + "Needle" + "\n tail";  // spans byte 65,536
    std::string late_zero(8'192, 'a');
    // The length is given because the text starts with a zero byte. That byte sits at offset
    // 8,192, just past the binary test, so the file is searched.
    late_zero += std::string("\0 needle", 8);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"plain.txt", "a needle\nNEEDLE and nEeDlE\n"},
        {"crlf.txt", "first\r\nsecond needle\r\nthird\rneedle\r\n"},
        {"bom.txt", "\xEF\xBB\xBFneedle after a mark\n"},
        {"utf16.txt", std::string("\xFF\xFEn\0e\0e\0d\0l\0e\0\n\0", 16)},
        {"latin1.txt", "caf\xE9 needle"},
        {"escape.txt", "\x1B$B needle"},
        {"kelvin.txt", "\xE2\x84\xAA ok NEEDLE"},  // U+212A folds to k
        {"wide.txt",
         "\xE2\x84\xAA"
         "elvin needle"},
        {"binary.dat", std::string("needle\0", 7)},
        {"late-zero.txt", late_zero},
        {"empty.txt", ""},
        {"just-under.txt", slot.substr(0, 64 * 1024 - 7) + "needle"},
        {"slot-sized.txt", slot.substr(0, 64 * 1024 - 6) + "needle"},
        {"across.txt", across},
    };
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    // Enough files for several batches, with folders between them in the listing.
    for (int i = 0; i < 150; ++i) {
        // Every seventh file has a hit, 22 of the 150, so an error in matching files to their
        // buffers would show as a wrong path.
        dir.write("many/f" + std::to_string(i) + ".txt", i % 7 == 0 ? "x needle y\n" : "nothing here\n");
        if (i % 40 == 0) dir.write("many/sub" + std::to_string(i) + "/g.txt", "needle\r\n");
    }
    // Deeper than the folders the walk keeps open: opened by path.
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "d/";
    dir.write(deep + "deep.txt", "needle at the bottom\n");
    // The pipe and the link have names like the files around them; both ways of searching must
    // pass them over, and reading the pipe would hang.
    ASSERT_EQ(::mkfifo((dir / "many/pipe.txt").c_str(), 0600), 0);
    fs::create_symlink(dir / "plain.txt", dir / "many/link.txt");

    struct Case {
        std::string label;
        std::string pattern;
        SearchMode mode;
        bool match_case;
        std::uint64_t max_file_bytes;
        std::uint64_t max_results;
        bool skip_binary;
    };
    // The limit of 20 bytes refuses some small files within a batch, and the limit of 9 results is
    // reached with files still to search. The kelvin case finds its word in wide.txt alone,
    // through the folding of U+212A.
    const std::vector<Case> cases = {
        {"literal", "needle", SearchMode::normal, true, file_search_default_max_file_bytes, 10'000, true},
        {"any case", "needle", SearchMode::normal, false, file_search_default_max_file_bytes, 10'000, true},
        {"kelvin sign", "kelvin", SearchMode::normal, false, file_search_default_max_file_bytes, 10'000, true},
        {"regex", "ne+dle$", SearchMode::regex, true, file_search_default_max_file_bytes, 10'000, false},
        {"size limit", "needle", SearchMode::normal, true, 20, 10'000, true},
        {"limit mid-batch", "needle", SearchMode::normal, false, file_search_default_max_file_bytes, 9, true},
    };
    for (const auto& c : cases) {
        const auto query = compile_search_query(c.pattern, c.mode, {.match_case = c.match_case}).value().value();
        auto request = request_for(dir.path());
        request.respect_gitignore = false;
        request.max_file_bytes = c.max_file_bytes;
        request.max_results = c.max_results;
        request.skip_binary_files = c.skip_binary;
        std::atomic<bool> cancel{false};
        const auto ours = find_in_files(request, query, cancel, {}).value();
        const auto reference = one_file_at_a_time(request, query);
        expect_same_run(ours, reference, c.label);
        // Two empty runs would compare as equal, so each case must also find something.
        EXPECT_GT(ours.matches, 0u) << c.label;
    }

    // The hit across the slot's end is found, in the right place.
    const auto query = compile_search_query("Needle", SearchMode::normal, {.match_case = true}).value().value();
    std::atomic<bool> cancel{false};
    const auto summary = find_in_files(request_for(dir.path()), query, cancel, {}).value();
    ASSERT_EQ(summary.hits.size(), 1u);
    EXPECT_EQ(summary.hits[0].path, dir / "across.txt");
    EXPECT_EQ(summary.hits[0].match.byte_start, 64u * 1024 - 3);
}

}  // namespace
}  // namespace quillmark
