#include "quillmark/panels/line_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quillmark {

namespace {

using Index = std::ptrdiff_t;

struct Range {
    Index a_lo = 0;
    Index a_hi = 0;
    Index b_lo = 0;
    Index b_hi = 0;
};

// A pending piece of work, taken from a stack so that deep recursion cannot exhaust the thread's
// stack; pieces are pushed in reverse so that equal runs come out in document order. An equal run
// keeps its left start in a_lo, its length in a_hi and its right start in b_lo.
struct Work {
    enum class Kind : std::uint8_t { patience, myers, equal_run } kind;
    Range range;
};

class DiffRun {
public:
    // `whole_lines` is the line count of both sides of the whole input, of which `a` and `b` may be
    // the stretch between a common prefix and suffix taken off already: the bounds follow it.
    DiffRun(std::span<const std::size_t> a, std::span<const std::size_t> b, std::size_t distinct, LineDiffBounds bounds,
            std::size_t whole_lines)
        : a_(a), b_(b), count_a_(distinct, 0), count_b_(distinct, 0), position_b_(distinct, 0) {
        const auto total = static_cast<Index>(whole_lines);
        // The patience passes together may read each line a few times over; past that the
        // remaining gaps go straight to the bounded Myers step, so nesting cannot turn quadratic.
        patience_budget_ = 8 * total + 65'536;
        // About the square root of the input size, as GNU diff bounds its search.
        Index bound = 1;
        for (Index diagonals = total + 3; diagonals != 0; diagonals >>= 2) bound <<= 1;
        too_expensive_ = std::max(static_cast<Index>(std::max<std::size_t>(bounds.minimum_cost_bound, 1)), bound);
    }

    std::vector<LineDiffHunk> run() {
        run_from(Work::Kind::patience);
        return hunks();
    }

private:
    struct Run {
        Index a = 0;
        Index b = 0;
        Index length = 0;
    };

    // A Myers-only run over lines that all occur on both sides, with the parent's cost bound.
    static std::vector<Run> myers_runs(std::span<const std::size_t> a, std::span<const std::size_t> b,
                                       Index too_expensive) {
        DiffRun sub(a, b, 0, LineDiffBounds{}, a.size() + b.size());
        sub.too_expensive_ = too_expensive;
        sub.run_from(Work::Kind::myers);
        return std::move(sub.runs_);
    }

    void run_from(Work::Kind first) {
        stack_.push_back({first, {0, static_cast<Index>(a_.size()), 0, static_cast<Index>(b_.size())}});
        while (!stack_.empty()) {
            const Work work = stack_.back();
            stack_.pop_back();
            switch (work.kind) {
                case Work::Kind::equal_run:
                    emit_equal(work.range.a_lo, work.range.b_lo, work.range.a_hi);
                    break;
                case Work::Kind::patience:
                    patience(work.range);
                    break;
                case Work::Kind::myers:
                    myers(work.range);
                    break;
            }
        }
    }

    // Emits and removes the common prefix; pushes the common suffix to be emitted after the rest.
    Range strip(Range r) {
        Index prefix = 0;
        while (r.a_lo + prefix < r.a_hi && r.b_lo + prefix < r.b_hi && a_[r.a_lo + prefix] == b_[r.b_lo + prefix])
            ++prefix;
        emit_equal(r.a_lo, r.b_lo, prefix);
        r.a_lo += prefix;
        r.b_lo += prefix;
        Index suffix = 0;
        while (r.a_hi - suffix > r.a_lo && r.b_hi - suffix > r.b_lo &&
               a_[r.a_hi - suffix - 1] == b_[r.b_hi - suffix - 1])
            ++suffix;
        r.a_hi -= suffix;
        r.b_hi -= suffix;
        if (suffix > 0) stack_.push_back({Work::Kind::equal_run, {r.a_hi, suffix, r.b_hi, 0}});
        return r;
    }

