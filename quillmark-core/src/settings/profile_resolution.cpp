/*
 * Decides at startup which settings are active and whether they may be saved. An explicitly given
 * folder wins; otherwise Resolution reads the redirect in the local folder and picks the local
 * profile, the custom root or a cached copy of the last custom settings. Trouble on the way does
 * not stop the start: it moves the choice to the next fallback and is explained in status_text.
 * Results with source read_only_fallback leave settings_path unset. Where an unreadable file stays
 * the save target, guard and unreadable_backup tell the saving code how to treat it.
 */
#include "quillmark/settings/profile_resolution.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <system_error>

#include "quillmark/base/paths.hpp"
#include "quillmark/settings/profile_redirect.hpp"
#include "quillmark/settings/profile_root.hpp"
#include "quillmark/settings/settings_files.hpp"

namespace quillmark {

namespace {

constexpr std::string_view recovery_prefix = "Profile redirect metadata could not be trusted: ";
constexpr std::string_view no_cache = "no last-known-good settings cache exists";

// This pair of overloads lets the code below word either error type with the same call.
std::string text_of(const ProfileError& error) { return profile_error_text(error); }

std::string text_of(const SettingsError& error) { return settings_error_text(error); }

// What must happen to an unreadable file at `path` before anything is written there, and the
// words that tell the user.
struct Protection {
    SettingsFileGuard guard = SettingsFileGuard::none;
    // Set only together with move_aside.
    std::optional<std::filesystem::path> backup;
    // Begins with "; " because it is appended to an unfinished sentence.
    std::string suffix;
};

// Only describes the protection; no file is moved here. A file from a newer version stays where it
// is and must not be overwritten, while any other unreadable file gets a backup name for the next
// save.
Protection protect_unreadable(const std::filesystem::path& path, bool newer_version, WallTime now) {
    if (newer_version) {
        return {SettingsFileGuard::newer_version, std::nullopt,
                "; settings.json will not be overwritten by this older version"};
    }
    // The suffix takes the file name from backup, so it has to be built before backup is moved
    // into the result.
    auto backup = unreadable_settings_backup_path(path, now);
    std::string suffix =
        "; the unreadable file will be kept as " + backup.filename().string() + " when settings are next saved";
    return {SettingsFileGuard::move_aside, std::move(backup), std::move(suffix)};
}

// An error without a settings_error, such as a plain io failure, counts as not newer, so its file
// is handled by moving it aside.
bool newer_version(const ProfileError& error) {
    return error.settings_error && error.settings_error->kind == SettingsError::Kind::unsupported_version;
}

// symlink_status does not follow links, so a link to a regular file gives false. A missing path or
// a failed query also gives false, because the error code is only there to prevent an exception.
bool is_regular_file_no_follow(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

// The redirect metadata and the fallback cache are not consulted for an explicit folder. Even when
// loading fails, settings_path stays set, so the guard is what protects the unreadable file from
// the next save.
LoadedProfile launch_override(const std::filesystem::path& folder, WallTime now) {
    LoadedProfile profile;
    profile.root = folder;
    profile.settings_path = settings_file_path(folder);
    profile.source = SettingsSource::launch_override;
    auto settings = load_settings_or_default(*profile.settings_path);
    if (settings) {
        profile.settings = std::move(*settings);
        return profile;
    }
    // Defaults are used as before, but the file that could not be read is kept.
    profile.settings = default_settings();
    auto protection = protect_unreadable(*profile.settings_path,
                                         settings.error().kind == SettingsError::Kind::unsupported_version, now);
    profile.guard = protection.guard;
    profile.unreadable_backup = protection.backup;
    profile.status_text =
        "Settings could not be loaded and defaults are active: " + text_of(settings.error()) + protection.suffix;
    return profile;
}

// Makes one startup decision. resolve() picks the branch, custom() and last_known_good() handle an
// active redirect, and recover() is where the failures end up. recover() does not call back into
// the other branches except local(), so the chain cannot loop.
class Resolution {
public:
    Resolution(std::filesystem::path local_folder, WallTime now)
        : local_folder_(std::move(local_folder)), local_settings_(settings_file_path(local_folder_)), now_(now) {}

    LoadedProfile resolve() {
        auto redirect = read_profile_redirect(local_folder_);
        // Unreadable metadata does not count as "no redirect": the user may have a custom profile,
        // so the local settings are not simply opened for writing.
        if (!redirect) return recover(redirect.error());
        if (!*redirect) {
            auto settings = load_settings(local_settings_);
            // recover() reads the redirect and the local settings again. If the redirect is still
            // absent and the load fails again, it ends with guarded defaults.
            if (!settings) return recover(settings.error());
            return local(std::move(*settings), std::nullopt);
        }
        return custom(**redirect);
    }

private:
    LoadedProfile local(Settings settings, std::optional<std::string> status) const {
        LoadedProfile profile;
        profile.root = local_folder_;
        profile.settings = std::move(settings);
        profile.settings_path = local_settings_;
        profile.status_text = std::move(status);
        profile.source = SettingsSource::local_profile;
        return profile;
    }

    LoadedProfile custom(const ProfileRedirect& redirect) {
        const auto validated = validate_custom_profile_root(*redirect.custom_root);
        if (!validated) {
            // Validation failed, so there is no canonical path and the root as recorded is
            // reported. The later failures use the canonical one.
            return last_known_good(*redirect.custom_root,
                                   "Custom profile root is unavailable: " + text_of(validated.error()));
        }
        const auto custom_settings = settings_file_path(validated->canonical);
        auto loaded = load_settings_file(custom_settings);
        if (!loaded) {
            return last_known_good(validated->canonical,
                                   "Custom profile settings are unavailable: " + text_of(loaded.error()));
        }
        // No digest means that settings.json does not exist, which load_settings_file does not
        // treat as an error. Here it counts as unavailable: a mount point with nothing mounted is
        // a valid but empty directory, and defaults must not replace the user's settings.
        if (!loaded->digest) {
            return last_known_good(validated->canonical,
                                   "Custom profile settings are unavailable: settings.json is missing");
        }
        LoadedProfile profile;
        // The cache is refreshed after each successful custom load, so that last_known_good() has
        // recent settings if the root later disappears. This must come before loaded->settings is
        // moved out below. A failure only adds a status text, since the custom settings themselves
        // were read.
        if (auto refreshed = save_settings_file(fallback_settings_path(local_folder_), loaded->settings); !refreshed) {
            profile.status_text = "Custom profile is active, but its local fallback could not be refreshed: " +
                                  text_of(refreshed.error());
        }
        profile.root = validated->canonical;
        profile.settings = std::move(loaded->settings);
        profile.settings_path = custom_settings;
        // Identifies the file content as it was loaded; of the branches here, only the custom one
        // fills it in.
        profile.digest = std::move(loaded->digest);
        profile.source = SettingsSource::custom_profile;
        return profile;
    }

    LoadedProfile last_known_good(const std::filesystem::path& folder, const std::string& reason) {
        // The result names the custom folder as root although the settings come from the cache in
        // the local folder.
        auto profile = load_last_known_good_settings(local_folder_, folder, reason);
        if (profile) return std::move(*profile);
        return recover(profile_error(ProfileErrorKind::custom_and_fallback_unavailable, profile.error()));
    }

    // Reads the redirect afresh, because callers arrive with different failures. If there is no
    // active redirect, the local profile is used and can be saved, if necessary with defaults and
    // a guard. If a redirect is active or still unreadable, only read-only results follow: first
    // the cache, then the local settings.
    LoadedProfile recover(const ProfileError& error) {
        const std::string notice = std::string(recovery_prefix) + text_of(error);
        auto redirect = read_profile_redirect(local_folder_);
        if (redirect && !*redirect) {
            auto settings = load_settings(local_settings_);
            if (settings) return local(std::move(*settings), notice);
            const auto protection = protect_unreadable(local_settings_, newer_version(settings.error()), now_);
            LoadedProfile profile = local(default_settings(), notice +
                                                                  "; local settings could not be loaded and defaults "
                                                                  "are active: " +
                                                                  text_of(settings.error()) + protection.suffix);
            // local() has set settings_path, so without this guard the next save would overwrite
            // the file that could not be read.
            profile.guard = protection.guard;
            profile.unreadable_backup = protection.backup;
            return profile;
        }
        const auto cache = fallback_settings_path(local_folder_);
        // A missing cache and an unreadable one both lead to the local settings read-only; only
        // the reason in the text differs.
        if (!is_regular_file_no_follow(cache)) return local_settings_read_only(local_folder_, notice, no_cache);
        auto settings = load_settings(cache);
        if (!settings) return local_settings_read_only(local_folder_, notice, text_of(settings.error()));
        LoadedProfile profile;
        profile.root = local_folder_;
        profile.settings = std::move(*settings);
        profile.status_text = notice + "; using the last known settings read-only until the profile is repaired";
        profile.source = SettingsSource::read_only_fallback;
        return profile;
    }

    // Must stay declared before local_settings_: members are initialised in declaration order, and
    // the constructor builds local_settings_ from this one.
    std::filesystem::path local_folder_;
    std::filesystem::path local_settings_;
    WallTime now_;
};

}  // namespace

std::string_view settings_source_name(SettingsSource source) {
    switch (source) {
        case SettingsSource::local_profile:
            return "LocalProfile";
        case SettingsSource::custom_profile:
            return "CustomProfile";
        case SettingsSource::read_only_fallback:
            return "ReadOnlyFallback";
        case SettingsSource::launch_override:
            return "LaunchOverride";
    }
    return "LocalProfile";
}

std::filesystem::path unreadable_settings_backup_path(const std::filesystem::path& settings_path, WallTime now) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    return settings_path.parent_path() /
           fmt::format("{}.unreadable-{:%Y%m%dT%H%M%SZ}", settings_path.filename().string(), seconds);
}

// The failure is plain text, not a ProfileError, so that the caller can embed it in a longer
// message.
std::expected<LoadedProfile, std::string> load_last_known_good_settings(const std::filesystem::path& local_folder,
                                                                        const std::filesystem::path& folder,
                                                                        std::string_view prefix) {
    const auto cache = fallback_settings_path(local_folder);
    // Tested first, so that a missing cache gets its own wording and a link in its place is not
    // followed.
    if (!is_regular_file_no_follow(cache)) return std::unexpected(std::string(no_cache));
    auto settings = load_settings(cache);
    if (!settings) return std::unexpected(text_of(settings.error()));
    LoadedProfile profile;
    profile.root = folder;
    profile.settings = std::move(*settings);
    profile.status_text = std::string(prefix) + "; using the last known settings read-only until the profile returns";
    profile.source = SettingsSource::read_only_fallback;
    return profile;
}

// The last fallback, which always yields a profile: if the local settings cannot be loaded either,
// defaults are used and the suffix says why. Without a settings_path the unreadable file needs no
// guard.
LoadedProfile local_settings_read_only(const std::filesystem::path& local_folder, std::string_view prefix,
                                       std::string_view reason) {
    LoadedProfile profile;
    std::string suffix;
    auto settings = load_settings(settings_file_path(local_folder));
    if (settings) {
        profile.settings = std::move(*settings);
    } else {
        profile.settings = default_settings();
        suffix = "; local settings also could not be loaded: " + text_of(settings.error());
    }
    profile.root = local_folder;
    profile.source = SettingsSource::read_only_fallback;
    profile.status_text =
        fmt::format("{}; last-known-good settings are unavailable ({}), so local settings are active read-only{}",
                    prefix, reason, suffix);
    return profile;
}

ProfileSelection select_profile_at_start(const ProfileStartInputs& inputs) {
    std::optional<std::string> explicit_folder = inputs.settings_dir;
    // The environment value is used only when settings_dir is absent, and an empty one counts as
    // unset. An empty settings_dir, in contrast, still counts as given.
    if (!explicit_folder && inputs.profile_dir_env && !inputs.profile_dir_env->empty()) {
        explicit_folder = inputs.profile_dir_env;
    }
    if (explicit_folder) {
        return {launch_override(canonical_path_or_original(*explicit_folder), inputs.now), std::nullopt};
    }
    if (!inputs.folders) {
        // No per-user folder can be named: defaults, and nothing is ever written.
        LoadedProfile profile;
        profile.settings = default_settings();
        return {std::move(profile), std::nullopt};
    }
    Resolution resolution(inputs.folders->config, inputs.now);
    // The local folder is returned only on this path. With an explicit folder or without per-user
    // folders it stays empty.
    return {resolution.resolve(), inputs.folders->config};
}

}  // namespace quillmark
