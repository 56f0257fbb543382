/*
 * Checks which byte ranges the link scanner reports for strings, ropes and one very long line. A
 * helper runs the document scan and turns each range back into text, so the case table reads as
 * input and expected links. Where offsets, the off switch, a sub-range or a stop request matter,
 * the tests call the scanner directly and look at the ranges themselves.
 */
#include "quillmark/syntax/url_detection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

#include "quillmark/preferences/editing_preferences.hpp"

namespace quillmark {
namespace {

// The linked text of each link found in `text` with the built-in schemes (and `custom`).
std::vector<std::string> links_in(std::string_view text, std::vector<std::string> custom = {}) {
    UrlPreferences preferences;
    preferences.custom_schemes = normalize_custom_link_schemes(custom);
    std::vector<std::string> found;
    // The ranges are half-open byte offsets into `text`, so end minus start is the length to cut
    // out.
    for (const LinkRange& link : find_links_in_document(TextSource(text), preferences)) {
        found.emplace_back(text.substr(link.start, link.end - link.start));
    }
    return found;
}

TEST(FindLinks, Cases) {
    struct Case {
        std::string text;
        std::vector<std::string> links;
    };
    // A closing bracket stays in a link only with its partner: "a_(b))" gives "a_(b)". A quoted
    // query value may hold a space, and a second question mark ends the link, leaving "b=1".
    const std::vector<Case> cases = {
        {"See https://example.com/a.", {"https://example.com/a"}},
        {"https://en.example.org/wiki/a_(b) and (https://en.example.org/wiki/a_(b))",
         {"https://en.example.org/wiki/a_(b)", "https://en.example.org/wiki/a_(b)"}},
        {"xhttp://a.b 1http://a.b _http://a.b -http://a.b", {"http://a.b"}},
        {"HTTPS://EXAMPLE.COM", {"HTTPS://EXAMPLE.COM"}},
        {"http:// http://// http://... mailto:", {}},
        {"'https://q.example/x' `ftp://f.example/y`", {"https://q.example/x", "ftp://f.example/y"}},
        {"https://s.example/find?q=\"two words\"&page=2 tail", {"https://s.example/find?q=\"two words\"&page=2"}},
        {"https://s.example/a?b=1?c=2", {"https://s.example/a?b=1"}},
        // A control character, C1 too, ends a quoted value and the link with it.
        {"https://s.example/f?q=\"a\u0085b\" x", {"https://s.example/f?q=\"a"}},
        {"line https://a.example/x\nhttps://b.example/y", {"https://a.example/x", "https://b.example/y"}},
        {"mailto:someone@example.org, please", {"mailto:someone@example.org"}},
        {"https://a.example/é/ü end", {"https://a.example/é/ü"}},
    };
    for (const auto& c : cases) EXPECT_EQ(links_in(c.text), c.links) << c.text;
}

TEST(FindLinks, CustomSchemesAndOffSwitch) {
    // The entry has padding and slashes while the text has only "TICKET:", so this passes only if
    // normalizing reduces the entry to the bare scheme.
    EXPECT_EQ(links_in("see TICKET:1234 now", {"  TICKET://  "}), std::vector<std::string>{"TICKET:1234"});
    UrlPreferences off;
    off.enabled = false;
    EXPECT_TRUE(find_links_in_document(TextSource(std::string_view("https://a.example")), off).empty());
}

TEST(FindLinks, RopeAndStringAgreeAndRangesStayOnTheirLines) {
    const std::string text = "one https://a.example/p\ntwo http://b.example three\nhttps://c.example";
    UrlPreferences preferences;
    const auto from_string = find_links_in_document(TextSource(std::string_view(text)), preferences);
    for (std::size_t chunk : {1u, 3u, 7u, 64u}) {
        EXPECT_EQ(find_links_in_document(TextSource(Rope(text, chunk)), preferences), from_string) << chunk;
    }
    ASSERT_EQ(from_string.size(), 3u);
    // A range over the second line only.
    const std::size_t second = text.find('\n') + 1;
    // The range runs from byte 24 to the newline at 50. The link comes back as 28 to 44, counted
    // from the start of the document and not of the range.
    const auto middle = find_links_in_range(TextSource(std::string_view(text)), second, text.rfind('\n'), preferences);
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_EQ(text.substr(middle[0].start, middle[0].end - middle[0].start), "http://b.example");
}

// A file of one long line is one piece of text: a stop request still ends its scan early, with
// the links found before it.
TEST(FindLinks, AStopEndsTheScanOfOneLongLine) {
    // A piece takes at most 30 bytes, so 4 MiB holds over 139,000 links, well above the 100,000
    // asserted below.
    std::string text;
    while (text.size() < (std::size_t{4} << 20)) text += "see https://a.example/" + std::to_string(text.size()) + " ";
    const std::vector<std::string> schemes = link_scheme_prefixes(UrlPreferences{});
    const auto all = find_links_in_text(text, schemes);
    std::stop_source stopped;
    // The request is made before the scan starts, so the scan has to look at its token while it
    // works through the text.
    stopped.request_stop();
    const auto early = find_links_in_text(text, schemes, stopped.get_token());
    ASSERT_GT(all.size(), 100'000u);
    EXPECT_LT(early.size(), all.size() / 10);
    EXPECT_TRUE(std::equal(early.begin(), early.end(), all.begin()));
}

}  // namespace
}  // namespace quillmark
