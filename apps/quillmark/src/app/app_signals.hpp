// The reactive half of the application state: every cell that the main window's views read
// and its commands write, created once with its start value when the root view is built.
// Window thread only. Members of subsystems whose records do not exist yet hold `std::any`
// until their subsystem gives them a type; a window member holds the open dialog's window.
#pragma once

#include <QPointer>
#include <QWidget>

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/documents/document_names.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/preferences/shortcuts.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/settings/settings.hpp"
#include "quillmark/startup/command_line.hpp"
#include "quillmark/startup/window_mode.hpp"

namespace quillmark::app {

using WindowSignal = Signal<QPointer<QWidget>>;
using Flag = Signal<bool>;
using Code = Signal<std::uint8_t>;
using Counter = Signal<std::uint64_t>;
using Text = Signal<std::string>;
using Opaque = Signal<std::any>;

// Each element is a signal of its own, so one entry is written without replacing the whole array.
template <std::size_t N>
using Texts = std::array<Text, N>;
template <std::size_t N>
using Flags = std::array<Flag, N>;

// Holds edges, not an origin and a size: the width is right - left. Equality compares the doubles
// exactly, without a tolerance.
struct RectF {
    double left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// Names a document together with the pane it is in, so the same document in two panes gives two
// unequal values.
struct PaneDocument {
    DocumentId document = 0;
    SplitPane pane = SplitPane::primary;
    friend bool operator==(const PaneDocument&, const PaneDocument&) = default;
};

// The default mode of 1 means enabled with a "when" of 0; make_app_signals replaces the whole
// value with the one from the settings.
struct FindTransparency {
    // Read the parts back with mode & 0xFF and mode >> 8; 257 is enabled with a "when" of 1.
    std::uint16_t mode = 1;  // byte 0: enabled, byte 1: when
    std::uint8_t alpha = 150;
    friend bool operator==(const FindTransparency&, const FindTransparency&) = default;
};

// Equality covers all three fields, and row_height is compared exactly.
struct PopupMetrics {
    std::uint64_t first = 0, second = 0;
    double row_height = 18.0;
    friend bool operator==(const PopupMetrics&, const PopupMetrics&) = default;
};

// An initializer in braces is the start value of its cell unless make_app_signals sets another.
// When a dialog is destroyed, the QPointer in its window cell turns null in place; that is not a
// write to the signal, so code that must react to the closing needs a write of its own.
struct AppSignals {
    // Indexed like shortcut_commands and filled with each command's default chord.
    std::array<Text, shortcut_command_count> shortcut_chord_texts;

    Texts<3> aux_texts_a, aux_texts_b;
    std::array<Opaque, 2> aux_pairs_a, aux_pairs_b;

    // The revision counts matter by their change, not their size. KeyDispatchState::table compares
    // settings_revision with the one it compiled for, so a change of the settings without a bump
    // leaves the old chords in force.
    Counter editor_revision, aux_revision, settings_revision;
    // Bumped after a command changes a document's text, caret, folds, language or display options.
    Counter editor_state_trigger;
    // Bumped when the active pane's editor moves its caret or selection or changes its text.
    Counter caret_revision;

    // One of the four window cells read by focus_held_by_dialog, with the style configurator, the
    // context menu and the windows dialog.
    WindowSignal preferences_window;
    Flag preferences_flag;
    Code preferences_page{255};

    WindowSignal style_configurator_window;
    Code style_language{27}, style_token_group{1};
    Flag style_entry_found;
    // Colours and size in this group are held as text, so the type does not rule out a string that
    // is no colour or no number; parse before use.
    Text style_foreground_text{"#8135A8"};
    Flag style_color_flag;
    Text style_background_text{"#FFFFFF"};
    Flag style_bold, style_italic, style_underline, style_font_flag;
    Text style_font_text{"Consolas"};
    Flag style_size_flag;
    Text style_size_text{"15"};
    Text style_message;

