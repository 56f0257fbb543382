// Handing freed memory back to the system. The allocator keeps what a large structure held once it
// is freed (a syntax tree of a large text is hundreds of megabytes in small pieces), so the
// program's resident size would stay at its high-water mark; asking it to return what is free
// costs a walk over its free lists.
#pragma once

namespace quillmark {

// Returns the allocator's free memory to the system where the C library can; elsewhere nothing.
void release_free_memory() noexcept;

}  // namespace quillmark
