// Runs an editing transform on marked-up text and prints the result in the same markup, so a
// test case reads as input, command and expected text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "quillmark/editing/edit_values.hpp"
#include "quillmark/editing/selection_markup.hpp"

namespace quillmark::testing_support {

struct MarkedResult {
    std::string text;    // the result in markup, or the input unchanged on a refusal
    std::string status;  // the status or refusal text
};

inline MarkedResult run_marked(std::string_view marked,
                               const std::function<EditResult(const TextSource&, const Selection&)>& transform) {
    const auto input = parse_selection_markup(marked);
    if (!input) {
        ADD_FAILURE() << "bad markup in test: " << marked;
        return {};
    }
    const EditResult result = transform(TextSource(input->text), input->selection);
    if (!result) return {std::string(marked), result.error()};
    const std::string text = apply_text_edits(input->text, result->edits);
    return {print_selection_markup(text, result->selection), result->status};
}

}  // namespace quillmark::testing_support
