// Text with its selection written inline, for editing tests and qm-inspect: "‸" is a caret,
// "«…»" a forward selection (anchor at «, caret at »), "»…«" a backward one. Regions come in
// document order; the last one is the main one unless told otherwise. Offsets are bytes of the
// text without the markers.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillmark/editing/edit_values.hpp"

namespace quillmark {

struct MarkedText {
    std::string text;
    Selection selection;
    friend bool operator==(const MarkedText&, const MarkedText&) = default;
};

// Refuses markers that do not pair up ("malformed selection markup").
[[nodiscard]] std::expected<MarkedText, std::string> parse_selection_markup(std::string_view marked);

// The regions are printed in document order; regions past the text are left out.
[[nodiscard]] std::string print_selection_markup(std::string_view text, const Selection& selection);

// The main region's position once the regions are in document order.
[[nodiscard]] std::size_t main_in_document_order(const Selection& selection);

}  // namespace quillmark