    WindowSignal context_menu_window;
    Opaque context_menu_items, context_menu_selection;
    Text context_menu_palette_choice{"Cut"};
    Text context_menu_filter;

    // Signed, so it can hold steps below zero; the type limits it to -128 through 127.
    Signal<std::int8_t> editor_zoom;
    // An empty optional means no document. Document id 0 is a value of its own and must not be
    // used as a test for none.
    Signal<std::optional<DocumentId>> active_document;
    Signal<std::vector<DocumentId>> tab_history;
    Flag document_switch_flag;
    Signal<std::vector<DocumentId>> document_switch_order;
    Counter document_switch_index;
    // Carries the pane as well as the document, because a document id alone does not tell which
    // pane's tab is meant.
    Signal<std::optional<PaneDocument>> peeked_tab;
    Signal<RectF> peek_anchor_rect, root_rect;
    Signal<SplitLayout> split_layout;
    // Starts at an even split.
    Signal<double> split_ratio{0.5};

    // always_on_top starts true if either the preference or the launch option asks for it;
    // tab_bar_hidden comes from the launch option alone.
    Flag always_on_top, tab_bar_hidden;
    Signal<WindowMode> window_mode{WindowMode::normal};
    // Flag a is vertical and flag b is horizontal, as make_app_signals fills them.
    Flag interface_flag_a, interface_flag_b;  // the two scroll-synchronisation preferences
    // A start-up notice replaces this default; set_ui_language later writes the translated word
    // after a successful save.
    Text status_text{"Ready"};
    Flag status_flag;
    Counter status_counter;

    // Find dialog and searching.
    Flag find_panel_shown;
    WindowSignal find_window;
    Counter find_dialog_counter;
    Flag find_dialog_flag_b;
    Signal<FindTransparency> find_transparency;
    Code find_dialog_page;
    Text find_text;
    Opaque find_text_list;
    Text replace_text;
    // Both lists start from the saved search history. A change to these cells does not by itself
    // reach the settings.
    Signal<std::vector<std::string>> find_history, replace_history;
    Flags<2> list_popup_shown;
    // Same length as list_popup_shown, so one index serves both. The optional keeps row 0 apart
    // from no selection.
    std::array<Signal<std::optional<std::size_t>>, 2> list_popup_selection;
    Code find_mode;
    Flag find_option_1, find_option_2, find_option_3{true}, find_option_4, find_option_5, find_option_6;
    Opaque find_last_range;
    Flag find_option_7{true};
    Opaque find_last_match;
    Flag incremental_search_shown;
    Text incremental_search_text;
    Opaque incremental_matches, incremental_state, incremental_shared, incremental_request;
    Counter incremental_generation;
    Text incremental_hint{"Type to search"};
    Flag incremental_flag;
    Signal<std::uint16_t> incremental_value;
    Flag search_results_shown;
    Code search_results_code;
    // Replaced at start by the height in the settings, like the widths of the left and right
    // docks; the number here is what a bare AppSignals has.
    Signal<std::uint16_t> bottom_dock_height{260};
    Counter search_results_revision;
    Opaque search_results, search_results_selection, search_results_state;
    Flag search_results_flag;
    Signal<double> search_results_number{30.0};
    Opaque search_results_focus;
    Text search_results_hint{"Use arrow keys to navigate Search Results"};
    Flag go_to_flag;
    WindowSignal go_to_window;
    Flag go_to_flag_b;
    Texts<2> go_to_texts;
    Text file_search_folder;
    // Patterns separated by semicolons. Unlike the filters below, this start value is not taken
    // from the settings.
    Text file_search_types{"*.txt;*.md;*.rs;*.toml;*.json;*.py;*.js;*.xml;*.yaml;*.yml;*.log"};
    // Starts with the excluded folders of the settings, so these entries leave folders out,
    // whereas the types above are file patterns.
    Text file_search_filters;
    Flag file_search_respect_gitignore, file_search_skip_binary;
    Flag file_search_flag{true}, file_search_busy;
    Text file_search_status{"Not running"};
    WindowSignal replace_all_open_window, replace_in_files_window, save_modification_window, save_all_window,
        replace_tabs_window;
    // Each request cell belongs to the window cell of the same name above. The std::any is untyped
    // here, so reader and writer must agree on the exact type: a std::any_cast to another type
    // throws, or gives null in its pointer form.
    Opaque replace_all_open_request, replace_in_files_request, save_modification_request, save_all_request,
        replace_tabs_request;
    Flags<3> search_flags_c{Flag{true}, Flag{true}, Flag{true}};

