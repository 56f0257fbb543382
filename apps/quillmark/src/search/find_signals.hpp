// The cells of the Find dialog and the search commands: the fields, the options, the last found
// match, the remembered Replace scope, the histories and the dialog's state (its window is a cell of
// the main window, which looks for dialog owners among the tool windows). Held by the search
// session for the whole run, so texts and options survive closing and reopening the dialog. Window
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/preferences/search_preferences.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/search/find_commands.hpp"

namespace quillmark::app {

// The selection remembered when the Replace tab was chosen.
struct ReplaceScope {
    DocumentId document = 0;
    std::size_t anchor = 0;
    std::size_t active = 0;
    std::uint64_t revision = 0;
    friend bool operator==(const ReplaceScope&, const ReplaceScope&) = default;
};

struct FindSignals {
    Signal<FindDialogTab> tab{FindDialogTab::find};
    Signal<std::string> find_text, replace_text;
    Signal<SearchMode> search_mode{SearchMode::normal};
    Signal<bool> match_case, whole_word, wrap_around{true}, backward_direction, dot_matches_newline, in_selection,
        bookmark_line{true};
    Signal<std::optional<ReplaceScope>> replace_scope;
    Signal<std::optional<LastSearchMatch>> last_search_match;
    Signal<std::vector<std::string>> find_history, replace_history;
    // The counter beside Find what, as last settled.
    Signal<std::string> counter_text{std::string(counter_no_query)};

    // The dialog window's state.
    Signal<bool> dialog_open, dialog_focused;
    Signal<std::uint64_t> move_generation;
    Signal<SearchTransparencyPreferences> transparency;

    // Find in Files and Find in Projects.
    Signal<std::string> search_directory;
    Signal<std::string> search_filters{std::string("*.txt;*.md;*.rs;*.toml;*.json;*.py;*.js;*.xml;*.yaml;*.yml;*.log")};
    Signal<std::string> search_excluded_folders{std::string(".git")};
    Signal<bool> search_subfolders{true}, respect_gitignore, skip_binary_files{true};
    Signal<std::array<bool, 3>> project_panel_choices{std::array<bool, 3>{true, true, true}};
    Signal<std::string> file_search_status{std::string("Not running")};
    Signal<bool> file_search_running;

    // The Incremental Search bar.
    Signal<bool> incremental_open;
    Signal<std::string> incremental_text;
    Signal<bool> incremental_busy;
    Signal<std::string> incremental_status{std::string("Type to search")};
    Signal<std::string> incremental_count{std::string("0 / 0")};
};

}  // namespace quillmark::app
