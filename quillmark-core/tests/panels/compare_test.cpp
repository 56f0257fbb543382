/*
 * Checks the comparison of two texts from line splitting to merging. The texts are split into
 * lines and compared into a model of numbered differences, and merge, plan, unified text, stepping
 * and cell text all work from that model or its lines. A model can also be built from two open
 * documents, directly or through a snapshot, and can tell later that either has been edited or
 * closed. Merging only accepts a destination that still equals the text compared, since the
 * differences are stored as line ranges into it.
 */
#include "quillmark/panels/compare.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_random.hpp"

namespace quillmark {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the type's own
// namespace; inside the unnamed one below it would not be found, and failures would print raw
// bytes.
void PrintTo(const CompareDifference& d, std::ostream* out) {
    *out << "#" << d.index << " " << difference_kind_text(d.kind) << " [" << d.left_start << "," << d.left_end << ") ["
         << d.right_start << "," << d.right_end << ")";
}

namespace {

using Lines = std::vector<std::string>;
using Kind = DifferenceKind;

CompareModel model_of(std::string left, std::string right) {
    return compare_texts("left.txt", "right.txt", std::move(left), std::move(right));
}

// Passes the model's own text as the destination, so the check for a changed document does not
// stop it. A refusal is recorded as a failure and returned as a marker text, which lets the
// calling test carry on with its comparison.
std::string merged(const CompareModel& model, std::vector<std::size_t> selected, CompareCopyDirection direction) {
    const std::string& destination = direction == CompareCopyDirection::to_right ? model.right_text : model.left_text;
    auto result = merge_selected_changes(model, selected, direction, destination);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
    return result.value_or("<refused>");
}

TEST(CompareLines, SplitAndJoin) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // LF, CRLF and a lone CR each end a line, with CRLF counted once: "a\r\r\nb\r" is a, an empty
    // line and b. A break at the end closes the last line and does not open another, so "" has no
    // lines and "\n" has one. The NUL case gives its length, because the literal would otherwise
    // stop at the zero byte.
    const std::vector<Case> cases = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\r\nb\r", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
        // Lone CRs ahead of an LF, and mixed ends around it.
        {"a\rb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\nb\rc\n\r", {"a", "b", "c", ""}},
        {"\r\r", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(split_compare_lines(c.text), c.lines);
        // Two functions split lines, one copying and one returning views, and they must agree on
        // every text.
        const std::vector<std::string_view> views = split_compare_line_views(c.text);
        EXPECT_EQ(Lines(views.begin(), views.end()), c.lines);
    }
    EXPECT_EQ(join_compare_lines(Lines{}), "");
    // Joining puts a line feed after every line, which keeps a single empty line distinct from no
    // lines at all.
    EXPECT_EQ(join_compare_lines(Lines{""}), "\n");
    EXPECT_EQ(join_compare_lines(Lines{"a", "b"}), "a\nb\n");
}

TEST(CompareModel, KindsAndMovedBlocks) {
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        std::vector<CompareDifference> differences;
    };
    // Each difference holds its index, the left start and end, the right start and end, and its
    // kind; lines count from zero and ends are exclusive. A move stays two entries, one for each
    // side with an empty range on the other. In "halves placed apart over equal lines" the
    // deletion holds "1" and an empty line, but the insertion holds an empty line and then "1", so
    // they do not pair.
    const std::vector<Case> cases = {
        {"same text", "a\nb\n", "a\nb\n", {}},
        {"line ends only", "a\r\nb\r\n", "a\nb", {}},
        {"lone carriage returns", "a\rb\r", "a\nb\n", {}},
        {"empty against three lines", "", "x\ny\nz\n", {{0, 0, 0, 0, 3, Kind::Inserted}}},
        {"deleted", "a\nb\nc\n", "a\nc\n", {{0, 1, 2, 1, 1, Kind::Deleted}}},
        {"modified", "a\nb\nc\n", "a\nB\nc\n", {{0, 1, 2, 1, 2, Kind::Modified}}},
        {"block moved down",
         "m1\nm2\nk1\nk2\nk3\n",
         "k1\nk2\nk3\nm1\nm2\n",
         {{0, 0, 2, 0, 0, Kind::Moved}, {1, 5, 5, 3, 5, Kind::Moved}}},
        {"moved with one letter changed",
         "m1\nm2\nk1\nk2\nk3\n",
         "k1\nk2\nk3\nm1\nM2\n",
         {{0, 0, 2, 0, 0, Kind::Deleted}, {1, 5, 5, 3, 5, Kind::Inserted}}},
        // Two equal deleted blocks and one insertion: the later deletion pairs with it.
        {"insertion pairs with the last equal deletion",
         "d\nu1\nd\nu2\nu3\n",
         "u1\nu2\nu3\nd\n",
         {{0, 0, 1, 0, 0, Kind::Deleted}, {1, 2, 3, 1, 1, Kind::Moved}, {2, 5, 5, 3, 4, Kind::Moved}}},
        // Blocks are paired by their exact lines at the places the diff gives them: halves whose
        // lines differ only by where the diff put them over equal lines stay deleted and inserted.
        {"halves placed apart over equal lines stay unpaired",
         "\n1\n\nz3\nz4\nx5\nz6\n7\nz8\n",
         "\nz3\nz4\nx5\nz6\n7\nz8\n\n1\n",
         {{0, 1, 3, 1, 1, Kind::Deleted}, {1, 9, 9, 7, 9, Kind::Inserted}}},
        {"halves placed apart over blank lines stay unpaired",
         "\ny1\n\n\nz4\n",
         "\nz4\n\ny1\n\n",
         {{0, 1, 4, 1, 1, Kind::Deleted}, {1, 5, 5, 2, 5, Kind::Inserted}}},
        {"block placed apart with one line changed",
         "\n1\n\nz3\nz4\n",
         "\nz3\nz4\n\n2\n",
         {{0, 1, 3, 1, 1, Kind::Deleted}, {1, 5, 5, 3, 5, Kind::Inserted}}},
        {"case and spaces count for moves",
         "x\nu1\nu2\n",
         "u1\nu2\nX\n",
         {{0, 0, 1, 0, 0, Kind::Deleted}, {1, 3, 3, 2, 3, Kind::Inserted}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model_of(c.left, c.right).differences, c.differences);
    }
}

TEST(CompareModel, DifferenceKindTexts) {
    EXPECT_EQ(difference_kind_text(Kind::Inserted), "Inserted");
    EXPECT_EQ(difference_kind_text(Kind::Deleted), "Deleted");
    EXPECT_EQ(difference_kind_text(Kind::Modified), "Modified");
    EXPECT_EQ(difference_kind_text(Kind::Moved), "Moved");
}

// Opens two documents in a manager of its own, so that a test can edit or close one without
// disturbing another test. The file names in the paths become the model's side names.
struct TwoDocuments {
    DocumentManager manager;
    DocumentId left = 0;
    DocumentId right = 0;