    // Left dock.
    Flag workspace_panel_shown, left_dock_project_page;
    Signal<std::uint16_t> left_dock_width{320};
    Text workspace_text;
    Counter workspace_revision;
    Opaque workspace_tree;
    Flag workspace_flag;
    Text workspace_status_text{"No folder open"};
    // Indexed 0 to 2; the same index is used by project_panel_visible in the settings and by
    // active_project_panel.
    Flags<3> project_panel_shown;
    // active_project_panel is an index despite its Counter type. make_app_signals limits it to 2,
    // and later writers must keep to that range as well.
    Counter active_project_panel, project_revision;
    Opaque project_selection;
    Text project_text;
    WindowSignal project_changes_window, reload_project_window, remove_project_item_window, unsaved_project_window;
    Opaque project_changes_request, reload_project_request, remove_project_item_request, unsaved_project_request;
    Code project_changes_choice{2};

    // Right dock.
    Flag function_list_shown;
    Text side_text_a;
    Code side_code_a;
    // The document map flag is restored from the settings, while the markdown preview and
    // character panel flags start at their defaults.
    Flag side_flag_a{true}, document_map_shown, markdown_preview_shown, character_panel_shown;
    Text character_panel_text;
    Opaque character_panel_items;
    Flag clipboard_history_shown;
    Counter clipboard_revision, clipboard_history_counter;
    Text side_text_b;
    Flag side_flag_b;
    Text side_text_c;
    Flag document_list_shown;
    // Page numbers as chosen at start: 0 document list, 1 function list, 2 document map, 3
    // markdown preview, 4 character panel, 5 clipboard history.
    Code side_panel_page;
    Signal<std::uint16_t> right_dock_width{380};
    // Holds the numeric value of the sort setting's enum, so renumbering that enum changes the
    // meaning of this cell.
    Code document_list_sort;
    // Option a is showing the extension and option b showing the path. Both defaults are
    // overwritten from the settings.
    Flag document_list_descending, document_list_option_a{true}, document_list_option_b{true};
    Opaque document_list_state;
    Signal<std::optional<PaneDocument>> document_list_selection;
    Opaque document_list_record;

