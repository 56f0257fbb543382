// Signed metadata with a publisher key made at test time: strict base64, the pinned key, the
// signing message bytes, the eligibility rules and every refusal of verify_signed_metadata.
#include "quillmark/updates/signed_metadata.hpp"

#include <gtest/gtest.h>

#include "update_fixture.hpp"

namespace quillmark {
namespace {

using testing::Json;
using testing::TestSigner;

// Each byte string has exactly one accepted text. "aGl=" would give the same two bytes as "aGk="
// if its unused low bits were ignored, so bits that are not zero there are refused, as in "aB==".
// Missing or extra padding, white space, the URL alphabet and joined texts are refused too.
TEST(SignedMetadata, Base64IsStrict) {
    EXPECT_EQ(decode_base64_strict("aGk="), "hi");
    EXPECT_EQ(decode_base64_strict("aGkh"), "hi!");
    EXPECT_EQ(decode_base64_strict("aA=="), "h");
    EXPECT_EQ(decode_base64_strict(""), "");
    for (const char* bad :
         {"aGk", "aGk==", "aG=k", "aGl=", "aB==", "aGk=\n", " aGk=", "aG k", "a-k=", "====", "aGk=aGk="})
        EXPECT_FALSE(decode_base64_strict(bad)) << bad;
    // Lengths of 0 to 3 bytes cover each form of padding. The last string gives its length because
    // it starts with a zero byte, which would otherwise end it.
    for (const std::string& bytes :
         {std::string(""), std::string("a"), std::string("ab"), std::string("\0\xff\x10", 3)})
        EXPECT_EQ(decode_base64_strict(encode_base64(bytes)), bytes);
}

TEST(SignedMetadata, ThePinnedKeyComesFromTheBuildSettings) {
    const TestSigner signer;
    UpdateSettings settings;
    // Settings without a key id count as having no key, and an id of blanks is treated in the same
    // way.
    EXPECT_EQ(load_pinned_update_key(settings).error().kind, UpdateError::Kind::MissingPinnedKey);
    settings.update_key_id = "  ";
    EXPECT_EQ(update_error_text(load_pinned_update_key(settings).error()),
              "this build has no pinned update verification key; automatic installation is unavailable");
    // The key id is trimmed, but the key text is not: a newline after a valid key is refused
    // below.
    settings.update_key_id = " release-2026 ";
    settings.update_public_key = signer.public_key_base64();
    const auto key = load_pinned_update_key(settings);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key_id, "release-2026");
    // Not base64, not 32 bytes, and 32 bytes that are no curve point (y = 2 has no x).
    std::string not_a_point(32, '\0');
    // The rest is zero and the encoding is little-endian, so the first byte alone makes y = 2.
    not_a_point[0] = 2;
    // This guards the test itself: it makes sure that the third bad key has the right length and
    // fails for being no point on the curve.
    ASSERT_FALSE(is_ed25519_point(*reinterpret_cast<const std::array<std::uint8_t, 32>*>(not_a_point.data())));
    for (const std::string& bad : {std::string("not base64"), encode_base64(std::string(31, 'k')),
                                   encode_base64(not_a_point), signer.public_key_base64() + "\n"}) {
        settings.update_public_key = bad;
        EXPECT_EQ(update_error_text(load_pinned_update_key(settings).error()),
                  "the embedded update verification key is invalid")
            << bad;
    }
}

// The message is the label, a zero byte and nine fields, each behind its length as four big-endian
// bytes. The lengths keep neighbouring fields from running together, so text cannot move from one
// field to the next without changing the signed bytes.
TEST(SignedMetadata, TheArtifactMessageFramesNineFields) {
    SignedArtifactDescriptor descriptor{
        "windows", "x86_64", ArtifactKind::windows_msi, PlatformTrust::authenticode, "S", "setup.msi", 1000,
        "ab",      "ignored"};
    // "S" and "ab" would not pass as signer and digest, yet a message is built: building it and
    // judging eligibility are separate steps. The descriptor's own signature, "ignored", is not
    // part of the message.
    const auto message = artifact_signing_message(*parse_semantic_version("1.2.3-rc.1+b"), descriptor);
    ASSERT_TRUE(message);
    // The frame is worked out here independently of the code under test. "1.2.3-rc.1+b" has 12
    // characters, so its prefix is 00 00 00 0C.
    const auto field = [](std::string_view text) {
        const auto n = static_cast<std::uint32_t>(text.size());
        std::string framed{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                           static_cast<char>(n)};
        return framed + std::string(text);
    };
    // The size is framed as decimal text: 1000 becomes a length of 4 and the characters "1000".
    // That literal is split so that \x04 does not take the digits after it, and its length of 8 is
    // given because it begins with zero bytes.
    const std::string expected = std::string("quillmark-artifact-v1") + std::string(1, '\0') + field("1.2.3-rc.1+b") +
                                 field("windows") + field("x86_64") + field("windows_msi") + field("authenticode") +
                                 field("S") + field("setup.msi") +
                                 std::string(
                                     "\0\0\0\x04"
                                     "1000",
                                     8) +
                                 field("ab");
    // The label is 21 characters without the zero byte, which the message adds separately.
    EXPECT_EQ(artifact_signature_label.size(), 21u);
    EXPECT_EQ(*message, expected);
}

TEST(SignedMetadata, ArtifactsMustBeEligible) {
    const std::string hash(64, 'a');
    const std::string thumbprint(testing::test_signer_thumbprint);
    // The signature is empty on purpose: eligibility looks at the other fields, and
    // check_signed_artifact deals with the signature.
    const SignedArtifactDescriptor good{
        "windows", "x86_64", ArtifactKind::windows_msi, PlatformTrust::authenticode, thumbprint, "setup.msi", 1000,
        hash,      ""};
    // The largest size allowed and a team ID with lower-case letters are both accepted, so the
    // upper-case rule applies to thumbprints alone.
    const SignedArtifactDescriptor mac{"macos",
                                       "aarch64",
                                       ArtifactKind::macos_pkg,
                                       PlatformTrust::apple_signed_notarized,
                                       "abcDE12345",
                                       "app.pkg",
                                       536'870'912,
                                       hash,
                                       ""};
    EXPECT_TRUE(validate_signed_artifact(good));
    EXPECT_TRUE(validate_signed_artifact(mac));
    const std::string unsafe = "artifact file name is not a safe single path component";
    const std::string signer =
        "platform signer must be an uppercase Authenticode certificate thumbprint or 10-character Apple Team ID";
    const std::string size = "artifact size must be between 1 and 536870912 bytes";
    const std::string digest = "artifact SHA-256 must contain 64 lowercase hexadecimal characters";
    const std::string pairing = "only Authenticode MSI and signed/notarized macOS PKG artifacts are installable";
    const std::string ending = "artifact extension does not match its signed package kind";
    const struct {
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(SignedArtifactDescriptor&);
        std::string message;
    } cases[] = {
        {[](auto& d) { d.file_name = "../setup.msi"; }, unsafe},
        {[](auto& d) { d.file_name = ""; }, unsafe},
        {[](auto& d) { d.file_name = std::string(197, 'a') + ".msi"; }, unsafe},
        {[](auto& d) { d.file_name = "s\xC3\xA9.msi"; }, unsafe},
        {[](auto& d) { d.platform_signer = std::string(40, 'a'); }, signer},
        {[](auto& d) { d.platform_signer = std::string(39, 'A'); }, signer},
        {[](auto& d) { d.size = 0; }, size},
        {[](auto& d) { d.size = 536'870'913; }, size},
        {[](auto& d) { d.sha256 = std::string(64, 'A'); }, digest},
        {[](auto& d) { d.sha256 = std::string(63, 'a'); }, digest},
        {[](auto& d) { d.operating_system = "linux"; }, pairing},
        {[](auto& d) { d.kind = ArtifactKind::macos_pkg; }, pairing},
        {[](auto& d) { d.file_name = "Setup.MSI"; }, ending},
        {[](auto& d) { d.file_name = "setup.exe"; }, ending},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the valid descriptor, so a single change explains
        // the message.
        SignedArtifactDescriptor changed = good;
        c.change(changed);
        const auto result = validate_signed_artifact(changed);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(update_error_text(result.error()),
                  "the signed update artifact is not eligible for installation: " + c.message);
    }
    SignedArtifactDescriptor largest = good;
    // Both values sit exactly on their limits: 536870912 bytes, and 196 characters plus ".msi", a
    // name of 200. The refused cases above go one further, to 536870913 bytes and 201 characters.
    largest.size = 536'870'912;
    largest.file_name = std::string(196, 'a') + ".msi";
    EXPECT_TRUE(validate_signed_artifact(largest));
}

// Members are initialised in the order they are declared, and that order matters: the key needs
// the signer, and the descriptor needs both the signer and the release.
class SignedMetadataVerification : public ::testing::Test {
protected:
    TestSigner signer;
    // The key is loaded through the real settings path, so verification works with a key that has
    // passed the same checks as a built-in one.
    PinnedUpdateKey key = [this] {
        UpdateSettings settings;
        settings.update_key_id = "test-key";
        settings.update_public_key = signer.public_key_base64();
        return *load_pinned_update_key(settings);
    }();
    SemanticVersion release = *parse_semantic_version("1.2.3");
    SignedArtifactDescriptor descriptor = testing::windows_descriptor(std::string(1000, 'x'), release, signer);

