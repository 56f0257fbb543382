// The Search Results panel's actions on the results as a whole (Copy, Export…, Import…) and on
// the selected files (Open, Paths, the row's context menu). Actions on files work on a snapshot
// taken when they are offered and refuse to run once the results changed. Export and import run
// on threads of their own; their replies come back to the window thread through one hand-off.
#pragma once

#include <QMenu>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "commands/menu_items.hpp"
#include "quillmark/search/search_results.hpp"
#include "search/find_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct SearchResultsPanelModel;

struct SearchResultsActionItem {
    SearchResultGroupKey key;
    std::optional<std::filesystem::path> resolved_path;
    std::size_t group = 0;
};

struct SearchResultsActionSnapshot {
    std::vector<SearchResultsActionItem> items;
    std::vector<std::filesystem::path> paths;
    std::uint64_t generation = 0;
};

void copy_search_results(FindAccess search, const ClipboardCommands* clipboard);
void export_search_results(FindAccess search);
void import_search_results(FindAccess search);

[[nodiscard]] SearchResultsActionSnapshot snapshot_search_results_action(FindAccess search,
                                                                         std::optional<SearchResultRow> row);
[[nodiscard]] bool action_snapshot_is_current(FindAccess search, const SearchResultsActionSnapshot& snapshot);
void open_selected_result_files(FindAccess search, const SearchResultsActionSnapshot& snapshot);
void copy_selected_result_paths(FindAccess search, const ClipboardCommands* clipboard,
                                const SearchResultsActionSnapshot& snapshot);

// The row's menu named "Search Results", its rows running their entries on a snapshot taken now;
// the caller shows it.
[[nodiscard]] QMenu* build_search_results_context_menu(FindAccess search, MenuCommands table, SearchResultRow row,
                                                       QWidget* parent);
// The entries of the row's menu; once, with the panel.
void install_search_results_menu_commands(AppState& state);

// Where the export and import threads hand their replies back; made with the panel.
void install_search_results_hand_off(SearchResultsPanelModel& model, QObject& receiver);
// Whether an export or import started by the panel has not reported yet.
[[nodiscard]] bool search_results_file_work_running(FindAccess search);

}  // namespace quillmark::app
