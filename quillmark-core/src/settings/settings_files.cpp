/*
 * Moves settings between records and files. Saving serialises and size-checks the record before it
 * touches the disk, skips the write when the file already holds the same bytes with the private
 * mode, and otherwise replaces the file atomically while refusing symbolic links. The conditional
 * write also compares the file's digest with the one the caller expects, once before the writer is
 * opened and once just before the commit. Loading goes through the parser, so callers receive
 * migrated and normalised records, or the defaults when there is no text to parse.
 */
#include "quillmark/settings/settings_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/base/io_error.hpp"
#include "quillmark/base/private_files.hpp"
#include "quillmark/settings/guarded_read.hpp"
#include "quillmark/settings/settings_json.hpp"

namespace quillmark {

namespace {

ProfileError io_error(const std::error_code& error) {
    return profile_error(ProfileErrorKind::io, io_error_text(error));
}

// A refused link keeps its own error kind so that callers can tell it from a failed write; the
// other kinds become io with the writer's message.
ProfileError from_write_error(const AtomicWriteError& error) {
    if (error.kind == AtomicWriteError::Kind::symlink) return profile_error(ProfileErrorKind::settings_symlink);
    return profile_error(ProfileErrorKind::io, error.message);
}

// lstat examines the last path component itself instead of following it. A failing lstat, for
// example because the file does not exist yet, passes here and leaves the verdict to the write
// that follows.
std::expected<void, ProfileError> refuse_link(const std::filesystem::path& path) {
    struct stat own {};
    if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
        return std::unexpected(profile_error(ProfileErrorKind::settings_symlink));
    }
    return {};
}

std::expected<void, ProfileError> create_parent(const std::filesystem::path& path) {
    // A bare file name has no parent folder to create, which counts as success.
    if (!path.has_parent_path()) return {};
    if (auto created = create_private_folders(path.parent_path()); !created) {
        return std::unexpected(io_error(created.error()));
    }
    return {};
}

}  // namespace

std::filesystem::path settings_file_path(const std::filesystem::path& folder) { return folder / "settings.json"; }

std::filesystem::path fallback_settings_path(const std::filesystem::path& local_folder) {
    return local_folder / "profile-fallback-settings.json";
}

// Both writing functions call this first, so a record that cannot be serialised or is too large
// leaves the existing file as it was. A text of exactly profile_settings_limit bytes still passes.
std::expected<std::string, ProfileError> settings_bytes(const Settings& settings) {
    auto text = settings_to_json(settings);
    if (!text) return std::unexpected(profile_error(ProfileErrorKind::json, text.error()));
    if (text->size() > profile_settings_limit) {
        return std::unexpected(profile_error(ProfileErrorKind::settings_too_large));
    }
    return std::move(*text);
}

bool settings_file_holds(const std::filesystem::path& path, std::string_view bytes) {
    // The size and mode come first: most changed records differ in size, and a file others may
    // read is narrowed by the rewrite.
    struct stat info {};
    // With lstat a symbolic link is not a regular file, so it answers false here and the caller
    // goes on to refuse it.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // The mask covers the setuid, setgid and sticky bits too, so an extra bit of that kind also
    // counts as a difference.
    if ((info.st_mode & 07777) != private_file_mode || static_cast<std::size_t>(info.st_size) != bytes.size()) {
        return false;
    }
    auto current = read_settings_text(path);
    // Three layers are tested in turn: the read succeeded, it produced a text, and the text
    // matches. A false answer costs no more than a rewrite.
    return current && *current && **current == bytes;
}

std::expected<void, ProfileError> save_settings_file(const std::filesystem::path& path, const Settings& settings) {
    auto bytes = settings_bytes(settings);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (settings_file_holds(path, *bytes)) return {};
    // Checked before the parent folders are created, so a linked settings file is reported before
    // anything changes on disk.
    if (auto refused = refuse_link(path); !refused) return refused;
    if (auto created = create_parent(path); !created) return created;
    auto written = write_file_atomically(path, *bytes, private_file_write(SymlinkPolicy::refuse));
    if (!written) return std::unexpected(from_write_error(written.error()));
    return {};
}

