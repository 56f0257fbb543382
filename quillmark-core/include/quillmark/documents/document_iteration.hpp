// Walks over the open documents and the tabs of a view that several features share: modified
// documents (exit check, Close All, Save All), the other documents (Compare), untitled names
// (tab labels), the pinned group (moving tabs) and the Close Multiple Tabs rules. Each returns
// its items in tab order. Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quillmark/documents/document_manager.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/documents/tab_labels.hpp"

namespace quillmark {

struct NamedDocument {
    DocumentId id = 0;
    std::string name;  // display name for the document's 1-based position
    friend bool operator==(const NamedDocument&, const NamedDocument&) = default;
};

[[nodiscard]] std::vector<NamedDocument> modified_documents(std::span<const DocumentEntry> documents);
[[nodiscard]] std::vector<DocumentId> modified_document_ids(std::span<const DocumentEntry> documents);
[[nodiscard]] std::vector<NamedDocument> other_documents_with_positions(std::span<const DocumentEntry> documents,
                                                                        DocumentId excluded);

struct UntitledName {
    std::string name;
    DocumentId id = 0;
    std::string fallback_name;
    friend bool operator==(const UntitledName&, const UntitledName&) = default;
};

// Each untitled document's own name before labels are made unique: custom name, else first-line
// name (when on), else fallback name ("new " + id without one).
[[nodiscard]] std::vector<UntitledName> untitled_names(std::span<const DocumentEntry> documents,
                                                       FirstLineNames first_line);

// Position of the first tab of the view whose pinned state is `pinned`.
[[nodiscard]] std::optional<std::size_t> first_tab_with_pin_state(const SplitView& view, bool pinned);

enum class CloseRule : std::uint8_t { all_but_reference = 0, all = 1, before_reference = 2, after_reference = 3 };

[[nodiscard]] bool tab_matches_close_rule(std::size_t position, std::size_t reference, std::uint8_t rule);
[[nodiscard]] std::vector<std::size_t> positions_matching_close_rule(std::size_t tab_count, std::size_t reference,
                                                                     std::uint8_t rule);

}  // namespace quillmark
