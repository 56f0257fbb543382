/*
 * Sets and clears the custom display name of an untitled document, returning a message and flags
 * for the caller. Both changes look the entry up by id at the time of the call and write only its
 * custom_name.
 */
#include "quillmark/documents/untitled_naming.hpp"

namespace quillmark {

namespace {

constexpr std::string_view no_target = "No untitled document selected";

// A null entry is not untitled, so callers can pass a failed lookup straight in.
bool is_untitled(const DocumentEntry* entry) { return entry != nullptr && !entry->path && !entry->remote_origin; }

}  // namespace

std::optional<std::string> untitled_name_refusal(const DocumentEntry* entry) {
    if (is_untitled(entry)) return std::nullopt;
    return "Only untitled documents can use a custom display name";
}

UntitledNameOutcome apply_untitled_name(DocumentManager& manager, std::optional<DocumentId> target,
                                        std::string_view input) {
    if (!target) return {std::string(no_target)};
    // The name is validated before the entry is looked up, so an invalid name gets its own error
    // even when the document is gone.
    auto name = validate_untitled_name(input);
    if (!name) return {untitled_name_error_text(name.error())};
    DocumentEntry* entry = manager.find_document_entry(*target);
    // A missing entry, one with a path or remote origin, and a name equal to the current one share
    // this answer, and nothing is written.
    if (!is_untitled(entry) || entry->untitled.custom_name == *name) return {"The untitled tab name was unchanged"};
    entry->untitled.custom_name = std::move(*name);
    return {"Untitled tab renamed", true, true};
}

UntitledNameOutcome use_automatic_untitled_name(DocumentManager& manager, std::optional<DocumentId> target) {
    if (!target) return {std::string(no_target)};
    DocumentEntry* entry = manager.find_document_entry(*target);
    if (entry == nullptr || !entry->untitled.custom_name) return {"Untitled tab already uses its automatic name", true};
    entry->untitled.custom_name.reset();
    return {"Restored automatic untitled tab name", true, true};
}

}  // namespace quillmark
