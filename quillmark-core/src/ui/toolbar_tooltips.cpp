/*
 * Builds the toolbar tooltip texts, one string per table entry, plus the padding of a tooltip. The
 * index of a text is its row in the table, so moving a row shifts the indexes that callers see.
 */
#include "quillmark/ui/toolbar_tooltips.hpp"

#include <string_view>

namespace quillmark {

std::array<std::string, toolbar_tooltip_count> toolbar_tooltip_texts() {
    struct Entry {
        std::string_view label;
        std::string_view key;  // of the Ctrl chord the text names; empty for none
    };
    static constexpr std::array<Entry, toolbar_tooltip_count> entries = {{
        {"New", "N"},
        {"Open\u2026", "O"},
        {"Save", "S"},
        {"Print", "P"},
        {"Undo", "Z"},
        {"Redo", "Y"},
        {"Cut", "X"},
        {"Copy", "C"},
        {"Paste", "V"},
        {"Find", "F"},
        {"Word wrap", ""},
        {"Read-only mode", ""},
        {"Show all characters", ""},
        {"Zoom out", ""},
        {"Zoom in", ""},
        {"Restore default zoom", ""},
    }};
    std::array<std::string, toolbar_tooltip_count> texts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        texts[i] = std::string(entries[i].label);
        // Save with key S becomes "Save (Ctrl+S)"; Zoom in has an empty key and stays "Zoom in".
        if (!entries[i].key.empty()) texts[i] += " (" + std::string("Ctrl") + "+" + std::string(entries[i].key) + ")";
    }
    return texts;
}

Style style_tooltip_text() { return std::move(Style{}.set_padding_x(7).set_padding_y(4)); }

}  // namespace quillmark