    void patience(Range whole) {
        const Range r = strip(whole);
        if (r.a_lo == r.a_hi || r.b_lo == r.b_hi) return;
        const Index size = (r.a_hi - r.a_lo) + (r.b_hi - r.b_lo);
        if (size > patience_budget_) {
            myers_on_common_lines(r);
            return;
        }
        patience_budget_ -= size;

        for (Index i = r.a_lo; i < r.a_hi; ++i) ++count_a_[a_[i]];
        for (Index j = r.b_lo; j < r.b_hi; ++j) {
            ++count_b_[b_[j]];
            position_b_[b_[j]] = static_cast<std::size_t>(j);
        }
        // Lines unique on both sides, in left order, with their right positions.
        anchors_.clear();
        for (Index i = r.a_lo; i < r.a_hi; ++i) {
            const std::size_t id = a_[i];
            if (count_a_[id] == 1 && count_b_[id] == 1) anchors_.push_back({i, static_cast<Index>(position_b_[id])});
        }
        for (Index i = r.a_lo; i < r.a_hi; ++i) count_a_[a_[i]] = 0;
        for (Index j = r.b_lo; j < r.b_hi; ++j) count_b_[b_[j]] = 0;

        if (anchors_.empty()) {
            myers_on_common_lines(r);
            return;
        }
        const std::vector<std::pair<Index, Index>> kept = longest_increasing_anchors();
        // Pushed last to first: the gap after the last anchor run, that run, the gap before it, …
        // Anchors that follow each other on both sides form one run with no gap between.
        Index next_a = r.a_hi;
        Index next_b = r.b_hi;
        for (std::size_t end = kept.size(); end > 0;) {
            std::size_t start = end - 1;
            while (start > 0 && kept[start - 1].first + 1 == kept[start].first &&
                   kept[start - 1].second + 1 == kept[start].second)
                --start;
            const auto [ai, bi] = kept[start];
            const auto length = static_cast<Index>(end - start);
            if (ai + length < next_a || bi + length < next_b)
                stack_.push_back({Work::Kind::patience, {ai + length, next_a, bi + length, next_b}});
            stack_.push_back({Work::Kind::equal_run, {ai, length, bi, 0}});
            next_a = ai;
            next_b = bi;
            end = start;
        }
        if (r.a_lo < next_a || r.b_lo < next_b)
            stack_.push_back({Work::Kind::patience, {r.a_lo, next_a, r.b_lo, next_b}});
    }

    // Lines that occur only on one side of the range can never pair, so Myers' search runs over
    // the others alone (as GNU diff discards them); with none left the range is one hunk.
    void myers_on_common_lines(const Range& r) {
        for (Index i = r.a_lo; i < r.a_hi; ++i) ++count_a_[a_[i]];
        for (Index j = r.b_lo; j < r.b_hi; ++j) ++count_b_[b_[j]];
        kept_a_.clear();
        kept_b_.clear();
        for (Index i = r.a_lo; i < r.a_hi; ++i)
            if (count_b_[a_[i]] > 0) kept_a_.push_back(i);
        for (Index j = r.b_lo; j < r.b_hi; ++j)
            if (count_a_[b_[j]] > 0) kept_b_.push_back(j);
        for (Index i = r.a_lo; i < r.a_hi; ++i) count_a_[a_[i]] = 0;
        for (Index j = r.b_lo; j < r.b_hi; ++j) count_b_[b_[j]] = 0;
        if (kept_a_.empty() || kept_b_.empty()) return;
        if (static_cast<Index>(kept_a_.size()) == r.a_hi - r.a_lo &&
            static_cast<Index>(kept_b_.size()) == r.b_hi - r.b_lo) {
            stack_.push_back({Work::Kind::myers, r});
            return;
        }
        std::vector<std::size_t> sub_a, sub_b;
        sub_a.reserve(kept_a_.size());
        sub_b.reserve(kept_b_.size());
        for (const Index i : kept_a_) sub_a.push_back(a_[i]);
        for (const Index j : kept_b_) sub_b.push_back(b_[j]);
        // Matches come back in order; this range's place in the output is now.
        for (const Run& run : myers_runs(sub_a, sub_b, too_expensive_))
            for (Index k = 0; k < run.length; ++k) emit_equal(kept_a_[run.a + k], kept_b_[run.b + k], 1);
    }

    // Patience sorting over the right positions: each anchor goes on the leftmost pile whose top
    // lies further right and links to the top of the pile before; the chain from the last pile's
    // top is a longest increasing subsequence.
    std::vector<std::pair<Index, Index>> longest_increasing_anchors() {
        pile_tops_.clear();
        links_.assign(anchors_.size(), -1);
        for (std::size_t k = 0; k < anchors_.size(); ++k) {
            const Index right = anchors_[k].second;
            const auto pile = std::lower_bound(pile_tops_.begin(), pile_tops_.end(), right,
                                               [&](Index top, Index value) { return anchors_[top].second < value; });
            if (pile != pile_tops_.begin()) links_[k] = *(pile - 1);
            if (pile == pile_tops_.end())
                pile_tops_.push_back(static_cast<Index>(k));
            else
                *pile = static_cast<Index>(k);
        }
        std::vector<std::pair<Index, Index>> kept(pile_tops_.size());
        Index k = pile_tops_.back();
        for (std::size_t n = kept.size(); n-- > 0; k = links_[k]) kept[n] = anchors_[k];
        return kept;
    }

