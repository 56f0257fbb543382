// Digests and keyed hashes over bytes, as lower-case hexadecimal text where the callers
// store or compare them (settings digests, saved-file fingerprints, the instance handshake).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmark {

// Two lower-case hexadecimal digits per byte, high nibble first.
[[nodiscard]] std::string hex_lower(std::string_view bytes);

[[nodiscard]] std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// SHA-256 as 64 lower-case hexadecimal characters.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

[[nodiscard]] std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message);

}  // namespace quillmark
