// Semantic versions: what parses, the parser's messages, the text form and the precedence order.
#include "quillmark/updates/semantic_version.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillmark {
namespace {

TEST(SemanticVersion, ParsesStrictlyAndWritesBack) {
    // Each text must come back unchanged, build metadata included. "1.0.0+001" is valid because
    // leading zeros are barred from numeric pre-release identifiers but not from build metadata.
    for (const char* text :
         {"0.1.0-alpha.218", "1.2.3", "1.2.3+build.7", "1.0.0-rc.1+exp.sha.5114f85", "10.20.30-0.a-b.3", "1.0.0+001"}) {
        const auto version = parse_semantic_version(text);
        ASSERT_TRUE(version) << text << ": " << version.error();
        EXPECT_EQ(version_text(*version), text);
    }
    // The messages are compared in full, as other errors quote them: metadata with version
    // "v1.2.3" reports this same text after "invalid version: ".
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"", "empty string, expected a semver version"},
        {"v1.2.3", "unexpected character 'v' while parsing major version number"},
        {"1.2", "unexpected end of input while parsing minor version number"},
        {"01.2.3", "invalid leading zero in major version number"},
        {"1.2.3-01", "invalid leading zero in pre-release identifier"},
        {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
        {"1.2.3+", "empty identifier segment in build metadata"},
        {"1.2.3 ", "unexpected character ' ' after patch version number"},
        {"1.2.3-a_b", "unexpected character '_' while parsing pre-release identifier"},
        {"99999999999999999999.0.0", "value of major version number exceeds u64::MAX"},
    };
    for (const auto& c : refused) {
        const auto version = parse_semantic_version(c.text);
        ASSERT_FALSE(version) << c.text;
        EXPECT_EQ(version.error(), c.message) << c.text;
    }
}

TEST(SemanticVersion, OrdersByPrecedenceThenBuildMetadata) {
    // Each is lower than the next.
    const std::vector<const char*> ascending = {
        "0.1.0-alpha.218", "0.1.0",         "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta",      "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
        "1.0.0+build.1",   "1.0.0+build.2", "1.2.0",         "1.10.0",        "2.0.0"};
    // Each version is compared with its neighbour, so an entry added to the list must be put in
    // its proper place.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto low = *parse_semantic_version(ascending[i]);
        const auto high = *parse_semantic_version(ascending[i + 1]);
        EXPECT_TRUE(low < high) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(high > low);
        EXPECT_FALSE(high <= low);
    }
    // Equal versions, build metadata included, satisfy <= as well.
    EXPECT_TRUE(*parse_semantic_version("1.2.3+b") <= *parse_semantic_version("1.2.3+b"));
}

}  // namespace
}  // namespace quillmark
