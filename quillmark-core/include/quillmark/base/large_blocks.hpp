// The program's large allocations, each in a huge-page mapping of its own. A fresh block of many
// megabytes (a document's text, the editor component's buffers) is then faulted in 2 MiB at a
// time instead of 4 KiB at a time, which on a virtual machine costs more than filling it, and it
// goes back to the system as soon as it is released.
#pragma once

#include <cstddef>

namespace quillmark {

// Requests from this size on are worth a mapping of their own.
inline constexpr std::size_t large_block_threshold = std::size_t{4} << 20;

// A block of at least `size` bytes, aligned to 2 MiB; null when it cannot be mapped or too many
// blocks are held at once (the caller then allocates as usual).
[[nodiscard]] void* allocate_large_block(std::size_t size) noexcept;
// Gives back a block of allocate_large_block and returns true; any other pointer is left alone
// and false is returned.
bool release_large_block(void* block) noexcept;
// How many blocks are held now.
[[nodiscard]] std::size_t large_blocks_held() noexcept;

}  // namespace quillmark
