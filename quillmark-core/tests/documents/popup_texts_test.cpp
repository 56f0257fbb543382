/*
 * Checks the texts shown for a document in popups: its creation time, its tab tooltip, a short
 * peek at its content and its name by tab position. Documents are added through a real
 * DocumentManager, and the text functions then look them up by id in the manager's list. Creation
 * times are formatted in local time, so tests that print one set TZ first. Ids that are not in the
 * list get a fixed text or an empty string.
 */
#include "quillmark/documents/popup_texts.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "environment_override.hpp"

namespace quillmark {
namespace {

// Adds documents through the manager, so ids and fallback names are the ones it assigns. The
// results of adding are dereferenced unchecked, which relies on each addition succeeding.
struct Store {
    DocumentManager manager;

    DocumentId untitled(std::optional<std::int64_t> created) {
        NewDocumentOptions options;
        options.untitled.created_at_unix_seconds = created;
        options.now_unix_seconds = 0;
        const DocumentId id = *manager.add_document_entry({}, options);
        // A restored document may carry no time at all.
        if (!created) manager.find_document_entry(id)->untitled.created_at_unix_seconds.reset();
        return id;
    }
    DocumentId file(const std::filesystem::path& path, std::string_view text = "") {
        DocumentContent content;
        content.text = Rope(text);
        content.path = path;
        return *manager.add_document_entry(std::move(content), NewDocumentOptions{});
    }
};

TEST(UntitledCreatedText, ReadsLocalTimeAndRefusesWhatTheCalendarCannotHold) {
    const testing::EnvironmentOverride zone("TZ", "UTC");
    struct Case {
        std::optional<std::int64_t> seconds;
        std::string text;
    };
    // Second -1 must round down to the day before 1970; rounding toward zero would put it on the
    // wrong day. In the overflow case the day number is 2147483647 + 1, as 719163 is the day
    // number of 1970-01-01 when 0001-01-01 is day 1.
    const Case cases[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {-1, "1969-12-31 23:59:59 UTC"},
        {1'700'000'000, "2023-11-14 22:13:20 UTC"},
        {std::nullopt, "Unknown"},
        // The day number past a signed 32-bit count of days from year 1.
        {std::int64_t{86'400} * (std::int64_t{std::numeric_limits<std::int32_t>::max()} - 719'163 + 1), "Unknown"},
        {std::numeric_limits<std::int64_t>::min(), "Unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(untitled_created_text(c.seconds), c.text) << c.seconds.value_or(0);
}

TEST(UntitledCreatedText, FollowsTheZoneInForceAtThatInstant) {
    const testing::EnvironmentOverride zone("TZ", "Europe/Berlin");
    // The offset depends on the instant, not on today's date: 22:13:20 UTC in November becomes
    // 23:13:20 at one hour ahead, and 04:26:40 UTC in July becomes 06:26:40 at two hours ahead.
    EXPECT_EQ(untitled_created_text(1'700'000'000), "2023-11-14 23:13:20 CET");
    EXPECT_EQ(untitled_created_text(1'690'000'000), "2023-07-22 06:26:40 CEST");
}

TEST(DocumentTabTooltip, TellsTitleAndWhereTheDocumentLives) {
    const testing::EnvironmentOverride zone("TZ", "UTC");
    Store store;
    // The file is added first, so the untitled documents that follow are named from "new 2" on.
    const DocumentId file = store.file("/tmp/notes/a.txt");
    const DocumentId fresh = store.untitled(1'700'000'000);
    const DocumentId restored = store.untitled(std::nullopt);
    const DocumentId far = store.untitled(std::numeric_limits<std::int64_t>::max());
    const DocumentId before_1970 = store.untitled(-1);
    // Later edits made through the manager must show up in this list, as the remote origin set
    // below does.
    const auto& docs = store.manager.documents();

    EXPECT_EQ(document_tab_tooltip_text(docs, file, FirstLineNames::off), "Title: a.txt\nPath: /tmp/notes/a.txt");
    EXPECT_EQ(document_tab_tooltip_text(docs, fresh, FirstLineNames::off),
              "Title: new 2\nPath: Untitled\nCreated: 2023-11-14 22:13:20 UTC");
    EXPECT_EQ(document_tab_tooltip_text(docs, restored, FirstLineNames::off),
              "Title: new 3\nPath: Untitled\nCreated: Unknown");
    // A time the calendar cannot hold reads "Unknown"; a time before 1970 is a date before 1970,
    // not one billions of years away.
    EXPECT_EQ(document_tab_tooltip_text(docs, far, FirstLineNames::off),
              "Title: new 4\nPath: Untitled\nCreated: Unknown");
    EXPECT_EQ(document_tab_tooltip_text(docs, before_1970, FirstLineNames::off),
              "Title: new 5\nPath: Untitled\nCreated: 1969-12-31 23:59:59 UTC");

    RemoteFileOrigin origin;
    origin.relative_name = "app/config.yml";
    // With a remote origin the same document takes its title from the remote name, and the remote
    // path replaces both the "Untitled" and the "Created" lines.
    store.manager.find_document_entry(fresh)->remote_origin = origin;
    EXPECT_EQ(document_tab_tooltip_text(docs, fresh, FirstLineNames::off),
              "Title: config.yml\nRemote path: app/config.yml");

    (void)store.manager.remove_document_entry(file);
    // The list is fetched again after the removal, and the id that is gone from it gives a
    // sentence instead of a tooltip.
    EXPECT_EQ(document_tab_tooltip_text(store.manager.documents(), file, FirstLineNames::off),
              "Document is no longer open");
}

TEST(TabPeekBody, KeepsEightyLinesOfAHundredCharactersWithoutSplittingOne) {
    struct Case {
        std::string name;
        std::string text;
        std::string body;
    };
    std::string many_lines;
    std::string eighty;
    for (int i = 0; i < 10'000; ++i) many_lines += std::to_string(i) + "\n";
    // The eightieth line gets no newline, since a cut body ends with the text of its last line. A
    // text within the limits, such as "a\nb\n", keeps its final newline.
    for (int i = 0; i < 80; ++i) eighty += std::to_string(i) + (i < 79 ? "\n" : "");
    std::string wide;  // 300 two-byte characters
    for (int i = 0; i < 300; ++i) wide += "é";
    std::string wide_cut;
    for (int i = 0; i < 100; ++i) wide_cut += "é";
    // Widths count characters: 99 letters and one four-byte character are 100 characters in 103
    // bytes, so that character stays whole and the "b" after it goes. A cut by bytes would split
    // it.
    const Case cases[] = {
        {"empty", "", ""},
        {"short", "a\nb\n", "a\nb\n"},
        {"ten thousand lines", many_lines, eighty},
        {"two-byte characters", wide + "\nx", wide_cut + "\nx"},
        {"four-byte characters", std::string(101, 'a') + "\xF0\x9F\x98\x80", std::string(100, 'a')},
        {"hundredth is four bytes", std::string(99, 'a') + "\xF0\x9F\x98\x80" + "b",
         std::string(99, 'a') + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        // Small chunks put chunk seams inside characters.
        EXPECT_EQ(tab_peek_body(Rope(c.text, 3)), c.body) << c.name;
        // The default chunk size must give the same body, so the result cannot depend on how the
        // rope stores the text.
        EXPECT_EQ(tab_peek_body(Rope(c.text)), c.body) << c.name;
    }
}

TEST(DocumentPositionName, IsTheDisplayNameAtItsTabPosition) {
    Store store;
    (void)store.file("/tmp/a.txt");
    const DocumentId untitled = store.untitled(1);
    EXPECT_EQ(document_position_name(store.manager.documents(), untitled), "new 2");
    // An unknown id gives an empty string here, not a message as in the tooltip.
    EXPECT_EQ(document_position_name(store.manager.documents(), DocumentId{9999}), "");
}

}  // namespace
}  // namespace quillmark
