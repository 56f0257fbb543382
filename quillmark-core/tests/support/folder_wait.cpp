/*
 * Blocks a test until a condition on a folder's files holds, sleeping in poll on an inotify
 * descriptor and, if a process is watched, on its pidfd. The condition is looked at before the
 * first sleep and again after each wake-up.
 */
#include "folder_wait.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

#include "quillmark/base/child_process.hpp"

namespace quillmark::testing {

bool wait_for_folder(const std::filesystem::path& folder, const std::function<bool()>& condition,
                     std::chrono::milliseconds bound, pid_t watched) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const UniqueFd changes(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (changes.valid()) {
        (void)::inotify_add_watch(changes.get(), folder.c_str(),
                                  IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE);
    }
    // Readable once the process has ended, reaped or not.
    const UniqueFd process(watched > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, watched, 0)) : -1);
    // The watch is in place before the first look, so a change after it wakes the wait.
    while (!condition()) {
        // Rounded up, so that 0.4 ms left becomes a 1 ms wait; rounded down it would be 0 and give
        // up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        std::array<pollfd, 2> ready{pollfd{changes.get(), POLLIN, 0}, pollfd{process.get(), POLLIN, 0}};
        // After a timeout or a signal the condition gets one more look before the deadline ends
        // the wait.
        if (::poll(ready.data(), ready.size(), static_cast<int>(left.count())) <= 0) continue;
        std::array<char, 4096> events{};
        // Events left unread would make the next poll return at once.
        while (::read(changes.get(), events.data(), events.size()) > 0) {
        }
        // An ended process stays readable, so waiting on would spin; one last look decides.
        if (ready[1].revents != 0) return condition();
    }
    return true;
}

}  // namespace quillmark::testing
