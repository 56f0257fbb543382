/*
 * Tunes glibc's allocator, returning free heap memory to the system and capping arenas at two;
 * elsewhere both calls do nothing.
 */
#include "quillmark/base/free_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillmark {

void release_free_memory() noexcept {
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}

void share_heaps_among_threads() noexcept {
#if defined(__GLIBC__)
    (void)mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace quillmark
