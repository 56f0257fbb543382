#include "quillmark/documents/encoding_names.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// The stored names and the codec layer's names must agree value by value.
TEST(EncodingNames, StoredNamesMatchTheCodecNames) {
    for (std::size_t i = 0; i < text_encoding_names.size(); ++i) {
        EXPECT_EQ(text_encoding_names[i], encoding_serialized_name(static_cast<TextEncoding>(i))) << i;
    }
    for (std::size_t i = 0; i < line_ending_names.size(); ++i) {
        EXPECT_EQ(line_ending_names[i], line_ending_serialized_name(static_cast<LineEnding>(i))) << i;
    }
}

}  // namespace
}  // namespace quillmark
