/*
 * Pins how Markdown becomes reading text, through render_markdown_text, and a complete HTML page,
 * through render_markdown_html, by comparing exact outputs. An export takes cmark-gfm's rendering,
 * sanitises it and sets it into a fixed frame with a theme and the caller's CSS; body_of cuts the
 * sanitised part back out, so the sanitiser tests need not repeat the frame. Two sanitisers are
 * held against each other: sanitize_rendered_markdown_html may decline a rendering, while
 * sanitize_preview_html gives the reference result. The tests share no state and can run in any
 * order.
 */
#include "quillmark/panels/markdown_preview.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmark/panels/markdown_parse.hpp"

namespace quillmark {
namespace {

// Builds long or deeply nested inputs from a short unit; zero times gives an empty string.
std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(MarkdownPreview, PlainTextRendering) {
    struct Case {
        const char* name;
        std::string markdown;
        std::string text;
    };
    // Each block ends its own line, so the expected strings differ mainly in line feeds: a code
    // block adds one after its text, and items of a loose list are followed by a blank line. Table
    // cells are joined without a separator, so the row with 1 and 2 reads "12". A rule is eight
    // U+2500 characters.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"checked task", "- [x] done", "\u2022 \u2611 done\n"},
        {"open task", "- [ ] todo", "\u2022 \u2610 todo\n"},
        {"rule between paragraphs", "a\n\n---\n\nb", "a\n\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\nb\n"},
        {"heading and soft break", "# Title\nx\ny", "Title\nx\ny\n"},
        {"emphasis and links keep their text", "*a* [b](http://x) `c` ~~d~~", "a b c d\n"},
        {"raw html adds nothing", "<div>x</div>\n\ny", "y\n"},
        {"code block", "```\ncode\n```", "code\n\n"},
        {"loose list", "- a\n\n- b", "\u2022 a\n\n\u2022 b\n\n"},
        {"table rows", "| a | b |\n|---|---|\n| 1 | 2 |", "ab\n12\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_markdown_text(c.markdown), c.text) << c.name;
}

// Only a count of 1 takes the singular, and counts are written without thousands separators, so
// 2048 stays "2048". The empty and no-document states have fixed texts without a count.
TEST(MarkdownPreview, StatusTexts) {
    EXPECT_EQ(markdown_render_status_text(MarkdownRenderState::rendered, 1), "Rendered 1 byte");
    EXPECT_EQ(markdown_render_status_text(MarkdownRenderState::rendered, 2048), "Rendered 2048 bytes");
    EXPECT_EQ(markdown_render_status_text(MarkdownRenderState::empty, 0), "Empty document");
    EXPECT_EQ(markdown_render_status_text(MarkdownRenderState::no_document, 0), "No active document");
}

// A refusal names one construct, so for CSS with several the expected error also pins which check
// wins.
TEST(MarkdownPreview, CssRefusals) {
    struct Case {
        std::string css;
        std::string error;  // empty: accepted
    };
    const std::string prefix = "custom CSS contains a disallowed construct: ";
    // The order of the checks decides, not the position in the text: with "javascript:" ahead of
    // "url(", the error is still external URLs, and "behavior:url(a)" reports the URL before the
    // behavior. Matching ignores case and does not skip CSS comments. A backslash is refused
    // because CSS reads \75 as "u", which would turn \75rl( into url( after a plain text search
    // had passed it. The size limit is inclusive: exactly custom_css_limit bytes pass, one more
    // fails.
    const std::vector<Case> cases = {
        {"p { max-width: 70ch; }", ""},
        {"p{background:URL(http://x)}", prefix + "external URLs"},
        {"@IMPORT 'x.css';", prefix + "@import"},
        {"a{b:javascript:x} q{background:url(y)}", prefix + "external URLs"},
        {"x{width:expression(1)}", prefix + "CSS expressions"},
        {"x{behavior:url(a)}", prefix + "external URLs"},
        {"x{behavior: a}", prefix + "native behaviors"},
        {"x{-moz-binding:a}", prefix + "native bindings"},
        {"/* javascript: */", prefix + "JavaScript URLs"},
        {"</style><script>alert(1)</script>", prefix + "HTML markup"},
        {"p{background:\\75rl(x)}", prefix + "CSS escapes"},
        {std::string(custom_css_limit, ' '), ""},
        {std::string(custom_css_limit + 1, ' '), "custom CSS exceeds the 32 KiB limit"},
    };
    for (const Case& c : cases) {
        // The Markdown is a constant, so only the CSS can decide the outcome.
        const auto html = render_markdown_html("x", c.css, Theme::light);
        if (c.error.empty()) {
            EXPECT_TRUE(html.has_value()) << c.css.substr(0, 40);
        } else {
            // The next line reads error(), which needs a result without a value, so a wrong
            // acceptance must end the test here. The cut to 40 characters keeps the oversized
            // cases from flooding the failure message.
            ASSERT_FALSE(html.has_value()) << c.css.substr(0, 40);
            EXPECT_EQ(html.error().message(), c.error);
        }
    }
}

TEST(MarkdownPreview, InputLimit) {
    // The limit is inclusive: a document of exactly markdown_export_limit bytes is exported, and
    // one byte more is refused.
    EXPECT_TRUE(render_markdown_html(std::string(markdown_export_limit, 'a'), "", Theme::light).has_value());
    const auto over = render_markdown_html(std::string(markdown_export_limit + 1, 'a'), "", Theme::light);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(), "Markdown input exceeds the 8 MiB preview limit");
}

TEST(MarkdownPreview, DocumentFrameAndThemes) {
    // The policy denies every load by default and then admits data: images and inline styles.
    // Without 'unsafe-inline' a browser would ignore the style element that carries the theme and
    // the custom CSS.
    const std::string frame_start =
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'\"><style>";
    const auto light = render_markdown_html("hi", "p{color:red}", Theme::light);
    ASSERT_TRUE(light);
    // The custom rule stands last in the style element, so at equal specificity it overrides the
    // built-in rules. The comparison covers the whole page, and a change to any built-in rule must
    // be repeated here.
    EXPECT_EQ(*light, frame_start +
                          "html{color-scheme:light}body{margin:0 auto;padding:24px;max-width:920px;background:#ffffff;"
                          "color:#24292f;font:15px/1.6 system-ui,-apple-system,sans-serif}pre,code{background:#f6f8fa;"
                          "border-radius:5px}pre{padding:14px;overflow:auto}code{padding:.15em .35em}table{border-"
                          "collapse:collapse;width:100%}th,td{border:1px solid #d0d7de;padding:6px 10px}blockquote{"
                          "border-left:4px solid #d0d7de;margin-left:0;padding-left:14px}a{color:#58a6ff}img{max-"
                          "width:100%}p{color:red}</style></head><body><p>hi</p>\n</body></html>");
    const auto dark = render_markdown_html("hi", "", Theme::dark);
    ASSERT_TRUE(dark);
    // Only the colours are looked up for the dark theme, since the light page already pins the
    // complete frame.
    for (const char* part : {"color-scheme:dark", "background:#282c34;color:#d1d5db", "background:#20242b",
                             "1px solid #505662", "4px solid #505662"}) {
        EXPECT_NE(dark->find(part), std::string::npos) << part;
    }
}

// Exports with no custom CSS and the light theme and returns what stands between the body tags.
// The Markdown must be within the export limit, because the result is dereferenced. EXPECT is used
// since gtest's ASSERT macros work only in functions that return void.
std::string body_of(std::string_view markdown) {
    const auto html = render_markdown_html(markdown, "", Theme::light);
    EXPECT_TRUE(html);
    // 6 is the length of "<body>". The end is searched from the back, so the cut is made at the
    // frame's own closing tag.
    const std::size_t start = html->find("<body>") + 6;
    return html->substr(start, html->rfind("</body>") - start);
}

TEST(MarkdownPreview, SanitisedBody) {
    struct Case {
        const char* name;
        const char* markdown;
        const char* body;
    };
    // Elements meet one of three fates: kept, unwrapped so that their text stays (div), or dropped
    // with their content (script). Links get a rel attribute even when the href is removed, and
    // relative targets are put under quillmark-preview:, so "notes/a.md" becomes
    // "quillmark-preview:/notes/a.md". Of {#top .wide .note} only the classes survive, as
    // class="wide note".
    const std::vector<Case> cases = {
        {"script goes with its text", "a<script>alert(1)</script>b", "<p>ab</p>\n"},
        {"div unwrapped", "<div>kept</div>", "kept\n"},
        {"img and iframe dropped", "x <img src=\"http://e/x.png\"> <iframe src=\"http://e\"></iframe>y",
         "<p>x  y</p>\n"},
        {"javascript link loses href", "[t](javascript:alert(1))", "<p><a rel=\"noopener noreferrer\">t</a></p>\n"},
        {"relative link rebased", "[t](notes/a.md)",
         "<p><a href=\"quillmark-preview:/notes/a.md\" rel=\"noopener noreferrer\">t</a></p>\n"},
        {"fragment rebased", "[t](#top)",
         "<p><a href=\"quillmark-preview:/#top\" rel=\"noopener noreferrer\">t</a></p>\n"},
        {"allowed scheme kept", "[t](https://e.org/x)",
         "<p><a href=\"https://e.org/x\" rel=\"noopener noreferrer\">t</a></p>\n"},
        {"events and style removed", "<p onclick=\"x()\" style=\"color:red\" class=\"c\">t</p>",
         "<p class=\"c\">t</p>\n"},
        {"alignment removed", "| a |\n|:-:|\n| b |",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>b</td>\n</tr>\n</tbody>\n</table>\n"},
        {"task list", "- [x] done",
         "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\"> done</li>\n</ul>\n"},
        {"strikethrough", "~~x~~", "<p><del>x</del></p>\n"},
        {"heading attributes", "## Title {#top .wide .note}", "<h2 class=\"wide note\">Title</h2>\n"},
        {"fenced code class", "```rust\nfn\n```", "<pre><code class=\"language-rust\">fn\n</code></pre>\n"},
        {"meta and link dropped",
         "<meta http-equiv=\"refresh\" content=\"0\"><link rel=\"stylesheet\" href=\"http://e\">x", "<p>x</p>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(body_of(c.markdown), c.body) << c.name;
}

// The side page reads as text for documents of any length; only the export has the input limit.
TEST(MarkdownPreview, PageTextHasNoInputLimit) {
    // The unit is 8 bytes long, so limit / 8 + 1 copies are sure to pass the limit: for 8 MiB that
    // is 1,048,577 items and 8,388,616 bytes.
    const std::string over = repeat("- [x] a\n", markdown_export_limit / 8 + 1);
    ASSERT_GT(over.size(), markdown_export_limit);
    const std::string text = render_markdown_text(over);
    // Comparing sizes shows that no item was lost without building a second huge string. Each
    // 8-byte source line becomes 10 bytes, because the bullet and the ticked box take 3 bytes each
    // in UTF-8.
    EXPECT_EQ(text.size(), (markdown_export_limit / 8 + 1) * std::string_view("\u2022 \u2611 a\n").size());
    EXPECT_TRUE(text.starts_with("\u2022 \u2611 a\n\u2022 \u2611 a\n"));
    const auto html = render_markdown_html(over, "", Theme::light);
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().message(), "Markdown input exceeds the 8 MiB preview limit");
}

TEST(MarkdownPreview, DeepNestingAndFootnotes) {
    // Each "- " opens a list inside the item before it: within the nesting bound a list, past it
    // the text as written.
    const std::string within = repeat("- ", markdown_nesting_limit) + "x\n";
    // The innermost item must come out as a real list item, which shows that the bound itself is
    // still allowed.
    EXPECT_NE(body_of(within).find("<li>x</li>"), std::string::npos);
    const std::string nested = repeat("- ", 10'000) + "x\n";
    const auto html = render_markdown_html(nested, "", Theme::light);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<pre><code>- - - "), std::string::npos);
    EXPECT_NE(html->find(" - x\n</code></pre>"), std::string::npos);
    // The bound is passed on the first line, so the whole input is shown as one code block. Its
    // text already ends in a line feed, and the block adds the second.
    EXPECT_EQ(render_markdown_text(nested), nested + "\n");
    const std::string footnote = body_of("a[^1]\n\n[^1]: note");
    EXPECT_NE(footnote.find("note"), std::string::npos);
    EXPECT_EQ(footnote.find("<section"), std::string::npos);  // not an allowed element; its text stays
}

// Inputs that would take cmark-gfm super-linear time: the text before the line where a bound is
// passed keeps its Markdown, the rest is there as text, in the export and in the page's reading text.
TEST(MarkdownPreview, TextPastAParseBoundIsShownAsWritten) {
    const std::string title = "# Title\n\n";
    struct Case {
        const char* name;
        std::string rest;
    };
    // Each input follows a heading that must survive, and each passes a bound on its first line,
    // so all of the rest, later lines included, is expected as text.
    const std::vector<Case> cases = {
        {"deep quotes, then open brackets", std::string(100'000, '>') + " x\n" + std::string(100'000, '[')},
        {"a table of 20,000 columns",
         "|" + repeat("a|", 20'000) + "\n|" + repeat("-|", 20'000) + "\n|" + repeat("b|", 20'000)},
        {"open image openers before links", repeat("![", 20'000) + repeat("[]()", 20'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string markdown = title + c.rest;
        std::string escaped;
        // Of the characters HTML escapes, the cases contain only '>', so a new case with '<', '&'
        // or a quote needs this loop extended.
        for (const char ch : c.rest) escaped += ch == '>' ? std::string("&gt;") : std::string(1, ch);
        const std::string body = body_of(markdown);
        // None of the inputs ends in a line feed, so the code block supplies the one before the
        // closing tags. The reading text below has two: one ends the last line and one ends the
        // block.
        EXPECT_EQ(body, "<h1>Title</h1>\n<pre><code>" + escaped + "\n</code></pre>\n");
        EXPECT_EQ(render_markdown_text(markdown), "Title\n" + c.rest + "\n\n");
    }
}

// A script, style, svg or math element that raw HTML leaves open is dropped up to the end of its
// HTML block or of the paragraph it stands in; what follows keeps its Markdown.
TEST(MarkdownPreview, UnclosedDroppedElementsEndWithTheirBlock) {
    // The blank line ends a paragraph and also the HTML block that a lone svg or math tag opens.
    // The emphasis in the text behind it shows whether Markdown is still being read.
    const std::string after = "\n\nafter *para*";
    const std::string kept = "<p>after <em>para</em></p>\n";
    struct Case {
        const char* name;
        std::string markdown;
        std::string body;
    };
    // In CommonMark a script or style block is not ended by a blank line, only by its end tag or
    // the end of its container. These cases therefore put the block in a quote or a list item,
    // which the following paragraph closes. Text ahead of the open element stays: "a
    // <script>alert(1)" leaves "<p>a </p>".
    const std::vector<Case> cases = {
        {"svg block", "<svg>\n<circle r=\"5\"/>" + after, "\n" + kept},
        {"math block", "<math>\n<mi>x</mi>" + after, "\n" + kept},
        {"math in a paragraph", "<math><mi>x</mi>" + after, "<p></p>\n" + kept},
        {"script in a paragraph", "a <script>alert(1)" + after, "<p>a </p>\n" + kept},
        {"style in a paragraph", "a <STYLE>p{}" + after, "<p>a </p>\n" + kept},
        {"script block in a quote", "> <script>\n> alert(1)" + after, "<blockquote>\n\n</blockquote>\n" + kept},
        {"style block in a list item", "- <style>\n  p{}" + after, "<ul>\n<li>\n\n</li>\n</ul>\n" + kept},
        {"svg in a heading", "# h <svg><text>t" + after, "<h1>h </h1>\n" + kept},
        {"svg in a table cell", "| <svg> | b |\n|---|---|\n| c | d |" + after,
         "<table>\n<thead>\n<tr>\n<th></th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>c</td>\n<td>d</td>\n</"
         "tr>\n"
         "</tbody>\n</table>\n" +
             kept},
        {"closed script still goes with its text", "a<script>alert(1)</script>b" + after, "<p>ab</p>\n" + kept},
    };
    for (const Case& c : cases) EXPECT_EQ(body_of(c.markdown), c.body) << c.name;
    // Returns the missing end tags, innermost first, so that they can be appended as they are.
    // Elements inside an open svg count too, hence </g>, while the open p around it is ignored.
    EXPECT_EQ(dropped_elements_left_open("<p><svg><g><math>"), "</math></g></svg>");
    // Closed elements need nothing, and an open b is not of the dropped kind, so the result is
    // empty.
    EXPECT_EQ(dropped_elements_left_open("<p><svg></svg><script>x</script><b>"), "");
}

// The export reads cmark-gfm's rendering in one pass when it can; every body must be the one the
// tree sanitiser gives for the same rendering, whichever way it was read.
TEST(MarkdownPreview, OnePassExportMatchesTreeSanitiser) {
    struct Case {
        const char* name;
        std::string markdown;
        bool one_pass;  // the one-pass reader takes the rendering
    };
    // The flag is false where the rendering holds raw HTML, a control character or invalid UTF-8,
    // or where a footnote link would land inside another link. Code that merely shows HTML is
    // escaped in the rendering and can still be read in one pass.
    const std::vector<Case> cases = {
        {"raw block with events", "<div onclick=\"x()\" style=\"c\">a</div>\n\n*b*", false},
        {"inline tags", "a <em>b</em> <span title=\"t\">c</span> <b>d", false},
        {"unclosed emphasis runs on", "<em>a\n\nb\n\n- c", false},
        {"unclosed div wraps what follows", "<div>\n\n# h\n\n- a", false},
        {"script and style", "<script>alert(1)</script>\n\n<style>p{}</style>\n\nx <script>y</script>", false},
        {"raw table rearranged", "<table>x<tr><td>a</td></tr></table>\n\nb", false},
        {"raw text element", "<textarea>\n\n*a*\n\n# b", false},
        {"links by scheme",
         "[a](javascript:alert(1)) [b](<JaVa\tScRiPt:x>) [c](https://e.org/?a=1&b='2') [d](mailto:m@e)", true},
        {"relative links", "[a](</notes/../x y.md> \"T\\\"q\") [b](//h/p) [c](#f) [d](./a/./b/..)", true},
        {"autolinks and breaks", "<http://e.org/a?b=c&d> <m@x.y>  \nnext\\\nlast", true},
        {"entities", "&copy; &amp; &lt;b&gt; &quot;q&quot; &#39; &#x26; &nbsp;x", true},
        {"carriage return before a line break", "a&#13;\nb", true},
        {"carriage return before a dropped image", "a &#13;![i](x.png)\nb", true},
        {"control character", "a&#1;b", false},
        {"invalid UTF-8",
         "a\xff"
         "b",
         false},
        {"nested lists", "- a\n  - b\n    1. c\n\n       d\n  - [x] e\n- f\n\n3) g\n4) h", true},
        {"table with markup", "| a | `b\\|c` |\n|:-|-:|\n| **x** | [l](y) |\n| ~~s~~ | ![i](j) |", true},
        {"code holding HTML", "```html\n<script>x</script>\n```\n\n    <b>indented</b> &amp;\n\n`<i>`", true},
        {"images", "![alt *e*](http://e/i.png \"t\") [![img](i.png)](http://e)", true},
        {"quote with list and rule", "> - a\n>\n> ---\n> b\n>> c", true},
        {"heading attributes", "## T {#top .a}\n\n# *x* [l](y) {.b .c}\n\nSetext {#s}\n===", true},
        {"footnotes", "a[^1] b[^n]\n\n[^1]: one\n[^n]: two *x*", true},
        {"footnote inside a link", "[see [^1]](http://e)\n\n[^1]: note", false},
        {"blank and empty", "\n\n   \n", true},
    };
    for (const Case& c : cases) {
        // Both sanitisers get the same rendering, so a difference in their results can only come
        // from the sanitising.
        const UnsanitisedMarkdownHtml rendered = render_unsanitised_markdown_html(c.markdown);
        const std::string tree = sanitize_preview_html(rendered.html);
        EXPECT_EQ(body_of(c.markdown), tree) << c.name;
        const auto one_pass = sanitize_rendered_markdown_html(rendered.html);
        // Pinning which way was taken matters because falling back to the tree gives the same
        // body: a one-pass reader that declined everything would pass the comparison above.
        EXPECT_EQ(one_pass.has_value(), c.one_pass) << c.name;
        if (one_pass) {
            EXPECT_EQ(*one_pass, tree) << c.name;
        }
    }
}

// Whatever the one-pass reader takes it reads as the HTML parser does; the rest it leaves to the
// tree sanitiser.
TEST(MarkdownPreview, OnePassReaderRefusesWhatAParserWouldRearrange) {
    struct Case {
        const char* name;
        std::string fragment;
        bool taken;
    };
    // Many refused cases are ones where an HTML parser would change the structure: it inserts a
    // missing tbody, closes a p when another opens, moves stray text out of a table, drops a line
    // feed right after pre and ignores the slash in <em />. Others, such as upper-case tags or
    // single quotes, are merely forms the reader does not take. Strings are split after \x01 and
    // \x85 because the following "b" would otherwise be read as a further hex digit.
    const std::vector<Case> cases = {
        {"paragraph", "<p>a</p>\n", true},
        {"line breaks normalised", "<p>a\r\nb\rc</p>\n<pre><code>d\r</code></pre>\n", true},
        {"attribute references", "<p title=\"a&#x27;b&quot;c&amp;d&lt;e\r\nf\">x &gt; y</p>", true},
        {"void elements", "<p>a<br />b<img src=\"x\" alt=\"y\" /></p>\n<hr />", true},
        {"unwrapped elements", "<section class=\"s\">\n<p><sup>1</sup></p>\n</section>", true},
        {"line feed after pre", "<pre>\n<code>x</code></pre>", false},
        {"misnested", "<p><em>a</p></em>", false},
        {"unclosed", "<p>a", false},
        {"stray end tag", "</p>", false},
        {"text in a table", "<table>x<tbody><tr><td>a</td></tr></tbody></table>", false},
        {"row without section", "<table><tr><td>a</td></tr></table>", false},
        {"nested links", "<a href=\"x\"><sup><a href=\"y\">1</a></sup></a>", false},
        {"paragraph in paragraph", "<p><p>a</p></p>", false},
        {"heading in heading", "<h1><h2>a</h2></h1>", false},
        {"list item outside a list", "<li>a</li>", false},
        {"text at the root", "a<p>b</p>", false},
        {"upper case", "<P>a</P>", false},
        {"unknown element", "<p>a</p><div>b</div>", false},
        {"single quotes", "<p class='c'>a</p>", false},
        {"duplicate attribute", "<p class=\"a\" class=\"b\">x</p>", false},
        {"other reference", "<p>&copy;</p>", false},
        {"self-closed container", "<p><em />a</em></p>", false},
        {"control character",
         "<p>a\x01"
         "b</p>",
         false},
        {"C1 control",
         "<p>a\xc2\x85"
         "b</p>",
         false},
        {"noncharacter", "<p>\xef\xbf\xbe</p>", false},
        {"truncated UTF-8", "<p>\xc3</p>", false},
    };
    for (const Case& c : cases) {
        const auto one_pass = sanitize_rendered_markdown_html(c.fragment);
        // A refusal is an empty result and not an error; only a fragment that was taken has output
        // to compare.
        EXPECT_EQ(one_pass.has_value(), c.taken) << c.name;
        if (one_pass) {
            EXPECT_EQ(*one_pass, sanitize_preview_html(c.fragment)) << c.name;
        }
    }
}

}  // namespace
}  // namespace quillmark
