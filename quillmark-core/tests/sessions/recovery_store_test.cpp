/*
 * Checks how crash snapshots are claimed, found, judged and removed, with real files, locks and
 * processes in a scratch folder. Most tests write snapshots straight to disk, run a discovery, and
 * then compare both the returned lists and what is left in the folder. A lock on a file below
 * .owners marks a snapshot as in use; discovery takes that lock for what it offers, so a second
 * discovery passes the same snapshot over. The tests of the store's location and of the error
 * texts touch no files.
 */
#include "quillmark/sessions/recovery_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Builds the kinds of document that discovery tells apart: unsaved text, a monitored file, or an
// untitled tab with a name of its own. Each of these alone makes a snapshot worth offering; with
// none of them, discovery deletes the file.
RecoverySession session_with(bool dirty, bool monitoring = false, std::optional<std::string> custom_name = {}) {
    RecoverySession session;
    SessionDocumentData document;
    document.text = "unsaved work";
    document.dirty = dirty;
    document.monitoring = monitoring;
    if (monitoring) document.path = "/tmp/watched.log";
    if (custom_name) {
        document.untitled.emplace();
        document.untitled->custom_name = custom_name;
    }
    session.documents.push_back(document);
    return session;
}

// A failed ASSERT leaves only this helper, not the calling test, which then runs on without the
// file.
void write_snapshot(const std::filesystem::path& path, const RecoverySession& session) {
    ASSERT_TRUE(write_session_file(path, session));
}

// Reads the entry itself rather than a link's target. The mask drops the file type but keeps the
// special bits, so a comparison with 0700 also fails on a stray sticky or set-id bit.
int mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return static_cast<int>(info.st_mode & 07777);
}

