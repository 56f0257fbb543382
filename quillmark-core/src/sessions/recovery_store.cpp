/*
 * Finds, claims and deletes the snapshots from which unsaved sessions are recovered, using flock
 * so that two running instances do not handle the same one. Discovery locks first, reads only what
 * it locked, folds superseded snapshots into their successors and hands out sources that still
 * carry their locks. Allocation claims a fresh name by creating and locking its owner file before
 * a snapshot exists. A lock lasts as long as the shared OwnerLock, so a source has to be kept
 * while its files are in use.
 */
#include "quillmark/sessions/recovery_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/private_files.hpp"

namespace quillmark {

namespace {

constexpr std::string_view instance_prefix = "instance-";
constexpr std::string_view snapshot_suffix = ".json";
// Owner files carry the snapshot's name without its suffix: "instance-ab.json" is guarded by
// ".owners/instance-ab".
constexpr std::string_view owners_folder = ".owners";

// Identities of this process count up from 0 across every store it claims in.
std::atomic<std::uint64_t> identity_counter{0};

std::string errno_text(int error) { return std::system_category().message(error); }

// Tells whether the path still names the open file, by device and inode. lstat looks at a symbolic
// link itself, so a link to the file does not match; a path that is gone gives false.
bool same_inode(int fd, const std::filesystem::path& path) {
    struct stat by_fd {};
    struct stat by_path {};
    if (::fstat(fd, &by_fd) != 0 || ::lstat(path.c_str(), &by_path) != 0) return false;
    return by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

std::expected<void, RecoveryError> make_private_folder(const std::filesystem::path& folder) {
    if (auto created = create_private_folders(folder); !created) {
        return std::unexpected(RecoveryError::io(created.error().message()));
    }
    // Set explicitly so that a folder which already existed gets the private mode too.
    if (::chmod(folder.c_str(), private_folder_mode) != 0) return std::unexpected(RecoveryError::io(errno_text(errno)));
    return {};
}

std::expected<void, RecoveryError> remove_if_present(const std::filesystem::path& path) {
    // A file that is already gone counts as removed, so a discard that stopped halfway can be
    // repeated.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(RecoveryError::io(errno_text(errno)));
    return {};
}

enum class LockOutcome : std::uint8_t { taken, held_elsewhere };

// Opens (creating when missing, 0600) and locks without waiting. The lock is only trusted when the
// path still names the locked file, so a file another instance removed meanwhile is never kept.
std::expected<std::pair<LockOutcome, std::shared_ptr<const OwnerLock>>, RecoveryError> try_lock_file(
    const std::filesystem::path& path, int open_flags, OwnerLock::Release release) {
    // A mismatch means the path was removed or replaced between open and lock, so each attempt
    // opens it afresh. After eight mismatches the file is reported as held elsewhere, and callers
    // pass over it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link as the last path component, O_NONBLOCK keeps the open
        // from waiting on a FIFO, and O_CLOEXEC keeps the descriptor, and the lock with it, out of
        // programs started later.
        const int fd = ::open(path.c_str(), open_flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) return std::unexpected(RecoveryError::io(errno_text(errno)));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) return std::pair{LockOutcome::held_elsewhere, std::shared_ptr<const OwnerLock>()};
            return std::unexpected(RecoveryError::io(errno_text(error)));
        }
        if (same_inode(fd, path)) {
            // From here the OwnerLock owns the descriptor and closes it.
            return std::pair{LockOutcome::taken, std::make_shared<const OwnerLock>(fd, path, release)};
        }
        ::close(fd);
    }
    return std::pair{LockOutcome::held_elsewhere, std::shared_ptr<const OwnerLock>()};
}

// A snapshot that is locked but not yet read. `owner` is empty for the store file, whose lock is
// on the snapshot itself.
struct Candidate {
    std::filesystem::path snapshot;
    std::optional<std::filesystem::path> owner;
    std::shared_ptr<const OwnerLock> lock;
};

// The identity of "instance-<identity>.json", or none.
std::optional<std::string_view> snapshot_identity(std::string_view name) {
    if (!name.starts_with(instance_prefix) || !name.ends_with(snapshot_suffix)) return std::nullopt;
    // Keeps the subtraction below from wrapping. "instance-4f2-0a.json" has 20 characters, 9 of
    // prefix and 5 of suffix, which leaves the 6 of "4f2-0a"; "instance-.json" passes here but its
    // empty identity is refused.
    if (name.size() < instance_prefix.size() + snapshot_suffix.size()) return std::nullopt;
    const std::string_view identity =
        name.substr(instance_prefix.size(), name.size() - instance_prefix.size() - snapshot_suffix.size());
    if (!is_recovery_identity(identity)) return std::nullopt;
    return identity;
}

