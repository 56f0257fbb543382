// A save killed at any moment leaves either the old file or the new one, never a mix or nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "quillmark/files/save_encoding.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

TEST(SaveInterruption, KillingTheWriterLeavesTheOldOrTheNewFile) {
    testing::ScratchDir dir;
    const std::string first(512 * 1024, 'a');
    const std::string second(700 * 1024, 'b');
    const auto target = dir.write("doc.txt", first);
    const Rope first_text(first);
    const Rope second_text(second);
    // Each round lets the child finish a different number of saves, then kills it in the next one.
    for (int round = 0; round < 12; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            for (unsigned n = 0;; ++n) {
                const bool ok =
                    encode_for_save(target, n % 2 == 0 ? second_text : first_text, TextEncoding::utf8, LineEnding::lf)
                        .has_value();
                const char mark = ok ? '+' : '!';
                if (::write(progress[1], &mark, 1) != 1) ::_exit(1);
            }
        }
        ::close(progress[1]);
        for (int done = 0; done < round % 4 + 1; ++done) {
            char mark = 0;
            ASSERT_EQ(::read(progress[0], &mark, 1), 1);
            ASSERT_EQ(mark, '+');
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);
        const std::string bytes = testing::read_file_bytes(target);
        EXPECT_TRUE(bytes == first || bytes == second) << "round " << round << ": " << bytes.size() << " bytes";
    }
    // Killed writers may leave their temporary files behind; the target itself is whole.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename() != "doc.txt") std::filesystem::remove(entry.path());
    }
}

}  // namespace
}  // namespace quillmark
