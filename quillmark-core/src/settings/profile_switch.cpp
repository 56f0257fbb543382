/*
 * Moves the user's settings between the local profile and a custom root. In both directions the
 * settings are written to the destination first and the redirect metadata last, so a failure
 * before that final write leaves the previous selection in force. Digests taken early are compared
 * again later, to notice files that another process changed meanwhile. The two thread functions
 * run this work in the background and send the result as text; the new selection takes effect at
 * the next start.
 */
#include "quillmark/settings/profile_switch.hpp"

#include "quillmark/base/paths.hpp"
#include "quillmark/base/private_files.hpp"
#include "quillmark/settings/guarded_read.hpp"
#include "quillmark/settings/profile_redirect.hpp"
#include "quillmark/settings/profile_root.hpp"
#include "quillmark/settings/settings_files.hpp"

namespace quillmark {

namespace {

// Carries the error from a result of one type into a function that returns another.
template <class T>
std::unexpected<ProfileError> fail(const std::expected<T, ProfileError>& result) {
    return std::unexpected(result.error());
}

std::unexpected<ProfileError> fail(ProfileErrorKind kind) { return std::unexpected(profile_error(kind)); }

}  // namespace

bool settings_differ(const Settings& a, const Settings& b) { return !(a == b); }

std::expected<std::optional<std::string>, ProfileError> read_profile_settings_hashed(
    const std::filesystem::path& folder) {
    return read_settings_hashed(settings_file_path(folder));
}

// Settings files written before a later step fails are not rolled back; only the redirect decides
// which profile is used.
std::expected<std::filesystem::path, ProfileError> select_custom_profile(const std::filesystem::path& local_folder,
                                                                         const std::filesystem::path& chosen,
                                                                         const Settings& active) {
    const auto root = validate_custom_profile_root(chosen);
    if (!root) return fail(root);
    std::error_code error;
    auto local_canonical = std::filesystem::canonical(local_folder, error);
    // canonical() fails if the local folder does not exist yet; the path as given is then good
    // enough for the comparison.
    if (error) local_canonical = local_folder;
    if (root->canonical == local_canonical) return fail(ProfileErrorKind::custom_root_is_local);

    const auto root_settings = settings_file_path(root->canonical);
    const auto loaded = load_settings_file(root_settings);
    if (!loaded) return fail(loaded);
    // A root without settings.json has no digest and may be filled. An existing file is accepted
    // only if it equals the active settings, so another profile is not replaced.
    if (loaded->digest && settings_differ(loaded->settings, active)) {
        return fail(ProfileErrorKind::selected_profile_differs);
    }

    const auto redirect = read_profile_redirect(local_folder);
    if (!redirect) return fail(redirect);
    const auto local_digest = read_profile_settings_hashed(local_folder);
    if (!local_digest) return fail(local_digest);
    // A digest already recorded is carried over. If the first switch recorded H1 and the local
    // file now hashes to H2, moving from root A to root B still records H1, the state from before
    // redirection, which select_local_profile compares against.
    const std::optional<std::string> recorded_digest =
        *redirect && (*redirect)->local_settings_sha256 ? (*redirect)->local_settings_sha256 : *local_digest;

    // Switching from one custom root to another: the old root must still hold what is in use.
    std::optional<std::pair<std::filesystem::path, std::optional<std::string>>> previous;
    // Choosing the current root again skips this check. So does an old root that no longer
    // validates or loads, which lets the user leave a root that has disappeared.
    if (*redirect && (*redirect)->custom_root != root->canonical) {
        if (auto old_root = validate_custom_profile_root(*(*redirect)->custom_root)) {
            const auto old_settings = settings_file_path(old_root->canonical);
            if (auto old = load_settings_file(old_settings)) {
                if (settings_differ(old->settings, active)) return fail(ProfileErrorKind::active_settings_changed);
                previous.emplace(old_settings, old->digest);
            }
        }
    }

    // Repeated directly before writing, because the checks above take time during which the folder
    // could be exchanged.
    if (auto unchanged = custom_root_unchanged(*root); !unchanged) return fail(unchanged);
    // The digest from the load is passed along, so the write depends on the file still being what
    // was compared with the active settings.
    if (auto written = write_settings_if_unchanged(root_settings, active, loaded->digest); !written) {
        return std::unexpected(custom_settings_write_error(written.error()));
    }
    // This is the copy that startup falls back to when the custom root cannot be reached.
    if (auto saved = save_settings_file(fallback_settings_path(local_folder), active); !saved) return fail(saved);
    if (auto unchanged = custom_root_unchanged(*root); !unchanged) return fail(unchanged);

    const auto local_again = read_profile_settings_hashed(local_folder);
    if (!local_again) return fail(local_again);
    // Compared with the digest from the start of this call, not the recorded one, since the
    // question is whether the file changed during the switch.
    if (*local_again != *local_digest) return fail(ProfileErrorKind::local_settings_changed);
    if (previous) {
        const auto old_again = read_settings_hashed(previous->first);
        if (!old_again) return fail(old_again);
        if (*old_again != previous->second) return fail(ProfileErrorKind::active_settings_changed);
    }

    ProfileRedirect committed;
    committed.enabled = true;
    committed.custom_root = root->canonical;
    committed.local_settings_sha256 = recorded_digest;
    // The commit point: until this write succeeds, the next start uses the earlier selection.
    if (auto written = write_profile_redirect(local_folder, committed); !written) return fail(written);
    return root->canonical;
}

std::expected<void, ProfileError> select_local_profile(const std::filesystem::path& local_folder,
                                                       const Settings& active) {
    const auto redirect = read_profile_redirect(local_folder);
    if (!redirect) return fail(redirect);
    // Without an active redirect the local profile is already selected, so nothing is written.
    if (!*redirect) return {};
    const auto local_settings = settings_file_path(local_folder);
    const auto loaded = load_settings_file(local_settings);
    if (!loaded) return fail(loaded);
    // The local file may be replaced if it still has the recorded digest, or if it already equals
    // the active settings. With neither a recorded digest nor a file, both sides are empty and
    // compare equal. A file that has vanished although a digest was recorded is refused.
    if ((*redirect)->local_settings_sha256 != loaded->digest &&
        (!loaded->digest || settings_differ(loaded->settings, active))) {
        return fail(ProfileErrorKind::local_settings_changed);
    }
    if (auto created = create_private_folders(local_folder); !created) {
        return std::unexpected(profile_error(ProfileErrorKind::io, created.error().message()));
    }
    if (auto written = write_settings_if_unchanged(local_settings, active, loaded->digest); !written) {
        // Translated because the generic kind speaks of reading, while here it means that the
        // local file changed between load and write.
        if (written.error().kind == ProfileErrorKind::settings_changed_while_reading) {
            return fail(ProfileErrorKind::local_settings_changed);
        }
        return fail(written);
    }
    // The metadata file is overwritten with a default record, not deleted. It comes after the
    // settings write, so an earlier failure keeps the custom profile selected.
    if (auto written = write_profile_redirect(local_folder, ProfileRedirect{}); !written) return fail(written);
    return {};
}

// The thread owns copies of its inputs, so the caller's objects may go away. The returned thread
// must be joined or detached before it is destroyed, or the program terminates.
std::thread start_custom_profile_thread(std::filesystem::path local_folder, std::filesystem::path chosen,
                                        Settings active, Sender<ProfileSwitchResult> results) {
    return std::thread([local_folder = std::move(local_folder), chosen = std::move(chosen), active = std::move(active),
                        results = std::move(results)]() mutable {
        auto outcome = select_custom_profile(local_folder, chosen, active);
        CustomProfileResult result;
        if (outcome) {
            result.outcome = std::move(*outcome);
        } else {
            result.outcome = std::unexpected(profile_error_text(outcome.error()));
        }
        (void)results.send(std::move(result));
    });
}

std::thread start_local_profile_thread(std::filesystem::path local_folder, Settings active,
                                       Sender<ProfileSwitchResult> results) {
    return std::thread(
        [local_folder = std::move(local_folder), active = std::move(active), results = std::move(results)]() mutable {
            auto outcome = select_local_profile(local_folder, active);
            LocalProfileResult result;
            // On success the outcome keeps its default, as there is no path to report.
            if (!outcome) result.outcome = std::unexpected(profile_error_text(outcome.error()));
            (void)results.send(std::move(result));
        });
}

std::string profile_switch_status_text(const ProfileSwitchResult& result) {
    if (const auto* custom = std::get_if<CustomProfileResult>(&result)) {
        if (custom->outcome) {
            return "Custom profile selected at " + display_path(*custom->outcome) +
                   "; restart Quillmark to activate it";
        }
        return "Custom profile was not enabled: " + custom->outcome.error();
    }
    // std::get throws if the variant holds anything else, so a further result type needs its own
    // branch above.
    const auto& local = std::get<LocalProfileResult>(result);
    if (local.outcome) return "Local profile selected; restart Quillmark to activate it";
    return "Profile redirection was not disabled: " + local.outcome.error();
}

}  // namespace quillmark
