/*
 * Tests the line diff mostly by property rather than by fixed output. Random pairs of line lists
 * go through the diff; a checker then replays the hunks to rebuild the right side and returns the
 * number of changed lines, which is compared with a slow, plainly written patience diff. The same
 * pairs are diffed again as numbered lines and must give identical hunks. Small known cases pin
 * exact hunks, and other tests cover a tiny cost bound, repeated lines and lines holding NUL
 * bytes.
 */
#include "quillmark/panels/line_diff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test_random.hpp"

namespace quillmark {
namespace {

using Lines = std::vector<std::string>;

}  // namespace

// Lets GoogleTest print hunks as half-open ranges. It finds this function by argument-dependent
// lookup in the hunk's namespace, which does not look inside an unnamed namespace; that is why the
// unnamed namespace is closed before it and opened again after.
void PrintTo(const LineDiffHunk& h, std::ostream* out) {
    *out << "[" << h.left_start << "," << h.left_end << ") [" << h.right_start << "," << h.right_end << ")";
}

namespace {

// The views borrow the callers' strings for the length of the call. The hunks that come back are
// line positions.
std::vector<LineDiffHunk> diff(const Lines& left, const Lines& right, LineDiffBounds bounds = {}) {
    const std::vector<std::string_view> l(left.begin(), left.end());
    const std::vector<std::string_view> r(right.begin(), right.end());
    return patience_line_diff(l, r, bounds);
}

// Checks the shape of a diff and that replacing each hunk's left lines by its right lines turns
// the left side into the right one; returns the number of changed lines (its cost).
// The same diff over the lines numbered whole: the text diff takes the common ends off before it
// numbers the lines, and must give exactly these hunks.
std::vector<LineDiffHunk> id_diff(const Lines& left, const Lines& right) {
    // One map serves both sides, so equal lines get equal numbers across them. Two separate maps
    // would give unrelated numbers.
    std::map<std::string, std::size_t> ids;
    const auto number = [&](const Lines& lines) {
        std::vector<std::size_t> out;
        // A new line gets the next free number, and emplace leaves an already known line's number
        // as it was. Left {a, b} and right {b, c} become {0, 1} and {1, 2}.
        for (const std::string& line : lines) out.push_back(ids.emplace(line, ids.size()).first->second);
        return out;
    };
    const std::vector<std::size_t> a = number(left);
    const std::vector<std::size_t> b = number(right);
    return patience_id_diff(a, b);
}

// Walks both sides at once, a and b being the first lines not yet accounted for. For {a, b, c, d}
// against {a, x, b, c} with hunks [1,1)/[1,2) and [3,4)/[4,4), it pairs "a", inserts "x", pairs
// "b" and "c", then drops "d", for a cost of 2.
std::size_t check_diff(const Lines& left, const Lines& right, const std::vector<LineDiffHunk>& hunks) {
    Lines rebuilt;
    std::size_t a = 0, b = 0, cost = 0;
    for (const LineDiffHunk& h : hunks) {
        EXPECT_TRUE(h.left_start < h.left_end || h.right_start < h.right_end) << "empty hunk";
        EXPECT_LE(a, h.left_start);
        // Lines outside hunks are paired one to one, so the stretch before a hunk must be equally
        // long on both sides.
        EXPECT_EQ(h.left_start - a, h.right_start - b) << "unequal stretches between hunks";
        for (; a < h.left_start; ++a, ++b) {
            EXPECT_EQ(left[a], right[b]) << "lines paired as equal differ at " << a << "/" << b;
            rebuilt.push_back(left[a]);
        }
        // Taking the hunk's lines from the right while the others come from the left makes the
        // final comparison catch a change that no hunk covers.
        rebuilt.insert(rebuilt.end(), right.begin() + h.right_start, right.begin() + h.right_end);
        cost += (h.left_end - h.left_start) + (h.right_end - h.right_start);
        a = h.left_end;
        b = h.right_end;
    }
    EXPECT_EQ(left.size() - a, right.size() - b);
    for (; a < left.size(); ++a) rebuilt.push_back(left[a]);
    EXPECT_EQ(rebuilt, right);
    return cost;
}

// A plain patience diff written for clarity, not speed: common ends, unique-on-both-sides
// anchors counted with std::map, the longest increasing chain by quadratic dynamic programming
// (ties broken as patience sorting breaks them), and a minimal diff by a full LCS table where no
// anchor exists. Returns the number of changed lines.
std::size_t reference_cost(const Lines& a, std::size_t alo, std::size_t ahi, const Lines& b, std::size_t blo,
                           std::size_t bhi) {
    while (alo < ahi && blo < bhi && a[alo] == b[blo]) ++alo, ++blo;
    while (alo < ahi && blo < bhi && a[ahi - 1] == b[bhi - 1]) --ahi, --bhi;
    // With one side used up, whatever remains on the other is purely inserted or deleted.
    if (alo == ahi || blo == bhi) return (ahi - alo) + (bhi - blo);
    std::map<std::string, int> count_a, count_b;
    std::map<std::string, std::size_t> where_b;
    for (std::size_t i = alo; i < ahi; ++i) ++count_a[a[i]];
    // Holds the last position of a repeated line, which does no harm because the position is read
    // only for lines counted once.
    for (std::size_t j = blo; j < bhi; ++j) ++count_b[b[j]], where_b[b[j]] = j;
    std::vector<std::pair<std::size_t, std::size_t>> anchors;
    // Uniqueness is judged within the current gap, so a line repeated in the whole text can still
    // become an anchor deeper in the recursion. Anchors come out in rising left order.
    for (std::size_t i = alo; i < ahi; ++i)
        if (count_a[a[i]] == 1 && count_b[a[i]] == 1) anchors.emplace_back(i, where_b[a[i]]);
    if (anchors.empty()) {
        const std::size_t n = ahi - alo, m = bhi - blo;
        std::vector<std::vector<std::size_t>> lcs(n + 1, std::vector<std::size_t>(m + 1, 0));
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                lcs[i][j] = a[alo + i] == b[blo + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        // Lines outside the longest common subsequence are deleted on one side and inserted on the
        // other. Two gaps of 5 lines sharing 4 cost 5 + 5 - 8 = 2.
        return n + m - 2 * lcs[0][0];
    }
    // length[k] is the longest chain ending at anchor k. Left positions already rise, so comparing
    // right positions is enough.
    std::vector<std::size_t> length(anchors.size(), 1);
    for (std::size_t k = 0; k < anchors.size(); ++k)
        for (std::size_t j = 0; j < k; ++j)
            if (anchors[j].second < anchors[k].second) length[k] = std::max(length[k], length[j] + 1);
    const std::size_t best = *std::max_element(length.begin(), length.end());
    std::vector<std::pair<std::size_t, std::size_t>> chain;
    // Walks backwards and takes the last anchor that fits each length. In the "unique lines
    // anchor" case the right positions are 4, 6, 0, 2 with lengths 1, 2, 1, 2, so the chain is the
    // later pair, 0 and 2. Another tie break could give a different cost.
    std::size_t want = best;
    for (std::size_t k = anchors.size(); k-- > 0 && want > 0;) {
        if (length[k] == want && (chain.empty() || anchors[k].second < chain.back().second)) {
            chain.push_back(anchors[k]);
            --want;
        }
    }
    std::reverse(chain.begin(), chain.end());
    // Each anchor costs nothing, and the gaps around it are diffed on their own. Leaving out the
    // anchors makes every gap smaller than the range it came from, which ends the recursion.
    std::size_t cost = 0, pa = alo, pb = blo;
    for (const auto& [i, j] : chain) {
        cost += reference_cost(a, pa, i, b, pb, j);
        pa = i + 1;
        pb = j + 1;
    }
    return cost + reference_cost(a, pa, ahi, b, pb, bhi);
}

// One-letter lines from a small alphabet make repeats likely; a larger alphabet leaves more unique
// lines to serve as anchors.
Lines random_lines(std::mt19937_64& random, std::size_t count, int alphabet) {
    Lines lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(
            std::string(1, static_cast<char>('a' + std::uniform_int_distribution<int>(0, alphabet - 1)(random))));
    return lines;
}

// The right side as edits of the left: changed, inserted, deleted and moved lines.
Lines edited(std::mt19937_64& random, Lines lines, int alphabet) {
    // Gives 0 to n - 1, so n must be at least 1: with 0 the subtraction would wrap round. That is
    // why erasing and replacing first check for an empty list.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::size_t edits = pick(6);
    for (std::size_t e = 0; e < edits; ++e) {
        // Draws from four characters beyond the alphabet, so some edits bring in a line the left
        // side cannot hold.
        const std::string fresh(1, static_cast<char>('a' + pick(static_cast<std::size_t>(alphabet) + 4)));
        switch (pick(4)) {
            case 0:
                lines.insert(lines.begin() + pick(lines.size() + 1), fresh);
                break;
            case 1:
                if (!lines.empty()) lines.erase(lines.begin() + pick(lines.size()));
                break;
            case 2:
                if (!lines.empty()) lines[pick(lines.size())] = fresh;
                break;
            default:
                if (lines.size() > 2) {
                    // Leaves at least two lines from the start on, and the length is capped by
                    // what remains: with 5 lines and a start of 3, the block has 1 or 2. It is
                    // copied before the erase, and its new place is drawn from the shortened list,
                    // which may be empty.
                    const std::size_t from = pick(lines.size() - 1);
                    const std::size_t length = 1 + pick(std::min<std::size_t>(3, lines.size() - from));
                    Lines block(lines.begin() + from, lines.begin() + from + length);
                    lines.erase(lines.begin() + from, lines.begin() + from + length);
                    lines.insert(lines.begin() + pick(lines.size() + 1), block.begin(), block.end());
                }
        }
    }
    return lines;
}

TEST(LineDiff, RandomDiffsRebuildTheRightSideAndCostWhatThePlainPatienceDiffCosts) {
    const testing::RandomRun run(1500);
    std::mt19937_64 random(run.seed);
    for (int step = 0; step < run.iterations; ++step) {
        // Gives 2 to 25 letters, from heavy repetition to mostly distinct lines.
        const int alphabet = 2 + static_cast<int>(random() % 24);
        const Lines left = random_lines(random, random() % 30, alphabet);
        const Lines right =
            (random() % 3 == 0) ? random_lines(random, random() % 30, alphabet) : edited(random, left, alphabet);
        SCOPED_TRACE(::testing::Message() << "step " << step);
        const auto hunks = diff(left, right);
        // Compares cost, not hunks, because equally cheap diffs can place their hunks differently.
        EXPECT_EQ(check_diff(left, right, hunks), reference_cost(left, 0, left.size(), right, 0, right.size()));
        EXPECT_EQ(hunks, id_diff(left, right));
    }
}

// With the bound set to 1 the diff need not be minimal, so the cost is ignored and only the shape
// and the rebuilt right side are checked. Two to four letters over 20 to 139 lines leave few
// unique lines to anchor on.
TEST(LineDiff, PastTheCostBoundTheDiffStaysCorrect) {
    const testing::RandomRun run(400);
    std::mt19937_64 random(run.seed);
    for (int step = 0; step < run.iterations; ++step) {
        const Lines left = random_lines(random, 20 + random() % 120, 2 + static_cast<int>(random() % 3));
        const Lines right = random_lines(random, 20 + random() % 120, 2 + static_cast<int>(random() % 3));
        SCOPED_TRACE(::testing::Message() << "step " << step);
        check_diff(left, right, diff(left, right, LineDiffBounds{1}));
    }
}

TEST(LineDiff, KnownCases) {
    struct Case {
        const char* name;
        Lines left;
        Lines right;
        std::vector<LineDiffHunk> hunks;
    };
    const std::vector<Case> cases = {
        {"identical", {"a", "b"}, {"a", "b"}, {}},
        {"both empty", {}, {}, {}},
        {"all inserted", {}, {"x", "y", "z"}, {{0, 0, 0, 3}}},
        {"all deleted", {"x", "y"}, {}, {{0, 2, 0, 0}}},
        {"changed middle", {"a", "b", "c"}, {"a", "B", "c"}, {{1, 2, 1, 2}}},
        {"insert and delete apart", {"a", "b", "c", "d"}, {"a", "x", "b", "c"}, {{1, 1, 1, 2}, {3, 4, 4, 4}}},
        // The unique lines anchor the match: the braces are never paired across functions.
        {"unique lines anchor",
         {"void f()", "{", "  one", "}", "void g()", "{", "  two", "}"},
         {"void g()", "{", "  two", "}", "void f()", "{", "  one", "}"},
         {{0, 4, 0, 0}, {7, 7, 3, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hunks = diff(c.left, c.right);
        check_diff(c.left, c.right, hunks);
        EXPECT_EQ(hunks, c.hunks);
    }
}

// After the shared final "b", the gaps are ababa and babab, which have no unique line and share
// four lines in order. One deletion and one insertion remain, and no diff of two unequal lists of
// the same length can cost less.
TEST(LineDiff, WithoutUniqueLinesTheGapDiffIsMinimal) {
    const Lines left = {"a", "b", "a", "b", "a", "b"};
    const Lines right = {"b", "a", "b", "a", "b", "b"};
    EXPECT_EQ(check_diff(left, right, diff(left, right)), 2u);
}

TEST(LineDiff, LinesFromAFewValuesAndNulBytesStayCorrect) {
    std::mt19937_64 random(7);
    Lines left, right;
    // Each line is a NUL, a newline or a 0x01 byte followed by "x". A newline inside a line is
    // plain data here, since the diff receives lines already split.
    for (int i = 0; i < 3000; ++i) left.push_back(std::string(1, "\0\n\x01"[random() % 3]) + "x");
    right = left;
    // The explicit length keeps the NUL; without it the string would be empty. The same position
    // may be drawn twice, so up to 200 lines change.
    for (int i = 0; i < 200; ++i) right[random() % right.size()] = std::string("\0", 1);
    check_diff(left, right, diff(left, right));
}

}  // namespace
}  // namespace quillmark
