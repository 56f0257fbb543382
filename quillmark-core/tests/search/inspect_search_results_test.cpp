// qm-inspect replace-in-files and results as a reviewer runs them: their exact output lines and
// exit statuses over real folders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

testing::InspectOutput inspect(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments);
}

TEST(InspectReplaceInFiles, PrintsEachChangedFileTheWarningsAndTheReport) {
    ScratchDir dir;
    // Holds both matches that count towards the report: one on a line ending in CRLF, one on a
    // line ending in LF.
    const auto mixed = dir.write("src/a.txt", "foo bar\r\nbaz foo\n");
    const auto locked = dir.write("src/sub/c.txt", "foo\n");
    dir.write("src/b.txt", "nothing\n");
    ::chmod(locked.c_str(), 0444);
    const auto root = std::filesystem::canonical(dir / "src");
    // The exit status stays 0 although a file may be skipped: a read-only file is a warning within
    // a finished run, not a failure of it.
    const auto out = inspect(dir, {"replace-in-files", root.string(), "foo", "qux"});
    EXPECT_EQ(out.status, 0) << out.err;
    std::string expected = "{\"changed\":\"" + mixed.string() + "\",\"replacements\":2}\n";
    // A superuser can write despite mode 0444, so the mode alone does not decide the outcome.
    // Asking access() picks the expectation that fits the account running the test.
    if (::access(locked.c_str(), W_OK) != 0) {
        expected += "{\"warning\":\"" + locked.string() + "\",\"message\":\"file is read-only\"}\n";
        // The 3 files are a.txt, b.txt and sub/c.txt. Both replacements are in a.txt, c.txt is the
        // one skipped, and b.txt gets no line because it has no match.
        expected +=
            "{\"dialog\":\"3 files, 2 replacements in 1 changed, 1 skipped, 0 folders pruned\","
            "\"status\":\"Replace in Files finished: 2 replacements in 1 files, 0 open tabs refreshed; skipped: 1 "
            "file with an I/O error; 1 reported issues\"}\n";
        EXPECT_EQ(out.out, expected);
    } else {
        // Here c.txt can be rewritten too, which changes the following lines and totals, so only
        // the leading a.txt line is compared.
        EXPECT_TRUE(out.out.starts_with(expected)) << out.out;
    }
    // Only the matched bytes changed: the CRLF of the first line stays.
    EXPECT_EQ(testing::read_file_bytes(mixed), "qux bar\r\nbaz qux\n");

    // An unclosed group fails at compilation. The message is expected on standard output as one
    // JSON object, with status 1.
    const auto refused = inspect(dir, {"replace-in-files", root.string(), "(", "x", "--mode", "regex"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out,
              "{\"dialog\":\"Replace in Files failed\",\"status\":\"Replace in Files failed: invalid regular "
              "expression: missing ): (\"}\n");
}

TEST(InspectResults, ExportsImportsAndSelectsAsThePanelDoes) {
    ScratchDir dir;
    dir.write("src/a.txt", "foo bar\nbaz foo\n");
    // Gives the export its third match. The file has to exist now and be gone before the import.
    const auto gone = dir.write("src/gone.txt", "foo\n");
    const auto root = std::filesystem::canonical(dir / "src");
    const auto archive = dir / "out.json";
    struct Case {
        const char* out;
        int status;
        std::string printed;
    };
    // A name without an extension gets .json, an unsupported extension is refused, and a missing
    // parent folder is an access error. The first case must succeed, since it writes the archive
    // that the import below reads.
    const Case cases[] = {
        {"out", 0, "Exported Search Results to " + archive.string() + "\n"},
        {"out.xml", 1, "Use a .txt, .csv, or .json filename.\n"},
        {"missing/out.csv", 1, ""},
    };
    for (const Case& c : cases) {
        const auto out = inspect(dir, {"results", "export", root.string(), "foo", (dir / c.out).string()});
        EXPECT_EQ(out.status, c.status) << c.out << out.err;
        // An empty text marks the case whose full message is not fixed here; just its opening
        // words are compared.
        if (!c.printed.empty()) {
            EXPECT_EQ(out.out, c.printed) << c.out;
        } else {
            EXPECT_TRUE(out.out.starts_with("Could not export Search Results: could not access")) << out.out;
        }
    }
    // Must come after the export and before the import: the archive still lists the match while
    // its file no longer exists.
    std::filesystem::remove(gone);
    const auto imported = inspect(dir, {"results", "import", archive.string()});
    EXPECT_EQ(imported.status, 0) << imported.err;
    const std::string tail =
        "{\"title\":\"Imported Search Results \u2014 Find in Files \u2014 3 matches in 2 files\",\"status\":"
        "\"Imported 3 Search Results: 0 changed, 1 missing, 0 unavailable; files open only when explicitly "
        "activated\"}\n";
    EXPECT_TRUE(imported.out.ends_with(tail)) << imported.out;
    EXPECT_NE(imported.out.find("{\"group\":\"a.txt\",\"display_path\":\"a.txt\",\"line\":2,\"column\":5,"
                                "\"availability\":\"current\",\"target\":\"file\"}\n"),
              std::string::npos)
        << imported.out;
    EXPECT_NE(imported.out.find("{\"group\":\"gone.txt [missing]\",\"display_path\":\"gone.txt\",\"line\":1,"
                                "\"column\":1,\"availability\":\"missing\",\"target\":\"unresolved\"}\n"),
              std::string::npos)
        << imported.out;

    // A byte order mark followed by an empty object must be refused as malformed.
    const auto bad = dir.write("bad.json", "\xEF\xBB\xBF{}");
    const auto refused = inspect(dir, {"results", "import", bad.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(
        refused.out.starts_with("{\"status\":\"Could not import Search Results: the Search Results JSON is "
                                "malformed: "))
        << refused.out;

    // Extending from 0 to 9999 selects 10000 rows, the limit. Row 10000 would make 10001, so that
    // step leaves the selection, anchor and focus as they were. Toggling row 5 then deselects it,
    // leaving 9999, yet still moves anchor and focus there.
    const auto selected = inspect(dir, {"results", "select", "--rows", "20000", "replace:0", "extend:9999",
                                        "extend:10000", "toggle:5", "replace:5", "replace:5"});
    EXPECT_EQ(selected.status, 0) << selected.err;
    EXPECT_EQ(selected.out,
              "{\"answer\":\"changed\",\"selected\":1,\"anchor\":0,\"focus\":0}\n"
              "{\"answer\":\"changed\",\"selected\":10000,\"anchor\":0,\"focus\":9999}\n"
              "{\"answer\":\"limit reached\",\"selected\":10000,\"anchor\":0,\"focus\":9999}\n"
              "{\"answer\":\"changed\",\"selected\":9999,\"anchor\":5,\"focus\":5}\n"
              "{\"answer\":\"changed\",\"selected\":1,\"anchor\":5,\"focus\":5}\n"
              "{\"answer\":\"unchanged\",\"selected\":1,\"anchor\":5,\"focus\":5}\n");
}

}  // namespace
}  // namespace quillmark
