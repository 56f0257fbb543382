// A byte buffer in a mapping of its own, aligned to 2 MiB and advised for huge pages: a fresh
// buffer is then mapped a 2 MiB page at a time on its first writes instead of 4 KiB at a time,
// which matters where a page's first touch costs more than filling it (virtual machines).
#pragma once

#include <cstddef>

namespace quillmark {

inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;

// A mapping of its own: `size` bytes (whole huge pages), aligned to 2 MiB and advised for huge
// pages. Null when it cannot be mapped; give it back with ::munmap(data, size).
struct HugePageRegion {
    void* data = nullptr;
    std::size_t size = 0;
};
[[nodiscard]] HugePageRegion map_huge_page_region(std::size_t size) noexcept;

class PageBuffer {
public:
    PageBuffer() = default;
    // Room for at least `capacity` bytes; throws std::bad_alloc when it cannot be mapped.
    explicit PageBuffer(std::size_t capacity);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    [[nodiscard]] char* data() { return data_; }
    [[nodiscard]] const char* data() const { return data_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }

    // Makes room for at least `capacity` bytes, keeping the first `keep` bytes held.
    void grow(std::size_t capacity, std::size_t keep);

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace quillmark
