/*
 * Decides whether a settings change may be saved and writes it to the place the profile calls for.
 * `persist_settings_outcome` refuses or picks a route by the profile's source: a custom profile is
 * written directly and then mirrored to the local fallback, while a local one goes through an
 * atomic file that a queue may commit later. `ProfileState` is shared between saves: it holds the
 * digest of the last text written to the custom profile and the guard on an unreadable local file,
 * and both are updated as the steps succeed.
 */
#include "quillmark/settings/persist_settings.hpp"

#include <cstdio>
#include <system_error>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/private_files.hpp"
#include "quillmark/settings/profile_root.hpp"
#include "quillmark/settings/settings_files.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "quillmark/settings/settings_write_queue.hpp"

namespace quillmark {

namespace {

constexpr std::string_view failure_prefix = "Settings could not be saved: ";

std::string failure(const ProfileError& error) { return std::string(failure_prefix) + profile_error_text(error); }

std::string settings_failure(SettingsError::Kind kind, std::string detail) {
    return std::string(failure_prefix) + settings_error_text(SettingsError{kind, std::move(detail)});
}

// Returns nothing on success and a full message on failure. The root is checked before and after
// the write, and the fallback copy is written last, so a failure there leaves the custom file
// already saved.
std::optional<std::string> persist_custom(ProfileState& profile, const Settings& settings) {
    if (!profile.local_folder) return std::string(failure_prefix) + "profile redirect bootstrap is unavailable";
    auto validated = validate_custom_profile_root(profile.custom_root);
    if (!validated) return failure(validated.error());
    // The canonical path must still be the one the profile was loaded with. If it now leads
    // elsewhere, nothing is written.
    if (validated->canonical != profile.custom_root) {
        return failure(profile_error(ProfileErrorKind::custom_root_changed));
    }
    // The write goes ahead just if the file still matches the remembered digest, so changes made
    // by another program are not overwritten.
    auto digest =
        write_settings_if_unchanged(settings_file_path(validated->canonical), settings, profile.custom_digest);
    if (!digest) return failure(custom_settings_write_error(digest.error()));
    // The file now holds this text: remember it at once, so that a failure below does not
    // make every later save refuse as if someone else had changed the file.
    profile.custom_digest = std::move(*digest);
    if (auto unchanged = custom_root_unchanged(*validated); !unchanged) return failure(unchanged.error());
    if (auto saved = save_settings_file(fallback_settings_path(*profile.local_folder), settings); !saved) {
        return failure(saved.error());
    }
    return std::nullopt;
}

// `queue` may be null; the file is then compared and committed right here. With a queue, success
// means that the text was handed over, not that it is on disk.
std::optional<std::string> persist_local(ProfileState& profile, const Settings& settings,
                                         const std::filesystem::path& path, SettingsWriteQueue* queue) {
    if (auto created = create_private_folders(path.parent_path()); !created) {
        return settings_failure(SettingsError::Kind::io, created.error().message());
    }
    auto text = settings_to_json(settings);
    if (!text) return settings_failure(SettingsError::Kind::json, text.error());
    // The loader reads at most this much: a larger file would be refused at the next start.
    if (text->size() > profile_settings_limit) return failure(profile_error(ProfileErrorKind::settings_too_large));
    if (profile.guard == SettingsFileGuard::move_aside && profile.unreadable_backup) {
        // The file that could not be read at start is kept, not overwritten.
        std::error_code error;
        // `symlink_status` does not follow links, so a link whose target is gone still counts as
        // present and is moved aside.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            std::filesystem::rename(path, *profile.unreadable_backup, error);
            if (error) return settings_failure(SettingsError::Kind::io, error.message());
        }
        // Cleared after the move, so it happens once. If the rename fails the guard stays, and the
        // next save tries again before it writes.
        profile.guard = SettingsFileGuard::none;
    }
    // Most stores change nothing (a search run stores the same filters again): leave the file be.
    if (queue ? queue->holds(path, *text) : settings_file_holds(path, *text)) return std::nullopt;
    // The temporary file is made and filled here, so that a folder that refuses it is reported
    // at once; the sync and rename are the queue's.
    auto writer = AtomicFileWriter::create(path, private_file_write(SymlinkPolicy::refuse));
    if (!writer) return settings_write_failure_text(writer.error());
    if (auto written = writer->write(*text); !written) return settings_write_failure_text(written.error());
    if (queue) {
        // The text goes along with the writer, so that the queue can answer `holds` for it before
        // the file is in place.
        queue->commit_later(std::move(*writer), std::move(*text));
        return std::nullopt;
    }
    if (auto committed = writer->commit(); !committed) return settings_write_failure_text(committed.error());
    return std::nullopt;
}

}  // namespace

std::string settings_write_failure_text(const AtomicWriteError& error) {
    return settings_failure(SettingsError::Kind::io, error.message);
}

ProfileState profile_state_from(const ProfileSelection& selection) {
    ProfileState state;
    state.custom_root = selection.profile.root;
    state.local_folder = selection.local_profile_folder;
    state.custom_digest = selection.profile.digest;
    state.source = selection.profile.source;
    state.guard = selection.profile.guard;
    state.unreadable_backup = selection.profile.unreadable_backup;
    return state;
}

// Separates a save that was refused up front, with nothing attempted, from one that was tried and
// failed. A default outcome stands for success.
PersistOutcome persist_settings_outcome(ProfileState& profile, const Settings& settings,
                                        const std::optional<std::filesystem::path>& path, SettingsWriteQueue* queue) {
    const auto refused = [](std::string text) {
        return PersistOutcome{PersistOutcome::Kind::refused, std::move(text)};
    };
    const auto written = [](std::optional<std::string> failure) {
        if (!failure) return PersistOutcome{};
        return PersistOutcome{PersistOutcome::Kind::failed, std::move(*failure)};
    };
    // Checked before the source, because the source and paths of the profile may be about to
    // change.
    if (profile.change_in_progress)
        return refused("A profile change is in progress; this settings change was not saved");
    switch (profile.source) {
        case SettingsSource::read_only_fallback:
            return refused("Settings are read-only while the custom profile is unavailable; this change was not saved");
        case SettingsSource::custom_profile:
            return written(persist_custom(profile, settings));
        case SettingsSource::local_profile:
        case SettingsSource::launch_override:
            // Without a path there is nowhere to save, and the result is the same as for a
            // successful save.
            if (!path) return {};
            if (profile.guard == SettingsFileGuard::newer_version) {
                return refused(
                    "Settings are read-only because settings.json was written by a newer version of Quillmark; this "
                    "change was not saved");
            }
            return written(persist_local(profile, settings, *path, queue));
    }
    return {};
}

// Reduces the outcome to a message, for callers that need not tell a refusal from a failure.
std::optional<std::string> persist_settings_record(ProfileState& profile, const Settings& settings,
                                                   const std::optional<std::filesystem::path>& path,
                                                   SettingsWriteQueue* queue) {
    auto outcome = persist_settings_outcome(profile, settings, path, queue);
    if (outcome.saved()) return std::nullopt;
    return std::move(outcome.text);
}

}  // namespace quillmark
