#include "quillmark/settings/settings_write_queue.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file_faults.hpp"
#include "quillmark/settings/persist_settings.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;

// The failures the queue reports, as its sink receives them.
struct Failures {
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;  // where each failure was met
    SettingsWriteQueue::FailureSink sink() {
        return [this](std::string text) {
            std::lock_guard lock(mutex);
            texts.push_back(std::move(text));
            threads.push_back(std::this_thread::get_id());
        };
    }
};

Settings marked(std::uint8_t max_files) {
    Settings settings = default_settings();
    settings.recent_file_history.max_files = max_files;
    return settings;
}

std::string document(const Settings& settings) { return settings_to_json(settings).value(); }

// Stores of two files, one after another: each ends with its last record, however many of the
// earlier ones were overtaken, and the queue knows what each will hold before it lands.
TEST(SettingsWriteQueue, TheLastStoreOfEachFileLands) {
    ScratchDir dir;
    Failures failures;
    SettingsWriteQueue queue(failures.sink());
    ProfileState profile;
    const auto first = dir / "a" / "settings.json";
    const auto second = dir / "b" / "settings.json";
    for (std::uint8_t n = 1; n <= 40; ++n) {
        ASSERT_EQ(persist_settings_record(profile, marked(n), n % 2 ? first : second, &queue), std::nullopt);
        EXPECT_TRUE(queue.holds(n % 2 ? first : second, document(marked(n))));
    }
    queue.wait_idle();
    EXPECT_EQ(read_file_bytes(first), document(marked(39)));
    EXPECT_EQ(read_file_bytes(second), document(marked(40)));
    EXPECT_GE(queue.commits(), 2U);
    EXPECT_LE(queue.commits(), 40U);
    EXPECT_EQ(testing::mode_of(first), 0600U);

    // The same record again writes nothing; a change does.
    const std::uint64_t before = queue.commits();
    ASSERT_EQ(persist_settings_record(profile, marked(40), second, &queue), std::nullopt);
    queue.wait_idle();
    EXPECT_EQ(queue.commits(), before);
    ASSERT_EQ(persist_settings_record(profile, marked(3), second, &queue), std::nullopt);
    queue.wait_idle();
    EXPECT_EQ(queue.commits(), before + 1);
    EXPECT_EQ(read_file_bytes(second), document(marked(3)));
    // Someone else (a profile switch) wrote the file since: the same record is written again.
    dir.write("b/settings.json", document(marked(8)));
    ASSERT_EQ(persist_settings_record(profile, marked(3), second, &queue), std::nullopt);
    queue.wait_idle();
    EXPECT_EQ(read_file_bytes(second), document(marked(3)));
    EXPECT_TRUE(failures.texts.empty());
}

// A store handed over right before the queue goes still reaches the disk.
TEST(SettingsWriteQueue, ItsEndWaitsForThePendingWrites) {
    ScratchDir dir;
    const auto path = dir / "settings.json";
    ProfileState profile;
    {
        SettingsWriteQueue queue({});
        for (std::uint8_t n = 1; n <= 5; ++n) {
            ASSERT_EQ(persist_settings_record(profile, marked(n), path, &queue), std::nullopt);
        }
    }
    EXPECT_EQ(read_file_bytes(path), document(marked(5)));
}

// A write that fails on the queue's thread (here at its flush, past the file size limit) reaches
// the sink in the words of a failed store, leaves the old file, and the next store writes again.
TEST(SettingsWriteQueue, AFailedWriteIsReportedAndForgotten) {
    ScratchDir dir;
    const auto path = dir.write("settings.json", "old");
    Failures failures;
    SettingsWriteQueue queue(failures.sink());
    ProfileState profile;
    {
        testing::FileSizeLimit limit(64);
        ASSERT_EQ(persist_settings_record(profile, marked(2), path, &queue), std::nullopt);
        queue.wait_idle();
    }
    {
        std::lock_guard lock(failures.mutex);
        ASSERT_EQ(failures.texts.size(), 1U);
        EXPECT_TRUE(failures.texts[0].starts_with("Settings could not be saved: could not read or write settings: "))
            << failures.texts[0];
        // The sync that failed ran on the queue's thread, not the caller's.
        EXPECT_NE(failures.threads[0], std::this_thread::get_id());
    }
    EXPECT_EQ(read_file_bytes(path), "old");
    EXPECT_FALSE(queue.holds(path, document(marked(2))));
    ASSERT_EQ(persist_settings_record(profile, marked(2), path, &queue), std::nullopt);
    queue.wait_idle();
    EXPECT_EQ(read_file_bytes(path), document(marked(2)));
}

}  // namespace
}  // namespace quillmark
