/*
 * Computes SHA-256 digests and HMAC-SHA-256 codes through OpenSSL, as raw bytes or lowercase hex.
 */
#include "quillmark/base/hash.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace quillmark {

std::string hex_lower(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Plain char may be signed, so without the cast a byte such as 0xE9 could give a negative
        // index. 0x4F becomes "4f", high half first.
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

std::string sha256_hex(std::string_view bytes) {
    const auto digest = sha256(bytes);
    // The explicit size matters, since a digest may contain zero bytes.
    return hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The key length is passed as an int, so it must fit in one.
std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message) {
    std::array<std::uint8_t, 32> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac.data(), &length);
    return mac;
}

}  // namespace quillmark
