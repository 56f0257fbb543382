/*
 * Builds the wording that the update feature shows, and steps the update policy through its cycle.
 * The functions keep no state and do not call one another; each makes its text from the arguments
 * alone. The helpers for Unicode trimming and scalar counting let release notes be shortened
 * between characters rather than inside a UTF-8 sequence.
 */
#include "quillmark/updates/update_texts.hpp"

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

std::string update_package_size_text(std::uint64_t bytes) {
    // 1,048,575 bytes is the last size shown in KiB; 1,048,576 gives "1.0 MiB", and 1,536 gives
    // "1.5 KiB".
    if (bytes <= 1'048'575) return fmt::format("{:.1f} KiB", static_cast<double>(bytes) / 1024.0);
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / 1'048'576.0);
}

std::string update_notes_excerpt(std::string_view notes) {
    // Trimming comes first so that notes made only of blanks get the fallback sentence and outer
    // blanks do not use up the limit.
    notes = trim_unicode(notes);
    if (notes.empty()) return "No release notes were provided.";
    if (utf8_scalar_count(notes) <= update_notes_excerpt_limit) return std::string(notes);
    // The ellipsis is added after the cut, so a shortened excerpt is one scalar longer than the
    // limit.
    return std::string(cut_to_scalars(notes, update_notes_excerpt_limit)) + "\u2026";
}

UpdatePolicy next_update_policy(UpdatePolicy policy) {
    switch (policy) {
        case UpdatePolicy::notify_only:
            return UpdatePolicy::install_on_exit;
        case UpdatePolicy::install_on_exit:
            return UpdatePolicy::disabled;
        case UpdatePolicy::disabled:
            return UpdatePolicy::notify_only;
    }
    // Reached only by a value outside the named enumerators, which restarts the cycle at
    // notify_only.
    return UpdatePolicy::notify_only;
}

std::string project_releases_page(const UpdateSettings& settings) {
    // The repository path must bring its own leading slash, since none is put between host and
    // path.
    return "https://" + settings.release_host + settings.release_repository_path + "/releases";
}

std::string update_available_status(std::string_view version) {
    return fmt::format("Quillmark {} is available", version);
}
std::string update_staging_status(std::string_view version) {
    return fmt::format("Downloading and verifying Quillmark {}\u2026", version);
}
std::string update_verified_status(std::string_view version) {
    return fmt::format("Quillmark {} is verified and will install on exit", version);
}
std::string update_policy_changed_status(std::string_view label) {
    return fmt::format("Update policy changed to {}", label);
}

}  // namespace quillmark
