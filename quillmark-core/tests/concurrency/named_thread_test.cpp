/*
 * Checks that a spawned thread runs its body under the given name.
 */
#include "quillmark/concurrency/named_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

namespace quillmark {
namespace {

TEST(NamedThread, RunsTheBodyUnderItsName) {
    std::string seen;
    auto thread = spawn_named_thread("quillmark-file-io", [&seen] {
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        seen = name;
    });
    ASSERT_TRUE(thread.has_value()) << thread.error();
    // Joining first makes reading seen safe.
    thread->join();
    // Linux keeps 15 characters plus the terminator, so the 17-character name loses "io".
    EXPECT_EQ(seen, "quillmark-file-");
}

}  // namespace
}  // namespace quillmark
