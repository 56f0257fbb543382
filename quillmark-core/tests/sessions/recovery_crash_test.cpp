// Restoring a crash's snapshot while being killed: a child process runs the restore with the real
// recovery worker and file I/O worker and kills itself with SIGKILL at one named step; the next
// discovery on the same store must offer every text once, never the old snapshot beside the new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "../files/scripted_host.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/sessions/recovery_worker.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::ScriptedHost;

enum class Step {
    claimed,                // discovery done, identity claimed, nothing restored
    restoring,              // two documents created, the clean file being read
    typed_while_restoring,  // an edit asked for a snapshot and its interval passed
    restored,               // the restore ended and asked for a snapshot at once
    snapshot_written,       // the new snapshot is on disk, the old one not yet removed
    old_removed,            // the old snapshot and its owner file are gone
    edited,                 // a later edit was written
    tab_closed,             // a closed tab was written
    nothing_to_keep,        // everything saved: the snapshot was deleted
    exited,                 // a clean exit
};

// In the child: the steps in order, ending in SIGKILL at `stop`. A failure exits with 2.
class CrashingRun {
public:
    CrashingRun(const RecoveryStore& store, Step stop) : store_(store), stop_(stop) {}

    [[noreturn]] void run() {
        auto discovery = discover_recovery_snapshots(store_);
        require(discovery && discovery->snapshots.size() == 1, "discovery");
        auto own = allocate_recovery_identity(store_);
        require(own.has_value(), "identity");
        RecoveryWorkerParts recovery = make_recovery_worker(std::move(*own), clock_);
        handoff_ = recovery.handoff;
        results_ = std::move(recovery.results);
        std::jthread recovery_thread(std::move(recovery.body));
        FileIoWorkerParts io = make_file_io_worker(FileIoWorkerConfig{}, clock_, std::make_shared<LingeringThreads>());
        files_.worker = std::move(io.handle);
        Receiver<FileReadReplyCell> replies = std::move(io.replies);
        std::jthread io_thread = std::move(*spawn_named_worker("quillmark-file-io", std::move(io.coordinator)));
        files_.stored_read_replies = [this](const StoredDocumentRead& read, FileReadResult result) {
            apply_stored_document_read(session_, read, std::move(result));
        };
        host_.new_untitled_document();  // the start tab
        for (auto& snapshot : discovery->snapshots) restores_.recovery_queue.push_back(std::move(snapshot));
        reached(Step::claimed);

        restore_recovery_command(session_);
        require(restores_.recovery.has_value() && host_.manager.documents().size() == 2, "restore waits for the file");
        reached(Step::restoring);

        const DocumentId alpha = host_.manager.documents()[0].id;
        record_document_edit(host_.manager, alpha, 0, 0, "more ", 0);
        if (post(7s)) {
            clock_.advance(8s);
            (void)result();
        }
        reached(Step::typed_while_restoring);

        auto reply = replies.recv();
        require(reply.has_value(), "file read");
        apply_file_io_result(host_, files_, *reply);
        require(!restores_.recovery.has_value() && host_.manager.documents().size() == 3, "restored");
        reached(Step::restored);

        const RecoveryResult written = result();
        reached(Step::snapshot_written);
        apply(written);
        require(restores_.restored_sources.empty(), "old snapshot removed");
        reached(Step::old_removed);

        record_document_edit(host_.manager, alpha, 0, 0, "even ", 0);
        post(0s);
        apply(result());
        reached(Step::edited);

        const DocumentId beta = host_.manager.documents()[1].id;
        (void)close_document_entry(host_, files_, beta, Remember::no);
        post(0s);
        apply(result());
        reached(Step::tab_closed);

        for (const DocumentEntry& entry : host_.manager.documents())
            (void)host_.manager.set_document_dirty(entry.id, false);
        post(0s);
        apply(result());
        reached(Step::nothing_to_keep);

        stop_recovery_snapshots(*handoff_, restores_);
        reached(Step::exited);
        std::_Exit(3);  // a step past the last
    }

private:
    static void require(bool condition, const char* what) {
        if (condition) return;
        std::fprintf(stderr, "child failed: %s\n", what);
        std::_Exit(2);
    }
    void reached(Step step) const {
        if (step == stop_) ::raise(SIGKILL);
    }
    std::optional<std::uint64_t> post(Duration interval) {
        return post_recovery_request(*handoff_, clock_, host_.manager, host_.layout, restores_, 0.5, interval, true);
    }
    RecoveryResult result() {
        auto next = results_.recv_for(10s);
        require(next.has_value() && !next->error, "snapshot written");
        return *next;
    }
    void apply(const RecoveryResult& written) { apply_recovery_result(session_, *handoff_, written, true); }

    RecoveryStore store_;
    Step stop_;
    ManualClock clock_;
    ScriptedHost host_;
    FileOperations files_;
    SessionRestores restores_;
    SessionHost session_{host_, files_, restores_, nullptr, [] { return 0.5; }, [](double) {}, [this] { post(0s); }};
    std::shared_ptr<RecoveryHandoff> handoff_;
    Receiver<RecoveryResult> results_;
};

SessionDocumentData document(std::optional<std::filesystem::path> path, std::string text, bool dirty) {
    SessionDocumentData data;
    data.path = std::move(path);
    data.text = std::move(text);
    data.dirty = dirty;
    return data;
}

TEST(RecoveryRestoreKilled, LeavesOneSnapshotWithEveryTextOnceAtEachStep) {
    struct Case {
        Step step;
        // What the next start offers: per snapshot, its documents' texts (a file by its path).
        std::vector<std::vector<std::string>> offered;
    };
    const std::vector<std::string> crashed{"alpha", "beta", "gamma.txt"};
    const std::vector<std::string> restored{"more alpha", "beta", "gamma.txt"};
    const std::vector<Case> cases = {
        {Step::claimed, {crashed}},
        {Step::restoring, {crashed}},
        {Step::typed_while_restoring, {crashed}},
        {Step::restored, {}},  // the old snapshot or the new one, whichever is on disk
        {Step::snapshot_written, {restored}},
        {Step::old_removed, {restored}},
        {Step::edited, {{"even more alpha", "beta", "gamma.txt"}}},
        {Step::tab_closed, {{"even more alpha", "gamma.txt"}}},
        {Step::nothing_to_keep, {}},
        {Step::exited, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        const ScratchDir dir;
        const RecoveryStore store{dir / "recovery", dir / "recovery.json"};
        const auto file = std::filesystem::canonical(dir.write("gamma.txt", "gamma on disk"));
        RecoverySession crash;
        crash.documents = {document(std::nullopt, "alpha", true), document(std::nullopt, "beta", true),
                           document(file, "gamma", false)};
        ASSERT_TRUE(write_session_file(dir / "recovery" / "instance-1-0000000000000000.json", crash));

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) CrashingRun(store, c.step).run();
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with status " << status;

        auto next = discover_recovery_snapshots(store);
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->failures.empty());
        std::vector<std::vector<std::string>> offered;
        for (const auto& snapshot : next->snapshots) {
            std::vector<std::string> texts;
            for (const auto& data : snapshot.session.documents) {
                texts.push_back(data.path ? data.path->filename().string() : data.text);
            }
            offered.push_back(std::move(texts));
        }
        if (c.step == Step::restored) {
            ASSERT_EQ(offered.size(), 1u);
            EXPECT_TRUE(offered[0] == crashed || offered[0] == restored);
        } else {
            EXPECT_EQ(offered, c.offered);
        }
    }
}

}  // namespace
}  // namespace quillmark
