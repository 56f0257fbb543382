// Atomic file replacement, the one road by which the program writes a file: the bytes go to a
// new temporary file in the target's folder, which is flushed to disk, given the target's mode
// and owner, and renamed over the target. Until the rename the target is untouched; on any
// failure, or when the writer is dropped uncommitted, the temporary file is removed.
// A file the user may not write is refused, never replaced through the folder's permission. A
// file with other hard links, or whose owner or group the user cannot give the new file, is
// written in place instead, so its inode, owner, other names and ACLs stay: first a complete copy
// of its old bytes is synced to disk beside it under a rescue name of its own, and it is removed
// only once the new bytes are on disk, so a crash leaves the old file or a rescue copy that the
// next open offers (`interrupted_save_copies`).
// Not thread-affine: one writer is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quillmark/base/file_stamp.hpp"
#include "quillmark/base/private_files.hpp"

namespace quillmark {

// What to do when the target path is a symbolic link.
enum class SymlinkPolicy {
    refuse,  // settings and profile files: never written through a link
    follow,  // documents: replace the file at the end of the link chain, the links stay
    // Backups: a new file of ours takes the name, whatever stood there (a link, a file of someone
    // else's) loses it and is never written into or through; no mode or owner is carried over.
    replace,
};

struct AtomicWriteOptions {
    SymlinkPolicy symlinks = SymlinkPolicy::refuse;
    // The stamp the file must still have right before it is replaced (what a document was loaded
    // from or last saved as); none replaces whatever is there.
    std::optional<FileStamp> expected_stamp;
    // A complete copy of the file's current bytes that the caller made already (the backup),
    // serving as the copy that precedes a write in place; without one the writer makes its own.
    std::optional<std::filesystem::path> existing_copy;
    // The caller syncs the folder itself with `sync_folder_to_disk`, once after several files of
    // it were replaced and before it reports any of them written. Each file is still synced
    // before its rename, so a crash leaves every target either old or new.
    bool defer_folder_sync = false;
    // The most the file may be given: a new file gets this mode (the umask applies), an existing
    // one keeps its own narrowed to it. None carries an existing file's mode over as it is.
    std::optional<mode_t> mode_limit;
    // A write in place keeps no rescue copy of the old bytes: the caller holds a copy of the new
    // ones that outlives a crash (putting a rescue copy back, whose torn file is worth nothing).
    bool without_rescue_copy = false;
};

// The write of one of the program's own files that hold the user's text or history.
[[nodiscard]] inline AtomicWriteOptions private_file_write(SymlinkPolicy policy) {
    return AtomicWriteOptions{.symlinks = policy, .mode_limit = private_file_mode};
}

struct AtomicWriteError {
    enum class Kind {
        io,                // a system call failed; `code` says which error
        symlink,           // the target is a symbolic link and the policy refuses it
        not_a_file,        // the path names no file ("." or ".."), a folder, or no regular file
        abandoned,         // written to after an earlier failure, or committed twice
        read_only,         // the user may not write the file
        folder_read_only,  // no file may be created in the target's folder
        changed,           // the file is no longer the one of `expected_stamp`
    };
    Kind kind = Kind::io;
    std::error_code code;
    std::string message;  // the system's text for `io`, else a lower-case description
};

class AtomicFileWriter {
public:
    // Creates the temporary file beside the target (for `follow`, beside the link chain's final
    // file). Missing folders are not created. A target the user may not write is refused here
    // already. Temporaries of the same file that a writer left when its process ended mid-save
    // are removed first: names of the exact form below, regular files, the user's own, of any
    // mode, last written before this process started and held by no writer; nothing else in the
    // folder is touched, rescue copies least of all.
    [[nodiscard]] static std::expected<AtomicFileWriter, AtomicWriteError> create(const std::filesystem::path& target,
                                                                                  const AtomicWriteOptions& options);
    [[nodiscard]] static std::expected<AtomicFileWriter, AtomicWriteError> create(const std::filesystem::path& target,
                                                                                  SymlinkPolicy policy);

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();  // abandons an uncommitted write

