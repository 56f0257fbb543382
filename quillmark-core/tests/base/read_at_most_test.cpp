#include "quillmark/base/read_at_most.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "test_paths.hpp"

namespace quillmark {
namespace {

class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] std::size_t size() const {
        struct stat info {};
        return ::fstat(fd_, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    }

private:
    int fd_;
};

// Bytes that differ from block to block, so a block read twice or skipped shows.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
    return bytes;
}

// Sizes around the buffer's own edges: the room kept past the hint, the blocks between progress
// calls, and the smallest large-file threshold (1 MiB).
TEST(ReadAtMost, ReadsEveryByteWhateverTheHintSays) {
    const testing::ScratchDir dir;
    const std::vector<std::size_t> sizes = {0,
                                            1,
                                            4095,
                                            4096,
                                            4097,
                                            std::size_t{1} << 20,
                                            read_block_bytes - 1,
                                            read_block_bytes,
                                            read_block_bytes + 1,
                                            2 * read_block_bytes + 4096};
    for (const std::size_t size : sizes) {
        const std::string bytes = patterned(size);
        const auto path = dir.write("file-" + std::to_string(size), bytes);
        // The true size, a stale smaller one (the file grew after fstat) and a larger one (it shrank).
        for (const std::size_t hint : {size, std::size_t{0}, size / 3, size * 2 + 1}) {
            const OpenFile file(path);
            const auto read = read_at_most(file.fd(), size + 10, hint);
            ASSERT_TRUE(read) << size << " with hint " << hint;
            EXPECT_EQ(read->size(), size) << "hint " << hint;
            EXPECT_TRUE(*read == bytes) << size << " with hint " << hint;
        }
    }
}

TEST(ReadAtMost, StopsAtTheCapAndAppendsWithReadMore) {
    const testing::ScratchDir dir;
    const std::string bytes = patterned(3 * read_block_bytes / 2);
    const auto path = dir.write("big", bytes);
    {
        const OpenFile file(path);
        const auto read = read_at_most(file.fd(), 1001, file.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, bytes.substr(0, 1001));
    }
    {
        // A head first, then the rest after the bytes held (as a search reads its binary test).
        const OpenFile file(path);
        std::string held;
        ASSERT_TRUE(read_more(file.fd(), held, 8192, file.size()));
        EXPECT_EQ(held.size(), 8192u);
        ASSERT_TRUE(read_more(file.fd(), held, bytes.size() + 1, file.size()));
        EXPECT_TRUE(held == bytes);
    }
}

// The cap holds whatever room the buffer already had: growing a string by less than double its
// room must not leave it longer than asked, nor the read past the cap.
TEST(ReadAtMost, HoldsNoMoreThanTheCapWhateverRoomTheBufferHad) {
    const testing::ScratchDir dir;
    const std::string bytes = patterned(40000);
    const auto path = dir.write("file", bytes);
    const struct {
        std::size_t head;  // bytes read first into a fresh string, 0 for none
        std::size_t cap;
    } cases[] = {{0, 1}, {0, 16}, {0, 20}, {0, 29}, {0, 31}, {8192, 12000}, {8192, 16383}, {100, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.head) + " then " + std::to_string(c.cap));
        const OpenFile file(path);
        std::string held;
        if (c.head > 0) {
            ASSERT_TRUE(read_more(file.fd(), held, c.head, file.size()));
        }
        ASSERT_TRUE(read_more(file.fd(), held, c.cap, file.size()));
        EXPECT_EQ(held.size(), c.cap);
        EXPECT_TRUE(held == bytes.substr(0, c.cap));
    }
    for (const std::size_t cap : {std::size_t{20}, std::size_t{29}}) {
        const OpenFile file(path);
        const auto read = read_at_most(file.fd(), cap, 0);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), cap);
    }
    // Grown from each room to less than twice it: exactly the size asked, the bytes held kept.
    for (const std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{5000}}) {
        std::string text = "abc";
        text.reserve(room);
        const std::size_t size = std::max<std::size_t>(text.capacity() + 1, 20);
        resize_unwritten(text, size);
        EXPECT_EQ(text.size(), size) << room;
        EXPECT_EQ(text.substr(0, 3), "abc") << room;
    }
}

// The file changes while it is read: the progress call after the first block appends to it or
// cuts it short through another descriptor. What the read returns is what the file held when
// each block was read.
TEST(ReadAtMost, FollowsAFileThatGrowsOrShrinksWhileItIsRead) {
    const testing::ScratchDir dir;
    const std::string bytes = patterned(2 * read_block_bytes + 100);
    const std::string tail(5000, 'T');
    struct Case {
        const char* name;
        bool grow;
    };
    for (const Case c : {Case{"grows", true}, Case{"shrinks", false}}) {
        const auto path = dir.write(c.name, bytes);
        const OpenFile file(path);
        const std::size_t hint = file.size();
        int calls = 0;
        const auto read = read_at_most(file.fd(), std::size_t{1} << 30, hint, [&](std::size_t held) {
            if (calls++ == 0) {
                EXPECT_EQ(held, read_block_bytes);
                const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                if (c.grow) {
                    EXPECT_EQ(::lseek(writer, 0, SEEK_END), static_cast<off_t>(bytes.size()));
                    EXPECT_EQ(::write(writer, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
                } else {
                    EXPECT_EQ(::ftruncate(writer, static_cast<off_t>(read_block_bytes + 10)), 0);
                }
                ::close(writer);
            }
            return true;
        });
        ASSERT_TRUE(read) << c.name;
        const std::string expected = c.grow ? bytes + tail : bytes.substr(0, read_block_bytes + 10);
        EXPECT_EQ(read->size(), expected.size()) << c.name;
        EXPECT_TRUE(*read == expected) << c.name;
    }
}

TEST(ReadAtMost, AProgressCallThatSaysStopEndsTheRead) {
    const testing::ScratchDir dir;
    const auto path = dir.write("big", patterned(3 * read_block_bytes));
    const OpenFile file(path);
    std::vector<std::size_t> seen;
    const auto read = read_at_most(file.fd(), std::size_t{1} << 30, file.size(), [&](std::size_t held) {
        seen.push_back(held);
        return seen.size() < 2;
    });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), ECANCELED);
    EXPECT_EQ(seen, (std::vector<std::size_t>{read_block_bytes, 2 * read_block_bytes}));
}

TEST(ReadAtMost, ReportsTheSystemError) {
    const testing::ScratchDir dir;
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto read = read_at_most(folder, 100, 0);
    ::close(folder);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), EISDIR);
}

// A text that shrank in place gives back the pages past its end and stays usable: its bytes are
// kept, and its room can be written again.
TEST(ReleaseUnusedRoom, KeepsTheTextAndItsRoomWhileThePagesGoBack) {
    for (const std::size_t kept : {std::size_t{0}, std::size_t{10}, std::size_t{4095}, std::size_t{300'000}}) {
        std::string text(std::size_t{4} << 20, 'a');
        for (std::size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('b' + i % 20);
        const std::string expected = text.substr(0, kept);
        const std::size_t room = text.capacity();
        text.resize(kept);
        release_unused_room(text);
        EXPECT_EQ(text, expected) << kept;
        EXPECT_EQ(text.capacity(), room) << kept;
        text.append(room - kept, 'z');
        EXPECT_EQ(text.substr(0, kept), expected) << kept;
        EXPECT_EQ(text.find_first_not_of('z', kept), std::string::npos) << kept;
    }
}

}  // namespace
}  // namespace quillmark
