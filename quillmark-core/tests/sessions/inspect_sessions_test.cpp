// qm-inspect session read runs as a reviewer runs it: the session's exact bytes on stdout, or the
// error text on stderr, and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;

std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST(InspectSessions, SessionReadPrintsTheWrittenBytesOrTheError) {
    const ScratchDir dir;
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
        const std::string command = shell_quoted(QM_INSPECT_BINARY) + " session read " + shell_quoted(file.string()) +
                                    " >" + shell_quoted((dir / "out").string()) + " 2>" +
                                    shell_quoted((dir / "err").string());
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
        EXPECT_EQ(read_file_bytes(dir / "out"), c.out);
        EXPECT_EQ(read_file_bytes(dir / "err"), c.err);
    }
}

}  // namespace
}  // namespace quillmark
