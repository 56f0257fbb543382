// The reactive half of the application state: the cells that the main window's views read and
// its commands write, created once with their start values when the root view is built. A
// cell joins when a view or command that reads it does. Window thread only; a window member
// holds the open dialog's window.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/documents/document_names.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/editing/list_orderings.hpp"
#include "quillmark/panels/function_list.hpp"
#include "quillmark/panels/side_panel.hpp"
#include "quillmark/preference_pages/preference_pages.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/settings/settings.hpp"
#include "quillmark/startup/command_line.hpp"
#include "quillmark/startup/window_mode.hpp"

namespace quillmark::app {

using WindowSignal = Signal<QPointer<QWidget>>;
using Flag = Signal<bool>;
using Counter = Signal<std::uint64_t>;
using Text = Signal<std::string>;

struct RectF {
    double left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

struct PaneDocument {
    DocumentId document = 0;
    SplitPane pane = SplitPane::primary;
    friend bool operator==(const PaneDocument&, const PaneDocument&) = default;
};

struct EditorEditFacts {
    bool has_selection = false;
    friend bool operator==(const EditorEditFacts&, const EditorEditFacts&) = default;
};

struct AppSignals {
    // Revisions, bumped by one per change.
    Counter editor_revision, settings_revision;
    // Advanced after the revision by the preference changes that views re-read as a whole.
    Counter settings_trigger;
    // Bumped after a command changes a document's text, caret, folds, language or display options.
    Counter editor_state_trigger;
    // Bumped when a document's analysis is applied: its colours, folds and outline changed, and
    // nothing that a session or a recovery snapshot keeps.
    Counter syntax_revision;
    // What the active editor's selection and undo stack allow, as its view last reported them.
    Signal<EditorEditFacts> active_editor_edit_facts;
    // Bumped when the active pane's editor moves its caret or selection or changes its text.
    Counter caret_revision;

    // The tool windows, while open; searched in this order for the owner of a native dialog.
    WindowSignal run_window, agent_plan_window, alert_window, page_setup_window, style_configurator_window,
        preferences_window, go_to_window, windows_dialog_window, summary_window, about_window, debug_info_window,
        plugin_admin_window, plugin_result_window, run_macro_window, save_macro_window, modify_macro_window,
        shortcut_mapper_window, column_editor_window, context_menu_window, find_window;
    // The Go To window's mode (offset when set; kept for the run), input, message line and open flag.
    Flag go_to_offset_mode, go_to_dialog_open;
    Text go_to_input, go_to_message;
    // The Windows dialog's selection, Shift-click anchor and sort column; they outlive the window
    // for the run.
    Signal<std::vector<DocumentId>> windows_dialog_selection;
    Signal<std::optional<DocumentId>> windows_dialog_anchor;
    Signal<WindowsDialogColumn> windows_dialog_sort{WindowsDialogColumn::name};
    Flag windows_dialog_descending;
    WindowSignal command_line_window;
    // Set while the Shortcut Mapper is open: the table's chords run no command.
    Flag shortcut_mapper_open;
    // The Shortcut Mapper's draft chord texts by command id, filter, selected row, binding field
    // and last message; reset by every opening.
    std::array<Text, shortcut_command_count> shortcut_drafts;
    Text shortcut_filter, shortcut_binding, shortcut_mapper_message;
    Signal<std::size_t> selected_shortcut_index;
    // The context-menu editor's draft, selected row, drop-down choice and last message.
    Signal<std::vector<ContextMenuItemKind>> popup_menu_draft;
    Signal<std::optional<std::size_t>> popup_menu_selected_row;
    Text popup_menu_choice{"Cut"}, popup_menu_message;

    // Documents, tabs and split views.
    Signal<std::int8_t> editor_zoom;
    Signal<std::optional<DocumentId>> active_document;
    Signal<std::vector<DocumentId>> tab_history;  // most recently used first
    Flag document_switcher_open;
    Signal<std::vector<DocumentId>> document_switch_order;
    Counter document_switch_index;
    Signal<std::optional<PaneDocument>> peeked_tab;
    Signal<RectF> peek_anchor_rect;  // the peeked tab, in window coordinates
    Signal<SplitLayout> split_layout;
    Signal<double> split_ratio{0.5};

    // Window and status.
    Flag always_on_top, tab_bar_hidden;
    // What the window title ends with (the launch's -titleAdd), none for the plain title.
    Signal<std::optional<std::string>> title_suffix;
    Signal<WindowMode> window_mode{WindowMode::normal};
    Flag synchronize_vertical_scrolling, synchronize_horizontal_scrolling;
    Text status_text{"Ready"};

    // Bottom dock: the Search Results and the command output, and the page selected.
    Flag search_results_shown, command_output_shown;
    Signal<BottomPanelTab> bottom_panel_page{BottomPanelTab::results};
    Signal<std::uint16_t> bottom_dock_height{260};

    // Left dock.
    Flag workspace_panel_shown, left_dock_project_page;
    std::array<Flag, 3> project_panel_shown;
    Signal<std::uint16_t> left_dock_width{320};

    // Right dock.
    Flag document_list_shown, function_list_shown, document_map_shown, markdown_preview_shown, character_panel_shown,
        clipboard_history_shown;
    Signal<std::uint16_t> right_dock_width{380};
    // The selected side page and which pages have their views built yet.
    Signal<SidePanelTab> side_panel_page{SidePanelTab::documents};
    Signal<SidePanelFlags> side_pages_built;
    // The Function List's filter text, order and caret following.
    Text function_list_filter;
    Signal<FunctionListOrder> function_list_order{FunctionListOrder::line};
    Flag function_list_follow{true};
};

struct SignalStart {
    const Settings& settings;
    const LaunchOptions& options;
    std::optional<std::string> startup_status;  // the profile's or the hand-off's notice of start-up
};

// Builds every cell with its start value (the settings and launch options included).
[[nodiscard]] std::unique_ptr<AppSignals> make_app_signals(const SignalStart& start);

// The window members of the dialogs that keep the keyboard focus while open.
[[nodiscard]] bool focus_held_by_dialog(const AppSignals& cells);

}  // namespace quillmark::app
