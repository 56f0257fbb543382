/*
 * Checks how a document's language is settled from an optional override name, a list of user
 * languages and an optional path. A table of cases goes through resolve_document_language, and the
 * language, the matched user language and the resulting name are compared for each row. A second
 * test checks how launch_language_override spells the name it is given.
 */
#include "quillmark/syntax/language_resolution.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillmark {
namespace {

UserLanguage user_language(std::string name, std::vector<std::string> extensions) {
    UserLanguage language;
    language.name = std::move(name);
    language.extensions = std::move(extensions);
    return language;
}

struct ResolutionCase {
    const char* path;           // empty: no path
    const char* override_name;  // empty: none
    LanguageId language;
    const char* user_name;  // empty: no user language
    const char* name;       // empty: none
};

TEST(LanguageResolution, OverridesUserLanguagesAndPaths) {
    // Foo A and Foo B share the extension foo, and the rows expect the later one to win. The user
    // language Python has a built-in's name, and the override PYTHON must still pick the built-in.
    const std::vector<UserLanguage> users = {user_language("Foo A", {"foo", "Bar"}), user_language("Foo B", {"foo"}),
                                             user_language("Python", {})};
    // X.FOO matches foo, but x.bar does not match the listed Bar, so the case of the listed
    // spelling matters. The override Removed names nothing known, so the path decides and no name
    // is set.
    const ResolutionCase cases[] = {
        {"", "c#", LanguageId::c_sharp, "", "C#"},
        {"", "PYTHON", LanguageId::python, "", "Python"},
        {"x.py", "foo a", LanguageId::user_defined, "Foo A", "Foo A"},
        {"x.py", "Removed", LanguageId::python, "", ""},
        {"x.foo", "", LanguageId::user_defined, "Foo B", ""},
        {"X.FOO", "", LanguageId::user_defined, "Foo B", ""},
        {"x.bar", "", LanguageId::plain_text, "", ""},
        {"archive.tar.gz", "", language_from_path(std::filesystem::path("archive.tar.gz")), "", ""},
        {".foo", "", LanguageId::plain_text, "", ""},
        {"", "", LanguageId::plain_text, "", ""},
        {"dir/main.cpp", "", LanguageId::cpp, "", ""},
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " / " + c.override_name);
        // The optionals are filled only for non-empty strings, so the resolver sees an absent
        // value rather than an empty path or name.
        std::optional<std::filesystem::path> path;
        if (*c.path) path = c.path;
        std::optional<std::string> override_name;
        if (*c.override_name) override_name = c.override_name;
        const ResolvedLanguage resolved = resolve_document_language(path, users, override_name);
        EXPECT_EQ(resolved.language, c.language);
        EXPECT_EQ(resolved.user_language ? resolved.user_language->name : "", c.user_name);
        EXPECT_EQ(resolved.name.value_or(""), c.name);
    }
}

TEST(LaunchLanguageOverride, KnownNamesBecomeDisplayNamesOthersStayAsWritten) {
    EXPECT_EQ(launch_language_override("js"), "JavaScript");
    EXPECT_EQ(launch_language_override("C#"), "C#");
    EXPECT_EQ(launch_language_override("My Language"), "My Language");
}

}  // namespace
}  // namespace quillmark
