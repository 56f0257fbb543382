// qm-inspect clipboard envelope, unenvelope and rtf as a reviewer runs them: exact stdout,
// stderr and exit status.
#include <gtest/gtest.h>

#include "inspect_run.hpp"
#include "quillmark/clipboard/clipboard_history.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Runs one subcommand on a file holding exactly these bytes. Every call uses the name "input", so
// tests that make several calls in one directory depend on a write replacing the earlier content.
testing::InspectOutput clipboard(const ScratchDir& dir, const char* subcommand, std::string_view file_bytes) {
    const auto file = dir.write("input", file_bytes);
    return testing::run_inspect(QM_INSPECT_BINARY, dir, {"clipboard", subcommand, file.string()});
}

TEST(InspectClipboard, EnvelopeAndUnenvelopeRoundTripExactBytes) {
    ScratchDir dir;
    // Six bytes that a text conversion could damage: a carriage return and line feed, a tab and a
    // two-byte é. The envelope carries a marker line, the byte count and the Base64 text, with no
    // line break at the end; 61 0D 0A encodes to "YQ0K" and 09 C3 A9 to "CcOp".
    const std::string bytes = "a\r\n\t\xc3\xa9";
    const auto envelope = clipboard(dir, "envelope", bytes);
    EXPECT_EQ(envelope.status, 0);
    EXPECT_EQ(envelope.out, "QUILLMARK-BINARY-V1\n6\nYQ0KCcOp");
    const auto unenvelope = clipboard(dir, "unenvelope", envelope.out);
    EXPECT_EQ(unenvelope.status, 0);
    EXPECT_EQ(unenvelope.out, bytes);
    EXPECT_EQ(unenvelope.err, "");
}

TEST(InspectClipboard, UnenvelopeFailuresPrintTheStatusText) {
    struct Case {
        std::string text;
        std::string err;
    };
    // A count of 0 is reported like an empty clipboard, not as a malformed envelope. Carriage
    // returns in the header lines are refused. "ww==" decodes to the single byte C3, so its count
    // of 1 is right and the failure comes from the UTF-8 check.
    const Case cases[] = {
        {"", "The clipboard does not contain the requested format\n"},
        {"QUILLMARK-BINARY-V1\n0\n", "The clipboard does not contain the requested format\n"},
        {"QUILLMARK-BINARY-V1\r\n1\r\nYQ==", "The binary clipboard envelope is malformed\n"},
        {"QUILLMARK-BINARY-V1\n1\nww==", "Binary clipboard bytes are not valid UTF-8 text\n"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto run = clipboard(dir, "unenvelope", c.text);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(InspectClipboard, RtfPrintsTheTextOrTheStatusText) {
    ScratchDir dir;
    // The font table adds nothing to the text, \par becomes a line feed, and the closing NUL byte
    // is accepted.
    const auto converted =
        clipboard(dir, "rtf", std::string("{\\rtf1{\\fonttbl{\\f0 A;}}\\f0 Hello\\par World}") + '\0');
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.out, "Hello\nWorld");
    const auto malformed = clipboard(dir, "rtf", "{\\rtf1 x");
    EXPECT_EQ(malformed.status, 1);
    EXPECT_EQ(malformed.err, "RTF clipboard content is malformed or unsupported\n");
    // Well-formed RTF whose only group is ignored gives no text, which counts as a missing format
    // and not as malformed.
    const auto empty = clipboard(dir, "rtf", "{\\rtf1 {\\*\\generator x}}");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "The clipboard does not contain the requested format\n");
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

using testing::ScratchDir;

TEST(InspectClipboard, HtmlFingerprintPreviewAndHistory) {
    ScratchDir dir;
    // The attribute and the script with its content go, while the escaped ampersand stays escaped.
    const auto html = dir.write("page.html", "<p onclick=\"x\">a &amp; b<script>s</script></p>");
    auto run = testing::run_inspect(QM_INSPECT_BINARY, dir, {"clipboard", "html", html.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "<p>a &amp; b</p>");
    const auto bad = dir.write("bad.html", "a <b");
    run = testing::run_inspect(QM_INSPECT_BINARY, dir, {"clipboard", "html", bad.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "HTML clipboard metadata is malformed\n");

    const auto text = dir.write("text", "hello");
    // Keys may be written in hexadecimal or decimal: "0x10,7" means k0 = 16 and k1 = 7.
    run = testing::run_inspect(QM_INSPECT_BINARY, dir, {"clipboard", "fingerprint", "--keys", "0x10,7", text.string()});
    char expected[40];
    // The line is the byte length, a space and the hash as 16 zero-padded hex digits, so 20 bytes
    // with the newline and the NUL fit the buffer.
    std::snprintf(expected, sizeof expected, "5 %016llx\n",
                  static_cast<unsigned long long>(siphash_1_3("hello", 0x10, 7)));
    EXPECT_EQ(run.out, expected);
    // Empty text has no fingerprint, which the tool prints as "none".
    const auto empty = dir.write("empty", "");
    run = testing::run_inspect(QM_INSPECT_BINARY, dir, {"clipboard", "fingerprint", "--keys", "1,2", empty.string()});
    EXPECT_EQ(run.out, "none\n");

    // Seven bytes, each its own character in the statistics, although the preview shows the "\r\n"
    // as a single mark.
    const auto row = dir.write("row", "ab\r\ncd\x07");
    run = testing::run_inspect(QM_INSPECT_BINARY, dir, {"clipboard", "preview", row.string()});
    EXPECT_EQ(run.out, "ab ↵ cdU+0007\n7 characters · 2 lines · 7 bytes\n");

    // "a" and "b" take ids 1 and 2, and the second add of "a" only moves it to the front. The
    // hinted "pw", the "c" added while paused and the "c" named on resuming are all refused
    // without using up an id, so the 100-byte repeat gets 3. Removing 2 works once. The listing
    // then shows id, size and text, with "-" in place of the repeated text, and the total is 100 +
    // 1 = 101.
    const auto script = dir.write("ops",
                                  "add \"a\"\nadd \"b\"\nadd \"a\"\nadd-hinted \"pw\"\npause\nadd \"c\"\n"
                                  "resume \"c\"\nadd \"c\"\nadd-repeat x 100\nremove 2\nremove 2\n");
    run = testing::run_inspect(QM_INSPECT_BINARY, dir, {"clipboard", "history", script.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "added\nadded\nadded\nnot added\n"
              "Clipboard History capture paused · private clips will not be stored\nnot added\n"
              "Clipboard History capture resumed · the current private clip remains excluded\nnot added\nadded\n"
              "Clipboard History entry removed\nClipboard History entry is no longer available\n"
              "3\t100\t-\n1\t1\t\"a\"\ntotal 101\n");
}

}  // namespace
}  // namespace quillmark