// Owner files whose snapshot is gone and whose lock is free: left by instances that ended after
// deleting their snapshot but before their owner file, or by a crash before the first write.
void remove_stale_owner_files(const RecoveryStore& store) {
    const std::filesystem::path owners = store.folder / owners_folder;
    std::error_code error;
    std::filesystem::directory_iterator it(owners, error);
    if (error) return;
    std::size_t seen = 0;
    // The cap bounds the time spent in a crowded folder; entries beyond it are left for another
    // call. A failed increment makes the iterator equal to the end, which also stops the loop.
    for (; it != std::filesystem::directory_iterator() && ++seen <= max_recovery_directory_entries;
         it.increment(error)) {
        if (error) return;
        const std::string name = it->path().filename().string();
        if (!name.starts_with(instance_prefix) || !is_recovery_identity(name.substr(instance_prefix.size()))) continue;
        // An owner file whose snapshot still exists is needed to guard it.
        if (std::filesystem::exists(store.folder / (name + std::string(snapshot_suffix)), error)) continue;
        // Opened without O_CREAT, so an owner file that vanished meanwhile is not made again.
        // Errors are ignored, since the clean-up is optional.
        auto locked = try_lock_file(it->path(), O_RDWR, OwnerLock::Release::delete_file);
        // Taken: the lock's release deletes the file.
        (void)locked;
    }
}

// The stamp a successor records of this file; none when it cannot be read.
std::optional<SnapshotFileStamp> file_stamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    constexpr std::int64_t ns_per_second = 1'000'000'000;
    // The modification time becomes one count of nanoseconds: 2 s and 5 ns give 2,000,000,005.
    return SnapshotFileStamp{path.filename().string(), static_cast<std::uint64_t>(info.st_size),
                             static_cast<std::int64_t>(info.st_mtim.tv_sec) * ns_per_second + info.st_mtim.tv_nsec};
}

// Each loaded snapshot that another one names as superseded goes with the last of its chain of
// successors instead of being offered. A chain that loops offers its members as they are.
void attach_superseded(std::vector<LoadedRecoverySnapshot>& loaded) {
    const std::size_t count = loaded.size();
    std::vector<std::optional<std::size_t>> successor(count);
    for (std::size_t i = 0; i < count; ++i) {
        for (const SnapshotFileStamp& named : loaded[i].session.superseded) {
            for (std::size_t j = 0; j < count; ++j) {
                // The first snapshot in list order that names j becomes its successor; later
                // claims are ignored, so each snapshot has at most one way onward. A snapshot
                // cannot supersede itself.
                if (j != i && !successor[j] && loaded[j].source.stamp == named) successor[j] = i;
            }
        }
    }
    std::vector<std::optional<std::size_t>> root(count);
    for (std::size_t j = 0; j < count; ++j) {
        std::size_t at = j;
        // A chain without a loop has at most count - 1 links, so exceeding count steps proves a
        // loop. If 0 is superseded by 1 and 1 by 2, both 0 and 1 get root 2. If 0 and 1 name each
        // other, the walk stops at step 3 with count 2 and neither gets a root.
        std::size_t steps = 0;
        while (successor[at] && steps <= count) {
            at = *successor[at];
            ++steps;
        }
        if (at != j && steps <= count) root[j] = at;
    }
    // A root has no successor, so its own source is not moved away here. Only the sources of
    // superseded snapshots are kept, along with their locks; their sessions are dropped. This has
    // to finish before the next loop moves the roots out.
    for (std::size_t j = 0; j < count; ++j) {
        if (root[j]) loaded[*root[j]].superseded.push_back(std::move(loaded[j].source));
    }
    std::vector<LoadedRecoverySnapshot> kept;
    for (std::size_t j = 0; j < count; ++j) {
        if (!root[j]) kept.push_back(std::move(loaded[j]));
    }
    loaded = std::move(kept);
}

}  // namespace

// Takes over an open descriptor that the caller has already locked.
OwnerLock::OwnerLock(int fd, std::filesystem::path path, Release release)
    : fd_(fd), path_(std::move(path)), release_(release) {}

