// The page model of the side panel (six pages, one selected) and the bottom dock's two-page
// switch, with the texts of their buttons; plus the small number and fold helpers of the View
// menu's windows. Pure functions; the window keeps the flags and the selection in its cells.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark {

enum class SidePanelTab : std::uint8_t { documents = 0, functions = 1, map = 2, preview = 3, chars = 4, clipboard = 5 };
inline constexpr std::size_t side_panel_tab_count = 6;
using SidePanelFlags = std::array<bool, side_panel_tab_count>;

// "Documents", "Functions", … and "Show Document List", ….
[[nodiscard]] std::string_view side_panel_tab_label(SidePanelTab tab);
[[nodiscard]] std::string_view side_panel_tab_tooltip(SidePanelTab tab);

// The first shown page after `current` in the cyclic order, `current` itself last; from Documents
// on without a current page. None when no page is shown.
[[nodiscard]] std::optional<SidePanelTab> next_visible_side_tab(const SidePanelFlags& shown,
                                                                std::optional<SidePanelTab> current);

// The selected page after page `tab` was shown or hidden (`shown` already updated): a shown page
// is selected; hiding the selected page selects the next shown one, or keeps it when none is.
[[nodiscard]] SidePanelTab side_panel_selection_after(const SidePanelFlags& shown, SidePanelTab selected,
                                                      SidePanelTab tab, bool visible);

enum class BottomPanelTab : std::uint8_t { results = 0, output = 1 };
// "Results"/"Output" and "Show Search Results"/"Show captured command output".
[[nodiscard]] std::string_view bottom_panel_tab_label(BottomPanelTab tab);
[[nodiscard]] std::string_view bottom_panel_tab_tooltip(BottomPanelTab tab);

// What a click on a page button posts: the label and " panel".
[[nodiscard]] std::string panel_switch_text(std::string_view label);

// 1234567 → "1,234,567".
[[nodiscard]] std::string format_thousands(std::uint64_t value);

// Whether the first fold region starting on `start_line` holds the caret line (starts before it
// and ends at or after it); `start_line` comes back with the answer.
struct FoldCaretTest {
    bool holds_caret = false;
    std::size_t start_line = 0;
    friend bool operator==(const FoldCaretTest&, const FoldCaretTest&) = default;
};
[[nodiscard]] FoldCaretTest fold_region_holds_caret(std::span<const FoldRegion> folds, std::size_t caret_line,
                                                    std::size_t start_line);

}  // namespace quillmark
