#include "../../src/syntax/edit_regions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test_random.hpp"

namespace quillmark::syntax_detail {
namespace {

// A text as edited so far, each byte with its place in the text before the edits (or none when an
// edit put it there).
struct Model {
    std::string text;
    std::vector<std::ptrdiff_t> origin;

    explicit Model(std::string before) : text(std::move(before)) {
        for (std::size_t i = 0; i < text.size(); ++i) origin.push_back(static_cast<std::ptrdiff_t>(i));
    }
    void edit(std::size_t start, std::size_t removed, const std::string& inserted) {
        text.replace(start, removed, inserted);
        origin.erase(origin.begin() + static_cast<std::ptrdiff_t>(start),
                     origin.begin() + static_cast<std::ptrdiff_t>(start + removed));
        origin.insert(origin.begin() + static_cast<std::ptrdiff_t>(start), inserted.size(), -1);
    }
};

std::ptrdiff_t breaks(std::string_view text) { return std::ranges::count(text, '\n'); }

// Random edits, in place order now and then as a batch is made front to back: bytes outside the
// regions are the old text's, found again through the shifts in both directions, every inserted
// byte lies in a region, the regions stay apart, and the size and line changes add up.
TEST(EditRegions, MapTheTextOutsideThemToTheTextBeforeTheEdits) {
    const testing::RandomRun run(200);
    std::mt19937_64 random(run.seed);
    for (int round = 0; round < run.iterations; ++round) {
        std::string before;
        const std::size_t length = random() % 300;
        for (std::size_t i = 0; i < length; ++i) before += random() % 7 == 0 ? '\n' : static_cast<char>('a' + i % 26);
        Model model(before);
        EditRegions regions;
        const bool forward = random() % 3 == 0;
        std::size_t next = 0;
        const int edits = 1 + static_cast<int>(random() % 12);
        for (int e = 0; e < edits; ++e) {
            std::size_t start = random() % (model.text.size() + 1);
            if (forward) start = std::min(model.text.size(), next + random() % 20);
            const std::size_t removed = std::min(model.text.size() - start, random() % 3 == 0 ? 0 : random() % 8);
            std::string inserted(random() % 5, 'X');
            if (!inserted.empty() && random() % 3 == 0) inserted[0] = '\n';
            const std::ptrdiff_t lines = breaks(inserted) - breaks(std::string_view(model.text).substr(start, removed));
            regions.add(start, removed, inserted.size(), lines);
            model.edit(start, removed, inserted);
            next = start + inserted.size();
        }
        const auto& all = regions.regions();
        for (std::size_t i = 1; i < all.size(); ++i) ASSERT_LT(all[i - 1].end, all[i].start) << "round " << round;
        EXPECT_EQ(regions.size_change(),
                  static_cast<std::ptrdiff_t>(model.text.size()) - static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(regions.line_change(), breaks(model.text) - breaks(before));
        const auto inside = [&](std::size_t pos) {
            return std::ranges::any_of(all,
                                       [&](const EditRegions::Region& r) { return r.start <= pos && pos < r.end; });
        };
        for (std::size_t pos = 0; pos < model.text.size(); ++pos) {
            if (inside(pos)) continue;
            ASSERT_GE(model.origin[pos], 0) << "an inserted byte outside the regions, round " << round;
            const auto shift = regions.shift_before(pos);
            ASSERT_EQ(static_cast<std::ptrdiff_t>(pos) - shift.size, model.origin[pos]) << "round " << round;
            const auto old = static_cast<std::size_t>(model.origin[pos]);
            ASSERT_EQ(regions.shift_before_old(old).size, shift.size) << "round " << round;
            ASSERT_EQ(regions.shift_before_old(old).lines, shift.lines) << "round " << round;
            // A byte just after an empty region moved with it; a run starting there holds it.
            const auto runs = regions.shift_before_start(pos);
            const bool at_region = std::ranges::any_of(all, [&](const auto& r) { return r.start == pos; });
            if (!at_region) ASSERT_EQ(runs.size, shift.size) << "round " << round;
        }
    }
}

// Edits that meet or touch a region join it; edits apart from it stay apart.
TEST(EditRegions, EditsThatMeetJoin) {
    EditRegions regions;
    regions.add(10, 0, 3, 0);  // [10, 13)
    regions.add(20, 2, 0, 0);  // [20, 20)
    regions.add(13, 0, 1, 1);  // touches the first: [10, 14)
    ASSERT_EQ(regions.regions().size(), 2u);
    EXPECT_EQ(regions.regions()[0], (EditRegions::Region{10, 14, 4, 1}));
    EXPECT_EQ(regions.regions()[1], (EditRegions::Region{21, 21, -2, 0}));
    regions.add(12, 10, 0, 0);  // reaches over both
    ASSERT_EQ(regions.regions().size(), 1u);
    EXPECT_EQ(regions.regions()[0], (EditRegions::Region{10, 12, -8, 1}));
}

}  // namespace
}  // namespace quillmark::syntax_detail
