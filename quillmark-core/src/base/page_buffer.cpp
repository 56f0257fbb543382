#include "quillmark/base/page_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace quillmark {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t rounded_up(std::size_t size) { return (size + huge_page - 1) / huge_page * huge_page; }

}  // namespace

PageBuffer::PageBuffer(std::size_t capacity) {
    const std::size_t size = rounded_up(capacity == 0 ? 1 : capacity);
    // Mapped one huge page larger, then trimmed to a 2 MiB boundary at both ends.
    void* mapped = ::mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto raw = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (raw + huge_page - 1) & ~(std::uintptr_t{huge_page} - 1);
    if (start > raw) ::munmap(mapped, start - raw);
    if (const std::size_t tail = raw + size + huge_page - (start + size); tail > 0) {
        ::munmap(reinterpret_cast<void*>(start + size), tail);
    }
    // Only advice: a kernel without huge pages maps the same bytes 4 KiB at a time.
    (void)::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    data_ = reinterpret_cast<char*>(start);
    capacity_ = size;
}

PageBuffer::~PageBuffer() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) ::munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void PageBuffer::grow(std::size_t capacity, std::size_t keep) {
    if (capacity <= capacity_) return;
    PageBuffer larger(capacity);
    if (keep > 0) std::memcpy(larger.data_, data_, keep);
    *this = std::move(larger);
}

}  // namespace quillmark
