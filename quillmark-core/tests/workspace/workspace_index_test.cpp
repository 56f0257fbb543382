// Indexing real folder trees on disk: what is walked, left out, limited and reported, in which
// order, and how a run is cancelled.
#include "quillmark/workspace/workspace_index.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "test_paths.hpp"
#include "unprivileged.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Builds small folder trees on disk, indexes them and checks the events that come out. The run
// helper passes the roots, a cancel flag and a generation to the indexer, then drains the channel
// into a vector. The finished helper takes the closing event from that vector, and entry_texts
// flattens one root's entries into marked strings, so that a test can compare order and kind at
// once. A run may also end in a cancelled event, which the cancel test reads directly instead of
// through finished.
std::vector<WorkspaceIndexEvent> run(const std::vector<fs::path>& roots, SharedFlag cancel = new_shared_flag(),
                                     std::uint64_t generation = 7) {
    // Receiving begins only after the indexing call returns, so the channel must be able to hold
    // the whole run's events; a bounded one could block the sender with nobody reading.
    auto [sender, receiver] = make_channel<WorkspaceIndexEvent>(unbounded);
    // The sender is given away here because the loop below ends only when recv comes back empty,
    // which needs the sending side to be gone.
    run_workspace_indexing(roots, std::move(cancel), generation, std::move(sender));
    std::vector<WorkspaceIndexEvent> events;
    while (auto event = receiver.recv()) events.push_back(std::move(*event));
    return events;
}

WorkspaceIndexFinished finished(const std::vector<WorkspaceIndexEvent>& events) {
    // The last event must be the finished one: std::get throws std::bad_variant_access on any
    // other kind, and back() needs a non-empty vector.
    return std::get<WorkspaceIndexFinished>(events.back());
}

std::vector<std::string> entry_texts(const WorkspaceRootIndex& record) {
    std::vector<std::string> texts;
    for (const auto& entry : record.entries)
        texts.push_back((entry.is_file ? "f " : "d ") + entry.relative_path.string());
    return texts;
}

void make_files(const fs::path& folder, std::size_t count) {
    fs::create_directories(folder);
    // The temporary stream creates an empty file and closes it within the same statement, so even
    // 50,001 files never hold more than one descriptor open here.
    for (std::size_t i = 0; i < count; ++i) std::ofstream(folder / fmt::format("f{}", i));
}