// The inode check keeps a newer file that has taken over the name from being deleted. With
// keep_file the file stays and only the lock ends.
OwnerLock::~OwnerLock() {
    // Deleted while still locked, so no other instance can take the name in between.
    if (release_ == Release::delete_file && same_inode(fd_, path_)) (void)::unlink(path_.c_str());
    (void)::flock(fd_, LOCK_UN);
    (void)::close(fd_);
}

std::optional<RecoveryStore> choose_recovery_store(const RecoveryStoreInputs& inputs) {
    // The folder and the store file share a stem: "recovery-v1" gives the folder "recovery-v1" and
    // the file "recovery-v1.json" beside it.
    const auto store_in = [](const std::filesystem::path& folder, std::string_view stem) {
        return RecoveryStore{folder / stem, folder / (std::string(stem) + ".json")};
    };
    switch (inputs.source) {
        case SettingsSource::read_only_fallback:
            return std::nullopt;
        // These sources keep recovery data inside their own profile folder and ignore the
        // environment value and the data folder.
        case SettingsSource::custom_profile:
        case SettingsSource::launch_override:
            return store_in(inputs.profile_folder, "recovery");
        case SettingsSource::local_profile:
            break;
    }
    // An empty value counts as unset and falls through to the data folder. With neither there is
    // no store, and the caller gets nullopt.
    if (inputs.profile_dir_env && !inputs.profile_dir_env->empty()) {
        return store_in(std::filesystem::path(*inputs.profile_dir_env), "recovery-v1");
    }
    if (inputs.data_folder) return store_in(*inputs.data_folder, "recovery-v1");
    return std::nullopt;
}

std::optional<RecoveryStore> recovery_store_at_start(const ProfileSelection& selection,
                                                     std::optional<std::string> profile_dir_env,
                                                     const std::optional<ProfileFolders>& folders) {
    RecoveryStoreInputs inputs;
    inputs.source = selection.profile.source;
    inputs.profile_folder = selection.profile.root;
    inputs.profile_dir_env = std::move(profile_dir_env);
    if (folders) inputs.data_folder = folders->local_data;
    return choose_recovery_store(inputs);
}

// Version and byte count travel in their own fields, since recovery_error_text puts them into the
// message later.
RecoveryError RecoveryError::from(const SessionFileError& error) {
    switch (error.kind) {
        case SessionFileError::Kind::io:
            return io(error.message);
        case SessionFileError::Kind::invalid_json:
            return {Kind::invalid_json, error.message, 0, 0};
        case SessionFileError::Kind::unsupported_version:
            return {Kind::unsupported_version, {}, error.version, 0};
        case SessionFileError::Kind::too_large:
            return {Kind::too_large, {}, 0, error.byte_count};
    }
    return io(error.message);
}

std::string recovery_error_text(const RecoveryError& error) {
    switch (error.kind) {
        case RecoveryError::Kind::io:
            return "could not read or write recovery data: " + error.message;
        case RecoveryError::Kind::invalid_json:
            return "recovery data contains invalid JSON: " + error.message;
        case RecoveryError::Kind::unsupported_version:
            return fmt::format("recovery data version {} is newer than this Quillmark build supports", error.version);
        case RecoveryError::Kind::too_large:
            return fmt::format("recovery data is too large ({} bytes; limit is 128 MiB)", error.byte_count);
        case RecoveryError::Kind::too_many_directory_entries:
            return "recovery directory contains too many entries";
        case RecoveryError::Kind::too_many_snapshots:
            return "recovery directory contains more than 128 snapshots";
        case RecoveryError::Kind::no_unique_identity:
            return "could not allocate a unique recovery identity";
    }
    return {};
}

// Accepts what allocate_recovery_identity produces, a decimal process id, a hyphen and 16 hex
// digits, but does not insist on that shape. Dots and slashes are refused, so an identity stays a
// single file name component.
bool is_recovery_identity(std::string_view identity) {
    return !identity.empty() && std::all_of(identity.begin(), identity.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    });
}

// One matching document is enough. A session without documents gives false, and discovery then
// deletes its snapshot.
bool snapshot_needs_recovery(const RecoverySession& session) {
    return std::any_of(session.documents.begin(), session.documents.end(), [](const SessionDocumentData& document) {
        return document.dirty || document.monitoring || (document.untitled && document.untitled->custom_name);
    });
}

