// Closing the window while a big file is still being read, or while its syntax analysis still
// runs, ends the program with status 0: nothing the window started keeps it alive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// A JSON array of about `bytes` bytes, one object a line, so that the grammar has a big tree to build.
void write_big_json(const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << "[\n";
    std::size_t written = 2;
    for (std::size_t i = 0; written < bytes; ++i) {
        const std::string line = "  {\"id\": " + std::to_string(i) + ", \"name\": \"item " + std::to_string(i) +
                                 "\", \"tags\": [\"a\", \"b\"], \"ok\": true},\n";
        out << line;
        written += line.size();
    }
    out << "  {}\n]\n";
}

struct CloseCase {
    const char* name;
    bool after_the_text_shows;  // else as soon as the window is there, while the file is read
};

TEST(BigFileExit, ClosingDuringALoadOrItsAnalysisEndsTheProgram) {
    ScratchFolder folder;
    const auto big = folder.path / "big.json";
    write_big_json(big, std::size_t{32} << 20);

    const CloseCase cases[] = {{"while the file is read", false}, {"while the text is analysed", true}};
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRun editor(folder.path, "exit", {big.string()}, std::nullopt);
        // The window first shows its placeholder, then the file once it is read.
        const std::string& display = editor.display.display();
        std::optional<unsigned long> window;
        wait_until(60s, [&] {
            window = find_window(display, editor.title(big), 100ms);
            if (!window && !c.after_the_text_shows) window = find_window(display, editor.title("new 1"), 100ms);
            return window.has_value();
        });
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(request_window_close(display, *window));
        // A bound for a hang, not a timing: the program must end on its own.
        const auto result = editor.process->wait(60s);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

}  // namespace
}  // namespace quillmark::system_test
