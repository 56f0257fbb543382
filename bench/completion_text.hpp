// The text the word-completion benchmarks complete in: many distinct words up to the completion
// scan's byte limit, ending in a prefix.
#pragma once

#include <cstddef>
#include <string>

#include "quillmark/editing/completion_lists.hpp"

namespace quillmark::bench {

inline std::string completion_document_text() {
    std::string text;
    std::size_t n = 0;
    while (text.size() < word_completion_byte_limit) {
        text += "value" + std::to_string(n % 30'000) + " = compute_total(item_" + std::to_string(n % 977) +
                ", 42); // note\n";
        ++n;
    }
    text += "val";
    return text;
}

}  // namespace quillmark::bench
