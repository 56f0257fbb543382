// Which document a pane of the editor area shows; the area rebuilds a pane's content whenever
// this changes.
#pragma once

#include <optional>

#include "quillmark/documents/split_layout.hpp"

namespace quillmark {

// The pane's active tab, if any.
[[nodiscard]] std::optional<DocumentId> pick_pane_variant(const SplitLayout& layout, SplitPane pane);

}  // namespace quillmark
