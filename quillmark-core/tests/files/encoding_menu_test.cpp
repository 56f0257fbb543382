#include "quillmark/files/encoding_menu.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "quillmark/base/paths.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "scripted_host.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;
using testing::ScriptedHost;

TEST(EncodingMenuModel, EveryChoosableEncodingHasAnItemAndOnlyAnsiRepeats) {
    ASSERT_EQ(top_encoding_entries().size(), 5U);
    ASSERT_EQ(encoding_regions().size(), 16U);
    std::size_t region_items = 0;
    std::multiset<TextEncoding> seen;
    for (const auto& entry : top_encoding_entries()) seen.insert(entry.encoding);
    for (const auto& region : encoding_regions()) {
        EXPECT_FALSE(region.entries.empty()) << region.name;
        region_items += region.entries.size();
        for (const auto& entry : region.entries) seen.insert(entry.encoding);
    }
    EXPECT_EQ(region_items, 49U);
    EXPECT_EQ(encoding_regions().front().name, "Arabic");
    EXPECT_EQ(encoding_regions().back().name, "Vietnamese");
    for (const TextEncoding encoding : all_text_encodings()) {
        const bool bomless = encoding == TextEncoding::utf16_le_bomless || encoding == TextEncoding::utf16_be_bomless;
        const std::size_t expected = bomless ? 0 : encoding == TextEncoding::windows1252 ? 2 : 1;
        EXPECT_EQ(seen.count(encoding), expected) << encoding_display_name(encoding);
    }
}

TEST(EncodingMenuModel, MarksAndConvertStatesFollowTheDocumentsEncoding) {
    const auto marked_labels = [](std::optional<TextEncoding> current) {
        std::vector<std::string> marked;
        const auto collect = [&](const EncodingMenuEntry& entry) {
            const std::string label = encoding_item_label(entry, current);
            if (label.starts_with("● ")) {
                marked.push_back(label);
            } else {
                EXPECT_EQ(label, "   " + std::string(entry.label));
            }
        };
        for (const auto& entry : top_encoding_entries()) collect(entry);
        for (const auto& region : encoding_regions()) {
            for (const auto& entry : region.entries) collect(entry);
        }
        return marked;
    };
    const auto disabled_converts = [](std::optional<TextEncoding> current) {
        std::vector<std::string_view> disabled;
        for (const auto& entry : convert_encoding_entries()) {
            if (!convert_item_enabled(entry, current)) disabled.push_back(entry.label);
        }
        return disabled;
    };
    const struct {
        std::optional<TextEncoding> current;
        std::vector<std::string> marked;
        std::vector<std::string_view> disabled;
    } cases[] = {
        {TextEncoding::windows1252, {"● ANSI", "● Windows-1252"}, {"Convert to ANSI"}},
        {TextEncoding::utf16_le, {"● UTF-16 LE BOM"}, {"Convert to UTF-16 LE BOM"}},
        {TextEncoding::oem861, {"● OEM 861 : Icelandic"}, {}},
        {TextEncoding::utf16_le_bomless, {}, {}},
        {std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marked_labels(c.current), c.marked);
        EXPECT_EQ(disabled_converts(c.current), c.disabled);
    }
}

class ReopenWithEncodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileIoWorkerParts parts =
            make_file_io_worker(FileIoWorkerConfig{}, clock_, std::make_shared<LingeringThreads>());
        files_.worker = std::move(parts.handle);
        replies_ = std::move(parts.replies);
        coordinator_ = std::move(*spawn_named_worker("quillmark-file-io", std::move(parts.coordinator)));
    }
    void TearDown() override {
        files_.worker = {};
        replies_ = {};
        coordinator_.join();
    }
    void pump() {
        auto cell = replies_.recv();
        ASSERT_TRUE(cell.has_value());
        apply_file_io_result(host_, files_, *cell);
    }
    void choose(TextEncoding encoding, FileOperations& files) {
        reopen_with_encoding(host_, files, encoding, [this] {
            ++guard_runs_;
            return writable_;
        });
    }
    void choose(TextEncoding encoding) { choose(encoding, files_); }
    DocumentEntry& entry(DocumentId id) { return *host_.manager.find_document_entry(id); }

    ManualClock clock_;
    ScriptedHost host_;
    FileOperations files_;
    FileOperations gone_;  // no worker: every read is refused
    Receiver<FileReadReplyCell> replies_;
    std::jthread coordinator_;
    ScratchDir dir_;
    bool writable_ = true;
    int guard_runs_ = 0;
};

constexpr std::string_view busy = "file reader is busy with unavailable paths";

