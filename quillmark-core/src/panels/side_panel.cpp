/*
 * Chooses tab labels and tooltips for the side and bottom panels, decides which side tab is
 * selected when one is shown or hidden, and holds two small helpers for number formatting and fold
 * tests. Side tabs are handled by their enum value, which indexes the label and tooltip arrays as
 * well as the visibility flags.
 */
#include "quillmark/panels/side_panel.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quillmark {

namespace {

// Ordered by the enum value of the tab, in step with the tooltips below.
constexpr std::array<std::string_view, side_panel_tab_count> side_labels = {"Documents", "Functions", "Map",
                                                                            "Preview",   "Chars",     "Clipboard"};
constexpr std::array<std::string_view, side_panel_tab_count> side_tooltips = {
    "Show Document List",    "Show Function List",   "Show Document Map",
    "Show Markdown Preview", "Show Character Panel", "Show Clipboard History"};

// Holds values above 5 to the last tab, so the array lookups stay in range.
std::size_t side_index(SidePanelTab tab) { return std::min<std::size_t>(static_cast<std::size_t>(tab), 5); }

}  // namespace

std::string_view side_panel_tab_label(SidePanelTab tab) { return side_labels[side_index(tab)]; }
std::string_view side_panel_tab_tooltip(SidePanelTab tab) { return side_tooltips[side_index(tab)]; }

std::optional<SidePanelTab> next_visible_side_tab(const SidePanelFlags& shown, std::optional<SidePanelTab> current) {
    const std::size_t start = current ? side_index(*current) + 1 : 0;
    for (std::size_t step = 0; step < shown.size(); ++step) {
        // Starts after the current tab, wraps round and tries the current one last: with six flags
        // and current 4, the order is 5, 0, 1, 2, 3, 4.
        const std::size_t page = (start + step) % shown.size();
        if (shown[page]) return static_cast<SidePanelTab>(page);
    }
    return std::nullopt;
}

SidePanelTab side_panel_selection_after(const SidePanelFlags& shown, SidePanelTab selected, SidePanelTab tab,
                                        bool visible) {
    if (visible) return tab;
    if (tab != selected) return selected;
    // The flags should already have this tab cleared, or the search can come back to it. If
    // nothing is visible, the selection stays as it was.
    return next_visible_side_tab(shown, tab).value_or(selected);
}

std::string_view bottom_panel_tab_label(BottomPanelTab tab) {
    return tab == BottomPanelTab::output ? "Output" : "Results";
}

std::string_view bottom_panel_tab_tooltip(BottomPanelTab tab) {
    return tab == BottomPanelTab::output ? "Show captured command output" : "Show Search Results";
}

std::string panel_switch_text(std::string_view label) { return fmt::format("{} panel", label); }

std::string format_thousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 (six left) and one before the 5 (three left). The test on i prevents a leading
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

FoldCaretTest fold_region_holds_caret(std::span<const FoldRegion> folds, std::size_t caret_line,
                                      std::size_t start_line) {
    const auto region = std::ranges::find(folds, start_line, &FoldRegion::start_line);
    // The start line itself does not count: a fold from 10 to 14 holds a caret on 11 to 14. Only
    // the first region found with that start line is tested.
    const bool holds = region != folds.end() && start_line < caret_line && region->end_line >= caret_line;
    return {holds, start_line};
}

}  // namespace quillmark
