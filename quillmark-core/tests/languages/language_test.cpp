#include "quillmark/languages/language.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quillmark {
namespace {

using L = LanguageId;

TEST(LanguageRegistry, TablesCoverEveryValueInFixedOrder) {
    ASSERT_EQ(all_languages().size(), 66u);
    EXPECT_EQ(static_cast<int>(L::rust), 27);
    EXPECT_EQ(static_cast<int>(L::toml), 46);
    EXPECT_EQ(static_cast<int>(L::java_script), 55);
    EXPECT_EQ(static_cast<int>(L::user_defined), 65);
    std::set<std::string_view> aliases;
    std::set<std::string_view> extensions;
    std::set<std::string_view> serialised;
    for (L language : all_languages()) {
        EXPECT_FALSE(language_display_name(language).empty());
        EXPECT_EQ(language_from_serialised_name(language_serialised_name(language)), language);
        EXPECT_TRUE(serialised.insert(language_serialised_name(language)).second);
        for (auto alias : language_aliases(language)) EXPECT_TRUE(aliases.insert(alias).second) << alias;
        for (auto extension : language_extensions(language))
            EXPECT_TRUE(extensions.insert(extension).second) << extension;
    }
    EXPECT_EQ(language_from_serialised_name("javascript"), std::nullopt);
    EXPECT_EQ(language_from_serialised_name("Java-Script"), std::nullopt);
    EXPECT_EQ(language_display_name(L::ini), "INI file");
    EXPECT_EQ(language_display_name(L::user_defined), "User defined");
}

TEST(LanguageRegistry, ListingOrderHoldsEveryBuiltInLanguageOnce) {
    const auto listing = language_listing_order();
    ASSERT_EQ(listing.size(), 65u);
    EXPECT_EQ(std::set<L>(listing.begin(), listing.end()).size(), 65u);
    EXPECT_EQ(listing[19], L::forth);
    EXPECT_EQ(listing[20], L::fortran);
    EXPECT_EQ(listing[27], L::java_script);
    EXPECT_EQ(listing.back(), L::yaml);
    EXPECT_FALSE(std::set<L>(listing.begin(), listing.end()).contains(L::user_defined));
}

TEST(LanguageRegistry, NamesAreTrimmedLowerCasedAndExact) {
    const std::pair<std::string_view, std::optional<L>> cases[] = {
        {"  Python\t", L::python},
        {"C#", L::c_sharp},
        {"JS", L::java_script},
        {"Perl-6", L::raku},
        {"yml", L::yaml},
        {"\u00a0go\u3000", L::go},
        {"common-lisp", L::common_lisp},
        {"objective-c", L::objective_c},
        {"visual-basic", L::visual_basic},
        {"props", L::properties},
        {"ps1", L::power_shell},
        {"c-sharp", std::nullopt},
        {"java-script", std::nullopt},
        {"type-script", std::nullopt},
        {"power-shell", std::nullopt},
        {"post-script", std::nullopt},
        {"auto-it", std::nullopt},
        {"c-make", std::nullopt},
        {"plain-text", std::nullopt},
        {"user-defined", std::nullopt},
        {"Plain text", std::nullopt},
        {"Common Lisp", std::nullopt},
        {"INI file", std::nullopt},
        {"Visual Basic", std::nullopt},
        {"User defined", std::nullopt},
        {"Rust", L::rust},
        {"", std::nullopt},
        {"PYTHON", L::python},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(language_from_name(name), expected) << name;
}

TEST(LanguageRegistry, DetectsFromSpecialNamesThenLastExtension) {
    const std::pair<std::string_view, L> cases[] = {
        {"CMakeLists.txt", L::c_make},
        {"Makefile.am", L::makefile},
        {"Dockerfile.dev", L::dockerfile},
        {"Containerfile.prod", L::dockerfile},
        {"GNUmakefile", L::makefile},
        {"MAKEFILE", L::makefile},
        {"makefile.in", L::makefile},
        {"my.makefile", L::plain_text},
        {"Cargo.lock", L::toml},
        {".bashrc", L::bash},
        {".profile", L::bash},
        {".gitconfig", L::properties},
        {".Rprofile", L::r},
        {"settings.bashrc", L::plain_text},
        {"FILE.PY", L::python},
        {"name.", L::plain_text},
        {"README", L::plain_text},
        {"a.tar.gz", L::plain_text},
        {"x.props", L::xml},
        {"x.ps1", L::power_shell},
        {"x.m", L::matlab},
        {"x.mm", L::objective_c},
        {"x.h", L::c},
        {"x.hpp", L::cpp},
        {"x.s", L::r},
        {"x.t", L::perl},
        {"x.inc", L::pascal},
        {"x.v", L::verilog},
        {"x.vue", L::java_script},
        {"dir/sub/x.rakumod", L::raku},
        {"..", L::plain_text},
        {".hidden", L::plain_text},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(language_from_path(std::filesystem::path(name)), expected) << name;
    EXPECT_EQ(language_from_path(std::nullopt), L::plain_text);
    // Bytes that are not UTF-8 never fail the lookup.
    EXPECT_EQ(language_from_path(std::filesystem::path("bad\xff.p\xfey")), L::plain_text);
    EXPECT_EQ(language_from_path(std::filesystem::path("bad\xff.py")), L::python);
}

TEST(LanguageRegistry, EnabledUnlessDisabled) {
    EXPECT_TRUE(is_language_enabled({}, L::python));
    EXPECT_FALSE(is_language_enabled({L::python}, L::python));
    EXPECT_TRUE(is_language_enabled({L::python}, L::rust));
}

}  // namespace
}  // namespace quillmark
