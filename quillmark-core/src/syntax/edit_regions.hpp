// The edits made to a text since it was parsed, as regions of the edited text: apart, in order,
// each where edits that met put their text, with how much longer it grew and how many lines it
// gained. Text outside the regions is the text before the edits, moved by the regions before it.
// Byte offsets. An edit after every region (typing forward, a batch made front to back) costs O(1)
// amortised; any other edit moves the regions after it, and when that would move many of them
// they are joined into one region first, which only makes the changed text look larger.
#pragma once

#include <cstddef>
#include <vector>

namespace quillmark::syntax_detail {

class EditRegions {
public:
    struct Region {
        std::size_t start = 0;
        std::size_t end = 0;
        std::ptrdiff_t size_change = 0;  // its length now less its length before the edits
        std::ptrdiff_t line_change = 0;
        friend bool operator==(const Region&, const Region&) = default;
    };
    // Past this many regions to move, an edit joins them all first.
    static constexpr std::size_t most_moved = 4096;

    // [start, start + removed) of the text as edited so far became `inserted` bytes holding
    // `line_change` more line breaks than the removed ones.
    void add(std::size_t start, std::size_t removed, std::size_t inserted, std::ptrdiff_t line_change);

    [[nodiscard]] bool empty() const { return regions_.empty(); }
    [[nodiscard]] const std::vector<Region>& regions() const { return regions_; }
    [[nodiscard]] std::ptrdiff_t size_change() const { return size_change_; }
    [[nodiscard]] std::ptrdiff_t line_change() const { return line_change_; }

    // Where the regions before a place moved it: the size and line change of every region that
    // ends at or before the byte at `pos` of the edited text, or of the text before the edits
    // (`shift_before_old`), or that starts before `pos` of the edited text (`shift_before_start`:
    // a region that starts at a run of text belongs to the run).
    struct Shift {
        std::ptrdiff_t size = 0;
        std::ptrdiff_t lines = 0;
    };
    [[nodiscard]] Shift shift_before(std::size_t pos) const;
    [[nodiscard]] Shift shift_before_old(std::size_t pos) const;
    [[nodiscard]] Shift shift_before_start(std::size_t pos) const;
    // Whether the byte at `pos` of the text before the edits lies in what a region replaced.
    [[nodiscard]] bool replaced_old(std::size_t pos) const;

private:
    void join_all();
    void prepare() const;

    std::vector<Region> regions_;
    std::ptrdiff_t size_change_ = 0;
    std::ptrdiff_t line_change_ = 0;
    // Running sums for the lookups, rebuilt after edits when first asked.
    mutable bool prepared_ = false;
    mutable std::vector<std::size_t> old_ends_;
    mutable std::vector<Shift> shifts_;  // after each region
};

}  // namespace quillmark::syntax_detail
