// What the main window shows of its active document besides the document itself: the window
// title and the three status bar cells. Each function reads the signals that say when its text
// changes (active document, document state, caret, split, settings, status text), so an effect
// built on it follows them. The cells are computed over the rope and the selection ranges, never
// over a copy of the whole text. Window thread only.
#pragma once

#include <string>

#include "window_core/app_state.hpp"

namespace quillmark::app {

// "Quillmark" (and the -titleAdd text) without a document; else "*" when modified, the path or
// the name, and " — Quillmark".
[[nodiscard]] std::string window_title_text(DocumentAccess documents, const Settings& settings);

struct StatusCellTexts {
    std::string path, main, right;
    // The end of the main cell that names the outcome of the last command (empty without one).
    std::string main_tail;
};

// The path cell, the main cell of the active pane's editor and the view-options cell.
[[nodiscard]] StatusCellTexts status_cell_texts(DocumentAccess documents, const Settings& settings);

}  // namespace quillmark::app
