// The plugin log's line format, redaction, cleaning and roll-over, written to real files.
#include "quillmark/plugins/plugin_log.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>
#include <vector>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using std::chrono::system_clock;
using testing::read_file_bytes;
using testing::ScratchDir;

// Returns the lines without their line breaks. A file that cannot be opened gives an empty list,
// so a missing log shows up as a wrong line count.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The ordered JSON type keeps members as they were written. The plain type sorts them by name,
// which would hide a change in the order of the log's members.
std::vector<std::string> member_names(const std::string& line) {
    std::vector<std::string> names;
    const auto json = nlohmann::ordered_json::parse(line);
    for (const auto& [key, value] : json.items()) names.push_back(key);
    return names;
}

TEST(PluginLog, TimestampFractions) {
    const auto base = system_clock::time_point(std::chrono::seconds(1'767'225'600));  // 2026-01-01T00:00:00Z
    struct Case {
        std::chrono::nanoseconds offset;
        std::string expected;
    };
    // The fraction has 0, 3, 6 or 9 digits, the shortest form that loses nothing. The second
    // offset is 3,723.120 seconds, or 1 h 2 min 3.120 s, and needs three digits; 7 microseconds
    // need six and 1,001 nanoseconds need nine. The last row adds 59 days, the 31 of January and
    // the 28 of February 2026, and lands on 1 March.
    const std::vector<Case> cases = {
        {std::chrono::nanoseconds(0), "2026-01-01T00:00:00+00:00"},
        {std::chrono::milliseconds(3'723'120), "2026-01-01T01:02:03.120+00:00"},
        {std::chrono::microseconds(5'000'007), "2026-01-01T00:00:05.000007+00:00"},
        {std::chrono::nanoseconds(1'001), "2026-01-01T00:00:00.000001001+00:00"},
        {std::chrono::hours(24 * 59) + std::chrono::nanoseconds(999'999'999), "2026-03-01T00:00:00.999999999+00:00"},
    };
    for (const auto& c : cases) {
        // The cast brings nanoseconds to the clock's own tick, without which the sum could have
        // another time type. The nanosecond rows need a clock that ticks that finely.
        const auto time = base + std::chrono::duration_cast<system_clock::duration>(c.offset);
        EXPECT_EQ(plugin_log_timestamp(time), c.expected);
    }
}

// Redaction works word by word. Blanks, which include tabs, line breaks and the no-break space,
// only separate words, so runs of them become one space and those at the ends disappear.
TEST(PluginLog, RedactsSecretWords) {
    struct Case {
        std::string message;
        std::string expected;
    };
    // A secret word alone hides the word after it; with an equals sign it hides what follows the
    // sign in the same word. In "api_key= secret" the mark therefore stands after the sign and the
    // next word stays. The whole name must match, whatever its case, so x-token is left alone. In
    // "password password third" the second word is already the hidden value and does not hide
    // "third" in turn.
    const std::vector<Case> cases = {
        {"Authorization: Bearer abc123", "Authorization: Bearer [REDACTED]"},
        {"TOKEN=xyz rest", "TOKEN=[REDACTED] rest"},
        {"api_key= secret", "api_key=[REDACTED] secret"},
        {"password hunter2 third", "password [REDACTED] third"},
        {"password: hunter2", "password: hunter2"},
        {"x-token=abc", "x-token=abc"},
        {"token\nvalue after", "token [REDACTED] after"},
        {"ends with bearer", "ends with bearer"},
        {"password password third", "password [REDACTED] third"},
        {"  runs \t of\u00a0 blanks  ", "runs of blanks"},
        {"Authorization=Basic xyz", "Authorization=[REDACTED] xyz"},
        {"PassPhrase s3cret", "PassPhrase [REDACTED]"},
        {"keep\x01control", "keep\x01control"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_plugin_log_message(c.message), c.expected) << c.message;
}

TEST(PluginLog, LineMembersCleaningAndLimits) {
    const auto time = system_clock::time_point(std::chrono::seconds(0));
    // Fields that are not set leave no member behind, not even a null. The line break belongs to
    // the line, which lets a writer append it as it is.
    const std::string bare = plugin_log_line(time, PluginLogLevel::info, "log_created", {}, "hello");
    EXPECT_EQ(bare,
              "{\"timestamp\":\"1970-01-01T00:00:00+00:00\",\"level\":\"info\",\"event\":\"log_created\","
              "\"message\":\"hello\"}\n");

    PluginLogFields fields;
    fields.plugin_id = "p";
    // The tab, the line break and U+0085 are control characters and are removed without a space in
    // their place; the accented letter is kept.
    fields.plugin_name = "Na\tme\n\u0085é";
    fields.plugin_version = std::string(70, 'v');
    fields.command_id = "c";
    fields.command_label = "L";
    fields.duration_ms = 42;
    // Three limits apply at once: the event goes from 100 to 80 characters, the version from 70 to
    // 64 and the message from 10,000 to 8,192.
    const std::string full =
        plugin_log_line(time, PluginLogLevel::warning, std::string(100, 'e'), fields, std::string(10'000, 'm'));
    EXPECT_EQ(member_names(full),
              (std::vector<std::string>{"timestamp", "level", "event", "plugin_id", "plugin_name", "plugin_version",
                                        "command_id", "command_label", "duration_ms", "message"}));
    const auto json = nlohmann::json::parse(full);
    EXPECT_EQ(json["level"], "warning");
    EXPECT_EQ(json["event"], std::string(80, 'e'));
    EXPECT_EQ(json["plugin_name"], "Nameé");
    EXPECT_EQ(json["plugin_version"], std::string(64, 'v'));
    EXPECT_EQ(json["duration_ms"], 42);
    EXPECT_EQ(json["message"], std::string(8'192, 'm'));

    // The 8,192nd byte inside a two-byte character: the character goes whole.
    const std::string message = std::string(8'191, 'a') + "é";
    const auto cut = nlohmann::json::parse(plugin_log_line(time, PluginLogLevel::error, "e", {}, message));
    EXPECT_EQ(cut["message"], std::string(8'191, 'a'));
    EXPECT_EQ(cut["level"], "error");
}

TEST(PluginLog, WritesCreatingFoldersAndRollsOverAtOneMebibyte) {
    ScratchDir dir;
    const PluginLog log(dir / "a/b/logs/plugins.jsonl");
    ASSERT_TRUE(write_plugin_log_entry(log, PluginLogLevel::info, "log_created", std::nullopt, std::nullopt,
                                       std::nullopt, "first"));
    ASSERT_EQ(lines_of(log.path()).size(), 1u);
    EXPECT_EQ(member_names(lines_of(log.path())[0]),
              (std::vector<std::string>{"timestamp", "level", "event", "message"}));

    // One byte below the limit the log is kept, at the limit it is rolled. The size is checked
    // before the new line is added, so a kept log may end up past the limit by that line.
    for (const std::uintmax_t size : {plugin_log_rollover_bytes - 1, plugin_log_rollover_bytes}) {
        // Both files are reset in each round, or the second size would meet what the first one
        // left behind.
        std::filesystem::remove(log.path());
        std::filesystem::remove(plugin_log_rolled_path(log.path()));
        dir.write("a/b/logs/plugins.jsonl.1", "old generation\n");
        { std::ofstream(log.path()) << std::string(size, 'x'); }
        ASSERT_TRUE(write_plugin_log_entry(log, PluginLogLevel::info, "next", std::nullopt, std::nullopt, 7, "m"));
        const bool rolled = size == plugin_log_rollover_bytes;
        // The older generation is 15 bytes long. Finding that size means it was left alone;
        // finding the full size means the log has taken its place.
        EXPECT_EQ(std::filesystem::file_size(plugin_log_rolled_path(log.path())),
                  rolled ? plugin_log_rollover_bytes : 15u);
        // After a roll-over the log holds just the new line and is small. Without one it holds the
        // limit less one byte plus the line, which is over the limit.
        EXPECT_EQ(std::filesystem::file_size(log.path()) > plugin_log_rollover_bytes, !rolled);
    }
    // The log's own extension is replaced and not extended, so notes.log also rolls to a name
    // ending in .jsonl.1.
    EXPECT_EQ(plugin_log_rolled_path("x/notes.log"), std::filesystem::path("x/notes.jsonl.1"));
    EXPECT_EQ(plugin_log_rolled_path("plugins.jsonl"), std::filesystem::path("plugins.jsonl.1"));
}

// Plugin messages may quote the user's text: the log is 0600 in folders made 0700, and a log an
// earlier run left readable by others is narrowed at the next line.
TEST(PluginLog, IsTheUsersAlone) {
    ScratchDir dir;
    const PluginLog log(dir / "data/logs/plugins.jsonl");
    ASSERT_TRUE(write_plugin_log_entry(log, PluginLogLevel::info, "a", std::nullopt, std::nullopt, std::nullopt, "m"));
    EXPECT_EQ(testing::mode_of(log.path()), 0600U);
    // The system takes the umask away from the mode asked for when a folder is made, so the
    // expected value does the same.
    EXPECT_EQ(testing::mode_of(dir / "data"), 0700U & ~testing::current_umask());
    EXPECT_EQ(testing::mode_of(dir / "data/logs"), 0700U & ~testing::current_umask());
    // Widens the mode by hand to stand for a log from an earlier run. The next line must narrow it
    // again and keep the first entry, hence the two lines at the end.
    ASSERT_EQ(::chmod(log.path().c_str(), 0644), 0);
    ASSERT_TRUE(write_plugin_log_entry(log, PluginLogLevel::info, "b", std::nullopt, std::nullopt, std::nullopt, "m"));
    EXPECT_EQ(testing::mode_of(log.path()), 0600U);
    EXPECT_EQ(lines_of(log.path()).size(), 2U);
}

TEST(PluginLog, RefusesWhatIsNotAFileWithoutBlocking) {
    ScratchDir dir;
    const auto fifo = dir / "plugins.jsonl";
    // Opening a pipe for writing normally waits until someone reads from it, and nobody does here.
    // A writer that opened it in the ordinary way would hang the test instead of returning false.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const PluginLog log(fifo);
    EXPECT_FALSE(write_plugin_log_entry(log, PluginLogLevel::info, "e", std::nullopt, std::nullopt, std::nullopt, "m"));
    std::filesystem::create_directory(dir / "folder.jsonl");
    EXPECT_FALSE(write_plugin_log_entry(PluginLog(dir / "folder.jsonl"), PluginLogLevel::info, "e", std::nullopt,
                                        std::nullopt, std::nullopt, "m"));
    // A parent that is a file: the folder cannot be made and nothing is written.
    dir.write("file", "x");
    EXPECT_FALSE(write_plugin_log_entry(PluginLog(dir / "file/plugins.jsonl"), PluginLogLevel::info, "e", std::nullopt,
                                        std::nullopt, std::nullopt, "m"));
}

TEST(PluginLog, CopiesShareOneLockSoLinesNeverInterleave) {
    ScratchDir dir;
    const PluginLog log(dir / "plugins.jsonl");
    std::vector<std::thread> writers;
    // At 6,000 bytes the message stays under the 8,192 cut, so it can be compared unchanged, and
    // it is long enough for mixed lines to show.
    const std::string long_message(6'000, 'w');
    for (int t = 0; t < 4; ++t) {
        // Each thread works on its own copy of the log, so the lines stay whole only if the copies
        // share one lock. The message is captured by reference, which holds because the threads
        // are joined before it goes away.
        writers.emplace_back([copy = log, &long_message] {
            for (int i = 0; i < 25; ++i)
                append_plugin_log_entry(copy, PluginLogLevel::info, "e", "p", std::nullopt, std::nullopt, "c",
                                        std::nullopt, 3, long_message);
        });
    }
    for (auto& w : writers) w.join();
    const auto lines = lines_of(log.path());
    // Four threads with 25 lines each make 100. A lost line would change the count, and a torn one
    // would fail to parse below.
    ASSERT_EQ(lines.size(), 100u);
    for (const auto& line : lines) {
        const auto json = nlohmann::json::parse(line);
        EXPECT_EQ(json["duration_ms"], 3);
        EXPECT_EQ(json["message"], long_message);
    }
    // Without a log nothing happens and nothing fails.
    append_plugin_log_entry(std::nullopt, PluginLogLevel::info, "e", std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, 0, "m");
}

}  // namespace
}  // namespace quillmark
