/*
 * Fills the Edit menu from top to bottom in the order of the calls. Entries take one of three
 * routes: built-in editor commands run through run_builtin_editor_command, shortcut commands go
 * through the shared menu item helper, and the two caret entries call their function directly with
 * a fixed chord. The actions made here refer to the AppState they were built with, so it must
 * outlive the menu.
 */
#include "commands/edit_menu.hpp"

#include <QMenu>

#include <array>
#include <utility>

#include "commands/menu_items.hpp"
#include "editing/caret_commands.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/editor_commands.hpp"
#include "quillmark/commands/menu_labels.hpp"

namespace quillmark::app {

namespace {

using Item = std::pair<const char*, ShortcutCommand>;

// Looks up the chord text while the menu is being built, so a later rebinding shows up after the
// next build. The lambda copies the command but holds the state by reference, and it drops the
// command's result.
void add_builtin_item(QMenu& menu, AppState& state, const char* label, ShortcutCommand command) {
    add_chord_menu_item(menu, label, shortcut_text_for_command(state.handles.settings.settings.shortcuts, command),
                        true, [&state, command] { (void)run_builtin_editor_command(state, command); });
}

// Array order is menu order. The size is a template parameter, so lists of different lengths share
// this one loop.
template <std::size_t N>
void add_command_items(QMenu& menu, AppState& state, const std::array<Item, N>& items) {
    for (const auto& [label, command] : items) add_shortcut_command_item(menu, state, label, command);
}

}  // namespace

// Appends without clearing the menu first: called twice on the same filled menu, it would add the
// entries twice.
void build_edit_menu(QMenu& menu, AppState& state) {
    add_builtin_item(menu, state, "Undo", ShortcutCommand::undo);
    add_builtin_item(menu, state, "Redo", ShortcutCommand::redo);
    menu.addSeparator();
    add_builtin_item(menu, state, "Cut", ShortcutCommand::cut);
    add_builtin_item(menu, state, "Copy", ShortcutCommand::copy);
    add_builtin_item(menu, state, "Paste", ShortcutCommand::paste);
    add_builtin_item(menu, state, "Select all", ShortcutCommand::select_all);
    add_clipboard_menu_items(menu, state);
    menu.addSeparator();

    // The labels are string literals, so their pointers stay valid after this local array is gone.
    // The runs of spaces are part of the label and set the name apart from its format.
    const std::array<Item, 4> date_time = {{
        {"Short    YYYY-MM-DD HH:MM", ShortcutCommand::insert_date_time_short},
        {"Long    weekday, month, date and time", ShortcutCommand::insert_date_time_long},
        {"ISO 8601    local offset", ShortcutCommand::insert_date_time_iso8601},
        {"Custom format", ShortcutCommand::insert_date_time_custom},
    }};
    add_command_items(*add_submenu(menu, "Insert Date/Time"), state, date_time);
    add_command_items(*add_submenu(menu, "Convert Case To"), state,
                      std::array<Item, 6>{{
                          {"UPPERCASE", ShortcutCommand::uppercase},
                          {"lowercase", ShortcutCommand::lowercase},
                          {"Proper Case", ShortcutCommand::proper_case},
                          {"Proper Case (blend)", ShortcutCommand::proper_case_blend},
                          {"Sentence case", ShortcutCommand::sentence_case},
                          {"Sentence case (blend)", ShortcutCommand::sentence_case_blend},
                      }});
    add_command_items(*add_submenu(menu, "Line Operations"), state,
                      std::array<Item, 8>{{
                          {"Duplicate Current Line", ShortcutCommand::duplicate_line},
                          {"Split Lines", ShortcutCommand::split_lines},
                          {"Join Lines", ShortcutCommand::join_lines},
                          {"Move Up Current Line", ShortcutCommand::move_line_up},
                          {"Move Down Current Line", ShortcutCommand::move_line_down},
                          {"Delete Current Line", ShortcutCommand::delete_line},
                          {"Insert Blank Line Above Current", ShortcutCommand::insert_blank_line_above},
                          {"Insert Blank Line Below Current", ShortcutCommand::insert_blank_line_below},
                      }});
    add_command_items(*add_submenu(menu, "Auto-Completion"), state,
                      std::array<Item, 4>{{
                          {"Function Completion", ShortcutCommand::complete_function},
                          {"Word Completion", ShortcutCommand::complete_word},
                          {"Function Parameters Hint", ShortcutCommand::show_function_parameters},
                          {"Path Completion", ShortcutCommand::complete_path},
                      }});
    menu.addSeparator();
    // The chord is written out because caret commands have no ShortcutCommand here. It has to
    // match FixedChord::add_caret_above and add_caret_below in the key dispatch, or the menu would
    // show a chord that does something else.
    add_chord_menu_item(menu, "Add caret above", "Ctrl+Alt+Up", true,
                        [&state] { add_caret_above_below(state, CaretDirection::above); });
    add_chord_menu_item(menu, "Add caret below", "Ctrl+Alt+Down", true,
                        [&state] { add_caret_above_below(state, CaretDirection::below); });
}

// Hands over the builder rather than calling it, so the menu's content comes from the state at
// opening time.
void install_edit_menu(QMenu& menu, AppState& state) { rebuild_on_open(menu, state, build_edit_menu); }

}  // namespace quillmark::app
