// The window half of Find and Replace in Files and in Projects: the commands of the Find dialog's
// two file tabs, the run's worker thread, the events it sends back over one channel, and their
// handler, which shows the hits in the Search Results panel or reloads the clean tabs of changed
// files and reports. At most one run at a time. Window thread only, except the worker bodies.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "quillmark/search/file_replace.hpp"
#include "quillmark/search/search_results.hpp"
#include "search/find_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct SearchProgressEvent {
    FileSearchProgress progress;
};
struct ReplaceProgressEvent {
    FileSearchProgress progress;
};
struct SearchFinishedEvent {
    std::optional<std::filesystem::path> root;  // none for Find in Projects
    SearchResultsQuery query;
    std::expected<FileSearchSummary, std::string> outcome;
};
struct ReplaceFinishedEvent {
    std::optional<std::filesystem::path> root;  // none for Replace in Projects
    std::expected<ReplaceSummary, std::string> outcome;
};
using FileSearchEvent =
    std::variant<SearchProgressEvent, ReplaceProgressEvent, SearchFinishedEvent, ReplaceFinishedEvent>;

// What the commands keep between a run's start and its report.
class FileSearchRuns;
struct FindSignals;
class ProjectPanels;
[[nodiscard]] FileSearchRuns& file_search_runs(AppState& state);

// Tests: runs in the worker right before each replaced file is written.
void set_before_replace_write(FindAccess search, BeforeReplaceWrite hook);
// Tests: runs in a run's thread after its last event was sent, before the thread ends.
void set_after_file_search_run(FindAccess search, std::function<void()> hook);
// Whether a run or the report of a replacement is pending.
[[nodiscard]] bool file_search_busy(FindAccess search);

[[nodiscard]] FileSearchPreferences store_file_search_filters(FindSignals& cells, Settings& settings);
void start_find_in_files(FindAccess search);
void start_find_in_projects(FindAccess search, const ProjectPanels* projects);
void cancel_file_search(FindAccess search);
void choose_search_folder(FindAccess search);
void replace_in_files_command(FindAccess search);
void replace_in_projects_command(FindAccess search, const ProjectPanels* projects);
void apply_file_search_event(FindAccess search, FileSearchEvent event);

// The first open document in the target set with unsaved changes or in read-only mode.
[[nodiscard]] std::optional<std::string> find_replacement_blocker(DocumentAccess documents,
                                                                  const std::set<std::filesystem::path>& targets,
                                                                  std::string_view noun);

// Starts the event stream and loads the folder options; once, after the file commands.
void install_file_search_commands(AppState& state);

}  // namespace quillmark::app