    void myers(Range whole) {
        const Range r = strip(whole);
        if (r.a_lo == r.a_hi || r.b_lo == r.b_hi) return;
        const auto [x, y] = split_point(r);
        const bool trivial = (x == r.a_lo && y == r.b_lo) || (x == r.a_hi && y == r.b_hi);
        if (trivial) return;  // cannot happen after the strip; a whole hunk is still a correct diff
        stack_.push_back({Work::Kind::myers, {x, r.a_hi, y, r.b_hi}});
        stack_.push_back({Work::Kind::myers, {r.a_lo, x, r.b_lo, y}});
    }

    // Myers' middle snake over the range (no common prefix or suffix), searched from both ends.
    // Past the cost bound the furthest-reaching point found so far splits the range instead: the
    // diff stays correct but may not be minimal.
    std::pair<Index, Index> split_point(const Range& r) {
        const Index xoff = r.a_lo, xlim = r.a_hi, yoff = r.b_lo, ylim = r.b_hi;
        const Index dmin = xoff - ylim, dmax = xlim - yoff;
        const Index fmid = xoff - yoff, bmid = xlim - ylim;
        const auto span = static_cast<std::size_t>(dmax - dmin + 3);
        if (forward_.size() < span) {
            forward_.resize(span);
            backward_.resize(span);
        }
        // Diagonal d lives at d - dmin + 1, so d - 1 and d + 1 stay inside.
        Index* fd = forward_.data() - dmin + 1;
        Index* bd = backward_.data() - dmin + 1;
        Index fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        const bool odd = ((fmid - bmid) & 1) != 0;
        fd[fmid] = xoff;
        bd[bmid] = xlim;
        for (Index c = 1;; ++c) {
            if (fmin > dmin)
                fd[--fmin - 1] = -1;
            else
                ++fmin;
            if (fmax < dmax)
                fd[++fmax + 1] = -1;
            else
                --fmax;
            for (Index d = fmax; d >= fmin; d -= 2) {
                const Index tlo = fd[d - 1], thi = fd[d + 1];
                Index x = tlo >= thi ? tlo + 1 : thi;
                Index y = x - d;
                while (x < xlim && y < ylim && a_[x] == b_[y]) ++x, ++y;
                fd[d] = x;
                if (odd && bmin <= d && d <= bmax && bd[d] <= x) return {x, y};
            }
            if (bmin > dmin)
                bd[--bmin - 1] = std::numeric_limits<Index>::max();
            else
                ++bmin;
            if (bmax < dmax)
                bd[++bmax + 1] = std::numeric_limits<Index>::max();
            else
                --bmax;
            for (Index d = bmax; d >= bmin; d -= 2) {
                const Index tlo = bd[d - 1], thi = bd[d + 1];
                Index x = tlo < thi ? tlo : thi - 1;
                Index y = x - d;
                while (x > xoff && y > yoff && a_[x - 1] == b_[y - 1]) --x, --y;
                bd[d] = x;
                if (!odd && fmin <= d && d <= fmax && x <= fd[d]) return {x, y};
            }
            if (c >= too_expensive_) {
                Index fxy_best = -1, fx_best = xoff;
                for (Index d = fmax; d >= fmin; d -= 2) {
                    Index x = std::min(fd[d], xlim);
                    Index y = x - d;
                    if (ylim < y) x = ylim + d, y = ylim;
                    if (fxy_best < x + y) fxy_best = x + y, fx_best = x;
                }
                Index bxy_best = std::numeric_limits<Index>::max(), bx_best = xlim;
                for (Index d = bmax; d >= bmin; d -= 2) {
                    Index x = std::max(xoff, bd[d]);
                    Index y = x - d;
                    if (y < yoff) x = yoff + d, y = yoff;
                    if (x + y < bxy_best) bxy_best = x + y, bx_best = x;
                }
                if ((xlim + ylim) - bxy_best < fxy_best - (xoff + yoff)) return {fx_best, fxy_best - fx_best};
                return {bx_best, bxy_best - bx_best};
            }
        }
    }

    void emit_equal(Index a_start, Index b_start, Index length) {
        if (length <= 0) return;
        if (!runs_.empty()) {
            Run& last = runs_.back();
            if (last.a + last.length == a_start && last.b + last.length == b_start) {
                last.length += length;
                return;
            }
        }
        runs_.push_back({a_start, b_start, length});
    }

