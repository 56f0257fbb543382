/*
 * Decides which update policy is in force and where update files are staged. resolve_update_policy
 * gathers managed values from environment variables and up to two policy files, then looks for a
 * package manager, and returns one result with its kind and any explanatory text. A package
 * manager outranks a policy error, an error outranks managed values, and the user's own choice
 * counts only when none of these is present. Both of the first two outcomes disable updates, so a
 * managed policy that cannot be read never falls back to the user's choice.
 */
#include "quillmark/updates/update_policy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/settings/profile_folders.hpp"
#include "updates/errno_text.hpp"

namespace quillmark {

namespace {

struct ManagedUpdatePolicyFile {
    std::uint32_t schema = 0;
    UpdatePolicy policy = UpdatePolicy::notify_only;
};

// Ranks the policies so that a larger number is stricter. A value outside the enum ranks with
// disabled, the strictest.
int strictness(UpdatePolicy policy) {
    switch (policy) {
        case UpdatePolicy::install_on_exit:
            return 0;
        case UpdatePolicy::notify_only:
            return 1;
        case UpdatePolicy::disabled:
            return 2;
    }
    return 2;
}

// A variable that is set but empty yields an empty string, not nullopt, so callers must treat
// blank values themselves.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return utf8_lossy(value);
}

using update_files::errno_text;

}  // namespace

}  // namespace quillmark

namespace quillmark::json {
// Both fields are required and unknown ones are refused, so a misspelled field makes the policy
// invalid instead of being ignored.
template <>
struct RecordFields<ManagedUpdatePolicyFile> {
    static constexpr std::string_view name = "ManagedUpdatePolicyFile";
    static constexpr bool deny_unknown_fields = true;
    static constexpr auto fields = std::make_tuple(field("schema", &ManagedUpdatePolicyFile::schema).make_required(),
                                                   field("policy", &ManagedUpdatePolicyFile::policy).make_required());
};
}  // namespace quillmark::json

namespace quillmark {

std::string_view update_policy_label(UpdatePolicy policy) {
    switch (policy) {
        case UpdatePolicy::notify_only:
            return "Notify only";
        case UpdatePolicy::install_on_exit:
            return "Install on exit";
        case UpdatePolicy::disabled:
            return "Disabled";
    }
    return "Disabled";
}

std::string_view update_policy_kind_name(EffectiveUpdatePolicy::Kind kind) {
    switch (kind) {
        case EffectiveUpdatePolicy::Kind::User:
            return "User";
        case EffectiveUpdatePolicy::Kind::Managed:
            return "Managed";
        case EffectiveUpdatePolicy::Kind::PackageManager:
            return "PackageManager";
        case EffectiveUpdatePolicy::Kind::InvalidManagedPolicy:
            return "InvalidManagedPolicy";
    }
    return "User";
}

// Appends the file's policy to values on success. A missing file is also a success that appends
// nothing, so the caller cannot tell it from a file it never asked for; every other problem is an
// error and leaves values unchanged.
std::expected<void, std::string> read_managed_policy_file(const std::filesystem::path& path,
                                                          std::vector<UpdatePolicy>& values) {
    struct stat info {};
    // lstat describes a link itself rather than its target, which lets the check below refuse
    // links.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected("managed update policy could not be read: " + errno_text(errno));
    }
    if (S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode) || info.st_size > static_cast<off_t>(managed_policy_byte_limit))
        return std::unexpected(std::string("managed update policy is not a bounded regular file"));
    // No link is followed, and a file that is not regular (a pipe) never blocks the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::unexpected("managed update policy could not be read: " + errno_text(errno));
    // One byte more than the limit is requested so that a file that grew after lstat shows up: a
    // result of limit + 1 bytes is too long, while exactly the limit is still accepted.
    auto bytes = read_at_most(fd, managed_policy_byte_limit + 1, static_cast<std::size_t>(info.st_size));
    ::close(fd);
    if (!bytes) return std::unexpected("managed update policy could not be read: " + errno_text(bytes.error()));
    if (bytes->size() > managed_policy_byte_limit)
        return std::unexpected(fmt::format("managed update policy exceeds {} bytes", managed_policy_byte_limit));
    const auto file = json::read_json_text<ManagedUpdatePolicyFile>(*bytes);
    if (!file) return std::unexpected("managed update policy is invalid: " + file.error());
    // The schema is checked before the policy is stored, so a value from an unsupported format
    // never joins the list.
    if (file->schema != 1)
        return std::unexpected(
            fmt::format("managed update policy is invalid: unsupported managed update policy schema {}", file->schema));
    values.push_back(file->policy);
    return {};
}