// Needs a file system that tells case apart, since A.txt and a.txt, and .git and .GIT, must exist
// side by side.
TEST(WorkspaceIndex, OrdersFoldersFirstCaseInsensitivelyAndLeavesOutGitAndLinks) {
    ScratchDir dir;
    dir.write("b.txt", "");
    dir.write("A.txt", "");
    dir.write("a.txt", "");
    dir.write("B/inner.c", "");
    dir.write("sub/.git", "a file named .git");
    dir.write(".GIT/kept", "");
    // With 300 files in here, walking into .git by mistake would show at once in the item or skip
    // count.
    make_files(dir / ".git" / "objects", 300);
    fs::create_directory_symlink(dir / "B", dir / "folder_link");
    fs::create_symlink(dir / "b.txt", dir / "file_link");

    const auto events = run({dir.path()});
    const auto done = finished(events);
    ASSERT_FALSE(done.error);
    ASSERT_EQ(done.records.size(), 1u);
    const WorkspaceRootIndex& record = done.records[0];
    // The root's children come first, folders before files, then the children of .GIT and of B.
    // A.txt and a.txt are equal in lower case, so the byte order of their paths puts the capital
    // first.
    EXPECT_EQ(entry_texts(record), (std::vector<std::string>{"d .GIT", "d B", "d sub", "f A.txt", "f a.txt", "f b.txt",
                                                             "f .GIT/kept", "f B/inner.c"}));
    EXPECT_EQ(record.item_count, 8u);
    EXPECT_EQ(record.skipped_count, 2u);  // the two links, not the repository's files
    EXPECT_FALSE(record.limit_reached);
    EXPECT_TRUE(record.errors.empty());
    // Each folder's children come in entries order; the root's under the empty path.
    EXPECT_EQ(record.children.at(fs::path()), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    // The values are positions in entries, counted from 0: B/inner.c is the eighth and last entry.
    EXPECT_EQ(record.children.at(fs::path("B")), (std::vector<std::size_t>{7}));
    // The only thing in sub was left out, and a folder without indexed children has no key here,
    // so at() would throw for it.
    EXPECT_FALSE(record.children.contains(fs::path("sub")));
    EXPECT_EQ(record.find("B/inner.c"), 7u);
    EXPECT_EQ(record.find("sub/.git"), std::nullopt);
    EXPECT_EQ(workspace_ready_report(done.records), "Workspace ready: 1 roots, 8 items");
    EXPECT_EQ(workspace_ready_status(done.records), "1 roots, 8 items, 2 skipped · Watching");
}

TEST(WorkspaceIndex, EntryOrderComparesParentThenKindThenNameThenPath) {
    const auto less = [](const char* a, bool fa, const char* b, bool fb) {
        return compare_workspace_entries({a, fa}, {b, fb});
    };
    // Kind is compared before name: by name alone a.txt would come before B.
    EXPECT_TRUE(less("B", false, "a.txt", true));
    EXPECT_TRUE(less("A.txt", true, "b.txt", true));
    EXPECT_TRUE(less("A.txt", true, "a.txt", true));    // equal lower-cased names: path bytes decide
    EXPECT_TRUE(less("z.txt", true, "a/b.txt", true));  // the root's children before a folder's
    EXPECT_FALSE(less("b.txt", true, "B", false));
    EXPECT_TRUE(less("\xC3\x84b.txt", true, "\xC3\xA4c.txt", true));  // "Äb" and "äc": Unicode lower case
    EXPECT_EQ(workspace_lower("Read\xC3\x84ME.TXT"), "read\xC3\xA4me.txt");
    EXPECT_EQ(workspace_lower("MiXeD/Path"), "mixed/path");
}

TEST(WorkspaceIndex, StopsAtFiftyThousandEntriesPerRoot) {
    ScratchDir dir;
    // One file more than the limit is the smallest tree that must be cut short.
    make_files(dir.path(), workspace_entry_limit + 1);
    const auto over_run = finished(run({dir.path()}));
    EXPECT_EQ(over_run.records[0].item_count, workspace_entry_limit);
    EXPECT_TRUE(over_run.records[0].limit_reached);
    EXPECT_EQ(workspace_ready_report(over_run.records), "Workspace ready: 1 roots, 50000 items (limit reached)");
    // Taking one file away leaves exactly the limit. The count is the same as before but the flag
    // stays off, so it means that something was left out, not that the limit was met.
    fs::remove(dir / "f0");
    const auto exact_run = finished(run({dir.path()}));
    EXPECT_EQ(exact_run.records[0].item_count, workspace_entry_limit);
    EXPECT_FALSE(exact_run.records[0].limit_reached);
}

TEST(WorkspaceIndex, ProgressCountsFromEarlierRootsAndEveryTwoHundredFiftyEntries) {
    ScratchDir first, second;
    make_files(first.path(), 300);
    make_files(second.path(), 10);
    const auto events = run({first.path(), second.path()});
    std::vector<WorkspaceIndexProgress> progress;
    for (const auto& event : events) {
        if (const auto* p = std::get_if<WorkspaceIndexProgress>(&event)) progress.push_back(*p);
    }
    // One at the 250th entry and one per root.
    ASSERT_EQ(progress.size(), 3u);
    // The counts run on across roots: 250 and 300 within the first, then 300 + 10 = 310 at the end
    // of the second.
    EXPECT_EQ(progress[0].items, 250u);
    EXPECT_EQ(progress[1].items, 300u);
    EXPECT_EQ(progress[2].root_number, 2u);
    EXPECT_EQ(progress[2].root_count, 2u);
    EXPECT_EQ(progress[2].items, 310u);
    EXPECT_EQ(workspace_progress_status(progress[2]), "Root 2/2: 310 items, 0 skipped");
    // The 7 is the default generation of the run helper; progress and finished events alike must
    // carry it, because a receiver tells stale runs by it.
    for (const auto& event : events) EXPECT_EQ(workspace_event_generation(event), 7u);
    EXPECT_EQ(finished(events).records.size(), 2u);
}

TEST(WorkspaceIndex, RootThatIsNoFolderFailsTheRunAndRepeatedRootsAreDroppedAtTheEnd) {
    ScratchDir dir;
    const auto file = dir.write("plain.txt", "");
    // The first root is a good folder, yet its record is not delivered either: one bad root fails
    // the whole run.
    const auto failed = finished(run({dir.path(), file}));
    EXPECT_TRUE(failed.records.empty());
    EXPECT_EQ(failed.error, file.string() + ": workspace root is not a directory: " + file.string());
    const auto twice = finished(run({dir.path(), dir.path()}));
    EXPECT_EQ(twice.records.size(), 1u);
}

TEST(WorkspaceIndex, SetCancelFlagEndsTheRunWithCancelled) {
    ScratchDir dir;
    make_files(dir.path(), 20);
    auto cancel = new_shared_flag();
    // The flag is set before the run begins, so the outcome does not depend on timing. The copy
    // passed on shares the same atomic.
    cancel->store(true);
    const auto events = run({dir.path()}, cancel, 3);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<WorkspaceIndexCancelled>(events.back()));
}

TEST(WorkspaceIndex, UnreadableFolderCountsAsSkippedWithAnErrorRecord) {
    ScratchDir dir;
    dir.write("open/a.txt", "");
    dir.write("closed/hidden.txt", "");
    // Permission bits do not hold back the superuser, so the tree is handed over and then walked
    // under an unprivileged user; otherwise mode 0 might not close the folder at all.
    testing::hand_over_to_unprivileged(dir.path());
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
    // Declared outside the block so that the events outlive the change of user.
    std::vector<WorkspaceIndexEvent> events;
    {
        testing::UnprivilegedScope user;
        events = run({dir.path()});
    }
    ::chmod((dir / "closed").c_str(), 0755);
    // The mode is put back before any check on the results, since a failed ASSERT leaves the test
    // at once and the folder would stay closed.
    const auto done = finished(events);
    ASSERT_EQ(done.records.size(), 1u);
    // The closed folder is still an entry of its own; only its content is missing, and it counts
    // as one skip however many files it holds.
    EXPECT_EQ(entry_texts(done.records[0]), (std::vector<std::string>{"d closed", "d open", "f open/a.txt"}));
    EXPECT_EQ(done.records[0].skipped_count, 1u);
    ASSERT_EQ(done.records[0].errors.size(), 1u);
    EXPECT_EQ(done.records[0].errors[0].path, dir / "closed");
    EXPECT_EQ(workspace_ready_status(done.records),
              "1 roots, 3 items, 1 skipped (some items could not be read) · Watching");
}

}  // namespace
}  // namespace quillmark
