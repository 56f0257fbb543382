/*
 * Lets a suite started as root run permission tests as an ordinary user. Hand files over first,
 * then open the scope: both steps act only while the effective user is root, and the scope ends
 * that until it is destroyed.
 */
#include "unprivileged.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmark::testing {

uid_t unprivileged_uid() {
    const passwd* entry = ::getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t unprivileged_gid() {
    const group* entry = ::getgrnam("nogroup");
    return entry != nullptr ? entry->gr_gid : 65534;
}

bool running_as_root() { return ::geteuid() == 0; }

UnprivilegedScope::UnprivilegedScope(const std::vector<gid_t>& groups) {
    if (!running_as_root()) return;
    saved_gid_ = ::getegid();
    // A size of 0 asks for the count alone.
    const int count = ::getgroups(0, nullptr);
    saved_groups_.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0) ::getgroups(count, saved_groups_.data());
    // Groups and gid go first: once the effective uid is given up, the process may no longer
    // change them freely. The -1 arguments leave the real and saved ids alone, which is what
    // allows the way back.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(-1, unprivileged_gid(), -1) != 0 ||
        ::setresuid(-1, unprivileged_uid(), -1) != 0) {
        throw std::runtime_error("could not take the ids of the unprivileged user");
    }
    switched_ = true;
}

UnprivilegedScope::~UnprivilegedScope() {
    if (!switched_) return;
    // Root's effective id first: only it may set the groups back.
    (void)::setresuid(-1, 0, -1);
    (void)::setresgid(-1, saved_gid_, -1);
    (void)::setgroups(saved_groups_.size(), saved_groups_.data());
}

void hand_over_to_unprivileged(const std::filesystem::path& path) {
    if (!running_as_root()) return;
    (void)::lchown(path.c_str(), unprivileged_uid(), unprivileged_gid());
    std::error_code ignored;
    // symlink_status does not follow links, so a link is handed over itself and its target is not
    // walked.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) return;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        (void)::lchown(it->path().c_str(), unprivileged_uid(), unprivileged_gid());
    }
}

}  // namespace quillmark::testing
