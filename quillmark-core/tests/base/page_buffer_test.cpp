/*
 * Checks a move-only style of byte buffer whose room comes in whole, aligned 2 MiB pages.
 */
#include "quillmark/base/page_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace quillmark {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

TEST(PageBuffer, HoldsWholeHugePagesAndKeepsBytesAsItGrowsAndMoves) {
    PageBuffer buffer(10);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % huge_page, 0U);
    EXPECT_EQ(buffer.capacity(), huge_page);
    const std::string kept = "kept bytes";
    std::memcpy(buffer.data(), kept.data(), kept.size());
    buffer.data()[buffer.capacity() - 1] = 'z';  // the whole room is writable

    // One byte past a page rounds up to two pages. The second argument says how many leading bytes
    // must survive, since growing may move the storage.
    buffer.grow(huge_page + 1, kept.size());
    EXPECT_EQ(buffer.capacity(), 2 * huge_page);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % huge_page, 0U);
    EXPECT_EQ(std::string(buffer.data(), kept.size()), kept);
    buffer.grow(10, 0);  // never shrinks
    EXPECT_EQ(buffer.capacity(), 2 * huge_page);

    PageBuffer moved = std::move(buffer);
    // The source must give up its pointer and its room, so that only one object owns the pages.
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 0U);
    EXPECT_EQ(std::string(moved.data(), kept.size()), kept);

    // A buffer built without a size can grow from nothing, and one byte still takes a full page.
    PageBuffer empty;
    empty.grow(1, 0);
    EXPECT_EQ(empty.capacity(), huge_page);
}

}  // namespace
}  // namespace quillmark
