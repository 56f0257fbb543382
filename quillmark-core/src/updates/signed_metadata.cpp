/*
 * Turns the text of a signed update manifest into a checked payload, picks the artifact for one
 * platform and decides whether that artifact may be installed. Two signatures from the same pinned
 * Ed25519 key are involved: one over the decoded payload bytes, one per artifact over a
 * length-prefixed message built from its fields. A caller loads the pinned key first, verifies the
 * metadata against the expected release, selects an artifact and then checks that artifact. The
 * strict base64 decoder sits under both signatures and the key itself. Failures come back as
 * values in std::expected, and no state is kept between calls.
 */
#include "quillmark/updates/signed_metadata.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <fmt/format.h>

#include <memory>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/json/json_forms.hpp"

namespace quillmark::json {

// Members missing from the envelope or unknown to it are meant to fail the parse, so a new member
// has to be listed here before any manifest carries it.
template <>
struct RecordFields<SignedMetadataEnvelope> {
    static constexpr std::string_view name = "SignedMetadataEnvelope";
    static constexpr bool deny_unknown_fields = true;
    static constexpr auto fields =
        std::make_tuple(field("schema", &SignedMetadataEnvelope::schema).make_required(),
                        field("key_id", &SignedMetadataEnvelope::key_id).make_required(),
                        field("payload", &SignedMetadataEnvelope::payload).make_required(),
                        field("signature", &SignedMetadataEnvelope::signature).make_required());
};

// These are the wire names of an artifact entry. The signature member is required here too, but it
// is left out of the message that artifact_signing_message builds, since it signs that message.
template <>
struct RecordFields<SignedArtifactDescriptor> {
    using T = SignedArtifactDescriptor;
    static constexpr std::string_view name = "SignedArtifactDescriptor";
    static constexpr bool deny_unknown_fields = true;
    static constexpr auto fields = std::make_tuple(
        field("operating_system", &T::operating_system).make_required(),
        field("architecture", &T::architecture).make_required(), field("kind", &T::kind).make_required(),
        field("platform_trust", &T::platform_trust).make_required(),
        field("platform_signer", &T::platform_signer).make_required(),
        field("file_name", &T::file_name).make_required(), field("size", &T::size).make_required(),
        field("sha256", &T::sha256).make_required(), field("signature", &T::signature).make_required());
};

// These fields are parsed from the decoded payload bytes after their signature has been checked,
// unlike the envelope, which has to be parsed first to find the signature.
template <>
struct RecordFields<UpdateMetadataPayload> {
    static constexpr std::string_view name = "UpdateMetadataPayload";
    static constexpr bool deny_unknown_fields = true;
    static constexpr auto fields =
        std::make_tuple(field("schema", &UpdateMetadataPayload::schema).make_required(),
                        field("version", &UpdateMetadataPayload::version).make_required(),
                        field("artifacts", &UpdateMetadataPayload::artifacts).make_required());
};

}  // namespace quillmark::json

