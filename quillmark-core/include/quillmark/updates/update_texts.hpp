// The texts and small rules the Software Updates window shows and applies, kept with the core so
// the window only places them: package sizes, the notes excerpt, the policy cycle, the project's
// releases page, the status texts and the audit messages of each step. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillmark/preferences/interface_preferences.hpp"
#include "quillmark/updates/update_settings.hpp"

namespace quillmark {

inline constexpr std::size_t update_notes_excerpt_limit = 700;

// "1024.0 KiB" up to 1,048,575 bytes, else "1.0 MiB": one digit after the point.
[[nodiscard]] std::string update_package_size_text(std::uint64_t bytes);
// The notes trimmed, at most 700 characters and "…" after a cut; "No release notes were provided." when empty.
[[nodiscard]] std::string update_notes_excerpt(std::string_view notes);
// notify_only → install_on_exit → disabled → notify_only.
[[nodiscard]] UpdatePolicy next_update_policy(UpdatePolicy policy);
// "https://" + release host + repository path + "/releases".
[[nodiscard]] std::string project_releases_page(const UpdateSettings& settings);

namespace update_texts {
inline constexpr std::string_view checking_status = "Checking for Quillmark updates…";
inline constexpr std::string_view check_failed_status = "Update check failed";
inline constexpr std::string_view up_to_date_status = "Quillmark is up to date";
inline constexpr std::string_view staging_failed_status = "Update staging failed";
inline constexpr std::string_view current_message = "The installed release is current";
inline constexpr std::string_view available_message = "A newer release is available";
inline constexpr std::string_view staging_started_message = "Downloading into bounded atomic staging";
inline constexpr std::string_view staging_verified_message =
    "Metadata, artifact, hash, and native package verification succeeded";
inline constexpr std::string_view inspection_verified_message =
    "Persisted signed state, artifact hash, and native package trust were reverified";
inline constexpr std::string_view handoff_launched_message =
    "Verified package was handed to the operating-system installer";
}  // namespace update_texts

// "Quillmark 1.4.0 is available", "Downloading and verifying Quillmark 1.4.0…", "Quillmark 1.4.0
// is verified and will install on exit", "Update policy changed to Install on exit".
[[nodiscard]] std::string update_available_status(std::string_view version);
[[nodiscard]] std::string update_staging_status(std::string_view version);
[[nodiscard]] std::string update_verified_status(std::string_view version);
[[nodiscard]] std::string update_policy_changed_status(std::string_view label);

}  // namespace quillmark
