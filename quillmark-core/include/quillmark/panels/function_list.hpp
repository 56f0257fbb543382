// The Function List's rules over one document's outline: which symbols a filter keeps and in
// which order (as outline indices, so rows look their symbol up again when drawn), the symbol
// nearest the caret, the empty states and the texts of a jump. Offsets are bytes, lines
// zero-based; pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark {

enum class FunctionListOrder : std::uint8_t { line = 0, a_z = 1, kind = 2 };
inline constexpr std::size_t function_list_order_count = 3;

// "Line", "A–Z", "Kind" and their tooltips.
[[nodiscard]] std::string_view function_list_order_label(FunctionListOrder order);
[[nodiscard]] std::string_view function_list_order_tooltip(FunctionListOrder order);

// The badge a row shows for its symbol's kind ("ƒ", "m", "C", …).
[[nodiscard]] std::string_view outline_symbol_glyph(OutlineSymbolKind kind);
inline constexpr std::string_view unavailable_symbol_glyph = "?";

// The filter keeps a symbol whose lower-cased name holds the trimmed, lower-cased filter; a blank
// filter keeps all. The kept outline indices in the order's sequence (stable).
[[nodiscard]] std::vector<std::size_t> function_list_entries(std::span<const OutlineSymbol> outline,
                                                             std::string_view filter, FunctionListOrder order);

enum class FunctionListState : std::uint8_t { rows = 0, no_document = 1, no_symbols = 2, no_match = 3 };
// `outline` is none without an active document.
[[nodiscard]] FunctionListState function_list_state(std::optional<std::span<const OutlineSymbol>> outline,
                                                    std::string_view filter);

// The symbol with the greatest start at or before the caret; on equal starts the greater end,
// then the later one in the outline. None when no symbol starts at or before the caret.
[[nodiscard]] std::optional<std::size_t> nearest_outline_symbol(std::span<const OutlineSymbol> outline,
                                                                std::size_t caret);

// "Method parse_header — line 118": what a jump to the symbol reports.
[[nodiscard]] std::string function_list_jump_text(const OutlineSymbol& symbol);
inline constexpr std::string_view symbol_unavailable_text = "Symbol is no longer available";

}  // namespace quillmark