namespace quillmark {

namespace {

// The position of a character is its 6-bit value, so one table serves both directions: decoding
// searches it and encoding indexes it.
constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for characters outside the alphabet. That includes '=', so the decoder has to handle
// padding before it calls this.
int base64_value(char c) {
    const auto found = base64_alphabet.find(c);
    return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

// Used for malformed or mismatched metadata. A signature that fails to verify has its own error
// kind, so callers can tell the two apart.
UpdateError invalid_metadata(std::string text) {
    return update_error(UpdateError::Kind::InvalidSignedMetadata, std::move(text));
}
UpdateError not_eligible(std::string text) {
    return update_error(UpdateError::Kind::ArtifactNotEligible, std::move(text));
}

struct BnDeleter {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
struct BnCtxDeleter {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// An empty input decodes to an empty byte string, not to nullopt. Whitespace, line breaks and
// missing padding are refused, because the length must be a multiple of four and each character
// must be in the alphabet or be valid padding.
std::optional<std::string> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    // This is an upper bound: 44 characters reserve 33 bytes, though a text with one '=' yields
    // 32.
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + static_cast<std::size_t>(j)];
            if (c == '=') {
                // Padding only at the end of the last group, in its last one or two places.
                if (!last || j < 2) return std::nullopt;
                ++padding;
                // A zero stands in for the padding so the group can still be assembled; the bytes
                // it would produce are not emitted.
                values[j] = 0;
                continue;
            }
            // A character after '=' within the group, as in "TQ=x", ends here.
            if (padding > 0) return std::nullopt;
            values[j] = base64_value(c);
            if (values[j] < 0) return std::nullopt;
        }
        // Four 6-bit values form 24 bits, first character highest. For "TQ==" the values 19, 16,
        // 0, 0 give 0x4D0000, whose top byte is 'M'.
        const unsigned group = (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
                               (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
        // Bits after the last byte must be zero, so every byte string has one spelling.
        if (padding == 2 && (values[1] & 0x0F) != 0) return std::nullopt;
        // With one '=' the third character holds four data bits and two spare ones. "TWE=" passes
        // because E is 4, while "TWF=" is refused because F is 5 and sets a spare bit.
        if (padding == 1 && (values[2] & 0x03) != 0) return std::nullopt;
        bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
        // Two '=' leave one byte in the group, one '=' leaves two, and none leaves three.
        if (padding < 2) bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1) bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

// Writes the padded form that decode_base64_strict accepts, with zero spare bits. Empty input
// gives empty text.
std::string encode_base64(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = 0;
        // Absent bytes count as zero but still shift, so the bytes present stay at the top of the
        // 24 bits. The unsigned char cast stops bytes of 0x80 and above from being sign-extended
        // over their neighbours.
        for (std::size_t j = 0; j < 3; ++j)
            group = (group << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        // A group of n bytes needs n + 1 characters, hence j <= n. The single byte 'M' gives
        // 0x4D0000, then 'T', 'Q' and two '='.
        for (std::size_t j = 0; j < 4; ++j)
            text.push_back(j <= n ? base64_alphabet[(group >> (18 - 6 * j)) & 0x3F] : '=');
    }
    return text;
}

// Decides whether 32 bytes decode to a point on the curve without computing x itself: it derives
// x² from y and asks whether a root exists. Failed allocations also return false, so the caller
// sees them as a bad key.
bool is_ed25519_point(const std::array<std::uint8_t, 32>& key) {
    // RFC 8032 5.1.3: y below p, and (y² − 1) / (d·y² + 1) must have a square root (zero only
    // with the sign bit clear).
    std::array<std::uint8_t, 32> big_endian{};
    // The key is stored little-endian while BN_bin2bn reads big-endian, so the bytes are reversed.
    // The last key byte, now first, carries the sign of x in its top bit.
    for (std::size_t i = 0; i < 32; ++i) big_endian[i] = key[31 - i];
    const bool sign = (big_endian[0] & 0x80) != 0;
    // The sign bit is not part of y and must be cleared before y is read, or nearly all keys with
    // it set would fail the range check below.
    big_endian[0] &= 0x7F;
    std::unique_ptr<BN_CTX, BnCtxDeleter> ctx(BN_CTX_new());
    Bn p(BN_new()), y(BN_bin2bn(big_endian.data(), 32, nullptr)), d(BN_new()), one(BN_new()), y2(BN_new()), u(BN_new()),
        v(BN_new()), x2(BN_new()), exponent(BN_new()), t(BN_new()), inverse(BN_new());
    if (!ctx || !p || !y || !d || !one || !y2 || !u || !v || !x2 || !exponent || !t || !inverse) return false;
    // p = 2^255 - 19
    BN_one(one.get());
    // One shifted left by 255 is 2^255, and taking 19 away leaves the field prime.
    BN_lshift(p.get(), one.get(), 255);
    BN_sub_word(p.get(), 19);
    // Values from p up to 2^255 - 1 would be second spellings of small y values, so they are
    // refused instead of being reduced.
    if (BN_cmp(y.get(), p.get()) >= 0) return false;
    // d = -121665 / 121666 mod p
    Bn numerator(BN_new()), denominator(BN_new());
    BN_set_word(numerator.get(), 121665);
    // p - 121665 is the non-negative form of -121665, which keeps the numerator within 0 to p - 1.
    BN_sub(numerator.get(), p.get(), numerator.get());
    BN_set_word(denominator.get(), 121666);
    // There is no division modulo p, so the quotient is a multiplication by the inverse of 121666.
    if (BN_mod_inverse(inverse.get(), denominator.get(), p.get(), ctx.get()) == nullptr) return false;
    BN_mod_mul(d.get(), numerator.get(), inverse.get(), p.get(), ctx.get());
    BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get());
    // From here u is y² - 1 and v becomes d·y² + 1, the two halves of the fraction that equals x².
    BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get());
    BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get());
    BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());
    if (BN_mod_inverse(inverse.get(), v.get(), p.get(), ctx.get()) == nullptr) return false;
    BN_mod_mul(x2.get(), u.get(), inverse.get(), p.get(), ctx.get());
    // Zero needs its own branch, as Euler's test below would give 0 and not 1. It arises for y =
    // 1, where u is 0; x is then 0, which has no distinct negative for a set sign bit to select.
    if (BN_is_zero(x2.get())) return !sign;
    // Euler's criterion: x2^((p-1)/2) == 1 for a square.
    BN_sub(exponent.get(), p.get(), one.get());
    // p - 1 is even, so the shift halves it exactly. The power is 1 for a square and p - 1 for a
    // non-square.
    BN_rshift1(exponent.get(), exponent.get());
    BN_mod_exp(t.get(), x2.get(), exponent.get(), p.get(), ctx.get());
    return BN_is_one(t.get());
}

