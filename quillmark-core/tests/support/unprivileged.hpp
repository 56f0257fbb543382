// Permission tests as an ordinary user: root may write any file, so a suite run as root (as on
// CI) takes the effective ids of the unprivileged user "nobody" for the length of a scope. The
// switch applies to the whole process; the saved ids stay root's so the scope can switch back.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace quillmark::testing {

// The user and group a root run acts as (nobody, nogroup).
[[nodiscard]] uid_t unprivileged_uid();
[[nodiscard]] gid_t unprivileged_gid();
[[nodiscard]] bool running_as_root();

class UnprivilegedScope {
public:
    // As root: effective ids of nobody, with `groups` as the only supplementary groups. Otherwise
    // the process is unprivileged already and nothing changes.
    explicit UnprivilegedScope(const std::vector<gid_t>& groups = {});
    ~UnprivilegedScope();
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

private:
    bool switched_ = false;
    gid_t saved_gid_ = 0;
    std::vector<gid_t> saved_groups_;
};

// As root: gives the path (and everything below it) to nobody, so the scope above may work in it.
void hand_over_to_unprivileged(const std::filesystem::path& path);

}  // namespace quillmark::testing
