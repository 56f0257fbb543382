// The program's operator new and delete: large requests (the editor component's text and style
// buffers of a big document, its line index, our own big strings) get huge-page mappings of their
// own; everything else goes to malloc as before. Opening a 100 MB file spent most of its time
// faulting in fresh memory 4 KiB at a time.
//
// Sanitizer builds keep the sanitizer's own operators, which check every allocation.
#include <cstdlib>
#include <new>

#include "quillmark/base/large_blocks.hpp"
#include "quillmark/base/page_buffer.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUILLMARK_SANITIZED_ALLOCATIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLMARK_SANITIZED_ALLOCATIONS 1
#endif

#ifndef QUILLMARK_SANITIZED_ALLOCATIONS

namespace {

void* allocate(std::size_t size, std::size_t alignment) {
    // Blocks are 2 MiB-aligned, which covers any alignment a large request asks for.
    if (size >= quillmark::large_block_threshold && alignment <= quillmark::huge_page_size) {
        if (void* block = quillmark::allocate_large_block(size)) return block;
    }
    if (size == 0) size = 1;
    for (;;) {
        void* block = nullptr;
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            block = std::malloc(size);
        } else {
            // aligned_alloc wants a size that is a multiple of the alignment.
            const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
            block = rounded >= size ? std::aligned_alloc(alignment, rounded) : nullptr;
        }
        if (block != nullptr) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void release(void* block) noexcept {
    if (!quillmark::release_large_block(block)) std::free(block);
}

template <class F>
void* without_throwing(F&& allocate_block) noexcept {
    try {
        return allocate_block();
    } catch (...) {
        return nullptr;
    }
}

constexpr std::size_t plain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(std::size_t size) { return allocate(size, plain); }
void* operator new[](std::size_t size) { return allocate(size, plain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return without_throwing([&] { return allocate(size, plain); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return without_throwing([&] { return allocate(size, plain); });
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return without_throwing([&] { return allocate(size, static_cast<std::size_t>(alignment)); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return without_throwing([&] { return allocate(size, static_cast<std::size_t>(alignment)); });
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }

#endif
