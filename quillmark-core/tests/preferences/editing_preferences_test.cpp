// The editing helpers' preference normalisers and the delimiter field check.
#include "quillmark/preferences/editing_preferences.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// A field yields either one decoded character or a message that starts with the label passed in,
// which is why the cases vary the label between Open and Close.
TEST(EditingPreferences, DelimiterFieldCheck) {
    struct Case {
        std::string_view text;
        std::string_view label;
        // Zero works as the marker for refusal because no case expects U+0000 to be accepted.
        char32_t accepted;  // 0: refused with `error`
        std::string_view error;
    };
    // The two-byte cases show that decoded characters are judged, not bytes: C2 85 is U+0085, a
    // control character, and is refused, while C2 AB is the printable U+00AB and is accepted. A
    // space counts as printable, a tab does not.
    const Case cases[] = {
        {"", "Open", 0, "Open delimiter is required."},
        {"ab", "Close", 0, "Close delimiter must be one printable character."},
        {"\t", "Close", 0, "Close delimiter must be one printable character."},
        {"\xC2\x85", "Close", 0, "Close delimiter must be one printable character."},
        {" ", "Close", U' ', ""},
        {"\xC2\xAB", "Open", U'\u00AB', ""},
    };
    for (const auto& c : cases) {
        const auto result = parse_delimiter_char(c.text, c.label);
        if (c.accepted != 0) {
            ASSERT_TRUE(result.has_value()) << c.text;
            EXPECT_EQ(*result, c.accepted);
        } else {
            ASSERT_FALSE(result.has_value()) << c.text;
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

// Each normaliser repairs its argument in place, and the validators below answer with an error
// text or nothing. Inputs sit on or just past a limit, so a bound moved by one fails here.
TEST(EditingPreferences, NormalisersAtTheirLimits) {
    // A format of blanks alone counts as missing and is replaced by the fallback passed as second
    // argument.
    std::string format = "   ";
    normalize_date_time_format(format, "%A");
    EXPECT_EQ(format, "%A");
    format = std::string(129, 'x');
    normalize_date_time_format(format, "%A");
    EXPECT_EQ(format, std::string(128, 'x'));
    // Exactly 128 characters is still within the limit and stays as it is.
    format = std::string(128, 'y');
    normalize_date_time_format(format, "%A");
    EXPECT_EQ(format, std::string(128, 'y'));

    // Characters, not bytes, are counted; a shorter text keeps its surrounding spaces.
    format = "";
    // Each of these characters takes two bytes in UTF-8: 129 of them are 258 bytes, and the cut to
    // 128 characters leaves 256.
    for (int i = 0; i < 129; ++i) format += "\u00e9";
    normalize_date_time_format(format, "%A");
    EXPECT_EQ(format.size(), 256u);
    format = "  %H  ";
    normalize_date_time_format(format, "%A");
    EXPECT_EQ(format, "  %H  ");
    format = "";
    normalize_date_time_format(format, "%A, %B %e, %Y %H:%M:%S");
    EXPECT_EQ(format, "%A, %B %e, %Y %H:%M:%S");

    DelimiterPreferences many{"", U'(', U')', false};
    // Forty distinct characters run from '!' (33) to 'H' (72). The expected text ends at '@' (64),
    // so the first 32 are kept and the rest are cut off.
    for (char c = '!'; c < '!' + 40; ++c) many.additional_word_characters += c;
    normalize_delimiter_preferences(many);
    EXPECT_EQ(many.additional_word_characters, std::string("!\"#$%&'()*+,-./0123456789:;<=>?@"));

    // The tab is dropped as unprintable and the second '-' as a duplicate, leaving "-.". The
    // control character as opening delimiter resets the pair as a whole: ']' would be usable by
    // itself, yet it goes back to ')' too.
    DelimiterPreferences delimiter{"\t--.", U'\u0085', U']', false};
    normalize_delimiter_preferences(delimiter);
    EXPECT_EQ(delimiter.additional_word_characters, "-.");
    EXPECT_EQ(delimiter.open, U'(');
    EXPECT_EQ(delimiter.close, U')');

    // Spaces are trimmed, letters lowered and the slashes after the colon removed. Text after the
    // colon, as in "a:b", makes the scheme invalid, and so does a name of 33 letters.
    EXPECT_EQ(normalize_link_scheme(" HTTPS:// "), "https:");
    EXPECT_EQ(normalize_link_scheme("a:b"), std::nullopt);
    EXPECT_EQ(normalize_link_scheme(std::string(33, 'a')), std::nullopt);
    // Here an empty optional means that the template is valid; otherwise it holds the message.
    // Surrounding spaces are tolerated.
    EXPECT_EQ(validate_search_url_template(default_search_url_template()), std::nullopt);
    EXPECT_EQ(validate_search_url_template(" https://x/?q={query} "), std::nullopt);
    EXPECT_EQ(validate_search_url_template("ftp://x/{query}"),
              "The search URL template must start with http:// or https://");
    // The placeholder is present and the prefix is right, so length is the only possible
    // complaint.
    EXPECT_EQ(validate_search_url_template("https://x/?q=" + std::string(2048, 'q') + "{query}"),
              "The search URL template is too long");
    EXPECT_EQ(validate_search_url_template("https://x/?q="), "The search URL template must contain {query}");
}

// The defaults of both groups and the 28 built-in link prefixes in the order matching tries them.
TEST(EditingPreferences, DefaultsAndBuiltInSchemesInFull) {
    // The defaults are written out as literals, so that changing one in the library has to be
    // confirmed here as well.
    const DateTimePreferences date_time = default_date_time_preferences();
    EXPECT_EQ(date_time.short_format, "%Y-%m-%d %H:%M");
    EXPECT_EQ(date_time.long_format, "%A, %B %e, %Y %H:%M:%S");
    EXPECT_EQ(date_time.custom_format, "%Y-%m-%dT%H:%M:%S%:z");
    EXPECT_EQ(DelimiterPreferences{}, (DelimiterPreferences{"", U'(', U')', false}));
    const std::array<std::string_view, 28> schemes = {
        "ftp://",  "http://",   "https://",  "mailto:", "file://",  "svn://",    "cvs://",
        "git://",  "imap://",   "irc://",    "irc6://", "ircs://",  "ldap://",   "ldaps://",
        "news:",   "telnet://", "gopher://", "ssh://",  "sftp://",  "smb://",    "skype:",
        "snmp://", "spotify:",  "steam://",  "sms:",    "slack://", "chrome://", "bitcoin:",
    };
    EXPECT_EQ(builtin_link_schemes, schemes);
}

}  // namespace
}  // namespace quillmark
