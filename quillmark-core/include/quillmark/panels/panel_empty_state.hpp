// What each docked panel (and the Plugin Admin list) shows when it has nothing to list: a glyph,
// a title, a sentence and sometimes a button, by the panel's state number. State 0 means the
// panel has content and has no empty state. One table for every panel; pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark {

enum class EmptyStatePanel : std::uint8_t {
    function_list,
    document_map,
    markdown_preview,
    clipboard_history,  // 1 capturing, 2 paused
    command_output,     // 1 a command is running, 2 idle
    search_results,
    folder_as_workspace,
    plugin_admin,
};

struct PanelEmptyState {
    std::string_view glyph;  // empty where the panel draws none
    std::string_view title;
    std::string_view body;
    std::optional<std::string_view> button;
};

// None for state 0 and for states the panel does not have.
[[nodiscard]] std::optional<PanelEmptyState> panel_empty_state(EmptyStatePanel panel, std::uint8_t state);

// "function-list", "document-map", … (the panel names of the inspection tool).
[[nodiscard]] std::optional<EmptyStatePanel> empty_state_panel_named(std::string_view name);

}  // namespace quillmark