TEST_F(ReopenWithEncodingTest, APendingUndecodableOpenIsRetriedBeforeTheActiveDocumentIsLookedAt) {
    const DocumentId other = host_.add(std::nullopt, "draft");
    const auto path = std::filesystem::canonical(dir_.write("bad.txt", "caf\xE9"));
    gone_.encoding_choice = PendingEncodingChoice{OpenOperation{}, path};
    choose(TextEncoding::windows1252, gone_);
    EXPECT_EQ(host_.last_status(), "Could not open " + display_path(path) + " as Windows-1252: " + std::string(busy));
    ASSERT_TRUE(gone_.encoding_choice.has_value()) << "a refused retry stays pending";

    files_.encoding_choice = std::move(gone_.encoding_choice);
    choose(TextEncoding::windows1252);
    EXPECT_EQ(host_.last_status(), "Opening " + display_path(path) + " as Windows-1252…");
    EXPECT_FALSE(files_.encoding_choice.has_value());
    EXPECT_EQ(entry(other).encoding, TextEncoding::utf8);
    pump();
    const DocumentEntry* opened = host_.manager.active_document_entry();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->path, path);
    EXPECT_EQ(opened->encoding, TextEncoding::windows1252);
    EXPECT_EQ(opened->text.to_string(), "caf\u00E9");
    EXPECT_EQ(guard_runs_, 0);
}

TEST_F(ReopenWithEncodingTest, WithoutADocumentOrWithItsOwnEncodingNothingChanges) {
    choose(TextEncoding::utf8);
    EXPECT_EQ(host_.last_status(), "No active editor");
    const DocumentId id = host_.add(std::nullopt, "draft");
    choose(TextEncoding::utf8);
    EXPECT_EQ(host_.last_status(), "Document already uses UTF-8");
    EXPECT_FALSE(entry(id).dirty);
    EXPECT_TRUE(files_.pending.empty());
    EXPECT_EQ(guard_runs_, 0);
}

TEST_F(ReopenWithEncodingTest, AnUntitledDocumentOnlyTakesTheEncodingItWillBeSavedIn) {
    const DocumentId id = host_.add(std::nullopt, "draft");
    writable_ = false;  // the guard reports its own refusal
    choose(TextEncoding::koi8_r);
    EXPECT_TRUE(host_.statuses.empty());
    EXPECT_EQ(entry(id).encoding, TextEncoding::utf8);

    writable_ = true;
    choose(TextEncoding::koi8_r);
    EXPECT_EQ(host_.last_status(), "Encoding set to KOI8-R");
    EXPECT_EQ(entry(id).encoding, TextEncoding::koi8_r);
    EXPECT_TRUE(entry(id).dirty);
    EXPECT_EQ(host_.state_changes, 1);
    EXPECT_EQ(entry(id).text.to_string(), "draft");
    EXPECT_TRUE(files_.pending.empty());
}

TEST_F(ReopenWithEncodingTest, ACleanFileIsReadAgainInTheChosenEncoding) {
    const auto path = std::filesystem::canonical(dir_.write("a.txt", "\xC3\xA9t\xC3\xA9"));
    const DocumentId id = host_.add(path, "\u00E9t\u00E9");
    writable_ = false;  // read-only documents are reread too
    choose(TextEncoding::windows1252, gone_);
    EXPECT_EQ(host_.last_status(), "Could not reopen as Windows-1252: " + std::string(busy));
    EXPECT_TRUE(gone_.pending.empty());

    choose(TextEncoding::windows1252);
    EXPECT_EQ(host_.last_status(), "Reopening as Windows-1252…");
    pump();
    EXPECT_EQ(host_.last_status(), "Reopened as Windows-1252");
    EXPECT_EQ(entry(id).encoding, TextEncoding::windows1252);
    EXPECT_EQ(entry(id).text.to_string(), "\u00C3\u00A9t\u00C3\u00A9");
    EXPECT_FALSE(entry(id).dirty);
    EXPECT_EQ(guard_runs_, 0);
}

TEST_F(ReopenWithEncodingTest, UnsavedChangesAreSavedFirstOrTheChangeIsCancelled) {
    const auto path = std::filesystem::canonical(dir_.write("a.txt", "old"));
    const DocumentId id = host_.add(path, "caf\u00E9", true);
    host_.answers = {QuestionAnswer::no};
    choose(TextEncoding::iso8859_1);
    ASSERT_EQ(host_.questions.size(), 1U);
    EXPECT_EQ(host_.questions[0].title, "Save current modification");
    EXPECT_EQ(host_.questions[0].text,
              "Save the current changes before reopening this file as ISO 8859-1? This reload cannot be undone.");
    EXPECT_EQ(host_.questions[0].buttons, QuestionButtons::yes_no);
    EXPECT_EQ(host_.last_status(), "Encoding change cancelled");
    EXPECT_TRUE(entry(id).dirty);
    EXPECT_TRUE(files_.pending.empty());
    EXPECT_EQ(testing::read_file_bytes(path), "old");

    host_.answers = {QuestionAnswer::yes};
    choose(TextEncoding::iso8859_1);
    EXPECT_EQ(testing::read_file_bytes(path), "caf\xC3\xA9");
    EXPECT_EQ(host_.last_status(), "Reopening as ISO 8859-1…");
    pump();
    EXPECT_EQ(host_.last_status(), "Reopened as ISO 8859-1");
    EXPECT_EQ(entry(id).text.to_string(), "caf\u00C3\u00A9");
    EXPECT_EQ(entry(id).encoding, TextEncoding::iso8859_1);
}

}  // namespace
}  // namespace quillmark
