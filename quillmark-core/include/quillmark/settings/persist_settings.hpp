// The one operation that writes the live settings record: to the local (or launch) profile's
// settings.json, or to the custom profile root through the conditional write and then to the
// local fallback copy. It refuses while a profile change runs and while the settings are a
// read-only copy. Runs on the window thread; the result is the status text of a failure. With a
// queue, a local write is synced and renamed on the queue's thread, which reports a failure there
// to its own sink; without one it is committed before the call returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/settings/profile_resolution.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

class SettingsWriteQueue;
struct AtomicWriteError;

// The profile group of the application handles.
struct ProfileState {
    std::filesystem::path custom_root;
    std::optional<std::filesystem::path> local_folder;
    std::optional<std::string> custom_digest;
    bool change_in_progress = false;
    SettingsSource source = SettingsSource::local_profile;
    SettingsFileGuard guard = SettingsFileGuard::none;
    std::optional<std::filesystem::path> unreadable_backup;
};

[[nodiscard]] ProfileState profile_state_from(const ProfileSelection& selection);

// Writes `settings` where the profile keeps them; nothing on success, else the status text.
[[nodiscard]] std::optional<std::string> persist_settings_record(ProfileState& profile, const Settings& settings,
                                                                 const std::optional<std::filesystem::path>& path,
                                                                 SettingsWriteQueue* queue = nullptr);

// What became of one write: saved; refused before anything was written (a profile change runs,
// the settings are a read-only copy); or failed while writing. `text` is the status text of a
// refusal or failure, empty when saved.
struct PersistOutcome {
    enum class Kind : std::uint8_t { saved, refused, failed };
    Kind kind = Kind::saved;
    std::string text;
    [[nodiscard]] bool saved() const { return kind == Kind::saved; }
    bool operator==(const PersistOutcome&) const = default;
};

[[nodiscard]] PersistOutcome persist_settings_outcome(ProfileState& profile, const Settings& settings,
                                                      const std::optional<std::filesystem::path>& path,
                                                      SettingsWriteQueue* queue = nullptr);

// The status text of a local settings file's failed write.
[[nodiscard]] std::string settings_write_failure_text(const AtomicWriteError& error);

}  // namespace quillmark
