// The end of the window: what the open documents keep beside their editors (syntax trees of big
// files, their span tables) can take millions of frees, so it is freed on a thread of its own
// instead of holding up the window's end. The thread joins the lingering threads, which the
// program joins at its end, or ends the process around while it is still freeing.
#pragma once

#include <string_view>

namespace quillmark::app {

class AppState;

inline constexpr std::string_view document_release_thread_name = "quillmark-release";

// Moves every document's syntax state and parse trees to the freeing thread; the documents keep
// empty ones. Call only once the workers that read them are joined.
void release_document_memory_off_thread(AppState& state);

}  // namespace quillmark::app
