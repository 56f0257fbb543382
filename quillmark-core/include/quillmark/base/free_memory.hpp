// Handing freed memory back to the system. The allocator keeps what a large structure held once it
// is freed (a syntax tree of a large text is hundreds of megabytes in small pieces), so the
// program's resident size would stay at its high-water mark; asking it to return what is free
// costs a walk over its free lists.
#pragma once

namespace quillmark {

// Returns the allocator's free memory to the system where the C library can; elsewhere nothing.
void release_free_memory() noexcept;

// Has every thread allocate from one of two heaps, called before any thread starts. The C library
// gives a thread a heap of its own by default, up to eight per processor, and a worker's heap that
// held part of a large analysis stays resident in pieces no trim gives back (some 50 MiB beside
// a 20 MB XML file); the workers' allocations are few against their work.
void share_heaps_among_threads() noexcept;

}  // namespace quillmark
