/*
 * Supplies the placeholder texts that panels show when they have nothing to list. One constant
 * table ties a panel's name and enum value to an array of its states. One lookup goes from a panel
 * and a state number, counted from 1, to a copy of that state; the other goes from a name to the
 * enum value. Both scan the table from the top and answer nullopt when nothing matches.
 */
#include "quillmark/panels/panel_empty_state.hpp"

#include <array>
#include <span>

namespace quillmark {

namespace {

using State = PanelEmptyState;
constexpr std::optional<std::string_view> no_button;

// A state's number is its position here plus one, so "No matching symbols" is state 3. Reordering
// or inserting entries changes what callers get for a number they already use; the same holds for
// the arrays below.
constexpr std::array function_list_states = {
    State{"{ }", "No active document", "Open or select a document to browse symbols.", no_button},
    State{"{ }", "No symbols in this document", "Add declarations or choose a supported language.", no_button},
    State{"{ }", "No matching symbols", "Clear the filter to show every symbol.", "Clear filter"},
};
constexpr std::array document_map_states = {
    State{"≡", "Document map is empty", "Start typing to build a navigable overview.", no_button},
    State{"≡", "No active document", "Open or select a document to preview its map.", no_button},
};
constexpr std::array markdown_preview_states = {
    State{"#", "Nothing to preview", "Start writing Markdown to render a live preview.", no_button},
    State{"#", "No active document", "Open or select a document to preview Markdown.", no_button},
};
constexpr std::array clipboard_history_states = {
    State{"", "Clipboard History is empty", "Copy, cut, or paste text to add a session entry.", no_button},
    State{"", "Clipboard capture is paused", "Resume capture after copying private text.", no_button},
};
constexpr std::array command_output_states = {
    State{"…", "Command is running", "Captured stdout and stderr will appear here.", "Open Run…"},
    State{">_", "No command output", "Run a saved command to capture stdout and stderr here.", "Open Run…"},
};
constexpr std::array search_results_states = {
    State{"⌕", "No search results yet", "Run Find All to collect navigable matches here.", "Open Find…"},
    State{"⌕", "No matches found", "Adjust the search text or options, then try again.", "Edit search…"},
    State{"⌕", "Search operation complete", "Review the summary above or adjust the search options.", "Open Replace…"},
};
constexpr std::array folder_as_workspace_states = {
    State{"▱", "No folder open", "Add a folder to browse and quick-open files.", "Add folder…"},
    State{"…", "Indexing workspace", "Files will appear as indexing completes.", no_button},
    State{"⌕", "No matching files", "Try a shorter name or clear the quick-open filter.", "Clear filter"},
    State{"▱", "Workspace is unavailable", "Refresh the workspace or choose another folder.", "Refresh"},
};
constexpr std::array plugin_admin_states = {
    State{"◇", "No plugins installed",
          "Open the plugins folder to add a manifest and WebAssembly module, then reload discovery.", no_button},
    State{"↖", "Select a plugin", "Choose an installed plugin to review its commands, capabilities, and location.",
          no_button},
};

struct PanelRow {
    std::string_view name;
    EmptyStatePanel panel;
    // Views one of the constant arrays above, so a row owns nothing and arrays of different
    // lengths fit the same row type.
    std::span<const State> states;  // state 1 first
};

// The size is written out: a ninth row would not compile, but a missing one would leave a blank
// row that matches an empty name.
constexpr std::array<PanelRow, 8> panels = {{
    {"function-list", EmptyStatePanel::function_list, function_list_states},
    {"document-map", EmptyStatePanel::document_map, document_map_states},
    {"markdown-preview", EmptyStatePanel::markdown_preview, markdown_preview_states},
    {"clipboard-history", EmptyStatePanel::clipboard_history, clipboard_history_states},
    {"command-output", EmptyStatePanel::command_output, command_output_states},
    {"search-results", EmptyStatePanel::search_results, search_results_states},
    {"folder-as-workspace", EmptyStatePanel::folder_as_workspace, folder_as_workspace_states},
    {"plugin-admin", EmptyStatePanel::plugin_admin, plugin_admin_states},
}};

}  // namespace

std::optional<PanelEmptyState> panel_empty_state(EmptyStatePanel panel, std::uint8_t state) {
    for (const PanelRow& row : panels) {
        if (row.panel != panel) continue;
        // Zero has to be refused before the subtraction below, which would otherwise wrap to a
        // huge index. With the two command-output states, 1 and 2 are valid while 0 and 3 give
        // nullopt.
        if (state == 0 || state > row.states.size()) return std::nullopt;
        return row.states[state - 1];
    }
    // Reached for an enum value that has no row in the table.
    return std::nullopt;
}

std::optional<EmptyStatePanel> empty_state_panel_named(std::string_view name) {
    for (const PanelRow& row : panels) {
        // The match is exact and case-sensitive: "document-map" is found, "Document-Map" is not.
        if (row.name == name) return row.panel;
    }
    return std::nullopt;
}

}  // namespace quillmark