// Collects every managed value before choosing, since the strictest of them wins whatever order
// they were found in. The first error stops the reading of further policy files.
EffectiveUpdatePolicy resolve_update_policy(const UpdatePolicySources& sources) {
    std::vector<UpdatePolicy> managed;
    std::optional<std::string> error;
    // Only the presence of the variable matters; even an empty value, or "0", disables updates.
    if (std::getenv("QUILLMARK_DISABLE_UPDATES") != nullptr) managed.push_back(UpdatePolicy::disabled);
    bool read_files = true;
    if (const auto value = variable("QUILLMARK_MANAGED_UPDATE_POLICY")) {
        const std::string word = ascii_lower(trim_unicode(*value));
        if (word == "notify_only" || word == "notify-only") {
            managed.push_back(UpdatePolicy::notify_only);
        } else if (word == "install_on_exit" || word == "install-on-exit") {
            managed.push_back(UpdatePolicy::install_on_exit);
        } else if (word == "disabled") {
            managed.push_back(UpdatePolicy::disabled);
        } else {
            // An unknown word, including a blank value, is an error rather than no policy, and the
            // policy files are then not read.
            error = "QUILLMARK_MANAGED_UPDATE_POLICY must be notify_only, install_on_exit, or disabled";
            read_files = false;
        }
    }
    if (read_files && sources.program_data) {
        if (auto read = read_managed_policy_file(*sources.program_data / "Quillmark" / "update-policy.json", managed);
            !read) {
            error = read.error();
            read_files = false;
        }
    }
    if (read_files) {
        if (const char* file = std::getenv("QUILLMARK_MANAGED_UPDATE_POLICY_FILE")) {
            if (auto read = read_managed_policy_file(std::filesystem::path(file), managed); !read) error = read.error();
        }
    }
    std::optional<std::string> package_manager;
    // A name made only of white space counts as absent, so the marker file beside the executable
    // is still looked for.
    if (const auto name = variable("QUILLMARK_PACKAGE_MANAGER"); name && !trim_unicode(*name).empty()) {
        package_manager = std::string(trim_unicode(*name));
    } else if (sources.executable_dir) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(*sources.executable_dir / package_marker_name, ignored))
            package_manager = "package marker";
    }
    using Kind = EffectiveUpdatePolicy::Kind;
    // The order of these returns is the precedence. Even a valid disabled value already collected
    // is reported as an invalid managed policy when an error is also present.
    if (package_manager) return {Kind::PackageManager, UpdatePolicy::disabled, std::move(*package_manager)};
    if (error) return {Kind::InvalidManagedPolicy, UpdatePolicy::disabled, std::move(*error)};
    if (!managed.empty()) {
        // With install_on_exit (0) and notify_only (1) collected, notify_only is chosen. The
        // user's setting takes no part, so a managed install_on_exit also replaces a user's
        // disabled.
        UpdatePolicy strictest = managed.front();
        for (const auto value : managed)
            if (strictness(value) > strictness(strictest)) strictest = value;
        return {Kind::Managed, strictest, {}};
    }
    return {Kind::User, sources.user, {}};
}

std::string update_policy_description(const EffectiveUpdatePolicy& policy) {
    switch (policy.kind) {
        case EffectiveUpdatePolicy::Kind::User:
            return "User policy: " + std::string(update_policy_label(policy.policy));
        case EffectiveUpdatePolicy::Kind::Managed:
            return "Managed policy: " + std::string(update_policy_label(policy.policy));
        case EffectiveUpdatePolicy::Kind::PackageManager:
            return "Updates are managed by " + policy.text;
        case EffectiveUpdatePolicy::Kind::InvalidManagedPolicy:
            return "Updates disabled because managed policy is invalid: " + policy.text;
    }
    return {};
}

// Computes the path without creating it: a settings file at /p/settings.json gives
// /p/updates/staging. A bare file name has no parent and is refused.
std::expected<std::filesystem::path, std::string> update_staging_root(
    const std::optional<std::filesystem::path>& settings_path) {
    if (!settings_path)
        return std::unexpected(std::string("automatic installation requires a persistent settings profile"));
    if (!settings_path->has_parent_path()) return std::unexpected(std::string("settings path has no parent directory"));
    return settings_path->parent_path() / "updates" / "staging";
}

UpdatePolicySources update_policy_sources(UpdatePolicy user) {
    return {user, known_folder_path(KnownFolder::program_data), executable_folder()};
}

// On Linux, /proc/self/exe links to the running program's file. If it cannot be read the result is
// nullopt, and resolve_update_policy then skips its marker check.
std::optional<std::filesystem::path> executable_folder() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !path.has_parent_path()) return std::nullopt;
    return path.parent_path();
}

}  // namespace quillmark
