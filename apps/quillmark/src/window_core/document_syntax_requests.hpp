// What one open document shares with the syntax worker and what the window keeps of its last
// applied result: the generation counter that makes older results stale, the worker's link-scan
// memory, the chosen user-defined language, the Function List symbols, and which lines the
// editor has styled from the current spans. The counter and cache are shared with jobs in flight;
// everything else is window-thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quillmark/languages/user_language.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/syntax/syntax_worker.hpp"

namespace quillmark::app {

struct DocumentSyntaxRequests {
    DocumentSyntaxRequests() = default;
    DocumentSyntaxRequests(DocumentSyntaxRequests&&) = default;
    DocumentSyntaxRequests& operator=(DocumentSyntaxRequests&&) = default;
    // A document that leaves the window makes its untaken job stale, so the worker skips it.
    ~DocumentSyntaxRequests() {
        if (generation) generation->fetch_add(1);
    }

    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<LinkScanCache> link_cache = std::make_shared<LinkScanCache>();
    std::shared_ptr<SyntaxParseCache> parse_cache = std::make_shared<SyntaxParseCache>();
    std::optional<UserLanguage> user_language;
    std::vector<OutlineSymbol> outline;
    // The generation of the result the spans come from; while it equals the counter, the spans
    // describe the editor's text line for line (0: no result applied yet).
    std::uint64_t applied_generation = 0;
    // The same for the last whole result (not one that carried only the shown lines first).
    std::uint64_t whole_generation = 0;
    // Lines already styled from the current spans; emptied whenever the spans or the look change.
    std::vector<bool> styled_lines;
    // A batch of replacements the editor is about to report as one large change (its removal, then
    // its insertion): the analysis gets the replacements one by one instead.
    struct Batch {
        std::size_t start = 0;
        std::size_t removed = 0;
        std::size_t inserted = 0;
        bool removal_seen = false;
        std::vector<TextDelta> edits;
    };
    std::optional<Batch> batch;
};

}  // namespace quillmark::app
