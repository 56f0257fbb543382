// The window side of syntax highlighting: the `quillmark-syntax` worker with its request mailbox
// and result stream, the requests of the open documents (at once when a document opens or its
// language changes; 180 ms after the last edit, edits merged), and the handler that applies a
// result only while it is current (its generation is the document's) and then restyles the
// document's editors. Window thread only; the threads end with the application state's teardown.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_access.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/syntax/syntax_worker.hpp"
#include "syntax/syntax_styling.hpp"
#include "syntax/user_language_commands.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

class QMenu;

namespace quillmark {
struct DocumentEdit;
}

namespace quillmark::app {

struct TextChange;

inline constexpr std::string_view syntax_thread_name = "quillmark-syntax";
inline constexpr std::string_view syntax_release_thread_name = "quillmark-spans";
inline constexpr std::string_view syntax_results_thread_name = "quillmark-results-syntax";

// What an applied result leaves behind: the consumed result and the replaced line spans. Freeing
// a large document's spans costs milliseconds, so it happens on a thread of its own.
struct SyntaxLeftovers {
    SyntaxResult result;
    SyntaxLineSpans line_spans;
};

class SyntaxHighlighting {
public:
    // Starts the worker, the release thread and the result stream in the state's thread group,
    // which stops and joins them when the state goes.
    SyntaxHighlighting(AppState& state, const Clock& clock);
    ~SyntaxHighlighting();
    SyntaxHighlighting(const SyntaxHighlighting&) = delete;
    SyntaxHighlighting& operator=(const SyntaxHighlighting&) = delete;

    [[nodiscard]] const Clock& clock() const { return clock_; }
    [[nodiscard]] SyntaxMailbox& mailbox() { return *mailbox_; }
    [[nodiscard]] SyntaxStyleTable& styles() { return styles_; }
    // Hands what an applied result left behind to the release thread.
    void release(SyntaxLeftovers leftovers);

    // The plain text font the views' syntax styles were last defined from.
    std::optional<EditorFont> defined_font;
    // The Open dialog of the user-language import.
    OpenFilesDialog user_language_files;

    // Results applied, those that mended the one before, and results dropped as stale, for tests
    // and benchmarks.
    std::size_t applied_results = 0;
    std::size_t mended_results = 0;
    std::size_t dropped_results = 0;
    // Bytes of the document given their styles again, over all lines styled, for the same.
    std::size_t styled_bytes = 0;

    // A changed text is analysed again; an opened document gets its language and first analysis.
    EventSubscription document_changes;

private:
    const Clock& clock_;
    std::optional<SyntaxMailbox> mailbox_;
    std::optional<Sender<SyntaxLeftovers>> leftovers_;
    SyntaxStyleTable styles_;
    std::unique_ptr<ResultStream<SyntaxResult>> results_;
};

// Starts highlighting for the window: worker, styling of every editor view built from now on,
// the settings that restyle, and the Language menu among the menu bar's menus (in title order).
// Once, after the root view and before the first document.
void install_syntax_highlighting(AppState& state, const Clock& clock, const std::vector<QMenu*>& menu_bar);

// A new document's language and styling options, then its first analysis, due at once.
void begin_document_syntax(SyntaxAccess access, EditorAccess editor, DocumentId id);

// After a save or a rename: the language is resolved again from the (maybe new) path, and the
// document is analysed again.
void detect_document_language_again(SyntaxAccess access, EditorAccess editor, DocumentId id);

// Posts a job for the document: with edits (from a text change) due 180 ms later, merged with
// an untaken one; without, a full analysis due at once. Every call makes older results stale.
void request_syntax_update(SyntaxAccess access, DocumentId id, std::optional<std::vector<TextDelta>> edits);

// The syntax step of the change handler: the change as a delta of the text before it.
void request_syntax_update_for_change(SyntaxAccess access, DocumentId id, const TextChange& change);

// The next change of the document is `edit` made as one (Replace All's): the analysis is handed its
// replaced matches one by one instead, so that it reparses only around them. Call just before.
void expect_batch_edit(SyntaxAccess access, DocumentId id, const DocumentEdit& edit);

// The result handler: drops closed documents' and stale results, reports failures and
// warnings, applies the rest and restyles.
void syntax_results_effect(SyntaxAccess access, SyntaxResult result);

// Language menu: the active document gets the built-in language and is analysed again.
void set_active_document_language(SyntaxAccess access, EditorAccess editor, LanguageId language);

}  // namespace quillmark::app
