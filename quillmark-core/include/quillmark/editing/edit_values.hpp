// The values every editing transform answers with: the replacements of a text snapshot, the
// selection afterwards and the status text, or a refusal text. Offsets are bytes into the text
// before the edit; replacements never overlap and come in ascending order. The window applies
// an outcome as one undo step; the core never edits a document itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/text/text_source.hpp"

namespace quillmark {

struct TextEdit {
    std::size_t start = 0;
    std::size_t end = 0;  // [start, end) of the old text is replaced by `text`
    std::string text;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// A caret when anchor == caret; made backwards when the anchor lies after the caret.
struct SelectionRegion {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    [[nodiscard]] std::size_t lower() const { return anchor < caret ? anchor : caret; }
    [[nodiscard]] std::size_t upper() const { return anchor < caret ? caret : anchor; }
    [[nodiscard]] bool empty() const { return anchor == caret; }
    [[nodiscard]] bool backward() const { return anchor > caret; }
    friend bool operator==(const SelectionRegion&, const SelectionRegion&) = default;
};

struct Selection {
    std::vector<SelectionRegion> regions;  // in selection order
    std::size_t main = 0;                  // index into regions
    friend bool operator==(const Selection&, const Selection&) = default;
};

[[nodiscard]] Selection single_region(std::size_t anchor, std::size_t caret);

struct EditOutcome {
    std::vector<TextEdit> edits;  // empty when nothing changes
    Selection selection;          // the selection after the edits
    std::string status;
    friend bool operator==(const EditOutcome&, const EditOutcome&) = default;
};

// A refusal is its status text; the document stays unchanged.
using EditResult = std::expected<EditOutcome, std::string>;

// " — no changes needed" follows a command's label when its result equals the text.
inline constexpr std::string_view no_changes_suffix = " \u2014 no changes needed";

// "1 line", "3 lines": the word takes "s" unless the count is 1.
[[nodiscard]] std::string counted(std::size_t count, std::string_view word);

// The regions' indices ordered by lower end (stable).
[[nodiscard]] std::vector<std::size_t> regions_by_lower_end(std::span<const SelectionRegion> regions);

// The shared region checks in lower-end order: every upper end within the text, both ends on
// character boundaries, no region starting before the previous one ends (touching passes).
[[nodiscard]] bool regions_are_valid(const TextSource& text, std::span<const SelectionRegion> regions);

// The text with the edits applied (edits ascending and disjoint).
[[nodiscard]] std::string apply_text_edits(std::string_view text, std::span<const TextEdit> edits);

// Where an old offset lands once the edits are applied: after an insertion at it, at the start of
// a range that removes it, shifted by the edits wholly before it.
[[nodiscard]] std::size_t map_offset_through(std::span<const TextEdit> edits, std::size_t offset);

// What replaces one non-empty region's text: a new text, none to leave the region as it is, or a
// refusal that ends the whole command.
using RegionReplacer =
    std::function<std::expected<std::optional<std::string>, std::string>(std::size_t index, const std::string& old)>;

// Walks the regions in lower-end order with a running length change: a caret stays a caret, a
// replaced region covers its new text in its old direction, a kept region keeps its text. The
// outcome has no status; `replaced` counts the regions that changed.
[[nodiscard]] std::expected<EditOutcome, std::string> replace_each_region(const TextSource& text,
                                                                          const Selection& selection,
                                                                          const RegionReplacer& replace,
                                                                          std::size_t& replaced);

}  // namespace quillmark
