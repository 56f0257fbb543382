// The Search Results panel: the Results page of the bottom dock. It shows one set of results at a
// time, grouped by file, and lets the user walk them with keys and mouse, collapse groups and open
// a hit in its document, checking that the text there still is the match. Window thread only.
#pragma once

#include <QKeyEvent>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmark/reactive/signal.hpp"
#include "quillmark/search/search_results.hpp"
#include "search/find_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// A hit whose file is being opened; it is revealed once its document is active, unless the
// results changed meanwhile.
struct PendingResultNavigation {
    SearchResultHit hit;
    std::size_t hit_index = 0;
    std::uint64_t generation = 0;
    std::filesystem::path path;
};

struct ResultsFileHandOff;

struct SearchResultsPanelModel {
    SearchResultsState results;
    std::set<std::size_t> collapsed;
    std::vector<SearchResultRow> rows;
    SearchResultsSelection selection;
    std::uint64_t results_generation = 0;
    bool wrap = false;
    std::string navigation_text = "Use arrow keys to navigate Search Results";
    double viewport_height = 0;
    std::optional<std::size_t> scroll_request;
    std::optional<PendingResultNavigation> pending_navigation;
    // Where export and import threads hand their replies back, and how many have not yet.
    std::shared_ptr<ResultsFileHandOff> hand_off;
    std::size_t file_work_running = 0;
    // Opens the row's context menu at the row (set by the panel).
    std::function<void(SearchResultRow)> show_context_menu;
    // Bumped after every change the view shows.
    Signal<std::uint64_t> view_revision;
};

[[nodiscard]] SearchResultsPanelModel& search_results_model(AppState& state);
[[nodiscard]] SearchResultsPanelModel& search_results_model(FindSession& session);

void show_search_results(FindAccess search, SearchResultsState results);
void clear_search_results(FindAccess search);
void set_search_results_visible(AppSignals& cells, bool visible);
void toggle_search_results_wrap(FindAccess search);
void refresh_search_results_view(FindAccess search);
void toggle_result_group(FindAccess search, std::size_t group);
void collapse_all_result_groups(FindAccess search);
void expand_all_result_groups(FindAccess search);
void select_search_result(FindAccess search, SearchResultRow row, SelectMode mode);
void open_search_result(FindAccess search, SearchResultRow row);
// True when the panel used the key.
bool handle_search_results_key(FindAccess search, const QKeyEvent& event);

// Builds the panel into the bottom dock's Results page; once, after the root view.
void install_search_results_panel(AppState& state);

}  // namespace quillmark::app
