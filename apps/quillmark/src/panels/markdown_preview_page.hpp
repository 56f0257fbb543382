// The side panel's Preview page: the active document rendered as Markdown reading text, 180 ms
// after the last change while the page is shown (hiding it cancels a waiting render), the render
// itself on the quillmark-markdown worker so typing never waits for a parse; the custom CSS field
// and the HTML export. Window thread only.
#pragma once

#include <QWidget>

#include <string>

#include "panels/panel_access.hpp"
#include "widgets/dock_pages.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Builds the page into the dock and starts its worker (once, with the side panel).
void build_markdown_preview_page(AppState& state, QWidget& dock);

// "Export HTML…": renders the active document with the page's custom CSS and the theme, asks
// where to write it and writes it; every outcome is the page's status line.
void export_markdown_html(PanelAccess panels, FileCommandState& files);

// The page's custom CSS and status line (for the export and for tests).
void set_markdown_custom_css(WindowAccess window, std::string css);
[[nodiscard]] std::string markdown_preview_status(WindowAccess window);

}  // namespace quillmark::app