    // Success and failure are folded into one string, so a case that is wrongly accepted shows up
    // as "accepted" in the comparison.
    std::string verify_error(const std::string& text) {
        const auto result = verify_signed_metadata(text, key, release);
        return result ? std::string("accepted") : update_error_text(result.error());
    }
};

TEST_F(SignedMetadataVerification, AcceptsTheSignedPayloadAndItsArtifact) {
    const std::string payload = testing::payload_text("1.2.3", Json::array({testing::descriptor_json(descriptor)}));
    // The envelope signature covers the payload as a whole; the artifact carries a second
    // signature of its own, which is checked after the platform's artifact has been selected.
    const auto verified = verify_signed_metadata(testing::signed_envelope(payload, signer), key, release);
    ASSERT_TRUE(verified) << update_error_text(verified.error());
    const auto selected = select_platform_artifact(*verified, "windows", "x86_64");
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, descriptor);
    EXPECT_TRUE(check_signed_artifact(*selected, release, key));
    // Any one signed field changed breaks the artifact's signature.
    SignedArtifactDescriptor changed = descriptor;
    // A size of 1001 is still eligible, so the refusal comes from the signature and not from the
    // range check.
    changed.size = 1001;
    EXPECT_EQ(update_error_text(check_signed_artifact(changed, release, key).error()),
              "update artifact signature verification failed");
    // The artifact is bound to the full version text, so build metadata alone is enough to break
    // the signature.
    EXPECT_EQ(update_error_text(check_signed_artifact(descriptor, *parse_semantic_version("1.2.3+b"), key).error()),
              "update artifact signature verification failed");
}

