/*
 * Stores and loads the small JSON record in the local folder that says whether settings live in
 * another, custom root. Reading yields three outcomes: an empty optional when there is no file or
 * the redirect is off, a checked redirect when it is on, and an error for anything else. Writing
 * goes through serialisation and an atomic replace. Both directions refuse symbolic links and
 * apply the same size limit.
 */
#include "quillmark/settings/profile_redirect.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/io_error.hpp"
#include "quillmark/base/private_files.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/settings/guarded_read.hpp"
#include "quillmark/settings/profile_root.hpp"

namespace quillmark {

namespace json {
// Only version and enabled must be present. A record that is enabled but has no custom_root
// therefore parses, and read_profile_redirect rejects it afterwards.
template <>
struct RecordFields<ProfileRedirect> {
    static constexpr std::string_view name = "ProfileRedirect";
    static constexpr auto fields = std::tuple{
        field("version", &ProfileRedirect::version).make_required(),
        field("enabled", &ProfileRedirect::enabled).make_required(),
        field("custom_root", &ProfileRedirect::custom_root),
        field("local_settings_sha256", &ProfileRedirect::local_settings_sha256),
    };
};
}  // namespace json

namespace {

ProfileError redirect_io_error(int error) { return profile_error(ProfileErrorKind::io, io_error_text(error)); }

}  // namespace

std::filesystem::path redirect_metadata_path(const std::filesystem::path& local_folder) {
    return local_folder / "profile-redirect.json";
}

// Errors collect in the reader and are tested once, after finish(). Only the JSON form is judged
// here; the version and the root path are left to read_profile_redirect.
std::expected<ProfileRedirect, ProfileError> parse_profile_redirect(std::string_view text) {
    json::JsonReader reader(text);
    ProfileRedirect redirect;
    json::read_value(reader, redirect);
    reader.finish();
    if (!reader.ok()) return std::unexpected(profile_error(ProfileErrorKind::json, reader.error()));
    return redirect;
}

std::expected<std::string, ProfileError> profile_redirect_json(const ProfileRedirect& redirect) {
    json::JsonWriter writer(json::Layout::pretty);
    json::write_value(writer, redirect);
    if (!writer.ok()) return std::unexpected(profile_error(ProfileErrorKind::json, writer.error()));
    std::string text = writer.take_text();
    // Checked before anything reaches the disk, so the writer cannot leave behind a file that the
    // reader would refuse as too large.
    if (text.size() > profile_redirect_limit) {
        return std::unexpected(profile_error(ProfileErrorKind::redirect_too_large));
    }
    return text;
}

// A non-empty result always has custom_root set to a path that passed check_custom_profile_path.
// Resolution::custom and select_custom_profile rely on this when they dereference it without a
// test.
std::expected<std::optional<ProfileRedirect>, ProfileError> read_profile_redirect(
    const std::filesystem::path& local_folder) {
    const auto path = redirect_metadata_path(local_folder);
    // No-follow open: a link planted at the path is refused rather than read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file or folder is the normal state without a redirect, so it is not an error.
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<ProfileRedirect>{};
        // ELOOP is how open reports that O_NOFOLLOW met a link at the last component.
        if (errno == ELOOP) return std::unexpected(profile_error(ProfileErrorKind::redirect_symlink));
        return std::unexpected(redirect_io_error(errno));
    }
    struct stat info {};
    // The starting value is what remains for a directory, FIFO or device, which then comes out as
    // an io error. O_NONBLOCK in the open keeps a FIFO without a writer from hanging the call.
    std::expected<std::string, int> bytes = std::unexpected(EINVAL);
    // The open descriptor is examined, not the path, so the checks and the read concern the same
    // file even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        bytes = std::unexpected(errno);
    } else if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= profile_redirect_limit) {
        // Asking for one byte more than the limit lets a file that grew after fstat show up as too
        // large below.
        bytes = read_at_most(fd, profile_redirect_limit + 1, static_cast<std::size_t>(info.st_size));
    } else if (S_ISREG(info.st_mode)) {
        // Filler one byte over the limit, so the shared size test below reports redirect_too_large
        // without the file being read.
        bytes = std::string(profile_redirect_limit + 1, ' ');  // over the limit by its size alone
    }
    ::close(fd);
    if (!bytes) return std::unexpected(redirect_io_error(bytes.error()));
    if (bytes->size() > profile_redirect_limit) {
        return std::unexpected(profile_error(ProfileErrorKind::redirect_too_large));
    }
    auto redirect = parse_profile_redirect(*bytes);
    if (!redirect) return std::unexpected(std::move(redirect.error()));
    // The version is judged before the other fields, so even a disabled record with another
    // version is an error.
    if (redirect->version != profile_redirect_version) {
        return std::unexpected(
            ProfileError{ProfileErrorKind::unsupported_redirect_version, {}, redirect->version, std::nullopt});
    }
    // Tested before the root, so a disabled record needs no custom_root.
    if (!redirect->enabled) return std::optional<ProfileRedirect>{};
    if (!redirect->custom_root) return std::unexpected(profile_error(ProfileErrorKind::missing_custom_root));
    if (auto error = check_custom_profile_path(*redirect->custom_root)) return std::unexpected(*error);
    return std::optional<ProfileRedirect>(std::move(*redirect));
}

std::expected<void, ProfileError> write_profile_redirect(const std::filesystem::path& local_folder,
                                                         const ProfileRedirect& redirect) {
    if (auto created = create_private_folders(local_folder); !created) {
        return std::unexpected(profile_error(ProfileErrorKind::io, created.error().message()));
    }
    const auto path = redirect_metadata_path(local_folder);
    struct stat own {};
    // A failing lstat is passed over, because on the first write the file does not exist yet.
    if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
        return std::unexpected(profile_error(ProfileErrorKind::redirect_symlink));
    }
    auto text = profile_redirect_json(redirect);
    if (!text) return std::unexpected(std::move(text.error()));
    auto written = write_file_atomically(path, *text, private_file_write(SymlinkPolicy::refuse));
    if (!written) {
        // The atomic writer refuses links too, which covers one that appears after the lstat
        // above. Both cases give the caller the same error kind.
        if (written.error().kind == AtomicWriteError::Kind::symlink) {
            return std::unexpected(profile_error(ProfileErrorKind::redirect_symlink));
        }
        return std::unexpected(profile_error(ProfileErrorKind::io, written.error().message));
    }
    return {};
}

}  // namespace quillmark