// Replaces the file only while its digest still equals `expected`, and returns the digest of the
// bytes the file then holds, ready to serve as `expected` for the next write. Unlike
// save_settings_file it creates no parent folder.
std::expected<std::string, ProfileError> write_settings_if_unchanged(const std::filesystem::path& path,
                                                                     const Settings& settings,
                                                                     const std::optional<std::string>& expected) {
    auto bytes = settings_bytes(settings);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const auto unchanged = [&]() -> std::expected<void, ProfileError> {
        auto digest = read_settings_hashed(path);
        if (!digest) return std::unexpected(std::move(digest.error()));
        // An empty `expected` matches only an empty digest, so a file that appeared in the
        // meantime counts as changed, just like different content.
        if (*digest != expected) {
            return std::unexpected(profile_error(ProfileErrorKind::settings_changed_while_reading));
        }
        return {};
    };
    if (auto checked = unchanged(); !checked) return std::unexpected(std::move(checked.error()));
    // The wanted bytes are already in place, so their digest is returned without replacing the
    // file.
    if (settings_file_holds(path, *bytes)) return sha256_hex(*bytes);
    auto writer = AtomicFileWriter::create(path, private_file_write(SymlinkPolicy::refuse));
    if (!writer) return std::unexpected(from_write_error(writer.error()));
    if (auto written = writer->write(*bytes); !written) return std::unexpected(from_write_error(written.error()));
    // The second look comes as late as possible: right before the rename.
    if (auto checked = unchanged(); !checked) return std::unexpected(std::move(checked.error()));
    if (auto committed = writer->commit(); !committed) return std::unexpected(from_write_error(committed.error()));
    return sha256_hex(*bytes);
}

// Renames one error kind for callers that work with a custom settings file; the other errors pass
// through untouched.
ProfileError custom_settings_write_error(ProfileError error) {
    if (error.kind == ProfileErrorKind::settings_changed_while_reading) {
        return profile_error(ProfileErrorKind::custom_settings_changed);
    }
    return error;
}

std::expected<LoadedSettingsFile, ProfileError> load_settings_file(const std::filesystem::path& path) {
    auto bytes = read_settings_text(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Only a missing text leads here. A file that is present but empty yields an empty string and
    // goes on to the parser.
    if (!*bytes) return LoadedSettingsFile{default_settings(), std::nullopt};
    // The digest is taken from the raw bytes, because parsing migrates and normalises; a digest of
    // the resulting record would not identify the text on disk.
    std::string digest = sha256_hex(**bytes);
    auto settings = parse_settings_json(**bytes);
    if (!settings) {
        ProfileError error = profile_error(ProfileErrorKind::settings_file, settings_error_text(settings.error()));
        // The structured error travels along with the readable text, so callers can still inspect
        // its kind and version.
        error.settings_error = settings.error();
        return std::unexpected(std::move(error));
    }
    return LoadedSettingsFile{std::move(*settings), std::move(digest)};
}

std::expected<Settings, ProfileError> load_settings(const std::filesystem::path& path) {
    auto loaded = load_settings_file(path);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return std::move(loaded->settings);
}

std::expected<Settings, SettingsError> load_settings_or_default(const std::filesystem::path& path) {
    // Like every other settings file: a regular file within the size limit, never read through a
    // symbolic link.
    const auto io = [](int error) { return SettingsError{SettingsError::Kind::io, io_error_text(error)}; };
    const auto refused = [](ProfileErrorKind kind) {
        return SettingsError{SettingsError::Kind::io, profile_error_text(profile_error(kind))};
    };
    // O_NOFOLLOW makes the open fail with ELOOP when the last component is a symbolic link.
    // O_NONBLOCK keeps it from waiting on a FIFO that has no writer; the regular-file test below
    // then turns the FIFO away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR means that a parent component is not a folder, so the file cannot exist either;
        // both cases count as no settings yet.
        if (errno == ENOENT || errno == ENOTDIR) return default_settings();
        if (errno == ELOOP) return std::unexpected(refused(ProfileErrorKind::settings_symlink));
        return std::unexpected(io(errno));
    }
    struct stat info {};
    // Starts as an error so that an opened object that is not a regular file, such as a folder,
    // ends as EINVAL without a branch of its own.
    std::expected<std::string, int> bytes = std::unexpected(EINVAL);
    if (::fstat(fd, &info) != 0) {
        // errno is stored here because the close below may overwrite it.
        bytes = std::unexpected(errno);
    } else if (S_ISREG(info.st_mode)) {
        // One byte more than the limit is requested, so the check below can tell a file of exactly
        // the limit from a larger one, even if it grew after fstat.
        bytes = read_at_most(fd, profile_settings_limit + 1, static_cast<std::size_t>(info.st_size));
    }
    ::close(fd);
    if (!bytes) return std::unexpected(io(bytes.error()));
    if (bytes->size() > profile_settings_limit) {
        return std::unexpected(refused(ProfileErrorKind::settings_too_large));
    }
    return parse_settings_json(*bytes);
}

}  // namespace quillmark