    TwoDocuments(std::string_view left_text, std::string_view right_text) {
        left = add("/tmp/left.txt", left_text);
        right = add("/tmp/right.txt", right_text);
    }
    DocumentId add(const char* path, std::string_view text) {
        DocumentContent content;
        content.text = Rope(text);
        content.path = path;
        return manager.add_document_entry(std::move(content), NewDocumentOptions{}).value();
    }
};

TEST(CompareModel, BuildsFromOpenDocumentsAndKnowsWhenItIsStale) {
    TwoDocuments docs("a\nb\n", "a\nc\n");
    const auto model = build_compare_model(docs.manager, docs.left, docs.right);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->left_name, "left.txt");
    EXPECT_EQ(model->right_name, "right.txt");
    EXPECT_EQ(model->left_text, "a\nb\n");
    EXPECT_EQ(model->differences, (std::vector<CompareDifference>{{0, 1, 2, 1, 2, Kind::Modified}}));
    EXPECT_FALSE(compare_model_is_stale(docs.manager, *model));
    EXPECT_FALSE(build_compare_model(docs.manager, docs.left, 99).has_value());
    EXPECT_FALSE(build_compare_model(docs.manager, 99, docs.right).has_value());
    // Comparing a document with itself is allowed; only an id that is not open is refused.
    EXPECT_TRUE(build_compare_model(docs.manager, docs.left, docs.left).has_value());

