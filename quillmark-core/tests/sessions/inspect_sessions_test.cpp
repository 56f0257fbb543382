// qm-inspect session read runs as a reviewer runs it: the session's exact bytes on stdout, or the
// error text on stderr, and the exit status.
#include <gtest/gtest.h>
#include <string>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

TEST(InspectSessions, SessionReadPrintsTheWrittenBytesOrTheError) {
    const ScratchDir dir;
    // The first case is an old version 3 file whose objects are written as arrays. It comes out as
    // version 4 with named members, "extra" is dropped, and active index 9 becomes null because
    // there is only one document. The split layout's eight elements end before the divider, which
    // is then printed as 50, and its empty sixth element is left out.
    const struct {
        const char* name;
        std::string file;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"positional, spaced, unknown member and an index past the end",
         "{ \"extra\": [1], \"version\": 3, \"documents\": [[\"/a\", \"x\\ty\", \"utf8\", \"cr\", false]],"
         " \"active_index\": 9, \"split_layout\": [\"stacked\", \"primary\", [0], [], [0], [], 0, null] }\n",
         R"({"version":4,"documents":[{"path":"/a","text":"x\ty","encoding":"utf8","line_ending":"cr","dirty":false}],)"
         R"("active_index":null,"split_layout":{"orientation":"stacked","active_pane":"primary","primary_tabs":[0],)"
         R"("secondary_tabs":[],"primary_pinned":[0],"primary_active":0,"secondary_active":null,"divider_percent":50}})",
         "", 0},
        {"newer version", R"({"version":7,"documents":[]})", "",
         "session file version 7 is newer than this Quillmark build supports\n", 1},
        {"two elements", "[4,[]]", "",
         "session file contains invalid JSON: invalid length 2, expected struct SavedSession with 4 elements at line 1 "
         "column 6\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write("s.json", c.file);
        const auto run = testing::run_inspect(QM_INSPECT_BINARY, dir, {"session", "read", file.string()});
        // On failure stdout must stay empty, so a caller can take whatever arrives there as a
        // complete session.
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// The first snapshot holds two documents of which one is dirty, hence 2 documents and 1 unsaved.
TEST(InspectSessions, RecoveryDiscoverListsWhatAStartWithTheSameFolderWouldOffer) {
    const ScratchDir dir;
    const auto profile = dir / "profile";
    const std::string dirty_snapshot =
        R"({"version":4,"documents":[{"path":null,"text":"a","encoding":"utf8","line_ending":"lf","dirty":true},)"
        R"({"path":null,"text":"b","encoding":"utf8","line_ending":"lf","dirty":false}],"active_index":0})";
    dir.write("profile/recovery/instance-12-ab.json", dirty_snapshot);
    dir.write("profile/recovery/instance-13.json", "[4]");
    const auto run =
        testing::run_inspect(QM_INSPECT_BINARY, dir, {"recovery", "discover", "--settings-dir", profile.string()});
    // A snapshot that cannot be parsed gets an error line of its own and does not fail the
    // command.
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string first = (profile / "recovery" / "instance-12-ab.json").string();
    const std::string second = (profile / "recovery" / "instance-13.json").string();
    // "[4]" has one element where four are expected, and column 3 is its closing bracket.
    EXPECT_EQ(run.out, "{\"path\":\"" + first + "\",\"documents\":2,\"unsaved\":1}\n{\"path\":\"" + second +
                           "\",\"error\":\"recovery data contains invalid JSON: invalid length 1, expected struct "
                           "RecoverySession with 4 elements at line 1 column 3\"}\n");

    // Names that are no snapshots count towards the folder's limit too. Passing it refuses the
    // whole listing: the two snapshots above are no longer printed, the status is 1, and the error
    // goes to stdout as JSON.
    for (int i = 0; i < 1025; ++i) dir.write("profile/recovery/x" + std::to_string(i), "");
    const auto refused =
        testing::run_inspect(QM_INSPECT_BINARY, dir, {"recovery", "discover", "--settings-dir", profile.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "{\"error\":\"recovery directory contains too many entries\"}\n");
}

}  // namespace
}  // namespace quillmark
