/*
 * Builds UpdateError values and turns them into the sentences shown to people. Some kinds add the
 * detail held in the error's text, while others have a fixed sentence and drop whatever text was
 * stored.
 */
#include "quillmark/updates/update_error.hpp"

namespace quillmark {

// The last member stays empty, so an error that needs it must have it set separately.
UpdateError update_error(UpdateError::Kind kind, std::string text) { return UpdateError{kind, std::move(text), {}}; }

std::string update_error_text(const UpdateError& error) {
    using Kind = UpdateError::Kind;
    switch (error.kind) {
        case Kind::InvalidInstalledVersion:
            return "the installed version is invalid: " + error.text;
        case Kind::ReleaseRequestFailed:
            return "the release service request failed: " + error.text;
        case Kind::InvalidReleaseData:
            return "the release service returned invalid data: " + error.text;
        case Kind::InvalidUpdateToken:
            return "QUILLMARK_UPDATE_TOKEN is not a valid HTTP authorization token";
        case Kind::MissingPinnedKey:
            return "this build has no pinned update verification key; automatic installation is unavailable";
        case Kind::InvalidEmbeddedKey:
            return "the embedded update verification key is invalid";
        case Kind::InvalidSignedMetadata:
            return "signed update metadata is invalid: " + error.text;
        case Kind::MetadataSignatureFailed:
            return "update metadata signature verification failed";
        case Kind::ArtifactSignatureFailed:
            return "update artifact signature verification failed";
        case Kind::NoMatchingArtifact:
            // This kind uses two members, giving "linux/x86_64" when text is "linux" and
            // architecture is "x86_64"; with the architecture left empty the sentence would end in
            // a slash.
            return "no signed artifact matches " + error.text + "/" + error.architecture;
        case Kind::ArtifactNotEligible:
            return "the signed update artifact is not eligible for installation: " + error.text;
        case Kind::ArtifactHashMismatch:
            return "the update artifact hash did not match signed metadata";
        case Kind::StagingFailed:
            return "the update staging operation failed: " + error.text;
    }
    // Reached only when kind holds a value outside the cases above; the caller then gets an empty
    // string.
    return {};
}

}  // namespace quillmark
