#include "quillmark/base/read_at_most.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace quillmark {

namespace {

// Room past the expected end, so that the read that sees the end needs no larger buffer.
constexpr std::size_t end_room = 4096;
// From this size on the buffer asks for huge pages: a large read then takes a few hundred page
// faults instead of one per 4 KiB.
constexpr std::size_t huge_page_threshold = std::size_t{8} << 20;

void advise_huge_pages(std::string& bytes, std::size_t from) {
    if (bytes.size() <= from || bytes.size() - from < huge_page_threshold) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(bytes.data() + from) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()) & ~(page - 1);
    // Only advice: a kernel without huge pages reads the same bytes, one page at a time.
    if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

void resize_unwritten(std::string& bytes, std::size_t size) {
    const std::size_t held = bytes.size();
    // Not the callback's size argument: this standard library passes the grown capacity there,
    // which would leave the string longer than asked and a read through it past its cap.
    bytes.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
    advise_huge_pages(bytes, held);
}

void release_unused_room(std::string& bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.capacity()) & ~(page - 1);
    // Only advice: where it is refused the pages stay as they were.
    if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

std::expected<void, int> read_more(int fd, std::string& bytes, std::size_t cap, std::size_t size_hint,
                                   const ReadProgress& progress) {
    std::size_t filled = bytes.size();
    if (filled >= cap) return {};
    const std::size_t first = std::min(cap, std::max(size_hint, filled) + end_room);
    resize_unwritten(bytes, first);
    const auto fail = [&](int error) {
        bytes.resize(filled);
        return std::unexpected(error);
    };
    while (filled < cap) {
        if (filled == bytes.size()) {
            // The file grew past its hint: double the buffer (the bytes read so far move once).
            resize_unwritten(bytes, std::min(cap, std::max(filled * 2, filled + end_room)));
        }
        const std::size_t want = std::min(bytes.size() - filled, read_block_bytes);
        const ssize_t n = ::read(fd, bytes.data() + filled, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
        if (progress && !progress(filled)) return fail(ECANCELED);
    }
    bytes.resize(filled);
    return {};
}

std::expected<std::string, int> read_at_most(int fd, std::size_t cap, std::size_t size_hint,
                                             const ReadProgress& progress) {
    std::string bytes;
    if (auto read = read_more(fd, bytes, cap, size_hint, progress); !read) return std::unexpected(read.error());
    return bytes;
}

}  // namespace quillmark
