/*
 * Looks through the staging directory for the newest update that is ready to install and checks it
 * before offering it. The scan goes by folder names and file status, keeping the highest version
 * above the running one. That single candidate is then put through its ready state, signatures,
 * version and package checks, cheapest first. The outcome is the staged update, NothingStaged or
 * an error text; a candidate that fails is reported, with no fallback to an older folder.
 */
#include "quillmark/updates/staged_inspection.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/utf8.hpp"
#include "updates/errno_text.hpp"

namespace quillmark {

namespace {

using update_files::errno_text;

// Gives plain text the same StagingFailed wording that update errors have, as the outcome carries
// a string.
std::string staging_text(std::string text) {
    return update_error_text(update_error(UpdateError::Kind::StagingFailed, std::move(text)));
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

InspectionOutcome inspect_staged_updates(const std::filesystem::path& staging_root, const UpdateSettings& settings) {
    const auto running = parse_semantic_version(settings.running_version);
    if (!running) return "installed version is invalid: " + running.error();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(staging_root.c_str()));
    if (!dir) {
        // A staging directory that does not exist yet is the normal state before the first update.
        if (errno == ENOENT) return NothingStaged{};
        return "could not inspect staged updates: " + errno_text(errno);
    }
    // Folders are named version, platform, architecture. With the words windows and x86_64,
    // "1.5.0-windows-x86_64" leaves "1.5.0" to be parsed.
    const std::string ending = fmt::format("-{}-{}", update_platform_word, update_architecture_word);
    std::optional<std::pair<SemanticVersion, std::filesystem::path>> chosen;
    std::size_t count = 0;
    while (true) {
        // readdir returns null both at the end and on error, and errno tells them apart only if it
        // was cleared first.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return "could not inspect staged update: " + errno_text(errno);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Counts files and unrelated folders as well, which bounds the work of the scan.
        if (++count > staging_root_entry_limit)
            return fmt::format("staging directory contains more than {} entries", staging_root_entry_limit);
        const auto folder = staging_root / name;
        struct stat info {};
        // lstat does not follow links, so a link to a directory is skipped.
        if (::lstat(folder.c_str(), &info) != 0) return "could not inspect staged update: " + errno_text(errno);
        if (!S_ISDIR(info.st_mode)) continue;
        struct stat ready {};
        // A folder without the ready file does not count as staged and is passed over without an
        // error.
        if (::lstat((folder / ready_state_file_name).c_str(), &ready) != 0) {
            if (errno == ENOENT) continue;
            return "could not inspect staged ready state: " + errno_text(errno);
        }
        if (S_ISLNK(ready.st_mode) || S_ISDIR(ready.st_mode)) continue;
        if (!is_valid_utf8(name) || !name.ends_with(ending)) continue;
        // The ends_with test above guarantees that this subtraction cannot wrap.
        const auto version = parse_semantic_version(std::string_view(name).substr(0, name.size() - ending.size()));
        if (!version || !(*version > *running)) continue;
        if (!chosen || *version > chosen->first) chosen.emplace(*version, folder);
    }
    if (!chosen) return NothingStaged{};

    const auto& [folder_version, folder] = *chosen;
    // The key is loaded after a candidate is found, so an installation without a key and without
    // staged updates reports no error.
    const auto key = load_pinned_update_key(settings);
    if (!key) return update_error_text(key.error());
    const auto ready_path = folder / ready_state_file_name;
    struct stat info {};
    // Looks again because the file may have changed since the scan; if it has vanished, nothing is
    // staged.
    if (::lstat(ready_path.c_str(), &info) != 0) {
        if (errno == ENOENT) return NothingStaged{};
        return staging_text(errno_text(errno));
    }
    if (S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode)) return staging_text("ready state is not a regular file");
    if (info.st_size > static_cast<off_t>(ready_state_byte_limit)) return staging_text("ready state is oversized");
    // O_NOFOLLOW refuses a link put in place after lstat, and O_NONBLOCK keeps the open from
    // hanging on a FIFO.
    const int fd = ::open(ready_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return staging_text(errno_text(errno));
    // Asking for one byte over the limit reveals a file that grew after its size was checked.
    auto bytes = read_at_most(fd, ready_state_byte_limit + 1, static_cast<std::size_t>(info.st_size));
    ::close(fd);
    if (!bytes) return staging_text(errno_text(bytes.error()));
    if (bytes->size() > ready_state_byte_limit) return staging_text("ready state is oversized");
    auto staged = read_ready_state(*bytes);
    if (!staged) return staging_text("invalid ready state: " + staged.error());
    if (staged->schema != 1) return staging_text(fmt::format("unsupported ready-state schema {}", staged->schema));
    std::error_code error;
    const auto canonical = std::filesystem::canonical(folder, error);
    if (error) return staging_text(error.message());
    // The artifact must lie directly in this folder, spelled by its canonical path; a deeper
    // subfolder is refused too.
    if (std::filesystem::path(staged->artifact_path).parent_path() != canonical)
        return staging_text("ready state points outside its staging directory");
    if (auto verified = verify_staged_update(*staged, *key); !verified) return update_error_text(verified.error());
    // The folder name chose the candidate but is only a label, so it must agree with the version
    // in the ready state.
    if (staged->version != version_text(folder_version))
        return std::string("ready state version does not match its staging directory");
    // Comes last because it is the costly step, starting a PowerShell process.
    if (auto package = verify_staged_package(*staged, settings); !package) return package.error();
    return std::move(*staged);
}

}  // namespace quillmark
