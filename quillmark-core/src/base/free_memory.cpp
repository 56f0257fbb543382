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

}  // namespace quillmark
