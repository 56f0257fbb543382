// One extension's rule and the normalisation of an extension list.
#include "quillmark/sessions/extension_sets.hpp"

#include <gtest/gtest.h>

#include <array>

namespace quillmark {
namespace {

// One leading dot is taken off and capitals are lowered, while a dot inside the name stays, so
// "tar.gz" counts as one extension.
TEST(ExtensionSets, OneExtension) {
    EXPECT_EQ(normalize_extension(".QMSession"), "qmsession");
    EXPECT_EQ(normalize_extension("C++"), "c++");
    EXPECT_EQ(normalize_extension("tar.gz"), "tar.gz");
    const std::string long_name(65, 'a');
    // An empty part is refused wherever it stands: "..x" still starts with a dot after one is
    // taken off, "x." ends in an empty part and "a..b" has one in the middle. The 65-character
    // name is one past the limit.
    for (const std::string_view bad :
         {std::string_view("..x"), std::string_view("x."), std::string_view("a..b"), std::string_view("a b"),
          std::string_view(), std::string_view("."), std::string_view(long_name)}) {
        EXPECT_FALSE(normalize_extension(bad).has_value()) << bad;
    }
    EXPECT_TRUE(normalize_extension(std::string(64, 'a')).has_value());
}

TEST(ExtensionSets, ListKeepsSixteenAndItsDefaults) {
    constexpr std::array<std::string_view, 1> defaults = {"qmsession"};
    std::vector<std::string> list;
    for (int i = 0; i < 16; ++i) list.push_back("e" + std::to_string(i));
    list.push_back("e99");  // a seventeenth entry is never looked at
    // The bad entry still uses up one of the sixteen places read, so 15 names survive and the
    // default makes 16.
    list[3] = "bad ext";
    normalize_extension_list(list, defaults);
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list[14], "e15");  // e3 was dropped, e99 never read
    EXPECT_EQ(list[15], "qmsession");
    std::vector<std::string> empty;
    normalize_extension_list(empty, defaults);
    EXPECT_EQ(empty, std::vector<std::string>{"qmsession"});
}

}  // namespace
}  // namespace quillmark