    // Tool windows.
    Signal<std::optional<DocumentId>> tool_document;
    WindowSignal windows_dialog_window, summary_window, about_window, software_updates_window;
    Opaque update_state;
    WindowSignal debug_info_window, command_line_window, plugin_admin_window;
    Opaque plugin_admin_state;
    WindowSignal sftp_window;
    Opaque sftp_selected_profile;
    // The port is text like the other fields and needs parsing and a range check before it is used
    // as a number.
    Text sftp_field_1, sftp_field_2, sftp_port{"22"}, sftp_field_3, sftp_root{"/"}, sftp_remote_path, sftp_field_4,
        sftp_field_5, sftp_field_6;
    Opaque sftp_choice;
    Text sftp_field_7;
    WindowSignal plugin_result_window, agent_plan_window, alert_window;
    Opaque plugin_result, agent_plan, alert;
    WindowSignal page_setup_window;
    Code page_setup_code;
    Flag page_setup_flag;
    // Margins, font size and tab width are kept as text, so each must be parsed before it can be
    // used in a calculation.
    Texts<4> page_margin_texts{Text{"18"}, Text{"18"}, Text{"18"}, Text{"18"}};
    Text page_font_size_text{"10"}, page_tab_width_text{"4"};
    Flag page_option_a, page_option_b{true};
    // These hold the $(...) placeholders themselves, not the text they stand for.
    Text page_header_text{"$(FILE_NAME)"}, page_footer_text{"Page $(PAGE) of $(TOTAL_PAGES)"}, page_message;
    Code page_choice;
    Flag selection_flag;
    Counter selection_counter;
    WindowSignal run_macro_window;
    Text run_macro_choice{"Current recorded macro"};
    Flag run_macro_flag;
    // The repeat count is text as well; an empty or non-numeric entry can be stored here.
    Text run_macro_times{"1"}, run_macro_message;
    WindowSignal save_macro_window;
    Texts<3> save_macro_texts;
    WindowSignal modify_macro_window;
    Texts<3> modify_macro_texts;
    WindowSignal delete_macro_window;
    Text delete_macro_name;
    WindowSignal remove_language_window;
    Opaque remove_language_request;
    Flag recovery_prompt_flag;
    WindowSignal shortcut_mapper_window;
    Flag shortcut_mapper_flag;
    Text shortcut_filter;
    Counter shortcut_selected;
    Texts<2> shortcut_texts;
    Flag pairs_bar_shown;
    Text editor_text_a;
    Flag date_time_bar_shown;
    Texts<4> editor_texts_b;
    Flag editor_flag_c;
    Texts<9> editor_texts_c;
    Flag column_editor_flag;
    WindowSignal column_editor_window;
    Flag column_editor_flag_b{true};
    Text column_text;
    Texts<3> column_number_texts{Text{"0"}, Text{"1"}, Text{"1"}};
    Code column_code_a, column_code_b;
    Text column_message;
    Opaque rectangular_selection;
    Flag link_schemes_bar_shown;
    Texts<2> tool_texts_a;
    Flag search_engine_bar_shown, tool_flag_c;
    Texts<2> tool_texts_b;
    WindowSignal run_window;
    Opaque run_selected_command;
    Texts<5> command_form_texts;
    Flag command_form_flag;
    Text command_form_text_b;
    WindowSignal remove_command_window;
    Opaque remove_command_request;
    Text remove_command_text;
    WindowSignal trash_window, reload_window;
    Opaque trash_request, reload_request;
    WindowSignal document_prompt_a_window;
    // Holds an id, not a pointer, so the document may be gone by the time the prompt is answered;
    // look it up again then.
    Signal<std::optional<DocumentId>> document_prompt_a_document;
    Text document_prompt_a_text;
    WindowSignal document_prompt_b_window;
    Signal<std::optional<DocumentId>> document_prompt_b_document;
    Text document_prompt_b_text;
    WindowSignal changed_on_disk_window;
    Opaque changed_on_disk_request;
    WindowSignal unsaved_changes_window, unsaved_tabs_window;
    Opaque unsaved_tabs_request;

    // Bottom panel, completion and read-only.
    Flag command_output_shown;
    Counter command_output_revision, command_output_counter;
    Opaque completion_popup;
    Counter completion_selection;
    // The function-parameter tip: a ParameterHintState while shown, empty otherwise; the trigger
    // is bumped with each change.
    Opaque parameter_hint;
    Counter parameter_hint_trigger;
    Opaque read_only_state;
    Counter read_only_revision;
    Signal<PopupMetrics> popup_metrics;
};

// Holds references to the settings and options, so both must stay alive until make_app_signals
// returns.
struct SignalStart {
    const Settings& settings;
    const LaunchOptions& options;
    std::optional<std::string> startup_status;  // the profile notice of start-up
    std::string current_folder;                 // display text; empty when unreadable
};

// Builds every cell with its start value (the settings and launch options included).
[[nodiscard]] std::unique_ptr<AppSignals> make_app_signals(const SignalStart& start);

// The window members of the dialogs that keep the keyboard focus while open.
[[nodiscard]] bool focus_held_by_dialog(const AppSignals& cells);

}  // namespace quillmark::app
