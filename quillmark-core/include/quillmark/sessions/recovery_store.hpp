// Where recovery snapshots live and who owns them: every running instance writes its own snapshot
// file and holds an exclusive lock (flock, per open file description, so no close elsewhere drops
// it) on an owner file for as long as it lives. At start a snapshot whose owner lock is free
// belongs to an instance that ended without cleaning up. Discovery keeps the locks of the snapshots
// it loads, so a second instance never restores or deletes them too; they go when the source is
// discarded or its last holder lets go. Folders are 0700, files 0600. Any thread; a source is
// shared by reference counting.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/sessions/session_file.hpp"
#include "quillmark/settings/profile_resolution.hpp"

namespace quillmark {

struct RecoveryStore {
    std::filesystem::path folder;      // the snapshot folder
    std::filesystem::path store_file;  // read once as one more snapshot; never written
    friend bool operator==(const RecoveryStore&, const RecoveryStore&) = default;
};

struct RecoveryStoreInputs {
    SettingsSource source = SettingsSource::local_profile;
    std::filesystem::path profile_folder;              // the custom or launch profile folder
    std::optional<std::string> profile_dir_env;        // QUILLMARK_PROFILE_DIR; empty counts as unset
    std::optional<std::filesystem::path> data_folder;  // the per-user data folder
};

// None for read-only fallback settings or when no folder can be named.
[[nodiscard]] std::optional<RecoveryStore> choose_recovery_store(const RecoveryStoreInputs& inputs);
// The store of a start: from the profile it chose, QUILLMARK_PROFILE_DIR and the per-user folders.
[[nodiscard]] std::optional<RecoveryStore> recovery_store_at_start(const ProfileSelection& selection,
                                                                   std::optional<std::string> profile_dir_env,
                                                                   const std::optional<ProfileFolders>& folders);

struct RecoveryError {
    enum class Kind : std::uint8_t {
        io,
        invalid_json,
        unsupported_version,
        too_large,
        too_many_directory_entries,
        too_many_snapshots,
        no_unique_identity,
    };
    Kind kind = Kind::io;
    std::string message;  // io: the system error's text; invalid_json: the reader's or writer's text
    std::uint32_t version = 0;
    std::uint64_t byte_count = 0;

    [[nodiscard]] static RecoveryError io(std::string message) { return {Kind::io, std::move(message), 0, 0}; }
    [[nodiscard]] static RecoveryError of(Kind kind) { return {kind, {}, 0, 0}; }
    [[nodiscard]] static RecoveryError from(const SessionFileError& error);
    friend bool operator==(const RecoveryError&, const RecoveryError&) = default;
};

[[nodiscard]] std::string recovery_error_text(const RecoveryError& error);

inline constexpr std::size_t max_recovery_directory_entries = 1024;
inline constexpr std::size_t max_recovery_snapshots = 128;
inline constexpr std::size_t max_recovery_identity_attempts = 1024;

// An open, exclusively locked owner file (or, for the store file, the store file itself). Letting
// go unlocks and closes it; an own guard also deletes its file.
class OwnerLock {
public:
    enum class Release : std::uint8_t { keep_file, delete_file };
    OwnerLock(int fd, std::filesystem::path path, Release release);
    ~OwnerLock();
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    int fd_;
    std::filesystem::path path_;
    Release release_;
};

struct RecoverySource {
    std::filesystem::path snapshot;
    std::optional<std::filesystem::path> owner;  // deleted after the snapshot; none for own and store file
    std::shared_ptr<const OwnerLock> lock;
    // The file as discovery found it, which a snapshot taking its place records; none for own.
    std::optional<SnapshotFileStamp> stamp;
};

struct LoadedRecoverySnapshot {
    RecoverySession session;
    RecoverySource source;
    // Snapshots of earlier runs whose tabs this one holds (it names them as superseded): never
    // offered beside it, and discarded with it.
    std::vector<RecoverySource> superseded;
};

struct RecoveryDiscoveryFailure {
    std::filesystem::path path;
    RecoveryError error;
};

struct RecoveryDiscovery {
    std::vector<LoadedRecoverySnapshot> snapshots;  // in path order
    std::vector<RecoveryDiscoveryFailure> failures;
};

// Whether a snapshot holds anything worth offering: unsaved changes, Monitoring or a custom name.
[[nodiscard]] bool snapshot_needs_recovery(const RecoverySession& session);

// Loads the snapshots of ended instances. Snapshots with nothing to recover are deleted with their
// owner files, and so are owner files left without a snapshot (when their lock is free). A
// snapshot that a loaded one names as superseded (same name, size and modification time) is not
// offered: it rides with the one that took its place.
[[nodiscard]] std::expected<RecoveryDiscovery, RecoveryError> discover_recovery_snapshots(const RecoveryStore& store);

// Claims this instance's identity: "instance-<pid>-<16 hex digits>", its owner file created new and
// locked. The snapshot path is the identity + ".json".
[[nodiscard]] std::expected<RecoverySource, RecoveryError> allocate_recovery_identity(const RecoveryStore& store);

// The name part of an identity: ASCII digits, a-f, A-F and "-", not empty.
[[nodiscard]] bool is_recovery_identity(std::string_view identity);

// Deletes the snapshot file, then its owner file; a file already gone counts as deleted.
[[nodiscard]] std::expected<void, RecoveryError> discard_recovery_source(const RecoverySource& source);
// The snapshots it superseded first, then the snapshot itself, so that an end in between never
// brings back an older one alone. The first error stops it.
[[nodiscard]] std::expected<void, RecoveryError> discard_loaded_snapshot(const LoadedRecoverySnapshot& snapshot);

// "{}" recovery snapshot(s) could not be loaded …, or the whole failure, as start-up reports them.
[[nodiscard]] std::optional<std::string> recovery_discovery_status(
    const std::expected<RecoveryDiscovery, RecoveryError>& discovery);

}  // namespace quillmark
