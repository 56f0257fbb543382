// Atomic file replacement, the one road by which the program writes a file: the bytes go to a
// new temporary file in the target's folder, which is flushed to disk, given the target's mode
// and owner, and renamed over the target. Until the rename the target is untouched; on any
// failure, or when the writer is dropped uncommitted, the temporary file is removed.
// Not thread-affine: one writer is used by one thread at a time.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace quillmark {

// What to do when the target path is a symbolic link.
enum class SymlinkPolicy {
    refuse,  // settings and profile files: never written through a link
    follow,  // documents: replace the file at the end of the link chain, the links stay
};

struct AtomicWriteError {
    enum class Kind {
        io,          // a system call failed; `code` says which error
        symlink,     // the target is a symbolic link and the policy refuses it
        not_a_file,  // the path names no file: no file name, or "." or ".."
        abandoned,   // written to after an earlier failure, or committed twice
    };
    Kind kind = Kind::io;
    std::error_code code;
    std::string message;  // the system's text for `io`, else a lower-case description
};

class AtomicFileWriter {
public:
    // Creates the temporary file beside the target (for `follow`, beside the link chain's final
    // file). Missing folders are not created.
    [[nodiscard]] static std::expected<AtomicFileWriter, AtomicWriteError> create(const std::filesystem::path& target,
                                                                                  SymlinkPolicy policy);

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();  // abandons an uncommitted write

    // Appends bytes (buffered). A failure abandons the write.
    [[nodiscard]] std::expected<void, AtomicWriteError> write(std::string_view bytes);

    // Flushes, carries over the target's mode and owner, syncs, renames over the target and
    // syncs the folder. A failure removes the temporary file and leaves the target as it was.
    [[nodiscard]] std::expected<void, AtomicWriteError> commit();

    // Drops the temporary file; the target stays as it was.
    void abandon();

    // The file that commit replaces: the target, or the final file of its link chain.
    [[nodiscard]] const std::filesystem::path& destination() const { return destination_; }
    [[nodiscard]] const std::filesystem::path& temporary_path() const { return temporary_; }

private:
    AtomicFileWriter(int fd, std::filesystem::path destination, std::filesystem::path temporary);
    [[nodiscard]] std::expected<void, AtomicWriteError> write_out(std::string_view bytes);
    // Abandons the write and describes the system error `err`.
    [[nodiscard]] AtomicWriteError fail(int err);

    int fd_ = -1;
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    std::string buffer_;
};

// Replaces the target with the concatenated chunks (so a rope's chunks need no joining).
[[nodiscard]] std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                                          std::span<const std::string_view> chunks,
                                                                          SymlinkPolicy policy);
[[nodiscard]] std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                                          std::string_view bytes, SymlinkPolicy policy);

// The name of a temporary file for `file_name`: "." + name + "." + six random characters of
// A–Z, a–z and 0–9; a name too long for the file system is shortened first.
[[nodiscard]] std::string temporary_file_name(std::string_view file_name);

}  // namespace quillmark