// A separate process that holds the owner lock of a snapshot, as a running instance does, until it
// is killed with SIGKILL (which leaves the file behind and frees the lock).
class LockHolder {
public:
    // Returns once the child holds the lock, so a discovery started afterwards cannot get in ahead
    // of it.
    explicit LockHolder(const std::filesystem::path& owner) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(owner.c_str(), O_RDWR | O_CREAT, 0600);
            // A child that cannot take the lock ends at once. The parent closes its own write end,
            // so the read below then returns 0 and fails the test instead of hanging. Using _exit
            // keeps the child from running the test program's exit handlers and flushing its
            // copied buffers.
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            (void)!::write(ready[1], "x", 1);
            // The lock lasts as long as the descriptor is open, so the child only has to stay
            // alive.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);  // blocks until the child holds the lock
        ::close(ready[0]);
    }
    ~LockHolder() { kill(); }
    void kill() {
        // Makes a second call harmless, such as the destructor's after an explicit kill. It also
        // covers a failed fork, where the id is -1 and the signal would go to every process this
        // user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        // Waiting for the child to end guarantees that its descriptors are closed and the lock is
        // free when this returns.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

TEST(RecoveryStoreChoice, FollowsTheSettingsOriginAndTheEnvironment) {
    const std::filesystem::path profile = "/profiles/custom";
    const std::filesystem::path data = "/home/u/.local/share/Quillmark";
    struct Case {
        SettingsSource source;
        std::optional<std::string> env;
        std::optional<std::filesystem::path> data_folder;
        std::optional<RecoveryStore> expected;
    };
    // Read-only settings get no store at all. A custom profile or a launch override keeps recovery
    // data beside its settings, even when the environment names another folder. The local profile
    // prefers the environment's folder, treats an empty value as unset and falls back to the data
    // folder; without either there is no store.
    const Case cases[] = {
        {SettingsSource::read_only_fallback, "/env", data, std::nullopt},
        {SettingsSource::custom_profile, "/env", data, RecoveryStore{profile / "recovery", profile / "recovery.json"}},
        {SettingsSource::launch_override, std::nullopt, data,
         RecoveryStore{profile / "recovery", profile / "recovery.json"}},
        {SettingsSource::local_profile, "/env", data, RecoveryStore{"/env/recovery-v1", "/env/recovery-v1.json"}},
        {SettingsSource::local_profile, "", data, RecoveryStore{data / "recovery-v1", data / "recovery-v1.json"}},
        {SettingsSource::local_profile, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_recovery_store({c.source, profile, c.env, c.data_folder}), c.expected)
            << static_cast<int>(c.source);
    }
}

TEST(RecoveryErrors, HaveTheirTexts) {
    EXPECT_EQ(recovery_error_text(RecoveryError::io("No such file or directory")),
              "could not read or write recovery data: No such file or directory");
    EXPECT_EQ(recovery_error_text(RecoveryError::from(SessionFileError::invalid_json("bad at line 1"))),
              "recovery data contains invalid JSON: bad at line 1");
    EXPECT_EQ(recovery_error_text(RecoveryError::from(SessionFileError::unsupported_version(5))),
              "recovery data version 5 is newer than this Quillmark build supports");
    // 134217729 is 128 * 1024 * 1024 + 1, one byte over the limit.
    EXPECT_EQ(recovery_error_text(RecoveryError::from(SessionFileError::too_large(134217729))),
              "recovery data is too large (134217729 bytes; limit is 128 MiB)");
    EXPECT_EQ(recovery_error_text(RecoveryError::of(RecoveryError::Kind::too_many_directory_entries)),
              "recovery directory contains too many entries");
    EXPECT_EQ(recovery_error_text(RecoveryError::of(RecoveryError::Kind::too_many_snapshots)),
              "recovery directory contains more than 128 snapshots");
    EXPECT_EQ(recovery_error_text(RecoveryError::of(RecoveryError::Kind::no_unique_identity)),
              "could not allocate a unique recovery identity");
}

class RecoveryStoreTest : public ::testing::Test {
protected:
    // A store is a folder with one snapshot per instance plus a single snapshot file beside that
    // folder.
    RecoveryStore store() const { return {dir_ / "recovery", dir_ / "recovery.json"}; }
    std::filesystem::path instance(std::string_view identity) const {
        return dir_ / "recovery" / ("instance-" + std::string(identity) + ".json");
    }
    // The owner file carries the snapshot's name without ".json": instance-1-a.json is guarded by
    // .owners/instance-1-a.
    std::filesystem::path owner(std::string_view identity) const {
        return dir_ / "recovery" / ".owners" / ("instance-" + std::string(identity));
    }
    ScratchDir dir_;
};

TEST_F(RecoveryStoreTest, IdentityIsClaimedWithALockedPrivateOwnerFileThatGoesWithItsLastHolder) {
    auto source = allocate_recovery_identity(store());
    ASSERT_TRUE(source) << recovery_error_text(source.error());
    const std::string name = source->snapshot.filename().string();
    const std::string prefix = "instance-" + std::to_string(::getpid()) + "-";
    ASSERT_TRUE(name.starts_with(prefix)) << name;
    // After the process id come 16 characters and the five of ".json".
    EXPECT_EQ(name.size(), prefix.size() + 16 + 5);
    // Cuts off the 9 characters of "instance-" and the 5 of ".json", which leaves the process id,
    // a dash and the 16 characters.
    const std::string identity = name.substr(9, name.size() - 9 - 5);
    EXPECT_EQ(mode_of(dir_ / "recovery"), 0700);
    EXPECT_EQ(mode_of(dir_ / "recovery" / ".owners"), 0700);
    EXPECT_EQ(mode_of(owner(identity)), 0600);
    // A fresh claim names no owner file here; its lock is what removes that file, as the end of
    // the test shows.
    EXPECT_FALSE(source->owner.has_value());

    // A second instance sees this one's snapshot as belonging to a running instance.
    write_snapshot(source->snapshot, session_with(true));
    auto seen = discover_recovery_snapshots(store());
    ASSERT_TRUE(seen);
    // Being in use is no failure, so the snapshot appears in neither list.
    EXPECT_TRUE(seen->snapshots.empty());
    EXPECT_TRUE(seen->failures.empty());

    // The next identity of the same process moves the counter on.
    auto second = allocate_recovery_identity(store());
    ASSERT_TRUE(second);
    EXPECT_NE(second->snapshot, source->snapshot);

    // Nothing else shares this lock, so the reset releases it and takes the owner file along.
    source->lock.reset();
    EXPECT_FALSE(std::filesystem::exists(owner(identity)));
}

TEST_F(RecoveryStoreTest, SnapshotOfAKilledInstanceIsFoundOnceItsLockIsFree) {
    // The child's open creates the owner file but not the folders above it, so they have to exist
    // first.
    std::filesystem::create_directories(dir_ / "recovery" / ".owners");
    write_snapshot(instance("4242-0000000000000000"), session_with(true));
    LockHolder holder(owner("4242-0000000000000000"));

    auto running = discover_recovery_snapshots(store());
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->snapshots.empty());
    EXPECT_TRUE(running->failures.empty());

    holder.kill();
    auto found = discover_recovery_snapshots(store());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->snapshots.size(), 1u);
    EXPECT_EQ(found->snapshots[0].source.snapshot, instance("4242-0000000000000000"));
    EXPECT_EQ(found->snapshots[0].session, session_with(true));

    // While this instance holds what it found, a second discovery leaves it alone.
    auto again = discover_recovery_snapshots(store());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->snapshots.empty());

    // The source still holds the lock from the discovery, so no other instance can pick the
    // snapshot up while it is being removed.
    ASSERT_TRUE(discard_recovery_source(found->snapshots[0].source));
    EXPECT_FALSE(std::filesystem::exists(instance("4242-0000000000000000")));
    EXPECT_FALSE(std::filesystem::exists(owner("4242-0000000000000000")));
    // Already gone counts as discarded.
    EXPECT_TRUE(discard_recovery_source(found->snapshots[0].source));
}

