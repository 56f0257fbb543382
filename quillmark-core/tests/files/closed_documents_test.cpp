/*
 * Tests the history behind restoring closed documents. Window supplies a document manager and a
 * tab layout, remember_closed_document turns one of its documents into a record, and the returned
 * outcome gives the status text. Records are kept from oldest to newest with a running total size,
 * and both the count and the size are limited. The last test covers the check for a blank document
 * that a restored one may replace.
 */
#include "quillmark/files/closed_documents.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

constexpr std::uint64_t mib = 1024 * 1024;

struct Window {
    DocumentManager manager;
    SplitLayout layout;

    // Adds a document and opens its tab in the primary pane, so the secondary pane never has one.
    // Without a path the document is untitled.
    DocumentId add(std::optional<std::filesystem::path> path, std::string text, bool dirty = false) {
        DocumentContent content;
        content.text = Rope(text);
        content.path = std::move(path);
        NewDocumentOptions options;
        options.dirty = dirty;
        const DocumentId id = manager.add_document_entry(std::move(content), options).value();
        open_tab_in_view(layout.view(SplitPane::primary), id);
        return id;
    }
};

TEST(ClosedDocumentHistory, RecordsWhatRestoreNeedsAndTheTexts) {
    Window w;
    const DocumentId a = w.add("/tmp/a.txt", "alpha");
    const DocumentId b = w.add(std::nullopt, "draft", /*dirty=*/true);
    const DocumentId blank = w.add(std::nullopt, "");
    set_tab_pinned(w.layout.view(SplitPane::primary), b, true);
    w.manager.find_document_entry(a)->tab_color = 2;
    w.manager.find_document_entry(a)->dirty = true;  // a path's record never keeps dirty

    ClosedDocumentHistory history;
    const CloseOutcome first = remember_closed_document(history, w.manager, w.layout, a);
    EXPECT_EQ(close_outcome_text(first), "Document closed; use Restore Last Closed Document to reopen it");
    const ClosedDocumentRecord& ra = *history.newest();
    EXPECT_EQ(*ra.path(), "/tmp/a.txt");
    EXPECT_FALSE(ra.dirty);
    EXPECT_EQ(ra.tab_color, 2);
    EXPECT_EQ(ra.sequence, 1U);
    // A fixed 512 plus the ten bytes of the path. The text "alpha" is not counted, because a
    // document with a path is recorded by that path.
    EXPECT_EQ(ra.size, 512U + 10U);

    remember_closed_document(history, w.manager, w.layout, b);
    const ClosedDocumentRecord& rb = *history.newest();
    EXPECT_TRUE(rb.dirty);
    EXPECT_EQ(rb.primary_state, ClosedTabState::pinned);
    EXPECT_EQ(rb.secondary_state, ClosedTabState::absent);
    // An untitled document has no file to reopen, so the record holds the text itself.
    EXPECT_EQ(std::get<Rope>(rb.content).to_string(), "draft");

    // An empty untitled document leaves nothing to restore, so it adds no record and the status
    // offers no restore.
    EXPECT_EQ(close_outcome_text(remember_closed_document(history, w.manager, w.layout, blank)), "Document closed");
    w.manager.find_document_entry(blank)->remote_origin = RemoteFileOrigin{.relative_name = "x"};
    EXPECT_EQ(close_outcome_text(remember_closed_document(history, w.manager, w.layout, blank)),
              "Document closed; remote documents are not retained in restore history");
    // The records of a and b are the only ones: neither the blank nor the remote close added any.
    EXPECT_EQ(history.records().size(), 2U);
}

TEST(ClosedDocumentHistory, LimitsEvictTheOldestAndRefuseOversizedRecords) {
    Window w;
    ClosedDocumentHistory history;
    const DocumentId doc = w.add("/p", "x");
    // Remembering does not remove the document from the manager, so the same one can fill the
    // history. Each call adds a record with the next sequence number.
    for (int i = 0; i < 32; ++i) remember_closed_document(history, w.manager, w.layout, doc);
    const CloseOutcome thirty_third = remember_closed_document(history, w.manager, w.layout, doc);
    EXPECT_EQ(close_outcome_text(thirty_third), "Document closed; pruned 1 older restore entry to stay within limits");
    EXPECT_EQ(history.records().size(), 32U);
    // The record with sequence 1 was dropped, and the numbers of the others did not shift.
    EXPECT_EQ(history.records().front().sequence, 2U);

    // 17 MiB of untitled text is not remembered; three of 12 MiB evict the first at the third.
    Window big;
    ClosedDocumentHistory sized;
    const DocumentId huge = big.add(std::nullopt, std::string(17 * mib, 'h'), true);
    EXPECT_EQ(remember_closed_document(sized, big.manager, big.layout, huge).kind, CloseOutcome::Kind::too_large);
    // A record that is too large by itself is refused outright and evicts nothing.
    EXPECT_TRUE(sized.records().empty());
    const DocumentId twelve = big.add(std::nullopt, std::string(12 * mib, 't'), true);
    EXPECT_EQ(remember_closed_document(sized, big.manager, big.layout, twelve).dropped, 0U);
    EXPECT_EQ(remember_closed_document(sized, big.manager, big.layout, twelve).dropped, 0U);
    EXPECT_EQ(remember_closed_document(sized, big.manager, big.layout, twelve).dropped, 1U);
    EXPECT_EQ(sized.records().size(), 2U);
    // Each record counts its text plus 512 bytes. The third would have brought the total to over
    // 36 MiB, so the first had to go.
    EXPECT_EQ(sized.total_size(), 2 * (12 * mib + 512));

    EXPECT_TRUE(sized.remove(sized.newest()->sequence));
    // Removing a record must also lower the total, or later closes would evict too early.
    EXPECT_EQ(sized.total_size(), 12 * mib + 512);
    EXPECT_FALSE(sized.remove(999));

    CloseOutcome many{CloseOutcome::Kind::remembered, 3};
    EXPECT_EQ(close_outcome_text(many), "Document closed; pruned 3 older restore entries to stay within limits");
}

TEST(ClosedDocumentHistory, PlaceholderIsTheOneBlankActiveDocument) {
    Window w;
    const DocumentId blank = w.add(std::nullopt, "");
    EXPECT_EQ(restore_placeholder(w.manager), blank);
    w.manager.find_document_entry(blank)->dirty = true;
    EXPECT_FALSE(restore_placeholder(w.manager));
    w.manager.find_document_entry(blank)->dirty = false;
    // The second document ends the case for a placeholder, even though the first is blank again.
    w.add("/x", "");
    EXPECT_FALSE(restore_placeholder(w.manager));
    // Blankness is judged for the document alone, so it still holds with another one open.
    EXPECT_TRUE(is_blank_untitled_document(w.manager, blank));
    EXPECT_FALSE(is_blank_untitled_document(w.manager, 999));
}

}  // namespace
}  // namespace quillmark
