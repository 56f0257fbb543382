#include "quillmark/base/text_excerpt.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

TEST(ErrorExcerpt, QuotesAtMostEightyCharactersThenMarksTheCut) {
    std::string accented;
    for (int i = 0; i < 81; ++i) accented += "\u00e9";
    const struct {
        const char* name;
        std::string value;
        std::string excerpt;
    } cases[] = {
        {"empty", "", ""},
        {"exactly eighty", std::string(80, 'a'), std::string(80, 'a')},
        {"eighty-one", std::string(81, 'a'), std::string(80, 'a') + "\u2026"},
        {"ten megabytes", std::string(10 << 20, 'b'), std::string(80, 'b') + "\u2026"},
        // Characters, not bytes: a two-byte character is never cut in half.
        {"eighty-one accented", accented, accented.substr(0, 160) + "\u2026"},
        {"four-byte characters", std::string(79, 'c') + "\U0001F600\U0001F600",
         std::string(79, 'c') + "\U0001F600\u2026"},
        // Bytes that are no UTF-8 count one each.
        {"ill-formed bytes", std::string(100, '\xFF'), std::string(80, '\xFF') + "\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_excerpt(c.value), c.excerpt) << c.name;
    }
}

}  // namespace
}  // namespace quillmark