TEST_F(RecoveryStoreTest, DiscoveryLoadsInPathOrderSkipsOtherNamesAndCleansUpWhatHasNothingToRecover) {
    // Written out of order, so the sorted result cannot come from the order of creation. Neither
    // 2-b nor 1-a has unsaved text: the first is offered for its monitoring, the second for its
    // custom name.
    write_snapshot(instance("2-b"), session_with(false, true));
    write_snapshot(instance("1-a"), session_with(false, false, "notes"));
    write_snapshot(instance("3-c"), session_with(false));  // nothing to recover
    write_snapshot(dir_ / "recovery.json", session_with(true));
    // Each name misses the pattern in one way: no identity, an identity that does not start with a
    // digit, an ending in capitals, another prefix. They hold unsaved work, so a looser match
    // would show up as an extra snapshot.
    for (const char* ignored : {"instance-.json", "instance-xyz.json", "instance-1.JSON", "other.json"}) {
        write_snapshot(dir_ / "recovery" / ignored, session_with(true));
    }
    std::filesystem::create_directories(dir_ / "recovery" / "instance-9.json");  // a folder
    // Following the link would offer 1-a a second time. Like the folder above, it is passed over
    // without being reported as a failure.
    std::filesystem::create_symlink(instance("1-a"), instance("8"));
    dir_.write("recovery/.owners/instance-77", "");  // an owner without a snapshot

    auto found = discover_recovery_snapshots(store());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->failures.empty());
    ASSERT_EQ(found->snapshots.size(), 3u);
    EXPECT_EQ(found->snapshots[0].source.snapshot, instance("1-a"));
    EXPECT_EQ(found->snapshots[1].source.snapshot, instance("2-b"));
    // The store file comes last, as it does when paths are compared part by part. Compared as
    // plain text it would come first, since '.' sorts before '/'.
    EXPECT_EQ(found->snapshots[2].source.snapshot, dir_ / "recovery.json");
    // The store file is shared rather than named after an instance, so it has no owner file to
    // clean up.
    EXPECT_FALSE(found->snapshots[2].source.owner.has_value());
    EXPECT_EQ(found->snapshots[0].source.owner, owner("1-a"));

    EXPECT_FALSE(std::filesystem::exists(instance("3-c")));
    EXPECT_FALSE(std::filesystem::exists(owner("3-c")));
    EXPECT_FALSE(std::filesystem::exists(owner("77")));
    // A file whose name does not match is not discovery's to delete.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "recovery" / "instance-xyz.json"));
}