TEST_F(SignedMetadataVerification, RefusesEveryBrokenEnvelopeAndPayload) {
    const Json artifact = testing::descriptor_json(descriptor);
    const std::string payload = testing::payload_text("1.2.3", Json::array({artifact}));
    const Json good = Json::parse(testing::signed_envelope(payload, signer));
    // One member of the valid envelope is replaced and the rest stays as signed, so each error
    // belongs to that member.
    const auto with = [&](const char* name, Json value) {
        Json copy = good;
        copy[name] = std::move(value);
        return copy.dump();
    };
    const std::string invalid = "signed update metadata is invalid: ";
    Json extra = good;
    extra["comment"] = "x";
    EXPECT_TRUE(verify_error(extra.dump()).starts_with(invalid + "unknown field `comment`"))
        << verify_error(extra.dump());
    // Written as raw text because a Json object cannot hold the same member twice.
    EXPECT_TRUE(verify_error(R"({"schema":1,"schema":1})").starts_with(invalid + "duplicate field `schema`"));
    // A list of the four values in order is refused as well; the envelope must be an object with
    // named members.
    EXPECT_TRUE(verify_error("[1,\"test-key\",\"\",\"\"]").starts_with(invalid + "invalid type"));
    EXPECT_EQ(verify_error(with("schema", 2)), invalid + "unsupported envelope schema 2");
    EXPECT_EQ(verify_error(with("key_id", "other")), invalid + "unknown signing key id other");
    EXPECT_EQ(verify_error(with("payload", good["payload"].get<std::string>() + "\n")),
              invalid + "payload is not valid base64");
    // The text is valid base64 but decodes to 63 bytes, one short of an Ed25519 signature. It is
    // reported like any other failed signature.
    EXPECT_EQ(verify_error(with("signature", encode_base64(std::string(63, 's')))),
              "update metadata signature verification failed");
    // A genuine signature by the right key, but over a payload with one more space.
    EXPECT_EQ(verify_error(with("signature", signer.sign(payload + " "))),
              "update metadata signature verification failed");

    // The payload limit holds even for a correctly signed payload.
    const std::string padded_ok = payload + std::string(49'152 - payload.size(), ' ');
    // Spaces after the JSON keep it valid while bringing the payload to exactly 49152 bytes, the
    // largest accepted.
    EXPECT_EQ(verify_error(testing::signed_envelope(padded_ok, signer)), "accepted");
    EXPECT_EQ(verify_error(testing::signed_envelope(padded_ok + " ", signer)),
              invalid + "payload exceeds the 49152-byte limit");

    // The changed body is signed afresh, so it passes the signature check and the error comes from
    // the rules for the payload.
    const auto signed_payload = [&](const Json& body) {
        return verify_error(testing::signed_envelope(body.dump(), signer));
    };
    Json body = Json::parse(payload);
    body["note"] = 1;
    EXPECT_TRUE(signed_payload(body).starts_with(invalid + "unknown field `note`"));
    // Parsing the payload again undoes the previous change; without it the unknown field would
    // still be reported.
    body = Json::parse(payload);
    body["schema"] = 3;
    EXPECT_EQ(signed_payload(body), invalid + "unsupported payload schema 3");
    body = Json::parse(payload);
    // One more than the 16 allowed. They are copies of a valid artifact, so the number alone is at
    // fault.
    body["artifacts"] = Json(std::vector<Json>(17, artifact));
    EXPECT_EQ(signed_payload(body), invalid + "metadata contains more than 16 artifacts");
    body = Json::parse(payload);
    body["version"] = "v1.2.3";
    EXPECT_EQ(signed_payload(body),
              invalid + "invalid version: unexpected character 'v' while parsing major version number");
    // Build metadata counts here too: 1.2.3+build.7 is not release 1.2.3, although the three
    // numbers agree.
    body["version"] = "1.2.3+build.7";
    EXPECT_EQ(signed_payload(body), invalid + "metadata version 1.2.3+build.7 does not match release 1.2.3");
    body = Json::parse(payload);
    body["artifacts"][0]["kind"] = "windows_exe";
    // Just the beginning is compared, as for the other reader errors, since more text may follow.
    EXPECT_TRUE(signed_payload(body).starts_with(
        invalid + "unknown variant `windows_exe`, expected `windows_msi` or `macos_pkg`"));
    body = Json::parse(payload);
    body["artifacts"][0].erase("sha256");
    EXPECT_TRUE(signed_payload(body).starts_with(invalid + "missing field `sha256`"));
}

TEST_F(SignedMetadataVerification, ExactlyOneArtifactMustMatchThePlatform) {
    Json mac = testing::descriptor_json(descriptor);
    // The system is changed after the artifact was signed, so its own signature no longer fits.
    // The metadata is still accepted below, because verify_signed_metadata leaves artifact
    // signatures to check_signed_artifact.
    mac["operating_system"] = "macos";
    // No artifact, one for another system, and two that both match. The two are identical, and
    // still neither is picked: more than one match is refused just like none.
    for (const Json& artifacts :
         {Json::array(), Json::array({mac}),
          Json::array({testing::descriptor_json(descriptor), testing::descriptor_json(descriptor)})}) {
        const auto verified = verify_signed_metadata(
            testing::signed_envelope(testing::payload_text("1.2.3", artifacts), signer), key, release);
        // The envelope must verify in each case, so that the error below comes from the selection.
        ASSERT_TRUE(verified);
        EXPECT_EQ(update_error_text(select_platform_artifact(*verified, "windows", "x86_64").error()),
                  "no signed artifact matches windows/x86_64");
    }
}

}  // namespace
}  // namespace quillmark
