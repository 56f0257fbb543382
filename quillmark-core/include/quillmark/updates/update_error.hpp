// Every failure of the update check, staging and re-check, with its fixed message; the threads
// turn it into that message (`update_error_text`) before the window thread sees it. No variant
// ever carries the update token.
#pragma once

#include <cstdint>
#include <string>

namespace quillmark {

struct UpdateError {
    enum class Kind : std::uint8_t {
        InvalidInstalledVersion,
        ReleaseRequestFailed,
        InvalidReleaseData,
        InvalidUpdateToken,
        MissingPinnedKey,
        InvalidEmbeddedKey,
        InvalidSignedMetadata,
        MetadataSignatureFailed,
        ArtifactSignatureFailed,
        NoMatchingArtifact,
        ArtifactNotEligible,
        ArtifactHashMismatch,
        StagingFailed,
    };
    Kind kind = Kind::StagingFailed;
    std::string text;          // the carried text, where the variant carries one
    std::string architecture;  // NoMatchingArtifact: `text` is the operating system

    friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

[[nodiscard]] UpdateError update_error(UpdateError::Kind kind, std::string text = {});
[[nodiscard]] std::string update_error_text(const UpdateError& error);

}  // namespace quillmark
