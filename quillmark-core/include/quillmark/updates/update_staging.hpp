// Staging: the signed metadata fetched and verified, exactly the installer it names downloaded in
// 64 KiB pieces while hashed (stopped as soon as it passes its signed size), renamed into its
// release folder as "<sha256>-<file_name>" only when size and digest match, then `ready-v1.json`
// written atomically. Also the full re-check of a staged installer against its ready state.
// Blocking; runs on the staging or inspection thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/updates/release_feed.hpp"
#include "quillmark/updates/signed_metadata.hpp"

namespace quillmark {

inline constexpr std::size_t metadata_asset_byte_limit = 65'536;
inline constexpr std::size_t download_piece_bytes = 65'536;
inline constexpr std::string_view ready_state_file_name = "ready-v1.json";

// The ready state of a staged installer, `ready-v1.json`.
struct StagedUpdate {
    std::uint32_t schema = 1;
    std::string version;
    std::string key_id;
    std::string operating_system;
    std::string architecture;
    ArtifactKind kind = ArtifactKind::windows_msi;
    PlatformTrust platform_trust = PlatformTrust::authenticode;
    std::string platform_signer;
    std::string file_name;
    std::string artifact_path;
    std::uint64_t size = 0;
    std::string sha256;
    std::string artifact_signature;
    friend bool operator==(const StagedUpdate&, const StagedUpdate&) = default;
};

// Two-space pretty JSON, members in their fixed order, no final line break; an error for a path
// that is not valid Unicode.
[[nodiscard]] std::expected<std::string, std::string> ready_state_text(const StagedUpdate& staged);
// All 13 members required, no other member, none twice; the reader's message.
[[nodiscard]] std::expected<StagedUpdate, std::string> read_ready_state(std::string_view text);

// The folder name of a release: version text, "-", platform word, "-", architecture word.
[[nodiscard]] std::string staging_folder_name(const SemanticVersion& version);

[[nodiscard]] std::expected<StagedUpdate, UpdateError> fetch_verified_update(
    const UpdateCandidate& candidate, const std::filesystem::path& staging_root, const PinnedUpdateKey& key,
    const std::optional<std::string>& token, const UpdateSettings& settings, const std::atomic<bool>* stop = nullptr);

[[nodiscard]] std::expected<void, UpdateError> verify_staged_update(const StagedUpdate& staged,
                                                                    const PinnedUpdateKey& key);
[[nodiscard]] std::expected<void, UpdateError> reverify_staged_update(const StagedUpdate& staged,
                                                                      const UpdateSettings& settings);

// The staging thread's work (steps after reading the token): the staged record, or the message
// the window shows.
[[nodiscard]] std::expected<StagedUpdate, std::string> stage_update(const UpdateCandidate& candidate,
                                                                    const std::filesystem::path& staging_root,
                                                                    const std::optional<std::string>& token,
                                                                    const UpdateSettings& settings,
                                                                    const std::atomic<bool>* stop = nullptr);

// SHA-256 of a file (never through a link) read in pieces of `piece` bytes; the system's error
// text on failure.
[[nodiscard]] std::expected<std::string, std::string> file_sha256_hex(const std::filesystem::path& path,
                                                                      std::size_t piece = 8'192);

}  // namespace quillmark
