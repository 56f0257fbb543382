#include "quillmark/base/page_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace quillmark {

namespace {

std::size_t rounded_up(std::size_t size) { return (size + huge_page_size - 1) / huge_page_size * huge_page_size; }

}  // namespace

HugePageRegion map_huge_page_region(std::size_t size) noexcept {
    if (size > SIZE_MAX / 2) return {};
    size = rounded_up(size == 0 ? 1 : size);
    // Mapped one huge page larger, then trimmed to a 2 MiB boundary at both ends.
    void* mapped = ::mmap(nullptr, size + huge_page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return {};
    const auto raw = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (raw + huge_page_size - 1) & ~(std::uintptr_t{huge_page_size} - 1);
    if (start > raw) ::munmap(mapped, start - raw);
    if (const std::size_t tail = raw + size + huge_page_size - (start + size); tail > 0) {
        ::munmap(reinterpret_cast<void*>(start + size), tail);
    }
    // Only advice: a kernel without huge pages maps the same bytes 4 KiB at a time.
    (void)::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return {reinterpret_cast<void*>(start), size};
}

}  // namespace quillmark