    std::vector<LineDiffHunk> hunks() const {
        std::vector<LineDiffHunk> out;
        Index a = 0, b = 0;
        const auto close_gap = [&](Index a_to, Index b_to) {
            if (a_to > a || b_to > b)
                out.push_back({static_cast<std::size_t>(a), static_cast<std::size_t>(a_to), static_cast<std::size_t>(b),
                               static_cast<std::size_t>(b_to)});
        };
        for (const Run& run : runs_) {
            close_gap(run.a, run.b);
            a = run.a + run.length;
            b = run.b + run.length;
        }
        close_gap(static_cast<Index>(a_.size()), static_cast<Index>(b_.size()));
        return out;
    }

    std::span<const std::size_t> a_;
    std::span<const std::size_t> b_;
    std::vector<std::uint32_t> count_a_;
    std::vector<std::uint32_t> count_b_;
    std::vector<std::size_t> position_b_;
    std::vector<std::pair<Index, Index>> anchors_;
    std::vector<Index> pile_tops_;
    std::vector<Index> links_;
    std::vector<Index> kept_a_;
    std::vector<Index> kept_b_;
    std::vector<Index> forward_;
    std::vector<Index> backward_;
    std::vector<Work> stack_;
    std::vector<Run> runs_;
    Index patience_budget_ = 0;
    Index too_expensive_ = 0;
};

}  // namespace

std::vector<LineDiffHunk> patience_id_diff(std::span<const std::size_t> left, std::span<const std::size_t> right,
                                           LineDiffBounds bounds) {
    std::size_t distinct = 0;
    for (const std::size_t id : left) distinct = std::max(distinct, id + 1);
    for (const std::size_t id : right) distinct = std::max(distinct, id + 1);
    return DiffRun(left, right, distinct, bounds, left.size() + right.size()).run();
}

std::vector<LineDiffHunk> patience_line_diff(std::span<const std::string_view> left,
                                             std::span<const std::string_view> right, LineDiffBounds bounds) {
    // The common prefix and suffix are the diff's first step: taken off before the lines are
    // numbered, they cost one comparison per line instead of a hash and a table slot each.
    const std::size_t whole_lines = left.size() + right.size();
    std::size_t prefix = 0;
    while (prefix < left.size() && prefix < right.size() && left[prefix] == right[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < left.size() - prefix && suffix < right.size() - prefix &&
           left[left.size() - 1 - suffix] == right[right.size() - 1 - suffix])
        ++suffix;
    left = left.subspan(prefix, left.size() - prefix - suffix);
    right = right.subspan(prefix, right.size() - prefix - suffix);
    if (left.empty() && right.empty()) return {};
    // Each line is hashed once; equal lines share one number. Open addressing over a table half
    // again the line count keeps probes short with no node per line: on large inputs the memory
    // touched costs more than the hashing.
    const std::size_t total = left.size() + right.size();
    const std::size_t capacity = total + total / 2 + 16;
    // Ids fit 32 bits: every line takes at least its terminator, and texts stay far below 4 GiB.
    std::vector<std::uint32_t> slots(capacity, 0);  // id + 1; 0 is empty
    std::vector<std::string_view> lines_by_id;
    lines_by_id.reserve(total);
    const auto intern = [&](std::span<const std::string_view> lines) {
        std::vector<std::size_t> out;
        out.reserve(lines.size());
        for (const std::string_view line : lines) {
            const std::size_t hash = std::hash<std::string_view>{}(line);
            auto slot = static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * capacity) >> 64);
            while (slots[slot] != 0 && lines_by_id[slots[slot] - 1] != line) slot = slot + 1 == capacity ? 0 : slot + 1;
            if (slots[slot] == 0) {
                lines_by_id.push_back(line);
                slots[slot] = static_cast<std::uint32_t>(lines_by_id.size());
            }
            out.push_back(slots[slot] - 1);
        }
        return out;
    };
    const std::vector<std::size_t> left_ids = intern(left);
    const std::vector<std::size_t> right_ids = intern(right);
    std::vector<LineDiffHunk> hunks = DiffRun(left_ids, right_ids, lines_by_id.size(), bounds, whole_lines).run();
    for (LineDiffHunk& hunk : hunks) {
        hunk.left_start += prefix;
        hunk.left_end += prefix;
        hunk.right_start += prefix;
        hunk.right_end += prefix;
    }
    return hunks;
}

}  // namespace quillmark
