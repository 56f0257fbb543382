#include "quillmark/files/shortcut_inspection.hpp"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <array>
#include <set>

#include "quillmark/base/child_process.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/files/shell_link.hpp"

namespace quillmark {

namespace {

using Error = ShortcutInspectionError;
using Kind = ShortcutInspectionError::Kind;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_separator(char c) { return c == '\\' || c == '/'; }

// The text after a leading verbatim prefix, or none.
std::optional<std::string_view> after_verbatim_prefix(std::string_view text) {
    if (text.starts_with("\\\\?\\") || text.starts_with("//?/")) return text.substr(4);
    return std::nullopt;
}

// "C:" and what follows, also in the verbatim form: a Windows drive that has no meaning here.
bool names_drive(std::string_view text) {
    if (const auto rest = after_verbatim_prefix(text)) text = *rest;
    return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

std::uint64_t scalar_count(std::string_view utf8) { return utf8_scalar_count(utf8); }

// Names of statfs types of file systems whose files live on another machine.
constexpr std::array<std::uint64_t, 10> network_file_system_types = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x5346414F,  // AFS
    0x6B414653,  // kernel AFS
    0x73757245,  // Coda
    0x564C,      // NCP
    0x01021997,  // 9P
    0x65735546,  // FUSE
};

}  // namespace

std::string_view shortcut_target_kind_name(ShortcutTargetKind kind) {
    return kind == ShortcutTargetKind::folder ? "folder" : "file";
}

std::string shortcut_inspection_error_text(const ShortcutInspectionError& error) {
    switch (error.kind) {
        case Kind::unreadable:
            return "the shortcut could not be read safely";
        case Kind::target_path_invalid:
            return "the shortcut target path is empty or too long";
        case Kind::has_arguments:
            return "the shortcut contains arguments (" + std::to_string(error.argument_count) +
                   " characters), so Quillmark will not interpret or execute it";
        case Kind::network_target:
            return "network shortcut targets are not opened automatically";
        case Kind::target_missing:
            return "the shortcut target does not exist";
        case Kind::cycle:
            return "the shortcut chain contains a cycle";
        case Kind::too_many_hops:
            return "the shortcut chain exceeds the " + std::to_string(max_shortcut_hops) + "-hop safety limit";
        case Kind::cancelled:
            return "shortcut inspection was cancelled";
        case Kind::timed_out:
            return "shortcut inspection timed out";
        case Kind::busy:
            return "shortcut inspector is busy";
        case Kind::confirmed_folder_gone:
            return "the confirmed shortcut folder is no longer available";
    }
    return "the shortcut could not be read safely";
}

bool is_unc_path(const std::filesystem::path& path) {
    const std::string text = plain_display_text(path);
    if (const auto rest = after_verbatim_prefix(text)) {
        if (rest->size() >= 3 && is_ascii_letter((*rest)[0]) && (*rest)[1] == ':' && is_separator((*rest)[2])) {
            return false;
        }
    }
    return text.starts_with("\\\\") || text.starts_with("//");
}

namespace {

// The path the system gives an open file, when it names a file that still exists; else empty.
std::filesystem::path opened_file_path(int fd) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/') return {};
    const std::string_view name(buffer, static_cast<std::size_t>(length));
    // An unlinked file is named with this suffix; the slow road then reports it.
    if (name.ends_with(" (deleted)")) return {};
    return std::filesystem::path(std::string(name));
}

}  // namespace

bool is_network_file_system_type(std::uint64_t type) {
    return std::ranges::find(network_file_system_types, type) != network_file_system_types.end();
}

bool on_network_file_system(const std::filesystem::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    return is_network_file_system_type(static_cast<std::uint64_t>(static_cast<std::uint32_t>(info.f_type)));
}

std::expected<ShortcutInspection, ShortcutInspectionError> inspect_shortcut(const std::filesystem::path& path,
                                                                            const NetworkFileSystemProbe& on_network) {
    std::error_code ec;
    // The shortcut is opened once, and the system's name of the opened file is its canonical path,
    // which spares resolving every folder of the path again.
    const UniqueFd first(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    std::filesystem::path shortcut_path = first.valid() ? opened_file_path(first.get()) : std::filesystem::path();
    if (shortcut_path.empty()) shortcut_path = std::filesystem::canonical(path, ec);
    if (ec) return std::unexpected(Error{Kind::unreadable});
    std::filesystem::path current = shortcut_path;
    bool current_is_canonical = true;
    // Keys are canonical paths: this file system tells letter case apart, so two names that differ
    // only in case are two files, and "a/../b.lnk" is the same file as "b.lnk".
    std::set<std::string> visited;
    for (std::uint64_t hop = 1; hop <= max_shortcut_hops; ++hop) {
        const std::string key = (current_is_canonical ? current : canonical_path_or_original(current)).string();
        if (key.empty() || key.size() > max_shortcut_path_bytes)
            return std::unexpected(Error{Kind::target_path_invalid});
        if (!visited.insert(key).second) return std::unexpected(Error{Kind::cycle});

        if (!is_valid_utf8(current.native())) return std::unexpected(Error{Kind::unreadable});
        const auto bytes = hop == 1 && first.valid() ? read_shell_link_fd(first.get()) : read_shell_link_file(current);
        if (!bytes) return std::unexpected(Error{Kind::unreadable});
        const auto link = parse_shell_link(*bytes);
        if (!link) return std::unexpected(Error{Kind::unreadable});

        std::string text = link->target;
        const bool unc = is_unc_path(std::filesystem::path(text));
        const bool drive = names_drive(text);
        std::ranges::replace(text, '\\', '/');
        std::filesystem::path target(text);
        const bool target_was_absolute = !target.is_relative();
        if (!drive && !unc && target.is_relative()) target = current.parent_path() / target;

        if (text.empty() || text.size() > max_shortcut_path_bytes) {
            return std::unexpected(Error{Kind::target_path_invalid});
        }
        if (!link->arguments.empty()) return std::unexpected(Error{Kind::has_arguments, scalar_count(link->arguments)});
        if (unc) return std::unexpected(Error{Kind::network_target});
        if (drive) return std::unexpected(Error{Kind::target_missing});
        // A missing target and one that is itself a symbolic link are both `target_missing`, so the
        // link's own metadata answers both; what is not a link needs no second look through it.
        const auto own = std::filesystem::symlink_status(target, ec);
        if (ec || !std::filesystem::exists(own) || std::filesystem::is_symlink(own)) {
            return std::unexpected(Error{Kind::target_missing});
        }
        if (on_network && on_network(target)) return std::unexpected(Error{Kind::network_target});
        const ShortcutTargetKind kind =
            std::filesystem::is_directory(own) ? ShortcutTargetKind::folder : ShortcutTargetKind::file;

        // A bare name beside a shortcut whose path is canonical is canonical itself: its folder is,
        // and the name is neither "." nor ".." nor (as its own metadata showed) a symbolic link.
        const bool bare_name_beside = current_is_canonical && !target_was_absolute && text != "." && text != ".." &&
                                      text.find('/') == std::string::npos;
        if (has_shortcut_extension(target)) {
            current = std::move(target);
            current_is_canonical = bare_name_beside;
            continue;
        }
        std::filesystem::path canonical_target = bare_name_beside ? target : std::filesystem::canonical(target, ec);
        if (ec) return std::unexpected(Error{Kind::target_missing});
        if (is_unc_path(canonical_target)) return std::unexpected(Error{Kind::network_target});
        return ShortcutInspection{shortcut_path, std::move(canonical_target), hop, kind};
    }
    return std::unexpected(Error{Kind::too_many_hops});
}

}  // namespace quillmark
