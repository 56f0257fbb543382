/*
 * Gives tests a scratch folder that lives as long as its object, plus readers for file bytes,
 * permission bits and the umask.
 */
#include "test_paths.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace quillmark::testing {

ScratchDir::ScratchDir() {
    // mkdtemp replaces the X's in place with the name it made, so it needs this writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("could not create a scratch folder");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; give write access back so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Runs before increment opens the folder, so the walk can enter it. Links are left out
        // because permissions() follows them and could change a target outside the scratch folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::write(std::string_view name, std::string_view bytes) const {
    auto target = path_ / name;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return target;
}

std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("no such file: " + path.string());
    // Drops the file type: 0100644 becomes 0644.
    return info.st_mode & 07777;
}

unsigned current_umask() {
    // umask returns the old mask only while setting a new one, so the mask is 0 for the whole
    // process until the next call.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace quillmark::testing
