// Moving the settings to a custom profile root and back. Each switch checks, before it writes,
// that no settings file differs from the settings in use, writes the settings where the next
// start reads them, and commits the redirect metadata last. The live settings and their source
// do not change: the switch takes effect at the next start. The threads answer through a channel.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/settings/profile_error.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

[[nodiscard]] bool settings_differ(const Settings& a, const Settings& b);

[[nodiscard]] std::expected<std::optional<std::string>, ProfileError> read_profile_settings_hashed(
    const std::filesystem::path& folder);

// Enables a redirect to `chosen`; the result is the canonical custom root.
[[nodiscard]] std::expected<std::filesystem::path, ProfileError> select_custom_profile(
    const std::filesystem::path& local_folder, const std::filesystem::path& chosen, const Settings& active);

// Disables the redirect; writes nothing when none is in force.
[[nodiscard]] std::expected<void, ProfileError> select_local_profile(const std::filesystem::path& local_folder,
                                                                     const Settings& active);

struct CustomProfileResult {
    std::expected<std::filesystem::path, std::string> outcome;
};
struct LocalProfileResult {
    std::expected<void, std::string> outcome;
};
using ProfileSwitchResult = std::variant<CustomProfileResult, LocalProfileResult>;

// The threads of the two commands; each sends exactly one result. The caller keeps the thread
// (and joins it at exit).
[[nodiscard]] std::thread start_custom_profile_thread(std::filesystem::path local_folder, std::filesystem::path chosen,
                                                      Settings active, Sender<ProfileSwitchResult> results);
[[nodiscard]] std::thread start_local_profile_thread(std::filesystem::path local_folder, Settings active,
                                                     Sender<ProfileSwitchResult> results);

// The status text of a finished switch.
[[nodiscard]] std::string profile_switch_status_text(const ProfileSwitchResult& result);

}  // namespace quillmark