// Snapshots locked by another instance are left out without being reported, while those that
// cannot be locked or read are listed as failures. A problem with the folders or an exceeded limit
// fails the whole call, and the locks taken so far are released on return.
std::expected<RecoveryDiscovery, RecoveryError> discover_recovery_snapshots(const RecoveryStore& store) {
    std::vector<Candidate> candidates;
    RecoveryDiscovery discovery;
    std::error_code error;
    if (std::filesystem::is_regular_file(store.store_file, error)) {
        // The store file has no owner file: its own lock keeps a second instance away.
        auto locked = try_lock_file(store.store_file, O_RDONLY, OwnerLock::Release::keep_file);
        if (!locked) {
            discovery.failures.push_back({store.store_file, locked.error()});
        } else if (locked->first == LockOutcome::taken) {
            candidates.push_back({store.store_file, std::nullopt, std::move(locked->second)});
        }
    }

    // Paths are collected first, so the listing is finished before the owners folder is created
    // inside the folder being listed.
    std::vector<std::filesystem::path> matching;
    std::filesystem::directory_iterator it(store.folder, error);
    // A missing folder only means that there are no instance snapshots. The error stays set, so
    // the loop below is skipped, and a store file found above is still handled.
    if (error && error != std::errc::no_such_file_or_directory)
        return std::unexpected(RecoveryError::io(error.message()));
    std::size_t entries = 0;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // Counts every entry, not just those named like snapshots, so the scan itself stays
        // bounded.
        if (++entries > max_recovery_directory_entries) {
            return std::unexpected(RecoveryError::of(RecoveryError::Kind::too_many_directory_entries));
        }
        // Does not follow links, so a link to a regular file is skipped as well.
        const std::filesystem::file_status status = it->symlink_status(error);
        if (error) break;
        if (std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)) continue;
        if (snapshot_identity(it->path().filename().string())) matching.push_back(it->path());
    }
    if (error && error != std::errc::no_such_file_or_directory)
        return std::unexpected(RecoveryError::io(error.message()));

    if (!matching.empty()) {
        if (auto made = make_private_folder(store.folder / owners_folder); !made) return std::unexpected(made.error());
    }
    for (const std::filesystem::path& snapshot : matching) {
        const std::string identity(*snapshot_identity(snapshot.filename().string()));
        const std::filesystem::path owner = store.folder / owners_folder / (std::string(instance_prefix) + identity);
        // A missing owner file is created, so that the lock guards this snapshot from now on.
        auto locked = try_lock_file(owner, O_RDWR | O_CREAT, OwnerLock::Release::keep_file);
        if (!locked) {
            discovery.failures.push_back({snapshot, locked.error()});
        } else if (locked->first == LockOutcome::taken) {
            candidates.push_back({snapshot, owner, std::move(locked->second)});
        }
        // Failures count towards the limit, snapshots held elsewhere do not. Checking inside the
        // loop stops it before it opens more owner files.
        if (candidates.size() + discovery.failures.size() > max_recovery_snapshots) {
            return std::unexpected(RecoveryError::of(RecoveryError::Kind::too_many_snapshots));
        }
    }
    if (candidates.size() + discovery.failures.size() > max_recovery_snapshots) {
        return std::unexpected(RecoveryError::of(RecoveryError::Kind::too_many_snapshots));
    }
    // Directory order is unspecified. Sorting by path makes the result repeatable, including which
    // successor wins in attach_superseded.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.snapshot < b.snapshot; });

    std::vector<LoadedRecoverySnapshot> loaded;
    for (Candidate& candidate : candidates) {
        // Taken before the read: a file replaced in between then matches no record of it.
        std::optional<SnapshotFileStamp> stamp = file_stamp(candidate.snapshot);
        auto session = read_recovery_session_file(candidate.snapshot);
        if (!session) {
            // The unreadable file stays on disk. Its lock remains with the candidate and is
            // released when this function returns.
            discovery.failures.push_back({candidate.snapshot, RecoveryError::from(session.error())});
            continue;
        }
        loaded.push_back({std::move(*session),
                          RecoverySource{candidate.snapshot, candidate.owner, std::move(candidate.lock), stamp},
                          {}});
    }
    // Must come before the check below: if the last successor has nothing to recover, the older
    // snapshots attached to it are discarded with it rather than offered again.
    attach_superseded(loaded);
    for (LoadedRecoverySnapshot& snapshot : loaded) {
        if (!snapshot_needs_recovery(snapshot.session)) {
            // Nothing to offer: it would only pile up towards the limits. We hold its lock.
            (void)discard_loaded_snapshot(snapshot);
            continue;
        }
        discovery.snapshots.push_back(std::move(snapshot));
    }
    std::stable_sort(discovery.failures.begin(), discovery.failures.end(),
                     [](const auto& a, const auto& b) { return a.path < b.path; });
    // Snapshots handed out are untouched, because their files still exist. flock conflicts between
    // separate opens even within one process, so owner files this process has locked elsewhere are
    // passed over too.
    remove_stale_owner_files(store);
    return discovery;
}

