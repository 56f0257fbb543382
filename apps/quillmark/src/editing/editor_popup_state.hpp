// What the two boxes over the active editor show: the open word-completion list and the shown
// function-parameter tip. Plain values held by the popup cells of the completion part; they have no
// equality on purpose, so that every store of a value re-runs the boxes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quillmark/documents/document_names.hpp"

namespace quillmark::app {

// The value of `completion_popup` while the list is open.
struct CompletionPopupState {
    std::vector<std::string> items;  // candidate texts in display order
    DocumentId document_id = 0;
    std::size_t replace_start = 0;  // where the typed prefix begins
    std::size_t replace_end = 0;    // the caret when the list opened
    std::size_t selected = 0;
    bool truncated = false;
};

// The value of `parameter_hint` while the tip is shown.
struct ParameterHintState {
    std::string name;
    std::vector<std::string> signatures;  // one per overload
    std::size_t shown = 0;                // the signature shown
    std::size_t active_parameter = 0;     // the argument the caret is in
};

}  // namespace quillmark::app
