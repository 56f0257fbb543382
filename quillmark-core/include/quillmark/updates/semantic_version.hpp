// Semantic Versioning 2.0.0: a strict parser (no leading zeros, no blanks, no "v"), the text form,
// and the order releases are compared by: major, minor and patch numerically, then pre-release
// precedence (a version without one is higher), then build metadata as the last tie-break.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quillmark {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // dot-separated identifiers, empty when absent
    std::string build;  // dot-separated identifiers, empty when absent

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// The version, or the parser's message ("unexpected character 'v' while parsing major version number").
[[nodiscard]] std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

// major.minor.patch, then "-" and the pre-release, then "+" and the build metadata when present.
[[nodiscard]] std::string version_text(const SemanticVersion& version);

// Precedence with build metadata as the last tie-break (so only equal versions compare equal).
[[nodiscard]] std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

inline bool operator<(const SemanticVersion& a, const SemanticVersion& b) { return compare_versions(a, b) < 0; }
inline bool operator>(const SemanticVersion& a, const SemanticVersion& b) { return compare_versions(a, b) > 0; }
inline bool operator<=(const SemanticVersion& a, const SemanticVersion& b) { return compare_versions(a, b) <= 0; }

}  // namespace quillmark