// A blank key id is reported as a missing key, whereas key text that is present but unusable is an
// invalid one. The id is trimmed but the key text is not, so a stray space around the key makes it
// invalid.
std::expected<PinnedUpdateKey, UpdateError> load_pinned_update_key(const UpdateSettings& settings) {
    const std::string_view key_id = trim_unicode(settings.update_key_id);
    if (key_id.empty()) return std::unexpected(update_error(UpdateError::Kind::MissingPinnedKey));
    const auto bytes = decode_base64_strict(settings.update_public_key);
    // This length test also keeps the copy below inside the 32-byte array. A 32-byte key is 44
    // base64 characters including one '='.
    if (!bytes || bytes->size() != 32) return std::unexpected(update_error(UpdateError::Kind::InvalidEmbeddedKey));
    PinnedUpdateKey key;
    key.key_id = std::string(key_id);
    std::copy(bytes->begin(), bytes->end(), key.public_key.begin());
    if (!is_ed25519_point(key.public_key)) return std::unexpected(update_error(UpdateError::Kind::InvalidEmbeddedKey));
    return key;
}

// Answers false for every kind of failure: bad base64, a length other than 64 bytes, an OpenSSL
// setup error or a real mismatch. The message is passed as raw bytes and may contain NULs.
bool verify_update_signature(const std::array<std::uint8_t, 32>& public_key, std::string_view message,
                             std::string_view signature_text) {
    const auto signature = decode_base64_strict(signature_text);
    if (!signature || signature->size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL rejects a separate
    // digest for it. The same reason calls for the one-shot EVP_DigestVerify with the whole
    // message.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means a match. Zero and negative results stand for mismatch and error, so the result
    // must not be used as a plain truth value.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Checks run from the envelope inward, and the order matters: the signature covers the decoded
// payload bytes, so the envelope's own schema and key id are unsigned and serve just to choose how
// to proceed.
std::expected<UpdateMetadataPayload, UpdateError> verify_signed_metadata(std::string_view text,
                                                                         const PinnedUpdateKey& key,
                                                                         const SemanticVersion& release_version) {
    auto envelope = json::read_json_text<SignedMetadataEnvelope>(text);
    if (!envelope) return std::unexpected(invalid_metadata(envelope.error()));
    if (envelope->schema != 1)
        return std::unexpected(invalid_metadata(fmt::format("unsupported envelope schema {}", envelope->schema)));
    // The id must match exactly. Testing it before the signature gives a manifest signed with a
    // different key a clearer error than a failed signature.
    if (envelope->key_id != key.key_id)
        return std::unexpected(invalid_metadata("unknown signing key id " + envelope->key_id));
    const auto payload_bytes = decode_base64_strict(envelope->payload);
    if (!payload_bytes) return std::unexpected(invalid_metadata("payload is not valid base64"));
    // The limit applies to decoded bytes and comes before the signature work; a payload of exactly
    // the limit is accepted.
    if (payload_bytes->size() > metadata_payload_byte_limit)
        return std::unexpected(
            invalid_metadata(fmt::format("payload exceeds the {}-byte limit", metadata_payload_byte_limit)));
    // Nothing of the payload is looked at before its signature holds.
    if (!verify_update_signature(key.public_key, *payload_bytes, envelope->signature))
        return std::unexpected(update_error(UpdateError::Kind::MetadataSignatureFailed));
    // Parses the very bytes that were verified. Re-encoding or normalising them in between would
    // break the link between the signature and the parsed values.
    auto payload = json::read_json_text<UpdateMetadataPayload>(*payload_bytes);
    if (!payload) return std::unexpected(invalid_metadata(payload.error()));
    if (payload->schema != 1)
        return std::unexpected(invalid_metadata(fmt::format("unsupported payload schema {}", payload->schema)));
    if (payload->artifacts.size() > metadata_artifact_limit)
        return std::unexpected(
            invalid_metadata(fmt::format("metadata contains more than {} artifacts", metadata_artifact_limit)));
    const auto version = parse_semantic_version(payload->version);
    if (!version) return std::unexpected(invalid_metadata("invalid version: " + version.error()));
    // Correctly signed metadata of one release must not describe another, so a payload for 1.4.0
    // offered with release 1.5.0 is refused here.
    if (!(*version == release_version))
        return std::unexpected(invalid_metadata(fmt::format("metadata version {} does not match release {}",
                                                            version_text(*version), version_text(release_version))));
    return std::move(*payload);
}

// Requires exactly one entry for the pair. No entry and duplicates give the same
// NoMatchingArtifact error, so the order of the list cannot decide which of two candidates wins.
std::expected<SignedArtifactDescriptor, UpdateError> select_platform_artifact(const UpdateMetadataPayload& payload,
                                                                              std::string_view platform,
                                                                              std::string_view architecture) {
    // Points into the payload, which outlives the loop; the caller receives a copy.
    const SignedArtifactDescriptor* found = nullptr;
    std::size_t matches = 0;
    for (const auto& artifact : payload.artifacts) {
        if (artifact.operating_system == platform && artifact.architecture == architecture) {
            found = &artifact;
            ++matches;
        }
    }
    if (matches != 1)
        return std::unexpected(
            UpdateError{UpdateError::Kind::NoMatchingArtifact, std::string(platform), std::string(architecture)});
    return *found;
}

// Judges the descriptor's fields alone, without opening a file or checking a signature. The first
// rule that fails decides the error text.
std::expected<void, UpdateError> validate_signed_artifact(const SignedArtifactDescriptor& descriptor) {
    const std::string& name = descriptor.file_name;
    bool safe_name = !name.empty() && name.size() <= 200;
    // Slashes, backslashes, spaces and non-ASCII bytes are excluded. The names "." and ".." get
    // through this loop but fail the extension test at the end.
    for (const char c : name) safe_name = safe_name && (is_ascii_alnum(c) || c == '.' || c == '_' || c == '-');
    if (!safe_name) return std::unexpected(not_eligible("artifact file name is not a safe single path component"));
    const std::string& signer = descriptor.platform_signer;
    bool signer_ok = false;
    if (descriptor.platform_trust == PlatformTrust::apple_signed_notarized) {
        signer_ok = signer.size() == 10;
        for (const char c : signer) signer_ok = signer_ok && is_ascii_alnum(c);
    } else {
        // Lowercase hex is refused because the PowerShell scripts compare the thumbprint with the
        // case-sensitive -cne.
        signer_ok = signer.size() == 40;
        for (const char c : signer) signer_ok = signer_ok && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    }
    if (!signer_ok)
        return std::unexpected(not_eligible(
            "platform signer must be an uppercase Authenticode certificate thumbprint or 10-character Apple Team ID"));
    if (descriptor.size < 1 || descriptor.size > artifact_size_limit)
        return std::unexpected(
            not_eligible(fmt::format("artifact size must be between 1 and {} bytes", artifact_size_limit)));
    // Lowercase is required since the installer guard lowercases the hash it computes and compares
    // it case-sensitively.
    bool digest_ok = descriptor.sha256.size() == 64;
    for (const char c : descriptor.sha256) digest_ok = digest_ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!digest_ok)
        return std::unexpected(not_eligible("artifact SHA-256 must contain 64 lowercase hexadecimal characters"));
    // System, package kind and trust must agree as a set. A Windows MSI marked as notarized by
    // Apple, for instance, reaches the final else and is refused.
    std::string_view ending;
    if (descriptor.operating_system == "windows" && descriptor.kind == ArtifactKind::windows_msi &&
        descriptor.platform_trust == PlatformTrust::authenticode)
        ending = ".msi";
    else if (descriptor.operating_system == "macos" && descriptor.kind == ArtifactKind::macos_pkg &&
             descriptor.platform_trust == PlatformTrust::apple_signed_notarized)
        ending = ".pkg";
    else
        return std::unexpected(
            not_eligible("only Authenticode MSI and signed/notarized macOS PKG artifacts are installable"));
    // The comparison is case-sensitive, so "Setup.MSI" does not pass for ".msi".
    if (!name.ends_with(ending))
        return std::unexpected(not_eligible("artifact extension does not match its signed package kind"));
    return {};
}

// Builds the exact bytes an artifact signature covers. The version comes from the caller, since
// the descriptor has none, and this ties the signature to one release.
std::expected<std::string, UpdateError> artifact_signing_message(const SemanticVersion& version,
                                                                 const SignedArtifactDescriptor& descriptor) {
    std::string message(artifact_signature_label);
    message.push_back('\0');
    // The order and spelling of these nine fields are part of the signed format. Reordering them
    // or renaming an enum value makes existing signatures fail.
    const std::string fields[] = {version_text(version),
                                  descriptor.operating_system,
                                  descriptor.architecture,
                                  std::string(json::enum_name(descriptor.kind)),
                                  std::string(json::enum_name(descriptor.platform_trust)),
                                  descriptor.platform_signer,
                                  descriptor.file_name,
                                  std::to_string(descriptor.size),
                                  descriptor.sha256};
    for (const auto& field : fields) {
        // The prefix below has 32 bits, and a longer field would have its length cut off by the
        // cast.
        if (field.size() > 0xFFFF'FFFFu)
            return std::unexpected(invalid_metadata("artifact signature field is too large"));
        const auto length = static_cast<std::uint32_t>(field.size());
        // Writes the length with the highest byte first, so "windows" is preceded by 00 00 00 07.
        // Without lengths, "ab" followed by "c" would sign the same bytes as "a" followed by "bc".
        for (int shift = 24; shift >= 0; shift -= 8) message.push_back(static_cast<char>((length >> shift) & 0xFF));
        message += field;
    }
    return message;
}

// Eligibility comes before the signature, so an unsupported package is reported as such even when
// its signature is also bad. Success needs both.
std::expected<void, UpdateError> check_signed_artifact(const SignedArtifactDescriptor& descriptor,
                                                       const SemanticVersion& version, const PinnedUpdateKey& key) {
    if (auto eligible = validate_signed_artifact(descriptor); !eligible) return eligible;
    auto message = artifact_signing_message(version, descriptor);
    if (!message) return std::unexpected(message.error());
    if (!verify_update_signature(key.public_key, *message, descriptor.signature))
        return std::unexpected(update_error(UpdateError::Kind::ArtifactSignatureFailed));
    return {};
}

}  // namespace quillmark
