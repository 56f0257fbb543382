// What a build knows about its own releases: the running version, its platform and architecture
// words, the release service, the pinned signing key, the folder that stands in for the Windows
// system folder, the trust store and the time limits. `build_update_settings` gives the values
// the build was configured with; tests and qm-inspect pass their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

inline constexpr std::string_view update_platform_word = "windows";
inline constexpr std::string_view update_architecture_word = "x86_64";
inline constexpr std::string_view update_token_variable = "QUILLMARK_UPDATE_TOKEN";

// The operating system and architecture this program was built for and runs on, as the Software
// Updates window names them; the release feed's artifacts are chosen by the words above.
#if defined(_WIN32)
inline constexpr std::string_view running_system_name = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view running_system_name = "macos";
#elif defined(__linux__)
inline constexpr std::string_view running_system_name = "linux";
#else
inline constexpr std::string_view running_system_name = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view running_architecture_name = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view running_architecture_name = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view running_architecture_name = "x86";
#else
inline constexpr std::string_view running_architecture_name = "unknown";
#endif

struct UpdateSettings {
    std::string running_version;
    std::string release_host;             // host, or host:port when not 443
    std::string release_repository_path;  // "/" owner "/quillmark"
    std::string release_feed_url;
    std::string update_key_id;
    std::string update_public_key;              // standard base64 of 32 bytes
    std::filesystem::path system_programs_dir;  // empty: the system folder is unavailable
    std::optional<std::filesystem::path> ca_file;
    std::chrono::milliseconds check_timeout{15'000};
    std::chrono::milliseconds download_timeout{60'000};
    // How long the package verifier may run before its process group is ended.
    std::chrono::milliseconds verify_timeout{120'000};
};

[[nodiscard]] UpdateSettings build_update_settings();

// QUILLMARK_UPDATE_TOKEN when it is set and valid UTF-8 (else none); not yet validated.
[[nodiscard]] std::optional<std::string> update_token_from_environment();

}  // namespace quillmark
