/*
 * Counts the processors the calling thread may run on, at least one.
 */
#include "quillmark/concurrency/processors.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace quillmark {

unsigned usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails when the kernel's mask outgrows cpu_set_t; hardware_concurrency may return 0.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace quillmark
