// What every syntax analysis keeps, whatever the text: spans non-empty, within the text and in
// order; folds over more than one line, within the text and in order of their lines; outline
// symbols named, within the text and in order. The syntax tests and the syntax fuzz target check
// their analyses with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark::testing {

// The first property the analysis of a text of `text_size` bytes breaks, or nothing.
inline std::optional<std::string> broken_analysis_invariant(const SyntaxAnalysis& analysis, std::size_t text_size) {
    const auto at = [](std::string_view what, std::size_t i) { return std::string(what) + " " + std::to_string(i); };
    for (std::size_t i = 0; i < analysis.highlights.size(); ++i) {
        const auto& span = analysis.highlights[i];
        if (span.start >= span.end) return at("empty span", i);
        if (span.end > text_size) return at("span past the text", i);
        if (i > 0 &&
            std::tie(span.start, span.end) < std::tie(analysis.highlights[i - 1].start, analysis.highlights[i - 1].end))
            return at("span out of order", i);
    }
    for (std::size_t i = 0; i < analysis.folds.size(); ++i) {
        const auto& fold = analysis.folds[i];
        if (fold.start_line >= fold.end_line) return at("fold within one line", i);
        if (fold.start_byte > fold.end_byte) return at("fold ending before its start", i);
        if (fold.end_byte > text_size) return at("fold past the text", i);
        if (i > 0 && std::tie(fold.start_line, fold.end_line) <
                         std::tie(analysis.folds[i - 1].start_line, analysis.folds[i - 1].end_line))
            return at("fold out of order", i);
    }
    for (std::size_t i = 0; i < analysis.outline.size(); ++i) {
        const auto& symbol = analysis.outline[i];
        if (symbol.name.empty()) return at("symbol without a name", i);
        if (symbol.start > symbol.end) return at("symbol ending before its start", i);
        if (symbol.end > text_size) return at("symbol past the text", i);
        if (i > 0 &&
            std::tie(symbol.start, symbol.end) < std::tie(analysis.outline[i - 1].start, analysis.outline[i - 1].end))
            return at("symbol out of order", i);
    }
    return std::nullopt;
}

}  // namespace quillmark::testing
