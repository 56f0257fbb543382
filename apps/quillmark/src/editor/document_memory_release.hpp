// The end of the window: what the open documents keep beside their editors (syntax trees of big
// files, their span tables) and their texts and revision snapshots (ropes of millions of pieces)
// can take millions of frees, so it is freed on a thread of its own instead of holding up the
// window's end. The thread joins the lingering threads, which the program joins at its end, or
// ends the process around while it is still freeing.
#pragma once

#include <memory>
#include <string_view>

namespace quillmark {
class LingeringThreads;
}

namespace quillmark::app {

struct DocumentAccess;

inline constexpr std::string_view document_release_thread_name = "quillmark-release";

struct ReleasedDocumentMemory;

// Holds what it takes from the window's state and, when it goes, hands it to the freeing thread.
// Kept by the main window so that it goes after the state: the texts it holds a share of are then
// its own, and the window thread frees none of their pieces.
class DocumentMemoryRelease {
public:
    DocumentMemoryRelease();
    ~DocumentMemoryRelease();
    DocumentMemoryRelease(const DocumentMemoryRelease&) = delete;
    DocumentMemoryRelease& operator=(const DocumentMemoryRelease&) = delete;

    // Moves every document's syntax state and parse trees here (the documents keep empty ones)
    // and keeps a share of each document's text and history, which stay as they are. Call only
    // once the workers that read them are joined. `lingering` joins the freeing thread at the
    // program's end.
    void take(DocumentAccess documents, std::shared_ptr<LingeringThreads> lingering);

private:
    std::unique_ptr<ReleasedDocumentMemory> released_;
    std::shared_ptr<LingeringThreads> lingering_;
};

}  // namespace quillmark::app
