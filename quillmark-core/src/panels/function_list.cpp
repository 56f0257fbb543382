#include "quillmark/panels/function_list.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

constexpr std::uint64_t each_byte(std::uint8_t value) { return 0x0101010101010101ull * value; }

// ASCII letters A–Z of eight ASCII bytes made lower case at once: a byte gets its high bit from
// the first sum when it is at least 'A' and from the second when it is above 'Z' (no byte
// carries into the next, all being below 0x80).
std::uint64_t lower_ascii_word(std::uint64_t word) {
    const std::uint64_t from_a = word + each_byte(0x80 - 'A');
    const std::uint64_t past_z = word + each_byte(0x80 - 'Z' - 1);
    return word | (((from_a ^ past_z) & each_byte(0x80)) >> 2);
}

// Lower-cases into `out`, reusing its storage: the filter runs per keystroke over every name, and
// most names are ASCII, for which full case mapping is plain byte mapping, eight bytes at a time.
// Any other byte sends the name to full case mapping.
void lower_into(std::string_view text, std::string& out) {
    out.resize(text.size());
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if (word & each_byte(0x80)) {
            out = unicode_lower(text);
            return;
        }
        word = lower_ascii_word(word);
        std::memcpy(out.data() + i, &word, 8);
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            out = unicode_lower(text);
            return;
        }
        out[i] = static_cast<char>(c - 'A' < 26u ? c + 32 : c);
    }
}

std::string lowered(std::string_view text) {
    std::string out;
    lower_into(text, out);
    return out;
}

bool less_bytewise(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

std::string_view function_list_order_label(FunctionListOrder order) {
    static constexpr std::array<std::string_view, function_list_order_count> labels = {"Line", "A–Z", "Kind"};
    return labels[std::min<std::size_t>(static_cast<std::size_t>(order), 2)];
}

std::string_view function_list_order_tooltip(FunctionListOrder order) {
    static constexpr std::array<std::string_view, function_list_order_count> tips = {
        "Keep symbols in source order", "Sort symbols alphabetically", "Group symbols by kind"};
    return tips[std::min<std::size_t>(static_cast<std::size_t>(order), 2)];
}

std::string_view outline_symbol_glyph(OutlineSymbolKind kind) {
    static constexpr std::array<std::string_view, outline_symbol_kind_count> glyphs = {
        "ƒ", "m", "C", "S", "E", "T", "M", "K", "Y", "!", "#", "<>", ".", "I", "H", "▰", "§", "▶", "◆"};
    const auto index = static_cast<std::size_t>(kind);
    return index < glyphs.size() ? glyphs[index] : unavailable_symbol_glyph;
}

std::vector<std::size_t> function_list_entries(std::span<const OutlineSymbol> outline, std::string_view filter,
                                               FunctionListOrder order) {
    const std::string needle = lowered(trim_unicode(filter));
    std::vector<std::size_t> kept;
    if (needle.empty()) {
        kept.resize(outline.size());
        for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    } else {
        std::string name;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            lower_into(outline[i].name, name);
            if (name.find(needle) != std::string::npos) kept.push_back(i);
        }
    }
    if (order == FunctionListOrder::line || kept.size() < 2) return kept;

    // The keys once per kept symbol, not once per comparison.
    struct Key {
        std::string name;
        std::string_view kind;
        std::size_t line = 0;
        std::size_t index = 0;
    };
    std::vector<Key> keys;
    keys.reserve(kept.size());
    for (const std::size_t i : kept) {
        const OutlineSymbol& symbol = outline[i];
        keys.push_back({lowered(symbol.name), outline_symbol_kind_label(symbol.kind), symbol.line, i});
    }
    const bool by_kind = order == FunctionListOrder::kind;
    std::ranges::stable_sort(keys, [by_kind](const Key& a, const Key& b) {
        if (by_kind && a.kind != b.kind) return less_bytewise(a.kind, b.kind);
        if (a.name != b.name) return less_bytewise(a.name, b.name);
        return a.line < b.line;
    });
    for (std::size_t k = 0; k < keys.size(); ++k) kept[k] = keys[k].index;
    return kept;
}

FunctionListState function_list_state(std::optional<std::span<const OutlineSymbol>> outline, std::string_view filter) {
    if (!outline) return FunctionListState::no_document;
    if (outline->empty()) return FunctionListState::no_symbols;
    const std::string needle = lowered(trim_unicode(filter));
    if (needle.empty()) return FunctionListState::rows;
    std::string name;
    for (const OutlineSymbol& symbol : *outline) {
        lower_into(symbol.name, name);
        if (name.find(needle) != std::string::npos) return FunctionListState::rows;
    }
    return FunctionListState::no_match;
}

std::optional<std::size_t> nearest_outline_symbol(std::span<const OutlineSymbol> outline, std::size_t caret) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const OutlineSymbol& symbol = outline[i];
        if (symbol.start > caret) continue;
        if (!best) {
            best = i;
            continue;
        }
        const OutlineSymbol& chosen = outline[*best];
        // Later entries win ties, so >= on the end.
        if (symbol.start > chosen.start || (symbol.start == chosen.start && symbol.end >= chosen.end)) best = i;
    }
    return best;
}

std::string function_list_jump_text(const OutlineSymbol& symbol) {
    return fmt::format("{} {} — line {}", outline_symbol_kind_label(symbol.kind), symbol.name, symbol.line + 1);
}

}  // namespace quillmark
