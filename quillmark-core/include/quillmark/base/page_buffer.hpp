// Memory in a mapping of its own, aligned to 2 MiB and advised for huge pages: fresh memory is
// then mapped a 2 MiB page at a time on its first writes instead of 4 KiB at a time,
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

}  // namespace quillmark