// Reserves a name without writing the snapshot. The caller must keep the returned source, because
// releasing its lock deletes the owner file.
std::expected<RecoverySource, RecoveryError> allocate_recovery_identity(const RecoveryStore& store) {
    if (auto made = make_private_folder(store.folder); !made) return std::unexpected(made.error());
    const std::filesystem::path owners = store.folder / owners_folder;
    if (auto made = make_private_folder(owners); !made) return std::unexpected(made.error());
    for (std::size_t attempt = 0; attempt < max_recovery_identity_attempts; ++attempt) {
        // Each attempt uses up a number, so a retry tries a new name: process 4120 with counter 3
        // gives "4120-0000000000000003". Relaxed order is enough, as only the uniqueness of the
        // number matters.
        const std::uint64_t counter = identity_counter.fetch_add(1, std::memory_order_relaxed);
        const std::string identity = fmt::format("{}-{:016x}", ::getpid(), counter);
        const std::filesystem::path owner = owners / (std::string(instance_prefix) + identity);
        // O_EXCL makes the open fail when the name exists, for example left over from an earlier
        // process with the same id. That case moves on to the next number.
        const int fd = ::open(owner.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(RecoveryError::io(errno_text(errno)));
        }
        // Waits rather than giving up, because another instance's clean-up may hold the new file
        // for a moment. A signal that interrupts the wait only causes another try.
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            // Kept for the message, since unlink and close may change errno.
            const int lock_error = errno;
            (void)::unlink(owner.c_str());
            ::close(fd);
            return std::unexpected(RecoveryError::io(errno_text(lock_error)));
        }
        // Another instance's clean-up may have removed the fresh file before the lock was taken.
        if (!same_inode(fd, owner)) {
            ::close(fd);
            continue;
        }
        auto lock = std::make_shared<const OwnerLock>(fd, owner, OwnerLock::Release::delete_file);
        // The owner path is left empty because the lock's release already deletes that file.
        return RecoverySource{store.folder / (std::string(instance_prefix) + identity + std::string(snapshot_suffix)),
                              std::nullopt, std::move(lock)};
    }
    return std::unexpected(RecoveryError::of(RecoveryError::Kind::no_unique_identity));
}

std::expected<void, RecoveryError> discard_recovery_source(const RecoverySource& source) {
    // The snapshot goes first. If that fails, its owner file is still there to guard it.
    if (auto removed = remove_if_present(source.snapshot); !removed) return removed;
    if (source.owner) return remove_if_present(*source.owner);
    return {};
}

std::expected<void, RecoveryError> discard_loaded_snapshot(const LoadedRecoverySnapshot& snapshot) {
    // Older snapshots go before the one that supersedes them. In the reverse order, a failure
    // halfway would leave old snapshots that nothing marks as superseded, and a later discovery
    // would offer them.
    for (const RecoverySource& older : snapshot.superseded) {
        if (auto removed = discard_recovery_source(older); !removed) return removed;
    }
    return discard_recovery_source(snapshot.source);
}

// Gives nullopt when there is nothing to report. Otherwise it counts all failures but describes
// only the first, which discovery has sorted to be the lowest path.
std::optional<std::string> recovery_discovery_status(const std::expected<RecoveryDiscovery, RecoveryError>& discovery) {
    if (!discovery) return "Recovery data could not be discovered: " + recovery_error_text(discovery.error());
    if (discovery->failures.empty()) return std::nullopt;
    const RecoveryDiscoveryFailure& first = discovery->failures.front();
    return fmt::format("{} recovery snapshot(s) could not be loaded; {}: {}", discovery->failures.size(),
                       display_path(first.path), recovery_error_text(first.error));
}

}  // namespace quillmark