    // Staleness has to be noticed from either side, so the edit, and below it the closing, is
    // tried on the left and on the right in turn, each time with fresh documents.
    for (const bool edit_left : {true, false}) {
        TwoDocuments edited("a\n", "b\n");
        const auto before = build_compare_model(edited.manager, edited.left, edited.right).value();
        (void)record_document_edit(edited.manager, edit_left ? edited.left : edited.right, 0, 0, "x", 0);
        EXPECT_TRUE(compare_model_is_stale(edited.manager, before)) << "edit left " << edit_left;
    }
    for (const bool close_left : {true, false}) {
        TwoDocuments closing("a\n", "b\n");
        const auto before = build_compare_model(closing.manager, closing.left, closing.right).value();
        (void)closing.manager.remove_document_entry(close_left ? closing.left : closing.right);
        EXPECT_TRUE(compare_model_is_stale(closing.manager, before)) << "close left " << close_left;
    }
}

TEST(CompareModel, SnapshotsDoNotFollowLaterEdits) {
    TwoDocuments docs("a\n", "b\n");
    const auto snapshot = snapshot_compare_documents(docs.manager, docs.left, docs.right).value();
    (void)record_document_edit(docs.manager, docs.left, 0, 1, "z", 0);
    // The comparison runs after the edit but sees the text as it was when the snapshot was taken.
    // The snapshot also carries enough to mark the resulting model as stale at once.
    const CompareModel model = compare_snapshots(snapshot);
    EXPECT_EQ(model.left_text, "a\n");
    EXPECT_TRUE(compare_model_is_stale(docs.manager, model));
}

TEST(CompareMerge, Refusals) {
    // The differences are b changed to B and the added d, so 0 and 1 are the valid indexes and 2
    // is the first bad one.
    const CompareModel model = model_of("a\nb\nc\n", "a\nB\nc\nd\n");
    ASSERT_EQ(model.differences.size(), 2u);
    struct Case {
        const char* name;
        std::vector<std::size_t> selected;
        std::string destination;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"index equal to the count", {0, 2}, model.right_text, "change index 2 is unavailable"},
        {"first unavailable index named", {7, 9}, model.right_text, "change index 7 is unavailable"},
        {"destination changed", {0}, "a\nB\nc\nd", "the destination document changed after comparison"},
        {"destination changed before any index check", {9}, "x", "the destination document changed after comparison"},
        {"same difference twice overlaps", {0, 0}, model.right_text, "overlapping changes cannot be applied together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = merge_selected_changes(model, c.selected, CompareCopyDirection::to_right, c.destination);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.message);
    }
    // Empty destination ranges at one line do not overlap.
    const CompareModel deletion = model_of("a\nX\nb\n", "a\nb\n");
    // The deleted X has an empty range on the right, so selecting it twice inserts it twice.
    // Callers must pass an index once if they want one copy.
    EXPECT_EQ(merged(deletion, {0, 0}, CompareCopyDirection::to_right), "a\nX\nX\nb\n");
}

