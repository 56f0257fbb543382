// The Document List page of the right dock: one row per tab of each shown view, grouped by view,
// sorted by tab order, name, extension or path (the choice and the two optional columns are kept
// in the settings), with a selection that follows activation, a context menu over the selected
// rows and "Close view(s)". Window thread only.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "editor/editor_access.hpp"
#include "panels/panel_access.hpp"
#include "quillmark/reactive/signal.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct DocumentListKey {
    DocumentId document = 0;
    SplitPane pane = SplitPane::primary;
    friend bool operator==(const DocumentListKey&, const DocumentListKey&) = default;
};

// "txt" for notes.txt; empty for Makefile, .gitignore and documents without a path.
[[nodiscard]] std::string document_list_extension(const std::optional<std::filesystem::path>& path);
// Every tab of both views in display order (primary group first).
[[nodiscard]] std::vector<DocumentListKey> document_list_rows(EditorAccess editor);
// The distinct documents of the rows, in order of first appearance.
[[nodiscard]] std::vector<DocumentId> collect_selected_document_ids(const std::vector<DocumentListKey>& rows);
// "3 open documents", or "3 documents • 4 visible views" when some document has two tabs.
[[nodiscard]] std::string document_list_summary(DocumentAccess documents);

void set_document_list_sort(SettingsAccess settings, DocumentListSort key);
// A click on the header cell of a column (Name, Ext. or Path): sorts by it, or reverses the sort.
void sort_document_list_by_column(SettingsAccess settings, DocumentListSort column);
void toggle_document_list_flag(SettingsAccess settings, bool extension_column);
void set_document_list_visible(PanelAccess panels, bool shown);

// The page's own state: the selected rows and the Shift-click anchor (never stored).
class DocumentListPanel : public QWidget {
    Q_OBJECT

public:
    DocumentListPanel();
    Signal<std::vector<DocumentListKey>> selection;
    Signal<std::optional<DocumentListKey>> anchor;
};

struct RowModifiers {
    bool shift = false;
    bool ctrl = false;
    bool meta = false;
};
void select_document_list_row(PanelAccess panels, DocumentListKey row, RowModifiers modifiers);
void close_document_list_views(AppState& state, const std::vector<DocumentListKey>& targets);
// The targets of the context menu opened on a row: the selected rows when it is selected.
[[nodiscard]] std::vector<DocumentListKey> document_list_menu_targets(PanelAccess panels, DocumentListKey row);
// Copies the targets' names, or their full paths, to the clipboard, one a line.
void copy_document_list_names(DocumentAccess documents, const std::vector<DocumentListKey>& targets, bool paths);

[[nodiscard]] DocumentListPanel* document_list_panel(WindowAccess window);
void install_document_list(AppState& state);

}  // namespace quillmark::app
