/*
 * Checks how a document's undo history answers whether there are unsaved changes and what it gives
 * up when a limit is reached. Cases push or record snapshots, move the cursor to imitate undo,
 * then compare counts, the current text and the trim report. Revisions, checkpoints and the saved
 * snapshot draw on one byte budget, so several cases mix them. The last test runs random
 * operations against a string model of the saved text.
 */
#include "quillmark/documents/document_history.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_random.hpp"

namespace quillmark {
namespace {

HistorySnapshot snap(std::string_view text, TextEncoding encoding = TextEncoding::utf8,
                     LineEnding line_ending = LineEnding::lf) {
    return {Rope(text, 8), encoding, line_ending};
}

// The byte-budget cases run with every budget and size scaled down from MiB to KiB.
HistorySnapshot big(std::uint64_t kib, char fill) {
    return {Rope(std::string(kib << 10, fill)), TextEncoding::utf8, LineEnding::lf};
}

DocumentHistory scaled_history() {
    DocumentHistory history;
    history.max_total_bytes = default_max_total_bytes >> 10;
    history.max_snapshot_bytes = default_max_snapshot_bytes >> 10;
    return history;
}

// Unsaved means that the current snapshot differs from the saved one, not that edits followed the
// save.
TEST(DocumentHistory, TypingAndDeletingReturnsToTheSavedState) {
    DocumentHistory history;
    history.push_history_revision({snap("abc"), 0, RevisionKind::edit});
    EXPECT_EQ(history.mark_history_saved(), HistoryTrimReport{});
    EXPECT_FALSE(history.history_has_unsaved_changes());
    history.record_edit(snap("abcd"), 1);
    EXPECT_TRUE(history.history_has_unsaved_changes());
    history.record_edit(snap("abc"), 2);
    EXPECT_FALSE(history.history_has_unsaved_changes());
    // Same text in another encoding or line ending is a change.
    history.record_history_revision(snap("abc", TextEncoding::windows1252), RevisionKind::encoding_conversion, 0);
    EXPECT_TRUE(history.history_has_unsaved_changes());
    history.record_history_revision(snap("abc", TextEncoding::utf8, LineEnding::cr_lf), RevisionKind::edit, 3);
    EXPECT_TRUE(history.history_has_unsaved_changes());
}

TEST(DocumentHistory, RecordingEqualSnapshotChangesNothingAndNewRevisionDropsRedo) {
    DocumentHistory history;
    history.record_history_revision(snap("a"), RevisionKind::edit, 1);
    history.record_history_revision(snap("ab"), RevisionKind::edit, 2);
    history.record_history_revision(snap("abc"), RevisionKind::edit, 3);
    EXPECT_EQ(history.record_history_revision(snap("abc"), RevisionKind::edit, 9), HistoryTrimReport{});
    EXPECT_EQ(history.revision_count(), 3u);
    // Cursor 1 makes "ab" current and "abc" a redo entry; "abX" takes that entry's place, so the
    // count is 3 again.
    history.set_cursor(1);
    history.record_history_revision(snap("abX"), RevisionKind::edit, 4);
    EXPECT_EQ(history.revision_count(), 3u);
    EXPECT_EQ(history.cursor(), 2u);
    EXPECT_EQ(history.current_revision()->snapshot.text.to_string(), "abX");
}

// An edit with group 0 folds into the current revision only if that one is an edit, has a non-zero
// group and is the newest. The count tells the outcomes apart: 2 means "abz" replaced "ab", 3
// means "ab" survived as an undo step.
TEST(DocumentHistory, GroupZeroFoldsIntoTheTypingRun) {
    struct Case {
        std::string name;
        RevisionKind current_kind;
        std::uint64_t current_group;
        bool newest;
        std::size_t expected_count;
    };
    for (const auto& c : {Case{"run continues", RevisionKind::edit, 5, true, 2},
                          Case{"current group zero", RevisionKind::edit, 0, true, 3},
                          Case{"after a reload", RevisionKind::reload, 1, true, 3},
                          Case{"not the newest", RevisionKind::edit, 5, false, 3}}) {
        SCOPED_TRACE(c.name);
        DocumentHistory history;
        history.push_history_revision({snap("a"), 0, RevisionKind::edit});
        history.push_history_revision({snap("ab"), c.current_group, c.current_kind});
        history.set_cursor(1);
        // Pushed after set_cursor(1), so "ab" stays current with "abc" behind it as redo.
        // Recording then drops "abc" and appends "abz", which keeps the count at 3.
        if (!c.newest) {
            history.push_history_revision({snap("abc"), 7, RevisionKind::edit});
        }
        history.record_edit(snap("abz"), 0);
        EXPECT_EQ(history.revision_count(), c.expected_count);
        EXPECT_EQ(history.current_revision()->snapshot.text.to_string(), "abz");
        // A folded change may have been one more of the editor's own undo steps.
        if (c.expected_count == 2) {
            EXPECT_EQ(history.current_revision()->group, c.current_group + 1);
        }
    }
}

TEST(DocumentHistory, The257thRevisionDropsTheOldest) {
    DocumentHistory history;
    history.push_history_revision({snap("saved"), 0, RevisionKind::edit});
    (void)history.mark_history_saved();
    HistoryTrimReport report;
    // With the first revision these make 257, one above the default limit. Groups start at 1
    // because a change with group 0 could fold into its predecessor and spoil the count.
    for (int i = 1; i <= 256; ++i) report += history.record_edit(snap("text " + std::to_string(i)), i);
    EXPECT_EQ(report.revisions_dropped, 1u);
    EXPECT_EQ(history.revision_count(), 256u);
    EXPECT_EQ(history.revision_at(0)->snapshot.text.to_string(), "text 1");
    // The saved state stays, so the dirty flag stays right.
    ASSERT_TRUE(history.saved());
    EXPECT_TRUE(history.history_has_unsaved_changes());
    report.revisions_dropped += history.collapse_history_to_current();
    EXPECT_EQ(report.revisions_dropped, 256u);
    EXPECT_EQ(history.revision_count(), 1u);
    // A group of 0 on the survivor makes a later group 0 edit add a revision instead of
    // overwriting the only one left.
    EXPECT_EQ(history.current_revision()->group, 0u);
    history.record_edit(snap("saved"), 900);
    EXPECT_FALSE(history.history_has_unsaved_changes());
}

TEST(DocumentHistory, WithTheCursorAtZeroTheTrimDropsTheOldestRedoEntry) {
    DocumentHistory history;
    history.max_revisions = 4;
    for (int i = 0; i < 5; ++i) history.push_history_revision({snap(std::to_string(i)), 0, RevisionKind::edit});
    history.set_cursor(0);
    // The current revision must survive, so with the cursor on "0" the entry to go is "1", and
    // index 1 then holds "2".
    const auto report = history.trim_revision_history();
    EXPECT_EQ(report.revisions_dropped, 1u);
    EXPECT_EQ(history.current_revision()->snapshot.text.to_string(), "0");
    EXPECT_EQ(history.revision_at(1)->snapshot.text.to_string(), "2");
}

TEST(DocumentHistory, ByteBudgetDropsRevisionsThenCheckpointsThenSaved) {
    DocumentHistory history = scaled_history();
    for (int i = 0; i < 5; ++i)
        history.push_history_revision({big(30, static_cast<char>('a' + i)), 0, RevisionKind::edit});
    history.set_cursor(4);
    history.set_saved(big(30, 's'));
    // Five revisions and the saved state take 6 x 30 = 180 KiB. Without the two oldest revisions
    // it is 120 KiB, which fits, and the cursor moves from 4 to 2 to stay on the same text.
    auto report = history.trim_revision_history();
    EXPECT_EQ(report.revisions_dropped, 2u);
    EXPECT_EQ(report.checkpoints_dropped, 0u);
    EXPECT_FALSE(report.saved_dropped);
    EXPECT_EQ(history.revision_count(), 3u);
    EXPECT_EQ(history.cursor(), 2u);

    // A single revision left: checkpoints go first, then the saved state.
    DocumentHistory lone = scaled_history();
    lone.push_history_revision({big(30, 'a'), 0, RevisionKind::edit});
    ASSERT_TRUE(lone.add_checkpoint("one"));
    ASSERT_TRUE(lone.add_checkpoint("two"));
    ASSERT_TRUE(lone.add_checkpoint("three"));
    lone.set_saved(big(30, 's'));
    // Each checkpoint counts in full although its text equals the revision's: 5 x 30 = 150 KiB is
    // too much, and dropping "one" gives the 120 KiB that fit.
    report = lone.trim_revision_history();
    EXPECT_EQ(report.checkpoints_dropped, 1u);
    EXPECT_FALSE(report.saved_dropped);
    EXPECT_EQ(lone.checkpoint_names(), (std::vector<std::string>{"two", "three"}));
    lone.max_total_bytes = 40ull << 10;
    // At 40 KiB even the loss of both checkpoints leaves 60, so the saved state goes too and the
    // revision's 30 remain.
    report = lone.trim_revision_history();
    EXPECT_EQ(report.checkpoints_dropped, 2u);
    EXPECT_TRUE(report.saved_dropped);
    EXPECT_FALSE(lone.saved());
}

TEST(DocumentHistory, OverLimitSnapshotClearsEverything) {
    DocumentHistory history = scaled_history();
    history.push_history_revision({snap("a"), 0, RevisionKind::edit});
    (void)history.mark_history_saved();
    ASSERT_TRUE(history.add_checkpoint("cp"));
    // 33 KiB is above the snapshot limit. The text cannot be stored, and keeping older entries
    // would leave a current revision that no longer matches the document, so all is dropped.
    const auto report = history.record_edit(big(33, 'x'), 1);
    EXPECT_EQ(report, (HistoryTrimReport{1, 1, true, true}));
    EXPECT_EQ(history.revision_count(), 0u);
    EXPECT_TRUE(history.history_has_unsaved_changes());
    EXPECT_EQ(history.add_checkpoint("late"), std::unexpected(std::string(checkpoint_limit_message)));
}

TEST(DocumentHistory, CheckpointsAreUniqueAndBounded) {
    DocumentHistory history;
    history.push_history_revision({snap("a"), 0, RevisionKind::edit});
    HistoryTrimReport report;
    for (int i = 0; i < 33; ++i) report += *history.add_checkpoint("cp" + std::to_string(i));
    EXPECT_EQ(report.checkpoints_dropped, 1u);
    EXPECT_EQ(history.checkpoints().size(), 32u);
    EXPECT_EQ(history.checkpoint_names().front(), "cp1");
    // A name in use is replaced and moves to the end, so no other checkpoint is lost.
    ASSERT_TRUE(history.add_checkpoint("cp5"));
    EXPECT_EQ(history.checkpoints().size(), 32u);
    EXPECT_EQ(history.checkpoint_names().back(), "cp5");
    EXPECT_EQ(history.remove_checkpoint(40), std::nullopt);
    EXPECT_EQ(history.remove_checkpoint(0)->name, "cp1");
}

// Random edits, saves, undo-like returns and budget trims against a plain string model of the
// saved text: the dirty answer must always be "current text differs from the saved text".
TEST(DocumentHistory, RandomOperationsAgreeWithAStringModel) {
    const testing::RandomRun run(3000);
    std::mt19937_64 random(run.seed);
    // Gives 0 to n - 1; n must be at least 1, or the distribution's bounds would be reversed.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

    DocumentHistory history;
    // Tight limits make trims frequent: 60 bytes hold two texts of the largest allowed size, 24,
    // and texts reach 31 characters, so some clear the history.
    history.max_revisions = 6;
    history.max_checkpoints = 3;
    history.max_total_bytes = 60;
    history.max_snapshot_bytes = 24;
    std::string text = "start";
    std::optional<std::string> saved = text;
    history.push_history_revision({snap(text), 0, RevisionKind::edit});
    (void)history.mark_history_saved();
    std::vector<std::string> seen{text};

    for (int i = 0; i < run.iterations; ++i) {
        HistoryTrimReport report;
        switch (pick(6)) {
            case 0:
            case 1: {
                const std::size_t at =
                    text.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1));
                // Three letters only, which makes a chance return to the saved text more likely.
                text.insert(at, 1, static_cast<char>('a' + pick(3)));
                report = history.record_edit(snap(text), static_cast<std::uint64_t>(pick(3)));
                break;
            }
            case 2:
                if (!text.empty()) text.erase(static_cast<std::size_t>(pick(static_cast<int>(text.size()))), 1);
                report = history.record_edit(snap(text), static_cast<std::uint64_t>(pick(3)));
                break;
            case 3:  // an undo returns to an earlier text
                text = seen[static_cast<std::size_t>(pick(static_cast<int>(seen.size())))];
                report = history.record_edit(snap(text), static_cast<std::uint64_t>(1 + pick(3)));
                break;
            case 4:
                if (history.current_revision()) {
                    // The model takes the text first; if this very report says the saved state was
                    // dropped, the reset below wins.
                    report = history.mark_history_saved();
                    saved = history.current_revision()->snapshot.text.to_string();
                }
                break;
            case 5:
                if (auto added = history.add_checkpoint("cp" + std::to_string(pick(5)))) report = *added;
                break;
        }
        // The model forgets the saved text only when a report says so, so a drop left out of the
        // report shows up as a wrong dirty answer.
        if (report.cleared || report.saved_dropped) saved.reset();
        seen.push_back(text);
        if (history.current_revision()) {
            ASSERT_LT(history.cursor(), history.revision_count());
            ASSERT_EQ(history.current_revision()->snapshot.text.to_string(), text);
        } else {
            // Only a text above the snapshot limit may leave the history without a current
            // revision.
            ASSERT_GT(text.size(), history.max_snapshot_bytes);
        }
        ASSERT_LE(history.revision_count(), history.max_revisions);
        ASSERT_LE(history.checkpoints().size(), history.max_checkpoints);
        const bool model_dirty = !history.current_revision() || !saved || *saved != text;
        ASSERT_EQ(history.history_has_unsaved_changes(), model_dirty) << "step " << i;
        if (text.size() > 30) {  // keep texts near the budgets
            text.resize(10);
            // This edit can trim too, so its report must also reach the model before the next
            // step.
            const auto trimmed = history.record_edit(snap(text), 1);
            if (trimmed.cleared || trimmed.saved_dropped) saved.reset();
        }
    }
}

}  // namespace
}  // namespace quillmark