TEST(CompareMerge, CopiesInEitherDirection) {
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        std::vector<std::size_t> selected;
        CompareCopyDirection direction;
        std::string result;
    };
    const auto to_right = CompareCopyDirection::to_right;
    const auto to_left = CompareCopyDirection::to_left;
    // Lines taken from the source get line feeds, whatever breaks they had there. The destination
    // decides about the final break: "a\nB" has none and the result has none either. Removing all
    // lines gives an empty text, not a lone break. The order of the selection makes no difference.
    const std::vector<Case> cases = {
        {"modified to right", "a\nb\nc\n", "a\nB\nc\n", {0}, to_right, "a\nb\nc\n"},
        {"modified to left", "a\nb\nc\n", "a\nB\nc\n", {0}, to_left, "a\nB\nc\n"},
        {"inserted to left inserts", "a\nc\n", "a\nb\nc\n", {0}, to_left, "a\nb\nc\n"},
        {"inserted to right removes", "a\nc\n", "a\nb\nc\n", {0}, to_right, "a\nc\n"},
        {"no final break kept absent", "a\nb\n", "a\nB", {0}, to_right, "a\nb"},
        {"carriage returns become line feeds", "a\r\nb\r\n", "a\nB\n", {0}, to_right, "a\nb\n"},
        {"whole destination removed", "", "x\ny\n", {0}, to_right, ""},
        {"one of two", "a\nb\nc\nd\n", "a\nB\nc\nD\n", {1}, to_right, "a\nB\nc\nd\n"},
        {"unsorted selection", "a\nb\nc\nd\n", "a\nB\nc\nD\n", {1, 0}, to_right, "a\nb\nc\nd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merged(model_of(c.left, c.right), c.selected, c.direction), c.result);
    }
}

TEST(CompareMerge, PlanNamesDestinationRangesAndSourceLines) {
    const CompareModel model = model_of("a\nb\nc\n", "a\nX\nY\nc\n");
    const auto right = plan_selected_changes(model, std::vector<std::size_t>{0}, CompareCopyDirection::to_right);
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(*right, (std::vector<PlannedCompareChange>{{1, 3, {"b"}}}));
    const auto left = plan_selected_changes(model, std::vector<std::size_t>{0}, CompareCopyDirection::to_left);
    EXPECT_EQ(*left, (std::vector<PlannedCompareChange>{{1, 2, {"X", "Y"}}}));
}

// Merging every difference into one side gives it the other side's lines, whatever the texts.
TEST(CompareMerge, MergingEveryDifferenceReproducesTheOtherSide) {
    const testing::RandomRun run(800);
    std::mt19937_64 random(run.seed);
    // Gives a number from 0 to n - 1. n must be at least 1, since n - 1 would wrap round for 0.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto random_text = [&] {
        std::string text;
        const std::size_t lines = pick(14);
        const char* breaks[] = {"\n", "\r\n", "\r"};
        for (std::size_t i = 0; i < lines; ++i) {
            // Lines are one or two copies of a letter from a to d, so only eight different lines
            // exist. That makes repeated lines, moves and ambiguous matches common.
            text += std::string(1 + pick(2), static_cast<char>('a' + pick(4)));
            // The last line gets a break only about half the time, so texts with and without a
            // final break both occur.
            if (i + 1 < lines || pick(2) == 0) text += breaks[pick(3)];
        }
        return text;
    };
    for (int step = 0; step < run.iterations; ++step) {
        const CompareModel model = model_of(random_text(), random_text());
        std::vector<std::size_t> all(model.differences.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        SCOPED_TRACE(::testing::Message() << "step " << step << " left " << ::testing::PrintToString(model.left_text)
                                          << " right " << ::testing::PrintToString(model.right_text));
        // Lines are compared instead of whole texts, because a merge keeps the destination's own
        // final break, present or absent, and does not carry over the source's kind of line break.
        EXPECT_EQ(split_compare_lines(merged(model, all, CompareCopyDirection::to_right)), model.left_lines);
        EXPECT_EQ(split_compare_lines(merged(model, all, CompareCopyDirection::to_left)), model.right_lines);
    }
}