    // Appends bytes (buffered). A failure abandons the write.
    [[nodiscard]] std::expected<void, AtomicWriteError> write(std::string_view bytes);

    // Flushes, carries over the target's mode and owner, syncs, checks the target once more
    // (write permission, expected stamp) and renames over it, or writes it in place (see above),
    // then syncs the folder. A failure removes the temporary file and leaves the target as it was.
    // The stamp of the file as written.
    [[nodiscard]] std::expected<FileStamp, AtomicWriteError> commit();

    // Drops the temporary file; the target stays as it was.
    void abandon();

    // The file that commit replaces: the target, or the final file of its link chain.
    [[nodiscard]] const std::filesystem::path& destination() const { return destination_; }
    [[nodiscard]] const std::filesystem::path& temporary_path() const { return temporary_; }

private:
    AtomicFileWriter(int fd, std::filesystem::path destination, std::filesystem::path temporary,
                     AtomicWriteOptions options);
    [[nodiscard]] std::expected<void, AtomicWriteError> write_out(std::string_view bytes);
    // Abandons the write and describes the system error `err`.
    [[nodiscard]] AtomicWriteError fail(int err);
    // Abandons the write and passes `error` on.
    [[nodiscard]] AtomicWriteError fail(AtomicWriteError error);
    // The last look at the target before it is replaced: still writable, still the expected file.
    [[nodiscard]] std::expected<void, AtomicWriteError> check_target();
    [[nodiscard]] std::expected<FileStamp, AtomicWriteError> commit_by_rename();
    [[nodiscard]] std::expected<FileStamp, AtomicWriteError> commit_in_place(const struct stat& target);

    int fd_ = -1;
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    AtomicWriteOptions options_;
    std::string buffer_;
};

// Replaces the target with the concatenated chunks (so a rope's chunks need no joining).
[[nodiscard]] std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                                          std::span<const std::string_view> chunks,
                                                                          SymlinkPolicy policy);
[[nodiscard]] std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                                          std::string_view bytes, SymlinkPolicy policy);
[[nodiscard]] std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                                          std::span<const std::string_view> chunks,
                                                                          const AtomicWriteOptions& options);
[[nodiscard]] std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                                          std::string_view bytes,
                                                                          const AtomicWriteOptions& options);

// Makes the renames done in `folder` durable; a failure cannot undo them and is ignored.
void sync_folder_to_disk(const std::filesystem::path& folder);

// The name of a temporary file for `file_name`: "." + name + "." + six random characters of
// A–Z, a–z and 0–9; a name too long for the file system is shortened first.
[[nodiscard]] std::string temporary_file_name(std::string_view file_name);

// The name of the rescue copy that a save in place makes of `file_name`'s old bytes:
// "." + name + ".rescue-" + six random characters as above (never of a temporary's form).
[[nodiscard]] std::string rescue_copy_file_name(std::string_view file_name);
[[nodiscard]] bool is_rescue_copy_name(std::string_view candidate, std::string_view file_name);

// A rescue copy beside a file: its path, size and time (nanoseconds since 1970).
struct RescueCopy {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::int64_t modified_unix_nanoseconds = 0;
    friend bool operator==(const RescueCopy&, const RescueCopy&) = default;
};

// The rescue copies beside `target` that saves in place left when they were interrupted, newest
// first: readable regular files of the rescue form, held by no save still running. A copy whose
// bytes equal `current_bytes` (the file as just read) protects nothing and is removed instead.
[[nodiscard]] std::vector<RescueCopy> interrupted_save_copies(const std::filesystem::path& target,
                                                              std::optional<std::string_view> current_bytes);

// Writes the rescue copy's bytes back over `target` (atomically, or in place as above, without a
// rescue copy of the torn file) and then removes the copy; on failure the copy stays. Killed at
// any moment, it leaves the old bytes in the file or their copy to be offered again.
[[nodiscard]] std::expected<void, AtomicWriteError> restore_rescue_copy(const std::filesystem::path& target,
                                                                        const std::filesystem::path& rescue);

}  // namespace quillmark