TEST_F(RecoveryStoreTest, BrokenSnapshotsAreReportedWithoutStoppingTheOthers) {
    write_snapshot(instance("1"), session_with(true));
    dir_.write("recovery/instance-2.json", "{\"version\":4,\"documents\":[");
    dir_.write("recovery/instance-3.json", "{\"version\":5,\"documents\":[],\"active_index\":null}");
    // Opening a named pipe for reading normally blocks until a writer appears, so discovery has to
    // report this entry without waiting on it.
    ASSERT_EQ(::mkfifo((dir_ / "recovery" / "instance-4.json").c_str(), 0600), 0);

    auto found = discover_recovery_snapshots(store());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->snapshots.size(), 1u);
    ASSERT_EQ(found->failures.size(), 3u);
    EXPECT_EQ(found->failures[0].path, instance("2"));
    EXPECT_EQ(found->failures[0].error.kind, RecoveryError::Kind::invalid_json);
    EXPECT_EQ(recovery_error_text(found->failures[1].error),
              "recovery data version 5 is newer than this Quillmark build supports");
    EXPECT_EQ(found->failures[2].error.kind, RecoveryError::Kind::io);
    // The status line opens with the number of failures and then gives the path and error of the
    // first one in path order.
    const auto status = recovery_discovery_status(found);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("3 recovery snapshot(s) could not be loaded; " + instance("2").string() +
                                    ": recovery data contains invalid JSON: "))
        << *status;
}

