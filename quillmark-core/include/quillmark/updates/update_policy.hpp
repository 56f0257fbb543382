// Which update policy is in force and where it comes from: the user's setting, an
// administrator's variables and policy files (the strictest value wins, a broken source
// disables updates), or a package manager that owns the installation. Worked out afresh at
// every use; never fails. Reads the environment and at most two files of 8 KiB.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/preferences/interface_preferences.hpp"

namespace quillmark {

inline constexpr std::size_t managed_policy_byte_limit = 8'192;
inline constexpr std::string_view package_marker_name = ".quillmark-package-managed";

struct EffectiveUpdatePolicy {
    enum class Kind : std::uint8_t { User, Managed, PackageManager, InvalidManagedPolicy };
    Kind kind = Kind::User;
    UpdatePolicy policy = UpdatePolicy::notify_only;  // the policy in force
    std::string text;                                 // the package manager's name or the error message
    friend bool operator==(const EffectiveUpdatePolicy&, const EffectiveUpdatePolicy&) = default;
};

struct UpdatePolicySources {
    UpdatePolicy user = UpdatePolicy::notify_only;
    std::optional<std::filesystem::path> program_data;    // the machine-wide application-data folder
    std::optional<std::filesystem::path> executable_dir;  // the folder of the program's executable
};

[[nodiscard]] std::string_view update_policy_label(UpdatePolicy policy);
[[nodiscard]] std::string_view update_policy_kind_name(EffectiveUpdatePolicy::Kind kind);

// Appends at most one value; a missing file is a success that appends nothing.
[[nodiscard]] std::expected<void, std::string> read_managed_policy_file(const std::filesystem::path& path,
                                                                        std::vector<UpdatePolicy>& values);

[[nodiscard]] EffectiveUpdatePolicy resolve_update_policy(const UpdatePolicySources& sources);
[[nodiscard]] std::string update_policy_description(const EffectiveUpdatePolicy& policy);

// `updates/staging` beside the settings file; nothing is created.
[[nodiscard]] std::expected<std::filesystem::path, std::string> update_staging_root(
    const std::optional<std::filesystem::path>& settings_path);

// The executable's folder on this system (/proc/self/exe), when it can be named.
[[nodiscard]] std::optional<std::filesystem::path> executable_folder();

// The sources of this machine: the user's value, the program-data folder and the executable's folder.
[[nodiscard]] UpdatePolicySources update_policy_sources(UpdatePolicy user);

}  // namespace quillmark
