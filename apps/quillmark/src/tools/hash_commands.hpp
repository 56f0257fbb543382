// The Tools menu: for each digest, the active document's text into the Command Output, chosen
// files into the Command Output (hashed on a worker, so a large file or a slow disk never stops
// the window), and the selection onto the clipboard. Window thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editing/editing_access.hpp"
#include "quillmark/editing/hashes.hpp"
#include "tools/tool_access.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

// Replaces the Command Output's title and lines, shows the page and says how many results.
void show_generated_output(ExternalCommandSession& session, AppSignals& cells, std::string title,
                           std::vector<std::string> lines);

void hash_document_command(DocumentAccess documents, ExternalCommandSession& output, HashAlgorithm algorithm);
void hash_selection_command(EditingAccess editing, HashAlgorithm algorithm);
// Asks for the files; the digests arrive later, on the window thread. Answers whether a worker
// was started.
bool hash_files_command(ToolAccess tools, HashAlgorithm algorithm);
// How many Generate from files… runs have not reported yet.
[[nodiscard]] std::size_t running_file_hashes(const HashSession& session);

// Built by the shell before the Tools menu is installed.
void build_hash_session(AppState& state);

void build_tools_menu(QMenu& menu, AppState& state);
void install_tools_menu(AppState& state, QMenu* menu);

}  // namespace quillmark::app
