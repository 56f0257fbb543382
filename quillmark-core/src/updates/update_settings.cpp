/*
 * Gathers the update settings fixed at build time and reads the update token from the environment
 * at run time.
 */
#include "quillmark/updates/update_settings.hpp"

#include <cstdlib>

#include "quillmark/base/utf8.hpp"

#ifndef QUILLMARK_RELEASE_HOST
// Only the host macro is tested, so a build that defines it must define the other five as well;
// without it, all six become empty strings.
#define QUILLMARK_RELEASE_HOST ""
#define QUILLMARK_RELEASE_REPOSITORY_PATH ""
#define QUILLMARK_RELEASE_FEED_URL ""
#define QUILLMARK_UPDATE_KEY_ID ""
#define QUILLMARK_UPDATE_PUBLIC_KEY ""
#define QUILLMARK_SYSTEM_PROGRAMS_DIR ""
#endif

namespace quillmark {

UpdateSettings build_update_settings() {
    UpdateSettings settings;
    settings.running_version = QUILLMARK_VERSION;
    settings.release_host = QUILLMARK_RELEASE_HOST;
    settings.release_repository_path = QUILLMARK_RELEASE_REPOSITORY_PATH;
    settings.release_feed_url = QUILLMARK_RELEASE_FEED_URL;
    settings.update_key_id = QUILLMARK_UPDATE_KEY_ID;
    settings.update_public_key = QUILLMARK_UPDATE_PUBLIC_KEY;
    settings.system_programs_dir = QUILLMARK_SYSTEM_PROGRAMS_DIR;
    return settings;
}

// Returns nullopt for an unset variable or one that is not valid UTF-8. An empty value is still
// returned as a token.
std::optional<std::string> update_token_from_environment() {
    const char* value = std::getenv(std::string(update_token_variable).c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace quillmark