TEST(CompareMerge, ChangedSpanKeepsCommonEndsOnCharacterBoundaries) {
    struct Case {
        std::string old_text;
        std::string new_text;
        TextSpanReplacement span;
    };
    // The common start is taken first and the common end only from what remains: "aaa" to "aa"
    // keeps two letters in front and removes the third. For é and è the shared lead byte C3 is
    // given back, so the span starts at byte 1 and replaces both bytes.
    const std::vector<Case> cases = {
        {"abc", "abc", {3, 0, ""}},
        {"", "xy", {0, 0, "xy"}},
        {"a\nb\nc\n", "a\nB\nc\n", {2, 1, "B"}},
        {"aaa", "aa", {2, 1, ""}},
        {"x\xC3\xA9y", "x\xC3\xA8y", {1, 2, "\xC3\xA8"}},  // é against è share their lead byte
        {"\xE2\x82\xAC", "\xE2\x80\xA0", {0, 3, "\xE2\x80\xA0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.old_text) + " -> " + ::testing::PrintToString(c.new_text));
        const TextSpanReplacement span = changed_span(c.old_text, c.new_text);
        EXPECT_EQ(span, c.span);
        // Applying the span to the old text must give the new one, which also catches a wrong
        // start or length in the table above.
        std::string applied = c.old_text;
        applied.replace(span.start, span.removed_bytes, span.inserted);
        EXPECT_EQ(applied, c.new_text);
    }
}

TEST(CompareUnified, HeadersAndLines) {
    const CompareModel model = model_of("a\nb\nc\nd\n", "a\nc\nd\nx\ny\n");
    EXPECT_EQ(unified_compare_text(model),
              "--- left.txt\n+++ right.txt\n"
              "@@ -2,1 +2,0 @@ Deleted\n-b\n"
              "@@ -5,0 +4,2 @@ Inserted\n+x\n+y\n");
    EXPECT_EQ(unified_compare_text(model_of("", "")), "--- left.txt\n+++ right.txt\n");
}

TEST(CompareSteps, WrapAtBothEndsAndStayWithoutDifferences) {
    struct Case {
        std::size_t current, count;
        StepDirection direction;
        std::size_t expected;
    };
    // With no differences the index stays 0, so there is no division by a zero count. An index
    // beyond the count steps back to the last difference: 7 of 3 gives 2.
    const Case cases[] = {
        {0, 3, StepDirection::forward, 1},
        {2, 3, StepDirection::forward, 0},
        {0, 3, StepDirection::backward, 2},
        {2, 3, StepDirection::backward, 1},
        {0, 0, StepDirection::forward, 0},
        {0, 0, StepDirection::backward, 0},
        {0, 1, StepDirection::forward, 0},
        {0, 1, StepDirection::backward, 0},
        // A current index left over from a larger model steps back into range.
        {7, 3, StepDirection::backward, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(step_current_difference(c.current, c.count, c.direction), c.expected)
            << c.current << " of " << c.count;
    }
}

TEST(CompareCards, CellTextNumbersTheFirstLineAndCutsLongBlocks) {
    const Lines lines = {"one", "two", "three", "h\u00e9llo"};
    // The number above the text is the first line counted from one, so a range starting at 0 shows
    // 1.
    EXPECT_EQ(difference_cell_text(lines, 0, 2), "1\none\ntwo");
    // An empty range names the line before which the text would go.
    EXPECT_EQ(difference_cell_text(lines, 2, 2), "3\n");
    // A start equal to the number of lines is valid and names the place after the last one.
    EXPECT_EQ(difference_cell_text(lines, 4, 4), "5\n");
    // The limits are lines first, then bytes of text. A cut between lines puts the ellipsis on a
    // line of its own, while a cut within a line puts it directly after the text.
    EXPECT_EQ(difference_cell_text(lines, 0, 4, {2, 100}), "1\none\ntwo\n…");
    // A cut never splits the two bytes of é.
    EXPECT_EQ(difference_cell_text(lines, 3, 4, {10, 2}), "4\nh…");
    // One byte for h and two for é fill the limit of 3 exactly, so é is shown whole.
    EXPECT_EQ(difference_cell_text(lines, 3, 4, {10, 3}), "4\nh\u00e9…");
}

}  // namespace
}  // namespace quillmark
