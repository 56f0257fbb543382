#include "search/file_batch_read.hpp"

#include <fcntl.h>
#include <liburing.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace quillmark {

namespace {

constexpr unsigned ops_per_file = 3;  // open, read, read that must see the end
constexpr std::size_t end_probe_bytes = 16;
// After this share of a batch missed the page cache, the rest of the run reads the usual way.
constexpr std::size_t cold_batch_misses = FileBatchReader::batch_files / 2;

io_uring_sqe* prep_fixed_read(io_uring* ring, unsigned slot, char* into, std::size_t bytes) {
    io_uring_sqe* sqe = io_uring_get_sqe(ring);
    // At the file position (-1), so a second read continues where the first ended.
    io_uring_prep_read(sqe, static_cast<int>(slot), into, static_cast<unsigned>(bytes), static_cast<std::uint64_t>(-1));
    return sqe;
}

struct SlotResult {
    FolderFileRef file;
    int opened = -1;
    int first = -1;   // bytes of the first read, or -errno
    int second = -1;  // bytes past them (0 at the end), or -errno
};

}  // namespace

struct FileBatchReader::Ring {
    io_uring ring{};
    // Left unset: only the pages the reads fill are ever touched.
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(batch_files * slot_bytes);
    std::vector<std::array<char, end_probe_bytes>> probes = std::vector<std::array<char, end_probe_bytes>>(batch_files);
    std::array<SlotResult, batch_files> results{};
    std::size_t count = 0;
    std::size_t next = 0;
};

FileBatchReader::FileBatchReader() {
    auto ring = std::make_unique<Ring>();
    if (io_uring_queue_init(static_cast<unsigned>(batch_files * ops_per_file), &ring->ring, 0) != 0) return;
    if (io_uring_register_files_sparse(&ring->ring, static_cast<unsigned>(batch_files)) != 0) {
        io_uring_queue_exit(&ring->ring);
        return;
    }
    // The kernel may finish an open that misses the dentry cache on a worker thread of its own;
    // one such worker at most, so the run stays one reader.
    unsigned workers[2] = {1, 1};
    (void)io_uring_register_iowq_max_workers(&ring->ring, workers);
    ring_ = std::move(ring);
}

FileBatchReader::~FileBatchReader() { shut(); }

void FileBatchReader::shut() {
    if (!ring_) return;
    io_uring_queue_exit(&ring_->ring);
    ring_.reset();
}

bool FileBatchReader::holds(const FolderFileRef& file) const {
    return ring_ && ring_->next < ring_->count && ring_->results[ring_->next].file == file;
}

void FileBatchReader::read_ahead(std::span<const FolderFileRef> files) {
    if (!ring_) return;
    Ring& r = *ring_;
    r.count = 0;
    r.next = 0;
    const std::size_t count = std::min(files.size(), batch_files);
    for (std::size_t i = 0; i < count; ++i) {
        const auto slot = static_cast<unsigned>(i);
        r.results[i] = SlotResult{.file = files[i]};
        // Non-blocking, as the usual read opens: a pipe put in a file's place never blocks, and a
        // read that would wait for the disk fails at once and is left to the usual read.
        io_uring_sqe* open = io_uring_get_sqe(&r.ring);
        io_uring_prep_openat_direct(open, files[i].folder_fd, files[i].name, O_RDONLY | O_NONBLOCK, 0, slot);
        open->flags |= IOSQE_IO_LINK;
        open->user_data = i * ops_per_file;
        io_uring_sqe* read = prep_fixed_read(&r.ring, slot, r.buffer.get() + i * slot_bytes, slot_bytes);
        read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
        read->user_data = i * ops_per_file + 1;
        io_uring_sqe* probe = prep_fixed_read(&r.ring, slot, r.probes[i].data(), end_probe_bytes);
        probe->flags |= IOSQE_FIXED_FILE;
        probe->user_data = i * ops_per_file + 2;
    }
    if (count == 0) return;
    const auto expected = static_cast<unsigned>(count * ops_per_file);
    int submitted;
    do {
        submitted = io_uring_submit_and_wait(&r.ring, expected);
    } while (submitted == -EINTR);
    unsigned seen = 0;
    while (seen < expected) {
        io_uring_cqe* cqe = nullptr;
        const int waited = io_uring_wait_cqe(&r.ring, &cqe);
        if (waited == -EINTR) continue;
        if (waited != 0 || cqe == nullptr) break;
        const std::uint64_t data = cqe->user_data;
        SlotResult& result = r.results[data / ops_per_file];
        switch (data % ops_per_file) {
            case 0:
                result.opened = cqe->res;
                break;
            case 1:
                result.first = cqe->res;
                break;
            default:
                result.second = cqe->res;
                break;
        }
        io_uring_cqe_seen(&r.ring, cqe);
        ++seen;
    }
    if (seen < expected) {
        // The ring failed mid-batch: keep nothing of it and read the usual way from now on.
        shut();
        return;
    }
    r.count = count;
    std::size_t misses = 0;
    for (std::size_t i = 0; i < count; ++i) misses += r.results[i].first == -EAGAIN ? 1 : 0;
    if (misses >= cold_batch_misses) {
        // The files are not in the page cache: every read would have to be made twice.
        shut();
    }
}

std::optional<std::string_view> FileBatchReader::take(const FolderFileRef& file) {
    if (!holds(file)) return std::nullopt;
    const SlotResult& result = ring_->results[ring_->next];
    const std::size_t slot = ring_->next++;
    if (result.opened < 0 || result.first <= 0 || static_cast<std::size_t>(result.first) >= slot_bytes ||
        result.second != 0) {
        return std::nullopt;
    }
    return std::string_view(ring_->buffer.get() + slot * slot_bytes, static_cast<std::size_t>(result.first));
}

}  // namespace quillmark
