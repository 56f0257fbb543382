// Editor events for plugins: an observer of the window state queues what changed, a 40 ms timer
// hands up to 64 events at a time to one delivery thread that runs every subscribed handler,
// and what the window produces faster than that waits outside the bounded queue until it has
// room (the observer's rest in the difference to its last look, saves in a list of their own),
// and each handler's editor commands come back to the window thread, where they are checked
// against the live documents once more and applied through the ordinary document operations.
// At exit, `shutdown_intent` runs synchronously before the save prompts. Window thread only,
// except the delivery thread, which owns copies of what it uses.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plugin_threads.hpp"
#include "quillmark/concurrency/channel.hpp"
#include "quillmark/plugins/plugin_event_host.hpp"
#include "quillmark/plugins/plugin_event_queue.hpp"
#include "quillmark/reactive/effect.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

struct PluginAccess;

inline constexpr std::string_view plugin_event_thread_name = "quillmark-plugin-events";
inline constexpr std::string_view plugin_event_results_thread_name = "quillmark-results-events";
inline constexpr std::size_t shutdown_intent_handler_limit = 64;

struct PluginEventOutcome {
    std::expected<std::vector<PluginEditorCommand>, std::string> result;
    std::string plugin_id;
    std::string plugin_name;
    Instant started;
    PluginEventKind kind = PluginEventKind::shutdown_intent;
};

// One message of the outcome stream; none is the end marker of a batch.
struct PluginEventMessage {
    std::optional<PluginEventOutcome> outcome;
};

// What a document's event record was made from besides its language: the record is made again
// only when one of these (or the language) changed.
struct DocumentRecordSource {
    std::optional<std::string> remote_name;
    std::optional<std::filesystem::path> path;
    std::optional<std::string> custom_name;
    std::optional<std::string> fallback_name;
    std::uint64_t ordinal = 0;  // the tab position from 1, which names an untitled document
    bool read_only = false;
};

// The cells the observer reads that change with anything but a document's text or the caret.
struct PluginObserverStamps {
    std::uint64_t editor_revision = 0;
    std::uint64_t editor_state = 0;
    std::uint64_t settings_revision = 0;
    std::uint64_t settings_trigger = 0;
    std::optional<DocumentId> active_document;
    SplitPane pane = SplitPane::primary;
    bool operator==(const PluginObserverStamps&) const = default;
};

class PluginEvents {
public:
    explicit PluginEvents(AppState& state);
    ~PluginEvents();
    PluginEvents(const PluginEvents&) = delete;
    PluginEvents& operator=(const PluginEvents&) = delete;

    PluginEventQueue queue;
    PluginEventState seen;
    bool flush_scheduled = false;
    bool delivery_running = false;
    // Set while a batch of plugin editor commands is applied: the next observer run only records.
    bool suppress = false;
    // While a batch's commands run, every observer run only records: the window's effects run as
    // soon as a command changes what they read, before the batch is over.
    bool applying_batch = false;
    // Bumped by every change of a document's text, so the observer sees edits of any document.
    Signal<std::uint64_t> text_changes;
    // The documents whose text changed since the last look, noted as each change is published.
    std::vector<DocumentId> changed_documents;
    EventSubscription document_changes;
    // What each record of `seen` was made from, and the cells as the last look found them (none
    // before the first): while those cells stand still, a look visits only the changed documents.
    std::map<DocumentId, DocumentRecordSource> record_sources;
    std::optional<PluginObserverStamps> stamps;
    // The last look found more than the queue had room for: what it did not queue is still in
    // the difference to `seen`, and each flush that makes room bumps `queue_room` for the rest.
    bool held_back = false;
    Signal<std::uint64_t> queue_room;
    // What the observer held back as a batch of plugin commands began: the batch's own changes are
    // recorded unreported, these are not.
    std::vector<PluginEvent> unreported;
    // Saves that met a full queue, in the order they happened; they follow the observer's rest.
    std::deque<PluginEvent> held_saves;
    // Outcomes and end markers handled, for tests.
    std::size_t handled_messages = 0;

    // The delivery thread, while a batch runs.
    PluginThreads threads;

    [[nodiscard]] Sender<PluginEventMessage> sender() const { return sender_; }
    // Starts the observer (it runs once at once).
    void start_observer();

private:
    AppState& state_;
    Sender<PluginEventMessage> sender_;
    std::unique_ptr<ResultStream<PluginEventMessage>> outcomes_;
    Effect observer_;
};

// The plugin service's editor events.
[[nodiscard]] PluginEvents& plugin_events(AppState& state);

// The observer's body: compares the window state with the last look and queues the events.
void emit_plugin_state_events(PluginAccess plugins);
// After a successful save that no plugin command started.
void emit_document_saved_event(PluginAccess plugins, DocumentId id);
// A document's text changed (any document, any view).
void note_plugin_document_change(PluginEvents& events, DocumentId id);
void queue_plugin_event(PluginAccess plugins, const PluginEvent& event);
void flush_plugin_events(PluginAccess plugins);
void apply_plugin_event_outcomes(AppState& state, PluginEventMessage message);
void apply_plugin_event_commands(AppState& state, const PluginEventOutcome& outcome);
// The first step of the exit: runs the shutdown handlers here, all within one run's time limit,
// and applies what they return.
void deliver_shutdown_intent(AppState& state);

// The name handlers see for a document's language: the chosen user language, else its own.
[[nodiscard]] std::string document_language_text(DocumentAccess documents, DocumentId id);
// Opens a new untitled document holding the text in the active view.
[[nodiscard]] std::expected<DocumentId, std::string> create_document_from(AppState& state, const std::string& text);
// Replaces [start, end) of the document's text as one undo step; false when it has no editor.
bool replace_document_range(DocumentAccess documents, DocumentId id, std::uint64_t start, std::uint64_t end,
                            const std::string& text);

}  // namespace quillmark::app
