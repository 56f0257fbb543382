// The Incremental Search bar: a row under the editors with a one-line query searched as the user
// types. A change of the query, the options or the active document starts a search 90 ms later on
// the search worker over a snapshot of the text; only a result that still fits the query, the
// options, the document and its revision is applied. Matches are highlighted on the lines in view
// only, and Enter / Shift+Enter step through them. Window thread only.
#pragma once

#include "quillmark/search/matching.hpp"
#include "search/find_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The editor indicator of the bar's matches.
inline constexpr int incremental_search_indicator = 14;

void open_incremental_search(FindAccess search);
void close_incremental_search(FindAccess search);
void step_incremental_search_match(FindAccess search, SearchDirection direction);

// Builds the bar (hidden) under the editors and its request effect. Once, after the root view.
void install_incremental_search(AppState& state);

}  // namespace quillmark::app
