// Signed update metadata: the pinned Ed25519 key, strict standard base64, the envelope, payload
// and artifact records (every member required, no other member, none twice), the signature
// checked on the exact payload bytes before they are parsed, the six eligibility rules of an
// artifact and the byte string its own signature covers. Pure; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/enum_names.hpp"
#include "quillmark/updates/semantic_version.hpp"
#include "quillmark/updates/update_error.hpp"
#include "quillmark/updates/update_settings.hpp"

namespace quillmark {

inline constexpr std::size_t metadata_payload_byte_limit = 49'152;
inline constexpr std::size_t metadata_artifact_limit = 16;
inline constexpr std::uint64_t artifact_size_limit = 536'870'912;
// The label the release signing tool puts before every artifact signature's fields (21 bytes).
inline constexpr std::string_view artifact_signature_label = "quillmark-artifact-v1";

enum class ArtifactKind : std::uint8_t { windows_msi, macos_pkg };
enum class PlatformTrust : std::uint8_t { authenticode, apple_signed_notarized };

struct PinnedUpdateKey {
    std::string key_id;
    std::array<std::uint8_t, 32> public_key{};
};

struct SignedMetadataEnvelope {
    std::uint32_t schema = 0;
    std::string key_id;
    std::string payload;
    std::string signature;
};

struct SignedArtifactDescriptor {
    std::string operating_system;
    std::string architecture;
    ArtifactKind kind = ArtifactKind::windows_msi;
    PlatformTrust platform_trust = PlatformTrust::authenticode;
    std::string platform_signer;
    std::string file_name;
    std::uint64_t size = 0;
    std::string sha256;
    std::string signature;
    friend bool operator==(const SignedArtifactDescriptor&, const SignedArtifactDescriptor&) = default;
};

struct UpdateMetadataPayload {
    std::uint32_t schema = 0;
    std::string version;
    std::vector<SignedArtifactDescriptor> artifacts;
};

// Standard base64 (RFC 4648, "+" and "/", padded), strictly: no white space, no missing or extra
// padding, zero bits after the last byte.
[[nodiscard]] std::optional<std::string> decode_base64_strict(std::string_view text);
[[nodiscard]] std::string encode_base64(std::string_view bytes);

// True when the 32 bytes decode to a point of the Ed25519 curve.
[[nodiscard]] bool is_ed25519_point(const std::array<std::uint8_t, 32>& key);

[[nodiscard]] std::expected<PinnedUpdateKey, UpdateError> load_pinned_update_key(const UpdateSettings& settings);

[[nodiscard]] bool verify_update_signature(const std::array<std::uint8_t, 32>& public_key, std::string_view message,
                                           std::string_view signature_text);

[[nodiscard]] std::expected<UpdateMetadataPayload, UpdateError> verify_signed_metadata(
    std::string_view text, const PinnedUpdateKey& key, const SemanticVersion& release_version);

[[nodiscard]] std::expected<SignedArtifactDescriptor, UpdateError> select_platform_artifact(
    const UpdateMetadataPayload& payload, std::string_view platform, std::string_view architecture);

[[nodiscard]] std::expected<void, UpdateError> validate_signed_artifact(const SignedArtifactDescriptor& descriptor);

[[nodiscard]] std::expected<std::string, UpdateError> artifact_signing_message(
    const SemanticVersion& version, const SignedArtifactDescriptor& descriptor);

// Eligibility, then the artifact's own signature under the key.
[[nodiscard]] std::expected<void, UpdateError> check_signed_artifact(const SignedArtifactDescriptor& descriptor,
                                                                     const SemanticVersion& version,
                                                                     const PinnedUpdateKey& key);

}  // namespace quillmark

QUILLMARK_ENUM_NAMES(ArtifactKind, "windows_msi", "macos_pkg")
QUILLMARK_ENUM_NAMES(PlatformTrust, "authenticode", "apple_signed_notarized")
