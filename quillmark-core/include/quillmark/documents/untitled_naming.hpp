// Giving an untitled document a display name of its own, or its automatic name back: the actions
// behind the "Rename untitled tab" window. The target is the document chosen when the window
// opened, which may have closed or been saved since.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmark/documents/document_manager.hpp"

namespace quillmark {

struct UntitledNameOutcome {
    std::string status;
    bool close_window = false;  // refusals leave the window open with the input as typed
    bool changed = false;       // the document's name changed
};

// Why a document cannot take a custom display name: it has a file or a remote origin, or is gone.
[[nodiscard]] std::optional<std::string> untitled_name_refusal(const DocumentEntry* entry);

// "Apply": the trimmed, checked input becomes the document's custom name.
[[nodiscard]] UntitledNameOutcome apply_untitled_name(DocumentManager& manager, std::optional<DocumentId> target,
                                                      std::string_view input);
// "Use automatic name": the custom name goes.
[[nodiscard]] UntitledNameOutcome use_automatic_untitled_name(DocumentManager& manager,
                                                              std::optional<DocumentId> target);

}  // namespace quillmark
