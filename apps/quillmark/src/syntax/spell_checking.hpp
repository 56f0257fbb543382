// The window side of live spell checking: the spell-check worker with its one-slot mailbox and
// result stream, the request that follows the active document and its text (posted 220 ms after
// the last change, only while checking is on), the handler that marks a current result's words
// as decorations, and the on/off switch. Window thread only; the threads end with the
// application state's teardown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "quillmark/reactive/signal.hpp"
#include "quillmark/spellcheck/spell_check.hpp"
#include "syntax/syntax_styling.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

inline constexpr std::string_view spell_check_thread_name = "quillmark-spell";
inline constexpr std::string_view spell_check_results_thread_name = "quillmark-results-spell";

class SpellChecking {
public:
    // Starts the worker (which loads the dictionary from `folders`) and the result stream in the
    // state's thread group, which stops and joins them when the state goes.
    SpellChecking(AppState& state, std::vector<std::filesystem::path> folders);
    ~SpellChecking();
    SpellChecking(const SpellChecking&) = delete;
    SpellChecking& operator=(const SpellChecking&) = delete;

    [[nodiscard]] SpellCheckMailbox& mailbox() { return *mailbox_; }

    // Live spell checking of the active document; off at start.
    Signal<bool> live{false};
    // Changes of the active document or its text; a scheduled post runs only if none came since.
    std::uint64_t generation = 0;
    // The missing dictionary is reported once.
    bool unavailable_reported = false;
    // Requests posted, results applied and results dropped as stale, for tests.
    std::size_t posted_requests = 0;
    std::size_t applied_results = 0;
    std::size_t dropped_results = 0;

    // A change of the active document's text schedules a check.
    EventSubscription document_changes;

private:
    std::optional<SpellCheckMailbox> mailbox_;
    std::unique_ptr<ResultStream<SpellCheckResult>> results_;
};

// Starts spell checking for the window, switched off, with the request effect on the active
// document. Once, after the root view.
void install_spell_checking(AppState& state,
                            std::vector<std::filesystem::path> folders = SpellDictionary::default_folders());

// One change of the active document or its text (or of the switch): counts it and, while
// checking is on, schedules the post 220 ms later, superseding an earlier one.
void schedule_spell_check(SyntaxAccess access, DeferredTimer& deferred);

// The spell-check step of the change handler: counts a change of the active document's text.
void note_document_text_change(SyntaxAccess access, DeferredTimer& deferred, DocumentId id);

// The result handler: drops results for closed documents, older text revisions or after checking
// was switched off; reports a missing dictionary once; otherwise marks the words, reports
// "N possible misspellings" and restyles when the marks changed.
void apply_spell_check_results(SyntaxAccess access, SpellCheckResult result);

// The switch of live spell checking: on reports "Live spellchecking enabled"; off clears the
// marks of every open document and reports "Live spellchecking disabled". Returns the new state.
bool toggle_live_spell_checking(SyntaxAccess access);

}  // namespace quillmark::app
