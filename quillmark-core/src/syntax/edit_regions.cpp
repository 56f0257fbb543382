/*
 * Keeps the changed parts of a text as sorted, separate regions and tells how far the text around
 * them moved. `add` merges an edit into the list and clears `prepared_`; the next lookup has
 * `prepare` rebuild the running sums and then finds its place by binary search. The lookups are
 * const but fill mutable members, so the first one after an edit writes to shared state.
 */
#include "syntax/edit_regions.hpp"

#include <algorithm>

namespace quillmark::syntax_detail {

void EditRegions::add(std::size_t start, std::size_t removed, std::size_t inserted, std::ptrdiff_t line_change) {
    prepared_ = false;
    const std::size_t end = start + removed;
    const auto delta = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    size_change_ += delta;
    line_change_ += line_change;
    // Regions that the edit meets or touches join it.
    std::vector<Region>::iterator first, last;
    const auto locate = [&] {
        first = std::ranges::partition_point(regions_, [&](const Region& r) { return r.end < start; });
        last = first;
        while (last != regions_.end() && last->start <= end) ++last;
    };
    locate();
    if (static_cast<std::size_t>(regions_.end() - last) > most_moved) {
        // Joining replaces the vector's contents, so both iterators are stale and the edit may now
        // meet the joined region; hence the second search.
        join_all();
        locate();
    }
    Region joined{start, end, delta, line_change};
    if (first != last) {
        joined.start = std::min(start, first->start);
        joined.end = std::max(end, std::prev(last)->end);
        for (auto it = first; it != last; ++it) {
            joined.size_change += it->size_change;
            joined.line_change += it->line_change;
        }
    }
    // With a region 10..15 that grew by 5, replacing 12..18 with 2 bytes gives a delta of -4: the
    // end goes from max(18, 15) to 14, and the size change from 5 to 1.
    joined.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(joined.end) + delta);
    for (auto it = last; it != regions_.end(); ++it) {
        it->start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(it->start) + delta);
        it->end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(it->end) + delta);
    }
    regions_.insert(regions_.erase(first, last), joined);
}

void EditRegions::join_all() {
    if (regions_.size() < 2) return;
    // The unchanged gaps it swallows are as long as before, so the summed changes still hold for
    // the whole span.
    Region joined{regions_.front().start, regions_.back().end, 0, 0};
    for (const Region& r : regions_) {
        joined.size_change += r.size_change;
        joined.line_change += r.line_change;
    }
    regions_.assign(1, joined);
}

void EditRegions::prepare() const {
    if (prepared_) return;
    old_ends_.clear();
    shifts_.clear();
    Shift shift;
    for (const Region& r : regions_) {
        shift.size += r.size_change;
        shift.lines += r.line_change;
        // A region's end less all growth up to and including its own is its end in the old text:
        // 14 after a net growth of 1 was 13.
        old_ends_.push_back(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r.end) - shift.size));
        shifts_.push_back(shift);
    }
    prepared_ = true;
}

EditRegions::Shift EditRegions::shift_before(std::size_t pos) const {
    prepare();
    const auto after = std::ranges::partition_point(regions_, [&](const Region& r) { return r.end <= pos; });
    return after == regions_.begin() ? Shift{} : shifts_[static_cast<std::size_t>(after - regions_.begin()) - 1];
}

EditRegions::Shift EditRegions::shift_before_start(std::size_t pos) const {
    prepare();
    const auto after = std::ranges::partition_point(regions_, [&](const Region& r) { return r.start < pos; });
    return after == regions_.begin() ? Shift{} : shifts_[static_cast<std::size_t>(after - regions_.begin()) - 1];
}

EditRegions::Shift EditRegions::shift_before_old(std::size_t pos) const {
    prepare();
    const auto after = std::ranges::upper_bound(old_ends_, pos);
    return after == old_ends_.begin() ? Shift{} : shifts_[static_cast<std::size_t>(after - old_ends_.begin()) - 1];
}

bool EditRegions::replaced_old(std::size_t pos) const {
    prepare();
    const auto after = std::ranges::upper_bound(old_ends_, pos);
    if (after == old_ends_.end()) return false;
    const auto k = static_cast<std::size_t>(after - old_ends_.begin());
    const std::ptrdiff_t moved = k == 0 ? 0 : shifts_[k - 1].size;
    // Taking off the growth of earlier regions gives the old start. A pure insertion has its old
    // start equal to its old end, which the search found to be past `pos`, so it replaces no byte.
    return static_cast<std::ptrdiff_t>(pos) >= static_cast<std::ptrdiff_t>(regions_[k].start) - moved;
}

}  // namespace quillmark::syntax_detail
