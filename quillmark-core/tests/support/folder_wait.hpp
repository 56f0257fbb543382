// Waiting for what other processes write: a condition on the files of a folder is looked at again
// each time the folder changes (inotify), or when a watched process ends, for at most a bound.
// Nothing polls on a timer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace quillmark::testing {

bool wait_for_folder(const std::filesystem::path& folder, const std::function<bool()>& condition,
                     std::chrono::milliseconds bound = std::chrono::seconds(20), pid_t watched = -1);

}  // namespace quillmark::testing
