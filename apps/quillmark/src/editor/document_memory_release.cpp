#include "editor/document_memory_release.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/document_views.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

namespace {

struct ReleasedDocumentMemory {
    std::vector<DocumentSyntaxState> syntax_states;
    std::vector<std::shared_ptr<SyntaxParseCache>> parse_caches;
};

}  // namespace

void release_document_memory_off_thread(AppState& state) {
    auto released = std::make_shared<ReleasedDocumentMemory>();
    DocumentViewStore& views = state.document_views();
    std::vector<DocumentId> ids;
    for (const auto& [id, parts] : views.parts()) ids.push_back(id);
    for (const DocumentId id : ids) {
        DocumentWindowParts* parts = views.find(id);
        if (parts == nullptr) continue;
        released->syntax_states.push_back(std::exchange(parts->styling.syntax, DocumentSyntaxState{}));
        released->parse_caches.push_back(std::exchange(parts->styling.requests.parse_cache, nullptr));
    }
    auto thread = spawn_tracked_thread(std::string(document_release_thread_name), [released](std::stop_token) {
        const ReleasedDocumentMemory gone = std::move(*released);
    });
    // Without a thread the memory is freed here, as it would have been.
    if (thread && state.handles.lingering_threads) state.handles.lingering_threads->add(std::move(*thread));
}

}  // namespace quillmark::app
