/*
 * Collects the heavy data of the open documents and destroys it on a separate thread. `take` fills
 * the holder while the window state still exists; the destructor passes the contents to the thread
 * and the thread to the lingering threads. If `take` was never called, the destructor does
 * nothing.
 */
#include "editor/document_memory_release.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/document_views.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/documents/document_history.hpp"
#include "quillmark/text/rope.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct ReleasedDocumentMemory {
    std::vector<DocumentSyntaxState> syntax_states;
    std::vector<std::shared_ptr<SyntaxParseCache>> parse_caches;
    std::vector<Rope> texts;
    std::vector<DocumentHistory> histories;
};

// Defined here because the `unique_ptr` member needs the complete type to delete it.
DocumentMemoryRelease::DocumentMemoryRelease() = default;

void DocumentMemoryRelease::take(DocumentAccess documents, std::shared_ptr<LingeringThreads> lingering) {
    if (!released_) released_ = std::make_unique<ReleasedDocumentMemory>();
    lingering_ = std::move(lingering);
    DocumentViewStore& views = documents.views;
    std::vector<DocumentId> ids;
    for (const auto& [id, parts] : views.parts()) ids.push_back(id);
    for (const DocumentId id : ids) {
        DocumentWindowParts* parts = views.find(id);
        if (parts == nullptr) continue;
        // Exchanging leaves an empty state behind, so the document's record stays valid and its
        // own destruction has little to free.
        released_->syntax_states.push_back(std::exchange(parts->styling.syntax, DocumentSyntaxState{}));
        released_->parse_caches.push_back(std::exchange(parts->styling.requests.parse_cache, nullptr));
    }
    for (const DocumentEntry& entry : documents.store.documents()) {
        released_->texts.push_back(entry.text);
        released_->histories.push_back(entry.history);
    }
}

DocumentMemoryRelease::~DocumentMemoryRelease() {
    if (!released_) return;
    std::shared_ptr<ReleasedDocumentMemory> released = std::move(released_);
    auto thread = spawn_tracked_thread(std::string(document_release_thread_name), [released](std::stop_token) {
        // Moving the contents into a local frees them on this thread when the function returns.
        // The destructor's own pointer may be dropped last, and would otherwise free everything on
        // the window thread.
        const ReleasedDocumentMemory gone = std::move(*released);
    });
    // Without a thread the memory is freed here, as it would have been.
    if (thread && lingering_) lingering_->add(std::move(*thread));
}

}  // namespace quillmark::app
