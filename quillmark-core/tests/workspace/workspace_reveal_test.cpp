// The reveal thread's limits, reports and supersession, and the real launcher started without a
// shell: a stand-in file manager records the arguments it was given.
#include "quillmark/workspace/workspace_reveal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "folder_wait.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Checks how folders are opened in a file manager, first with launchers made of lambdas and then
// with the real one. The reveal helper takes the counter's value at the start as the request's
// generation, runs the whole request and returns its one result. The counter is shared between the
// launcher, the run and the test, and a value that has moved on marks the request as superseded,
// both while it runs and when its report is made.
WorkspaceRevealResult reveal(std::vector<fs::path> folders, std::shared_ptr<std::atomic<std::uint64_t>> counter,
                             FolderLauncher launch) {
    auto [sender, receiver] = make_channel<WorkspaceRevealResult>(unbounded);
    // The counter is passed on without std::move because the order in which arguments are
    // evaluated is not fixed, and a move might empty it before load is called.
    run_workspace_reveal(std::move(folders), counter->load(), counter, std::move(launch), std::move(sender));
    return *receiver.recv();
}

TEST(WorkspaceReveal, OpensAtMostThirtyTwoAndReportsFailuresAndPlurals) {
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(1);
    std::vector<fs::path> launched;
    const FolderLauncher record = [&](const fs::path& folder) -> std::optional<std::string> {
        // The list is captured by reference and keeps growing over the later reveals, so its size
        // is checked right after the first one.
        launched.push_back(folder);
        if (folder == "/bad") return std::string("No such file or directory");
        return std::nullopt;
    };
    std::vector<fs::path> forty;
    for (int i = 0; i < 40; ++i) forty.push_back(fmt::format("/f{}", i));
    const auto many = reveal(forty, counter, record);
    EXPECT_EQ(launched.size(), 32u);
    // The second argument is the current generation. It equals the counter's 1, so the report is
    // given.
    EXPECT_EQ(workspace_reveal_report(many, 1), "Opened 32 workspace folders");
    EXPECT_EQ(workspace_reveal_report(reveal({"/one"}, counter, record), 1), "Opened 1 workspace folder");
    // A failure switches to the form with counts and adds the launcher's text: /ok opened, /bad
    // failed.
    EXPECT_EQ(workspace_reveal_report(reveal({"/ok", "/bad"}, counter, record), 1),
              "Opened 1 workspace folder(s); 1 failed: No such file or directory");
    EXPECT_EQ(workspace_reveal_report(many, 2), std::nullopt);  // superseded
}

TEST(WorkspaceReveal, NewerRequestStopsTheRunningOneBeforeItsNextFolder) {
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(5);
    std::size_t launched = 0;
    const FolderLauncher newer_starts = [&](const fs::path&) -> std::optional<std::string> {
        ++launched;
        counter->store(6);  // a newer request begins while this one is opening
        return std::nullopt;
    };
    // The request starts as generation 5. Opening /a moves the counter to 6, so /b and /c are not
    // launched, and the result still carries 5, which no longer matches when the report is asked
    // for.
    const auto result = reveal({"/a", "/b", "/c"}, counter, newer_starts);
    EXPECT_EQ(launched, 1u);
    EXPECT_EQ(result.generation, 5u);
    EXPECT_EQ(workspace_reveal_report(result, counter->load()), std::nullopt);
}

TEST(WorkspaceReveal, FileManagerGetsTheFolderAsItsOnlyArgumentWithoutAShell) {
    ScratchDir dir;
    const fs::path log = dir / "args.log";
    // The script prints each argument in brackets on a line of its own. It writes to a temporary
    // name and renames it, so the log is complete as soon as it exists.
    const fs::path program =
        dir.write("viewer", fmt::format("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '{}.tmp'\n"
                                        "mv '{}.tmp' '{}'\n",
                                        log.string(), log.string(), log.string()));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    // The space, the semicolon and the command substitution would each be taken apart by a shell;
    // passed as a plain argument they are only characters in a name.
    const fs::path folder = dir / "odd; name $(touch pwned)";
    fs::create_directory(folder);
    {
        const FolderLauncher launch = file_manager_launcher(program.string());
        // An empty result says that the program was started, not that it has finished, which is
        // why the log is waited for below.
        EXPECT_EQ(launch(folder), std::nullopt);
        EXPECT_EQ(launch("relative/folder"), "not an absolute folder: relative/folder");
        ASSERT_TRUE(testing::wait_for_folder(dir.path(), [&] { return fs::exists(log); }));
    }
    EXPECT_EQ(testing::read_file_bytes(log), "[" + folder.string() + "]\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    // Making a launcher for a missing program succeeds; the system's error text comes back from
    // the launch itself.
    const FolderLauncher missing = file_manager_launcher((dir / "no-such-program").string());
    EXPECT_EQ(missing(folder), "No such file or directory");
}

}  // namespace
}  // namespace quillmark
