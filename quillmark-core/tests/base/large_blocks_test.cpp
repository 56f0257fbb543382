/*
 * Exercises the large block allocator, first on one thread and then on four at once. Each test
 * takes the count of held blocks at the start and expects the same count at the end, so blocks
 * held elsewhere in the process do not disturb it.
 */
#include "quillmark/base/large_blocks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "quillmark/base/page_buffer.hpp"

namespace quillmark {
namespace {

// Null would count as aligned, so the caller rules it out first.
bool aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % huge_page_size == 0; }

TEST(LargeBlocks, BlocksAreAlignedWritableAndOnlyTheirOwnPointersAreReleased) {
    const std::size_t before = large_blocks_held();
    const std::size_t size = large_block_threshold + 3;
    auto* block = static_cast<char*>(allocate_large_block(size));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(aligned(block));
    EXPECT_EQ(large_blocks_held(), before + 1);
    std::memset(block, 'x', size);  // every requested byte is writable
    EXPECT_EQ(block[size - 1], 'x');

    // Anything else, even a pointer inside a block or on a 2 MiB boundary, is left alone.
    void* ordinary = std::malloc(64);
    EXPECT_FALSE(release_large_block(ordinary));
    std::free(ordinary);
    EXPECT_FALSE(release_large_block(block + 1));
    // This address is as aligned as the block itself, so alignment alone cannot decide what is
    // released.
    EXPECT_FALSE(release_large_block(block + huge_page_size));
    EXPECT_FALSE(release_large_block(nullptr));

    EXPECT_TRUE(release_large_block(block));
    EXPECT_EQ(large_blocks_held(), before);
    EXPECT_FALSE(release_large_block(block));  // a second release finds nothing
}

TEST(LargeBlocks, ThreadsAllocatingAndReleasingAtOnceKeepEveryBlockApart) {
    const std::size_t before = large_blocks_held();
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start, so the counters need no lock; they are
    // read only after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int round = 0; round < 20; ++round) {
                std::vector<unsigned char*> blocks;
                for (int i = 0; i < 3; ++i) {
                    auto* block = static_cast<unsigned char*>(allocate_large_block(large_block_threshold));
                    if (block == nullptr) {
                        ++failures[static_cast<std::size_t>(t)];
                        continue;
                    }
                    // The mark is unique among blocks held at one time: i stays below 16, so
                    // thread 2 with block 1 writes 33, and the largest mark is 3 * 16 + 2 = 50. It
                    // goes in the first and last byte, where overlapping neighbours would
                    // overwrite it.
                    block[0] = static_cast<unsigned char>(t * 16 + i);
                    block[large_block_threshold - 1] = block[0];
                    blocks.push_back(block);
                }
                // Checking starts once the round's blocks are all held, so overlaps within one
                // thread show up as well.
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    const auto mark = static_cast<unsigned char>(t * 16 + static_cast<int>(i));
                    if (blocks[i][0] != mark || blocks[i][large_block_threshold - 1] != mark) {
                        ++failures[static_cast<std::size_t>(t)];
                    }
                    if (!release_large_block(blocks[i])) ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(large_blocks_held(), before);
}

}  // namespace
}  // namespace quillmark