// What a snapshot that takes this file's place records of it.
SnapshotFileStamp stamp_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Name, size and time together identify one particular file, so a later file under the same
    // name does not match. The time is in nanoseconds: 7 seconds become 7'000'000'000.
    return {path.filename().string(), static_cast<std::uint64_t>(info.st_size),
            info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

// The document is dirty, so the snapshot would be offered on its own account, and the text serves
// as the label by which the test recognises it.
RecoverySession superseding(std::string text, std::vector<SnapshotFileStamp> superseded) {
    RecoverySession session = session_with(true);
    session.documents[0].text = std::move(text);
    session.superseded = std::move(superseded);
    return session;
}

TEST_F(RecoveryStoreTest, ASupersededSnapshotIsOfferedOnlyThroughTheOneThatTookItsPlace) {
    // A chain of restores, each crashing after its new snapshot was written: 1 was restored into
    // 2, and 2 into the store file.
    write_snapshot(instance("1"), superseding("first", {}));
    // Each stamp is taken after the file it describes has been written for good; writing 1 again
    // would change its time and break the chain.
    write_snapshot(instance("2"), superseding("first+second", {stamp_of(instance("1"))}));
    write_snapshot(dir_ / "recovery.json", superseding("all", {stamp_of(instance("2"))}));
    // 3 names a file called like 5 that has since been replaced by another run's snapshot.
    write_snapshot(instance("5"), superseding("fifth", {}));
    // One nanosecond is enough for the stamp to miss, so 3 does not hide 5 and both are offered.
    SnapshotFileStamp replaced = stamp_of(instance("5"));
    replaced.modified_unix_ns -= 1;
    write_snapshot(instance("3"), superseding("third", {replaced}));
    // 6 and 7 name each other: neither can be trusted to hold the other. Each names the size the
    // other ends up with (the sizes' digits do not change between the two writes) and the time
    // given to it afterwards.
    const auto name_each_other = [&](std::uint64_t size6, std::uint64_t size7) {
        write_snapshot(instance("6"), superseding("sixth", {{"instance-7.json", size7, 7'000'000'000}}));
        write_snapshot(instance("7"), superseding("seventh", {{"instance-6.json", size6, 6'000'000'000}}));
    };
    // The first round only gives both files their final length, using a three-digit size. In the
    // second, both real sizes are read before either file is rewritten.
    name_each_other(100, 100);
    name_each_other(std::filesystem::file_size(instance("6")), std::filesystem::file_size(instance("7")));
    // Writing a file sets its modification time, so the times can only be fixed after the last
    // write.
    for (const auto& [identity, seconds] : {std::pair{"6", 6}, std::pair{"7", 7}}) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, instance(identity).c_str(), times, 0), 0);
    }
    // Proves that the two stamps really match; if they did not, both files would be offered for
    // that reason alone and the circle would go untested.
    ASSERT_EQ(read_recovery_session_file(instance("6"))->superseded.at(0), stamp_of(instance("7")));
    ASSERT_EQ(read_recovery_session_file(instance("7"))->superseded.at(0), stamp_of(instance("6")));
    // A successor with nothing left to recover takes what it superseded along when it goes.
    write_snapshot(instance("8"), superseding("eighth", {}));
    // 9 has nothing unsaved, but 8 does. Deleting 9 alone would bring back text that the user has
    // since saved.
    RecoverySession saved_since = session_with(false);
    saved_since.superseded = {stamp_of(instance("8"))};
    write_snapshot(instance("9"), saved_since);

    auto found = discover_recovery_snapshots(store());
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->failures.empty());
    std::vector<std::string> offered;
    for (const auto& snapshot : found->snapshots) offered.push_back(snapshot.session.documents[0].text);
    // 1 and 2 are hidden behind "all", and 8 and 9 are gone.
    EXPECT_EQ(offered, (std::vector<std::string>{"third", "fifth", "sixth", "seventh", "all"}));
    const LoadedRecoverySnapshot& all = found->snapshots.back();
    // The store file names only 2, and 2 names 1, so the list is gathered along the whole chain,
    // oldest first.
    ASSERT_EQ(all.superseded.size(), 2u);
    EXPECT_EQ(all.superseded[0].snapshot, instance("1"));
    EXPECT_EQ(all.superseded[1].snapshot, instance("2"));
    EXPECT_FALSE(std::filesystem::exists(instance("8")));
    EXPECT_FALSE(std::filesystem::exists(instance("9")));
    EXPECT_FALSE(std::filesystem::exists(owner("8")));

    // Discarding it removes what it superseded too, those first.
    ASSERT_TRUE(discard_loaded_snapshot(all));
    // The order of removal matters: with the successor gone first, a crash in between would leave
    // nothing to hide 1 and 2, and discarded text would be offered again.
    for (const char* identity : {"1", "2"}) {
        EXPECT_FALSE(std::filesystem::exists(instance(identity))) << identity;
        EXPECT_FALSE(std::filesystem::exists(owner(identity))) << identity;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "recovery.json"));
}

TEST_F(RecoveryStoreTest, FolderLimitsStopDiscoveryAsAWhole) {
    // 1024 entries are still accepted, and files that are no snapshots count as well.
    for (int i = 0; i < 1024; ++i) dir_.write("recovery/unrelated-" + std::to_string(i), "");
    EXPECT_TRUE(discover_recovery_snapshots(store()));
    dir_.write("recovery/one-more", "");
    auto refused = discover_recovery_snapshots(store());
    ASSERT_FALSE(refused);
    EXPECT_EQ(*recovery_discovery_status(refused),
              "Recovery data could not be discovered: recovery directory contains too many entries");

    // The folder has to be emptied, or the entry limit would be reported again instead of the
    // snapshot limit.
    std::filesystem::remove_all(dir_ / "recovery");
    // 129 is one more than the snapshot limit and far below the entry limit, so only the former
    // can be the cause.
    for (int i = 0; i < 129; ++i) write_snapshot(instance(std::to_string(i)), session_with(true));
    auto too_many = discover_recovery_snapshots(store());
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().kind, RecoveryError::Kind::too_many_snapshots);
}

}  // namespace
}  // namespace quillmark
