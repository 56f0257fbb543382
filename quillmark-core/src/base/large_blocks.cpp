#include "quillmark/base/large_blocks.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "quillmark/base/page_buffer.hpp"

namespace quillmark {

namespace {

// The held blocks. A fixed table: this runs under operator new, so it may not allocate.
struct HeldBlock {
    void* data = nullptr;
    std::size_t size = 0;
};

constexpr std::size_t max_held_blocks = 1024;

struct Registry {
    std::mutex mutex;
    std::array<HeldBlock, max_held_blocks> blocks{};
    std::size_t used = 0;  // slots [0, used) may hold a block
    std::atomic<std::size_t> held{0};
};

// Never destroyed: blocks can be released by static destructors that run after it. Placed in
// static storage, since allocating it would come back here.
Registry* registry() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* const instance = new (storage) Registry;
    return instance;
}

bool huge_page_aligned(const void* block) {
    return (reinterpret_cast<std::uintptr_t>(block) & (huge_page_size - 1)) == 0;
}

}  // namespace

void* allocate_large_block(std::size_t size) noexcept {
    Registry& held = *registry();
    const HugePageRegion region = map_huge_page_region(size);
    if (region.data == nullptr) return nullptr;
    {
        std::lock_guard lock(held.mutex);
        for (std::size_t i = 0; i < held.blocks.size(); ++i) {
            HeldBlock& slot = held.blocks[i];
            if (slot.data != nullptr) continue;
            slot = {region.data, region.size};
            held.used = std::max(held.used, i + 1);
            held.held.fetch_add(1, std::memory_order_relaxed);
            return region.data;
        }
    }
    ::munmap(region.data, region.size);
    return nullptr;
}

bool release_large_block(void* block) noexcept {
    // Every block starts on a 2 MiB boundary, which almost no other allocation does: most
    // pointers are turned away without the lock.
    if (block == nullptr || !huge_page_aligned(block)) return false;
    Registry& held = *registry();
    if (held.held.load(std::memory_order_relaxed) == 0) return false;
    HeldBlock found;
    {
        std::lock_guard lock(held.mutex);
        for (std::size_t i = 0; i < held.used; ++i) {
            HeldBlock& slot = held.blocks[i];
            if (slot.data != block) continue;
            found = slot;
            slot = {};
            while (held.used > 0 && held.blocks[held.used - 1].data == nullptr) --held.used;
            held.held.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
    }
    if (found.data == nullptr) return false;
    ::munmap(found.data, found.size);
    return true;
}

std::size_t large_blocks_held() noexcept { return registry()->held.load(std::memory_order_relaxed); }

}  // namespace quillmark
