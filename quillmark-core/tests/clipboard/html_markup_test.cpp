// The HTML paste path: fragments with and without the clipboard header, the pre-scan's limits at
// the limit and one past, and the sanitiser's allow-list, unwrapping and escaping.
#include <gtest/gtest.h>

#include "quillmark/clipboard/html_markup.hpp"

namespace quillmark {
namespace {

using Kind = ClipboardErrorKind;
using namespace std::string_literals;

// The expected value holds either the text or the error kind, so a single comparison covers
// success and failure.
struct Case {
    std::string payload;
    std::expected<std::string, Kind> result;
};

// Builds the long inputs that sit exactly at a limit or one past it.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A payload in the Windows clipboard layout with correct offsets around `fragment`.
std::string with_header(std::string_view fragment) {
    const std::string head =
        "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\nStartFragment:%S\r\n"
        "EndFragment:%E\r\n";
    // The start offset points just behind the start comment, so this prefix is part of the offset
    // sum.
    const std::string before = "<html><body><!--StartFragment-->";
    std::string text = head;
    // Numbers are padded to ten digits so that the header's final length is known before the
    // offsets are. A value of more than ten digits would wrap the pad count.
    const auto place = [&](std::string_view mark, std::size_t value) {
        const std::string number = std::to_string(value);
        text.replace(text.find(mark), mark.size(), std::string(10 - number.size(), '0') + number);
    };
    // For "<b>frag</b>" the head is 89 bytes and the prefix 32, giving a start of 89 + 16 + 32 =
    // 137 and an end of 137 + 11 = 148.
    const std::size_t start = head.size() + 16 + before.size();  // each mark grows by 8
    place("%S", start);
    place("%E", start + fragment.size());
    return text + before + std::string(fragment) + "<!--EndFragment--></body></html>";
}

TEST(HtmlPaste, SanitisesToTheAllowedElements) {
    // Elements off the list are treated in two ways: a, div, span and font are unwrapped and leave
    // their text, while script, style, iframe, video and the like vanish with their content. In
    // the "version:1.0" case the offsets count from the start of the payload, and 47 to 51 cut out
    // "abcd" inside the paragraph, so no tags remain. Payloads with NUL bytes need the s suffix,
    // or the string would end at the first NUL.
    const Case cases[] = {
        {R"html(<p class="x" onclick="evil()">Hi <a href="https://e.example">there</a><script>alert(1)</script></p>)html",
         "<p>Hi there</p>"},
        {"<b>bold</b> <i>it</i> <u>u</u> <s>s</s> <del>d</del> <em>e</em> <strong>s</strong> <code>c</code>",
         "<b>bold</b> <i>it</i> <u>u</u> <s>s</s> <del>d</del> <em>e</em> <strong>s</strong> <code>c</code>"},
        {"<h1>a</h1><h6>f</h6><blockquote>q</blockquote><pre>x  y</pre>",
         "<h1>a</h1><h6>f</h6><blockquote>q</blockquote><pre>x  y</pre>"},
        {"a<br/>b<hr>c", "a<br>b<hr>c"},
        {"<ul><li>one<li>two</ul><ol><li>x</ol>", "<ul><li>one</li><li>two</li></ul><ol><li>x</li></ol>"},
        {"<table><tr><td>1<td>2</table>", "<table><tbody><tr><td>1</td><td>2</td></tr></tbody></table>"},
        {"<div><span style=\"x\">in</span></div><font>f</font>", "inf"},
        {"a<!-- note -->b", "ab"},
        {"<style>p{}</style><iframe src=x>i</iframe><svg><text>s</text></svg><math><mi>m</mi></math>ok", "ok"},
        {"<template><p>t</p></template><video>v</video><audio>a</audio><object>o</object><fieldset>f</fieldset>x", "x"},
        {"<img src=x onerror=alert(1)>pic", "pic"},
        {"1 &lt; 2 &amp;&amp; 3 &gt; 2&nbsp;!", "1 &lt; 2 &amp;&amp; 3 &gt; 2&nbsp;!"},
        {"\"quotes\" and 'apostrophes'", "\"quotes\" and 'apostrophes'"},
        {"<p>caf\u00e9 \U0001F600</p>", "<p>caf\u00e9 \U0001F600</p>"},
        {with_header("<b>frag</b>"), "<b>frag</b>"},
        {"version:1.0\nStartFragment:47\nEndFragment:51\n<p>abcd</p>", "abcd"},
        {"<p>x</p>\0\0"s, "<p>x</p>"},
        {"\xFF\xFE<\0b\0>\0\xE9\0<\0/\0b\0>\0\0\0"s, "<b>\u00e9</b>"},
        {"\xFE\xFF\0<\0b\0>\0x"s, "<b>x</b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(html_paste_text(c.payload), c.result) << c.payload;
}

TEST(HtmlPaste, RefusesWithTheirKinds) {
    // A header with a missing, reversed or out-of-range offset is refused; the payload is not
    // pasted whole instead. The limit cases go one past: 65 open elements, 65,537 tags, one byte
    // over the payload cap. In the last case each "&" becomes the five bytes "&amp;", so an input
    // of about a quarter of the cap grows to about five quarters of it and only the output is too
    // large.
    const Case cases[] = {
        {"", std::unexpected(Kind::format_missing)},
        {"<script>only</script><!-- c -->", std::unexpected(Kind::format_missing)},
        {"Version:0.9\r\nStartFragment:40\r\nEndFragment:20\r\n<p>x</p>",
         std::unexpected(Kind::html_metadata_malformed)},
        {"Version:0.9\r\nStartFragment:20\r\n<p>x</p>", std::unexpected(Kind::html_metadata_malformed)},
        {"Version:0.9\r\nStartFragment:0\r\nEndFragment:999\r\n<p>x</p>",
         std::unexpected(Kind::html_metadata_malformed)},
        {"Version:0.9\r\nEndFragment:3\r\n<p>x</p>", std::unexpected(Kind::html_metadata_malformed)},
        {"Version:\xFF\r\n<p>x</p>", std::unexpected(Kind::html_metadata_malformed)},
        {"<p>\xC3</p>", std::unexpected(Kind::rich_not_utf8)},
        {"\xFF\xFE\0\xD8x\0"s, std::unexpected(Kind::rich_not_utf8)},  // lone high surrogate
        {"a <b", std::unexpected(Kind::html_metadata_malformed)},
        {"<" + std::string(8'192, 'a') + ">", std::unexpected(Kind::html_metadata_malformed)},
        {repeat("<div>", 65) + "x", std::unexpected(Kind::nesting_too_deep)},
        {repeat("<br>", 65'537), std::unexpected(Kind::too_many_markup_tokens)},
        {std::string(clipboard_payload_cap + 1, 'a'), std::unexpected(Kind::too_large)},
        {std::string(clipboard_payload_cap / 4 + 1, '&'), std::unexpected(Kind::output_too_large)},
    };
    // Some payloads run to millions of bytes, so only their first 80 are printed.
    for (const Case& c : cases) EXPECT_EQ(html_paste_text(c.payload), c.result) << c.payload.substr(0, 80);
}

TEST(HtmlPaste, LimitsHoldAtTheirValues) {
    // 64 open elements and 65,536 tags pass; a tag whose ">" is 8,191 bytes on passes.
    EXPECT_EQ(html_paste_text(repeat("<div>", 64) + "x"), "x");
    // Each br is written back out, which shows that none of the 65,536 was lost.
    EXPECT_EQ(html_paste_text(repeat("<br>", 65'536)), repeat("<br>", 65'536));
    EXPECT_EQ(html_paste_text("<b" + std::string(8'189, ' ') + ">x</b>"), "<b>x</b>");
    // Closing tags free their level; unmatched ones change nothing; void and self-closed never open.
    EXPECT_EQ(prescan_html_tags(repeat("<p></p>", 1'000)), std::nullopt);
    // With 200 repeats, any one of these four forms that opened a level would pass the limit of
    // 64.
    EXPECT_EQ(prescan_html_tags(repeat("<img><x/><!d><?p>", 200)), std::nullopt);
    // The unmatched </b> does not close the <i> before it, so all 65 stay open.
    EXPECT_EQ(prescan_html_tags(repeat("<i></b>", 65)), Kind::nesting_too_deep);
    // Implied elements nest deeper than the pre-scan counts; the walk never recurses.
    const auto deep = html_paste_text(repeat("<table><tr><td>", 21) + "x");
    // The input opens 21 * 3 = 63 elements and passes the pre-scan, but an implied tbody in each
    // table makes 84 levels. The assertion must stop the test on failure, as the next line
    // dereferences the result.
    ASSERT_TRUE(deep);
    EXPECT_NE(deep->find("x"), std::string::npos);
}

}  // namespace
}  // namespace quillmark
