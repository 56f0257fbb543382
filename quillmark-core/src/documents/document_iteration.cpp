/*
 * Answers questions about the open documents and the tabs of a view without changing them: which
 * are modified, what untitled ones are called, and which tabs a close rule covers. Results keep
 * the order of the input. Names that depend on a document's place are built from its position in
 * the full list, so filtering does not renumber them.
 */
#include "quillmark/documents/document_iteration.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quillmark {

namespace {

// Positions are passed on counting from one, while the loops count from zero.
NamedDocument named(const DocumentEntry& entry, std::size_t position) {
    return {entry.id, document_display_name(entry.remote_origin, entry.path, entry.untitled, position + 1)};
}

}  // namespace

std::vector<NamedDocument> modified_documents(std::span<const DocumentEntry> documents) {
    std::vector<NamedDocument> out;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (documents[i].dirty) out.push_back(named(documents[i], i));
    }
    return out;
}

std::vector<DocumentId> modified_document_ids(std::span<const DocumentEntry> documents) {
    std::vector<DocumentId> out;
    for (const auto& document : documents) {
        if (document.dirty) out.push_back(document.id);
    }
    return out;
}

// Leaving out the second of three documents still names the others with positions 1 and 3.
std::vector<NamedDocument> other_documents_with_positions(std::span<const DocumentEntry> documents,
                                                          DocumentId excluded) {
    std::vector<NamedDocument> out;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (documents[i].id != excluded) out.push_back(named(documents[i], i));
    }
    return out;
}

// Pairs each untitled document's shown name with its fallback name. A custom name comes first,
// then one derived from the first line if that is switched on, then the fallback.
std::vector<UntitledName> untitled_names(std::span<const DocumentEntry> documents, FirstLineNames first_line) {
    std::vector<UntitledName> out;
    for (const auto& document : documents) {
        // A document with a path or a remote origin is not untitled.
        if (document.path || document.remote_origin) continue;
        // Without a stored fallback the id supplies one: id 7 gives "new 7".
        std::string fallback = document.untitled.fallback_name.value_or(fmt::format("new {}", document.id));
        std::string name;
        if (document.untitled.custom_name) {
            name = *document.untitled.custom_name;
        } else if (auto derived = first_line == FirstLineNames::on ? first_line_name(document.text) : std::nullopt) {
            name = std::move(*derived);
        } else {
            name = fallback;
        }
        out.push_back({std::move(name), document.id, std::move(fallback)});
    }
    return out;
}

// Gives the position in tabs, not in pinned, and nothing if no tab has the wanted state.
std::optional<std::size_t> first_tab_with_pin_state(const SplitView& view, bool pinned) {
    for (std::size_t i = 0; i < view.tabs.size(); ++i) {
        const bool is_pinned = std::find(view.pinned.begin(), view.pinned.end(), view.tabs[i]) != view.pinned.end();
        if (is_pinned == pinned) return i;
    }
    return std::nullopt;
}

// The rule arrives as a raw number, and an unknown value matches every tab, the reference
// included. With four tabs and reference 1, all_but_reference matches 0, 2 and 3, before_reference
// matches 0, and after_reference matches 2 and 3.
bool tab_matches_close_rule(std::size_t position, std::size_t reference, std::uint8_t rule) {
    switch (rule) {
        case static_cast<std::uint8_t>(CloseRule::all_but_reference):
            return position != reference;
        case static_cast<std::uint8_t>(CloseRule::before_reference):
            return position < reference;
        case static_cast<std::uint8_t>(CloseRule::after_reference):
            return position > reference;
        default:
            return true;
    }
}

// The reference may lie past the last tab: before_reference then matches all tabs and
// after_reference none.
std::vector<std::size_t> positions_matching_close_rule(std::size_t tab_count, std::size_t reference,
                                                       std::uint8_t rule) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < tab_count; ++i) {
        if (tab_matches_close_rule(i, reference, rule)) out.push_back(i);
    }
    return out;
}

}  // namespace quillmark
