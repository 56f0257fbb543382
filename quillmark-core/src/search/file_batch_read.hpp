// Reading the small files of a search ahead, many at a time: each file is opened and read whole
// by the kernel in one batch through io_uring, so a batch of files costs one system call instead
// of five per file. Only what is certain is handed out: a file read to its end in one piece; a
// file that failed to open or read, that is empty, large, or not yet in the page cache is left
// to the caller's usual read, so every outcome and message stays that read's own. Without
// io_uring (an old kernel or a sandbox that refuses it) nothing is read ahead.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace quillmark {

// A file named relative to an open folder (or AT_FDCWD and a path).
struct FolderFileRef {
    int folder_fd = -1;
    const char* name = nullptr;
    friend bool operator==(const FolderFileRef&, const FolderFileRef&) = default;
};

class FileBatchReader {
public:
    static constexpr std::size_t batch_files = 64;
    // A file must be smaller than this to be read ahead.
    static constexpr std::size_t slot_bytes = std::size_t{64} << 10;

    FileBatchReader();
    ~FileBatchReader();
    FileBatchReader(const FileBatchReader&) = delete;
    FileBatchReader& operator=(const FileBatchReader&) = delete;

    // Whether read-ahead is possible at all.
    [[nodiscard]] bool active() const { return ring_ != nullptr; }
    // Whether `file` is the next one read ahead.
    [[nodiscard]] bool holds(const FolderFileRef& file) const;
    // Reads up to `batch_files` files ahead, in order; results not taken yet are dropped.
    void read_ahead(std::span<const FolderFileRef> files);
    // The bytes of the next file read ahead, which must be `file`, when it was read whole; valid
    // until the next call.
    [[nodiscard]] std::optional<std::string_view> take(const FolderFileRef& file);

private:
    void shut();

    struct Ring;
    std::unique_ptr<Ring> ring_;
};

}  // namespace quillmark
