#include "syntax/spell_checking.hpp"

#include <string>
#include <utility>

#include "editor/document_views.hpp"
#include "syntax/syntax_styling.hpp"
#include "widgets/style_binding.hpp"
#include "window_core/deferred_timer.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

namespace {

// Puts the active document's snapshot in the slot, unless a change came after this post was
// scheduled or checking was switched off since.
void post_spell_check_job(AppState& state, std::uint64_t generation) {
    SpellChecking* spell = state.spell.get();
    if (!spell || spell->generation != generation || !spell->live.peek()) return;
    const std::optional<DocumentId> id = state.handles.document_store.active_id();
    if (!id) return;
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(*id);
    EditorBuffer* buffer = state.document_views().buffer(*id);
    if (!entry || !buffer) return;
    // A rope snapshot: posting costs the same for any size, and the worker alone decides whether
    // the text is too large to examine.
    spell->mailbox().post(SpellCheckJob{buffer->rope(), *id, entry->text_revision});
    ++spell->posted_requests;
}

}  // namespace

SpellChecking::SpellChecking(AppState& state, std::vector<std::filesystem::path> folders) {
    auto [mailbox, taker] = make_request_mailbox<SingleSlot, SpellCheckJob>();
    mailbox_.emplace(std::move(mailbox));
    auto [sender, receiver] = make_channel<SpellCheckResult>(unbounded);
    // std::function needs a copyable body; the worker's ends travel in a shared holder.
    struct WorkerEnds {
        SpellCheckTaker taker;
        Sender<SpellCheckResult> results;
        std::vector<std::filesystem::path> folders;
    };
    auto ends = std::make_shared<WorkerEnds>(WorkerEnds{std::move(taker), std::move(sender), std::move(folders)});
    ThreadGroup& threads = state.handles.threads;
    start_worker_or_exit(threads, std::string(spell_check_thread_name), "spell-check worker",
                         [ends](std::stop_token stop) mutable {
                             run_spell_check_worker(ends->taker, std::move(ends->results), ends->folders, stop);
                             ends.reset();
                         });
    results_ = std::make_unique<ResultStream<SpellCheckResult>>(
        threads, std::string(spell_check_results_thread_name), "spell-check result stream", std::move(receiver),
        [&state](SpellCheckResult result) { apply_spell_check_results(state, std::move(result)); });
}

SpellChecking::~SpellChecking() = default;

void install_spell_checking(AppState& state, std::vector<std::filesystem::path> folders) {
    state.spell = std::make_unique<SpellChecking>(state, std::move(folders));
    state.spell->document_changes = state.events.document_changed.subscribe(
        DocumentChangeStage::spelling,
        [&state](DocumentId id, const TextChange&) { note_document_text_change(state, id); });
    if (QWidget* window = state.main_window.data()) {
        bind_effect(*window, [&state] {
            (void)state.cells().active_document.get();
            // The window's teardown ends spell checking before this effect goes.
            if (SpellChecking* spell = state.spell.get()) (void)spell->live.get();
            schedule_spell_check(state);
        });
    }
}

void schedule_spell_check(AppState& state) {
    SpellChecking* spell = state.spell.get();
    if (!spell) return;
    const std::uint64_t generation = ++spell->generation;
    if (!spell->live.peek()) {
        state.deferred().supersede(DeferredKind::spell_check);
        return;
    }
    state.deferred().schedule(DeferredKind::spell_check,
                              [&state, generation] { post_spell_check_job(state, generation); });
}

void note_document_text_change(AppState& state, DocumentId id) {
    if (state.handles.document_store.active_id() == id) schedule_spell_check(state);
}

void apply_spell_check_results(AppState& state, SpellCheckResult result) {
    SpellChecking* spell = state.spell.get();
    if (!spell) return;
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(result.document);
    DocumentWindowParts* parts = state.document_views().find(result.document);
    // A result that comes back after checking was switched off would bring back the marks the
    // switch cleared.
    if (!entry || !parts || entry->text_revision != result.revision || !spell->live.peek()) {
        ++spell->dropped_results;
        return;
    }
    if (result.dictionary_missing) {
        // Nothing was checked, so nothing is marked; saying so once is enough.
        if (!spell->unavailable_reported) set_status_text(state, std::string(spell_check_unavailable_text));
        spell->unavailable_reported = true;
        return;
    }
    ++spell->applied_results;
    const bool changed = parts->styling.syntax.set_decoration_ranges(TextSource(parts->buffer->rope()), result.ranges);
    set_status_text(state, spell_check_status_text(result.ranges.size()));
    if (changed) restyle_document(state, result.document);
}

bool toggle_live_spell_checking(AppState& state) {
    Signal<bool>& enabled = state.spell->live;
    const bool on = !enabled.peek();
    if (!on) {
        // Every document marked while it was active loses its marks, not only the active one:
        // nothing would ever clear the others.
        std::vector<DocumentId> ids;
        for (const auto& entry : state.document_views().parts()) ids.push_back(entry.first);
        for (const DocumentId id : ids) {
            DocumentWindowParts* parts = state.document_views().find(id);
            if (parts && parts->styling.syntax.set_decoration_ranges(TextSource(parts->buffer->rope()), {})) {
                restyle_document(state, id);
            }
        }
    }
    enabled.set(on);
    set_status_text(state, on ? "Live spellchecking enabled" : "Live spellchecking disabled");
    return on;
}

}  // namespace quillmark::app
