/*
 * Resolves a path to its absolute form without symbolic links, and returns the given path
 * unchanged when that fails, for instance because the file does not exist.
 */
#include "quillmark/files/paths.hpp"

#include <system_error>

namespace quillmark {

std::filesystem::path canonical_path_or_original(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    if (error) return path;
    return canonical;
}

}  // namespace quillmark
