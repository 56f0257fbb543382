// The sizes and rows of the two boxes that float over the active editor: the word-completion
// list and the function-parameter tip. Sizes come from row and line counts alone, so the boxes
// never measure text; where they go is `popup_position_near_caret`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark {

struct EditorBoxSize {
    int width = 0, height = 0;

    friend constexpr bool operator==(const EditorBoxSize&, const EditorBoxSize&) = default;
};

inline constexpr int completion_box_width = 360;
inline constexpr int completion_row_height = 23;
inline constexpr std::size_t completion_visible_rows = 8;
inline constexpr int parameter_tip_width = 520;

// 23 px per item, counting at least 1 and at most 8 rows.
[[nodiscard]] EditorBoxSize completion_box_size(std::size_t items);
// 38 px plus 18 px per line of the shown signature, counting at least 1 and at most 3 lines;
// no signature (empty text) counts as one line.
[[nodiscard]] EditorBoxSize parameter_tip_size(std::string_view signature);

// The items a completion list shows: at most 8, ending at min(n, max(selected + 1, 8)), so the
// selection stays visible at the bottom once it moves past the eighth item.
struct CompletionRows {
    std::size_t start = 0, end = 0;

    friend constexpr bool operator==(const CompletionRows&, const CompletionRows&) = default;
};
[[nodiscard]] CompletionRows completion_popup_rows(std::size_t items, std::size_t selected);

// "2 / 3": the one-based number of the shown signature and the count; "0 / 0" without any.
[[nodiscard]] std::string parameter_tip_counter(std::size_t shown, std::size_t count);

}  // namespace quillmark
