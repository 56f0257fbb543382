// The stored style overrides as settings.json holds them: what reading and normalising keep of
// hand-written lists at and beyond the rules' edges, and the form the writer gives an override.
#include <gtest/gtest.h>

#include "quillmark/settings/settings_json.hpp"
#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark {
namespace {

// Wraps hand-written override entries in a minimal settings document, reads it and normalises it,
// so the tests see the list after both steps. The normalising test compares that list with what
// should be kept, and the writer test goes the other way, from a settings record to JSON text.
// Text that cannot be read fails the test here and returns an empty list, which avoids using a
// missing value.
std::vector<SyntaxStyleOverride> read_overrides(const std::string& overrides_json) {
    auto settings = deserialize_settings_text(R"({"styles": {"overrides": [)" + overrides_json + "]}}");
    EXPECT_TRUE(settings.has_value()) << overrides_json << ": " << (settings ? "" : settings.error());
    if (!settings) return {};
    normalize_settings(*settings);
    return settings->styles.overrides;
}

TEST(StyleModel, NormalisingKeepsWhatAnOverrideStillSets) {
    using List = std::vector<SyntaxStyleOverride>;
    const SyntaxTextStyle upright{.bold = false, .italic = false, .underline = false};
    struct Case {
        const char* json;
        List kept;
    };
    // A size outside the range is dropped alone, and the entry goes only when nothing else is
    // left: size 80 removes it, while size 5 with bold keeps the bold. A null counts as unset, but
    // an explicit false is a setting. A size inside style is moved to the override, unless the
    // outer one is given, so 14 wins over 12. Of two entries for a pair the later wins whole: Rust
    // keeps underline and loses bold.
    const Case cases[] = {
        {R"({"category": "types"})", {}},
        {R"({"language": "go", "font_size": 80})", {}},
        {R"({"language": "go", "font_size": 0})", {}},
        {R"({"language": "go", "font_size": 5, "style": {"bold": true}})",
         {{LanguageId::go, SyntaxCategory::comments, {.bold = true}}}},
        {R"({"language": "go", "style": {"font_size": 12}})",
         {{LanguageId::go, SyntaxCategory::comments, {}, std::nullopt, 12}}},
        {R"({"language": "go", "style": {"font_family": " Mono ", "font_size": 12}, "font_size": 14})",
         {{LanguageId::go, SyntaxCategory::comments, {}, "Mono", 14}}},
        {R"({"language": "go", "font_family": "   "})", {}},
        {R"({"language": "go", "style": {"bold": false, "italic": false, "underline": false}})",
         {{LanguageId::go, SyntaxCategory::comments, upright}}},
        {R"({"language": "go", "style": {"bold": null, "italic": true}, "font_family": null})",
         {{LanguageId::go, SyntaxCategory::comments, {.italic = true}}}},
        {R"({"language": "rust", "style": {"bold": true}}, {"language": "go", "category": "strings",
            "style": {"italic": true}}, {"language": "rust", "style": {"underline": true}})",
         {{LanguageId::go, SyntaxCategory::strings, {.italic = true}},
          {LanguageId::rust, SyntaxCategory::comments, {.underline = true}}}},
    };
    for (const auto& [json, kept] : cases) EXPECT_EQ(read_overrides(json), kept) << json;

    // The 101st entry is dropped even when it is the only one for its pair.
    std::string many;
    // These hundred entries share one pair and differ only in red, 0 to 99. The trailing comma
    // lets the Ada entry follow as the 101st.
    for (int i = 0; i < 100; ++i)
        many += R"({"language": "go", "style": {"foreground": {"red": )" + std::to_string(i) +
                R"(, "green": 0, "blue": 0}}},)";
    many += R"({"language": "ada", "style": {"bold": true}})";
    const List hundred = read_overrides(many);
    // The cap is applied before duplicates are merged. Merging first would leave two entries, Go
    // and Ada; cutting at 100 first leaves Go alone, with red 99 from its last entry.
    ASSERT_EQ(hundred.size(), 1u);
    EXPECT_EQ(hundred[0].style.foreground, (SyntaxColor{99, 0, 0}));
}

TEST(StyleModel, TheWriterGivesOnlyTheSetKeys) {
    Settings settings;
    settings.styles.overrides = {
        {LanguageId::c_sharp, SyntaxCategory::embedded, {.foreground = SyntaxColor{10, 0, 255}}}};
    const auto text = settings_to_json(settings);
    ASSERT_TRUE(text.has_value());
    // The match includes line breaks and indentation, so a change in the writer's layout fails
    // here too. The style closes right after the foreground and the entry right after the style,
    // which shows that unset flags, family and size are left out rather than written as null.
    EXPECT_NE(text->find(R"("language": "c-sharp",
        "category": "embedded",
        "style": {
          "foreground": {
            "red": 10,
            "green": 0,
            "blue": 255
          }
        }
      })"),
              std::string::npos)
        << *text;
}

}  // namespace
}  // namespace quillmark
