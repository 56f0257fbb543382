#include "quillmark/concurrency/processors.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

namespace quillmark {
namespace {

// The count follows the calling thread's mask: one or two of the allowed processors count as
// such, however many the machine has.
TEST(UsableProcessors, FollowTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(usable_processors(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    }
    for (std::size_t count = 1; count <= cpus.size(); ++count) {
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (std::size_t k = 0; k < count; ++k) CPU_SET(cpus[k], &narrowed);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        EXPECT_EQ(usable_processors(), count);
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
}

}  // namespace
}  // namespace quillmark
