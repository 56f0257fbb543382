/*
 * Turns each ProfileError into one line of English. The startup code puts that text into a
 * profile's status message, and the switch threads send it back as the error half of their result.
 * Wording is chosen by kind alone; the error's other fields only fill in the variable parts.
 */
#include "quillmark/settings/profile_error.hpp"

#include <fmt/format.h>

namespace quillmark {

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a new kind that lacks a text here. A value outside the listed cases falls through to the
// bare detail.
std::string profile_error_text(const ProfileError& error) {
    const std::string& detail = error.detail;
    switch (error.kind) {
        case ProfileErrorKind::io:
            // Detail is appended just for kinds with an underlying cause to report; an empty
            // detail would leave the text ending in a colon and a space.
            return "profile redirect metadata could not be read or written: " + detail;
        case ProfileErrorKind::json:
            return "profile redirect metadata contains invalid JSON: " + detail;
        case ProfileErrorKind::settings_file:
            return "profile settings could not be read or written: " + detail;
        case ProfileErrorKind::redirect_too_large:
            // The number comes from the same constant that the redirect reader and writer compare
            // against, so message and check change together.
            return fmt::format("profile redirect metadata exceeds the {}-byte limit", profile_redirect_limit);
        case ProfileErrorKind::redirect_symlink:
            return "profile redirect metadata must not be read or written through a symbolic link";
        case ProfileErrorKind::settings_too_large:
            return fmt::format("profile settings exceed the {}-byte limit", profile_settings_limit);
        case ProfileErrorKind::settings_symlink:
            return "profile settings must not be read or written through a symbolic link";
        case ProfileErrorKind::settings_changed_while_reading:
            return "profile settings changed while they were being read";
        case ProfileErrorKind::unsupported_redirect_version:
            // The version is the one parsed from the file, so metadata with version 7 gives
            // "version 7 is not supported".
            return fmt::format("profile redirect metadata version {} is not supported", error.version);
        case ProfileErrorKind::missing_custom_root:
            return "enabled profile redirect metadata does not contain a custom root";
        case ProfileErrorKind::relative_custom_path:
            return "the custom profile path must be absolute";
        case ProfileErrorKind::custom_path_too_long:
            return fmt::format("the custom profile path exceeds the {}-byte limit", custom_profile_path_limit);
        case ProfileErrorKind::dot_components:
            return "the custom profile path must not contain '.' or '..' components";
        case ProfileErrorKind::custom_root_unavailable:
            return "the custom profile root is unavailable: " + detail;
        case ProfileErrorKind::custom_root_not_directory:
            return "the custom profile root must be an existing directory";
        case ProfileErrorKind::custom_root_symlink:
            return "the custom profile root must not traverse symbolic links";
        case ProfileErrorKind::custom_root_is_local:
            return "the custom profile root resolves to the local profile";
        case ProfileErrorKind::selected_profile_differs:
            // The promise about files holds because select_custom_profile returns this kind before
            // its first write.
            return "the selected profile already contains different settings; no files were overwritten";
        case ProfileErrorKind::custom_settings_changed:
            return "custom settings changed after they were loaded; no files were overwritten";
        case ProfileErrorKind::active_settings_changed:
            return "the active profile settings changed while the new profile was being selected";
        case ProfileErrorKind::local_settings_changed:
            return "the local settings changed while redirection was active; redirection was kept";
        case ProfileErrorKind::custom_root_changed:
            // This promises only that the redirect was not committed: the second root check in
            // select_custom_profile runs after settings have been written.
            return "the custom profile root changed during validation; no redirect was committed";
        case ProfileErrorKind::custom_and_fallback_unavailable:
            return "the custom profile and local fallback are unavailable: " + detail;
    }
    return detail;
}

}  // namespace quillmark
