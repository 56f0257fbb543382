#include "plugins/plugin_events.hpp"

#include <Qsci/qsciscintillabase.h>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/deferred_timer.hpp"
#include "documents/document_commands.hpp"
#include "documents/document_views.hpp"
#include "documents/editor_buffer.hpp"
#include "files/dialog_service.hpp"
#include "files/file_commands.hpp"
#include "plugins/plugin_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/plugins/plugin_log.hpp"
#include "remote/remote_files.hpp"
#include "sessions/session_commands.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

DocumentEventInfo event_info(AppState& state, const DocumentEntry& entry, std::uint64_t ordinal) {
    DocumentEventInfo info;
    info.name = document_display_name(entry.remote_origin, entry.path, entry.untitled, ordinal);
    info.language = document_language_text(state, entry.id);
    if (entry.path) info.path = display_path(*entry.path);
    info.document_id = entry.id;
    info.revision = entry.text_revision;
    info.read_only = entry.read_only;
    return info;
}

PluginEventState look_at_editor(AppState& state, PluginEvents& events) {
    AppSignals& cells = state.cells();
    // What the observer depends on: the document list and revisions, the active document and
    // view, the active editor's selection, and the theme.
    (void)events.text_changes.get();
    (void)cells.editor_revision.get();
    (void)cells.editor_state_trigger.get();
    (void)cells.caret_revision.get();
    (void)cells.settings_revision.get();
    (void)cells.settings_trigger.get();
    (void)cells.active_document.get();
    const SplitPane pane = cells.split_layout.with([](const SplitLayout& layout) { return layout.active_view; });

    PluginEventState now;
    const DocumentManager& manager = state.handles.document_store;
    std::uint64_t ordinal = 0;
    for (const DocumentEntry& entry : manager.documents())
        now.documents.emplace(entry.id, event_info(state, entry, ++ordinal));
    now.active = manager.active_id();
    if (now.active) {
        const DocumentEntry* entry = manager.find_document_entry(*now.active);
        if (EditorView* view = state.document_views().view(*now.active, pane); view != nullptr && entry != nullptr) {
            const long main = view->SendScintilla(Sci::SCI_GETMAINSELECTION);
            const auto anchor = static_cast<std::uint64_t>(
                view->SendScintilla(Sci::SCI_GETSELECTIONNANCHOR, static_cast<unsigned long>(main)));
            const auto caret = static_cast<std::uint64_t>(
                view->SendScintilla(Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(main)));
            now.selection = PluginSelectionState{*now.active, entry->text_revision, anchor, caret};
        }
    }
    now.theme = state.handles.settings.settings.editor.theme == Theme::dark ? "dark" : "light";
    return now;
}

void schedule_flush(AppState& state, PluginEvents& events) {
    if (events.flush_scheduled) return;
    events.flush_scheduled = true;
    state.deferred().schedule(DeferredKind::plugin_event_flush, [&state] {
        PluginEvents& owner = plugin_events(state);
        owner.flush_scheduled = false;
        flush_plugin_events(state);
    });
}

// Runs one handler and words its result as the window thread takes it.
PluginEventOutcome run_handler(const LoadedPlugin& plugin, const QueuedPluginEvent& event,
                               const EditorSnapshot& snapshot, const Clock& clock) {
    PluginEventOutcome outcome;
    outcome.started = clock.now();
    auto result = run_plugin_event_handler(plugin, event, snapshot);
    if (result) {
        outcome.result = std::move(*result);
    } else {
        outcome.result = std::unexpected(result.error().text());
    }
    outcome.plugin_id = plugin.manifest.id;
    outcome.plugin_name = plugin.manifest.name;
    outcome.kind = event.event.kind;
    return outcome;
}

void plugin_event_thread(const std::vector<PluginEventDelivery>& deliveries, Sender<PluginEventMessage>& out,
                         const Clock& clock) {
    for (const PluginEventDelivery& delivery : deliveries) {
        // The window is gone: nobody is left to receive the rest.
        if (!out.send(PluginEventMessage{run_handler(delivery.plugin, delivery.event, delivery.snapshot, clock)})) {
            return;
        }
    }
    (void)out.send(PluginEventMessage{});
}

std::uint64_t elapsed_ms(const AppState& state, Instant started) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(state.clock().now() - started);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()));
}

void show_plugin_message(AppState& state, const std::string& message) {
    if (DialogService* dialogs = plugin_dialogs(state)) {
        dialogs->show_message("Plugin event", message, MessageLevel::information);
    }
}

void select_in_active_view(AppState& state, DocumentId id, std::uint64_t anchor, std::uint64_t active) {
    activate_document_tab(state, id);
    const SplitPane pane = state.cells().split_layout.peek().active_view;
    if (EditorView* view = state.document_views().view(id, pane)) {
        view->SendScintilla(Sci::SCI_SETSELECTION, static_cast<unsigned long>(active), static_cast<long>(anchor));
        state.cells().caret_revision.update([](std::uint64_t& revision) { ++revision; });
    }
}

// One command of a checked batch; true when it counted as applied.
bool apply_editor_command(AppState& state, const PluginEditorCommand& command) {
    using Kind = PluginEditorCommand::Kind;
    if (command.kind == Kind::create_document) return create_document_from(state, command.text).has_value();
    if (command.kind == Kind::show_message) {
        show_plugin_message(state, command.message);
        return true;
    }
    // An earlier command's prompt may have let the user close this one.
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(command.document_id);
    if (entry == nullptr) return false;
    const DocumentId id = command.document_id;
    switch (command.kind) {
        case Kind::replace_document:
            return replace_document_range(state, id, 0, entry->text.size(), command.text);
        case Kind::insert_text:
            if (!utf8_boundary(entry->text, command.offset_bytes)) return false;
            return replace_document_range(state, id, command.offset_bytes, command.offset_bytes, command.text);
        case Kind::set_selection:
            select_in_active_view(state, id, command.anchor_bytes, command.active_bytes);
            return true;
        case Kind::activate_document:
            activate_document_tab(state, id);
            return true;
        case Kind::save_document: {
            FileCommandHost& host = file_commands(state).host();
            if (!ensure_saving_allowed(host)) return false;
            if (host.save_remote_document(id, {})) {
                remote_files(state).plugin_remote_saves.insert(id);
                return true;
            }
            save_document_or_save_as(host, id);
            return true;
        }
        case Kind::close_document:
            if (state.close_document_with_prompt) state.close_document_with_prompt(id);
            return true;
        default:
            return false;
    }
}

}  // namespace

PluginEvents::PluginEvents(AppState& state) : state_(state), delivery_threads_(std::make_unique<LingeringThreads>()) {
    auto [sender, receiver] = make_channel<PluginEventMessage>(unbounded);
    sender_ = std::move(sender);
    outcomes_ = std::make_unique<ResultStream<PluginEventMessage>>(
        state.handles.threads, std::string(plugin_event_results_thread_name), "plugin event outcome stream",
        std::move(receiver),
        [&state](PluginEventMessage message) { apply_plugin_event_outcomes(state, std::move(message)); });
}

PluginEvents::~PluginEvents() {
    observer_.stop();
    // Handlers are bounded by their fuel; the program joins a running batch at its end rather
    // than holding the window's close for it.
    state_.handles.lingering_threads->take_all(*delivery_threads_);
}

void PluginEvents::keep(TrackedThread thread) {
    (void)delivery_threads_->join_ended();
    delivery_threads_->add(std::move(thread));
}

void PluginEvents::start_observer() {
    if (observer_.active()) return;
    observer_ = Effect([&state = state_] { emit_plugin_state_events(state); });
}

PluginEvents& plugin_events(AppState& state) {
    PluginCommands& commands = plugin_commands(state);
    if (!commands.events) commands.events = std::make_shared<PluginEvents>(state);
    return *commands.events;
}

PluginEvents* installed_plugin_events(AppState& state) {
    return state.plugin_commands ? state.plugin_commands->events.get() : nullptr;
}

void install_plugin_events(AppState& state) { plugin_events(state).start_observer(); }

std::string document_language_text(AppState& state, DocumentId id) {
    if (DocumentWindowParts* parts = state.document_views().find(id)) {
        if (parts->styling.requests.user_language) return parts->styling.requests.user_language->name;
        return std::string(language_display_name(parts->styling.syntax.document_language().language));
    }
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(id);
    if (entry != nullptr && entry->language_override) return *entry->language_override;
    return std::string(language_display_name(LanguageId::plain_text));
}

std::expected<DocumentId, std::string> create_document_from(AppState& state, const std::string& text) {
    auto id = new_untitled_document(state);
    if (id && !text.empty()) (void)replace_document_range(state, *id, 0, 0, text);
    return id;
}

bool replace_document_range(AppState& state, DocumentId id, std::uint64_t start, std::uint64_t end,
                            const std::string& text) {
    EditorBuffer* buffer = state.document_views().buffer(id);
    if (buffer == nullptr) return false;
    QsciScintillaBase& owner = buffer->owner();
    buffer->end_edit_step();
    owner.SendScintilla(Sci::SCI_BEGINUNDOACTION);
    owner.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), static_cast<long>(end));
    owner.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), text.c_str());
    owner.SendScintilla(Sci::SCI_ENDUNDOACTION);
    buffer->end_edit_step();
    return true;
}

void note_plugin_document_change(AppState& state) {
    if (PluginEvents* events = installed_plugin_events(state))
        events->text_changes.update([](std::uint64_t& n) { ++n; });
}

void emit_plugin_state_events(AppState& state) {
    PluginEvents& events = plugin_events(state);
    PluginEventState now = look_at_editor(state, events);
    const bool suppressed = events.applying_batch || std::exchange(events.suppress, false);
    std::vector<PluginEvent> found;
    if (!suppressed) found = collect_plugin_state_events(events.seen, now);
    events.seen = std::move(now);
    for (const PluginEvent& event : found) queue_plugin_event(state, event);
}

void emit_document_saved_event(AppState& state, DocumentId id) {
    if (PluginEvents* events = installed_plugin_events(state); events == nullptr || events->suppress) return;
    const DocumentManager& manager = state.handles.document_store;
    const DocumentEntry* entry = manager.find_document_entry(id);
    if (entry == nullptr) return;
    PluginEvent event;
    event.kind = PluginEventKind::document_saved;
    event.document = event_info(state, *entry, manager.document_index(id).value_or(0) + 1);
    queue_plugin_event(state, event);
}

void queue_plugin_event(AppState& state, const PluginEvent& event) {
    PluginEvents& events = plugin_events(state);
    if (events.queue.push(event) == PluginEventQueue::Outcome::dropped) {
        set_status_text(state, std::string(plugin_event_dropped_text));
    }
    schedule_flush(state, events);
}

void flush_plugin_events(AppState& state) {
    PluginEvents& events = plugin_events(state);
    if (events.delivery_running) return;
    const std::vector<QueuedPluginEvent> taken = events.queue.take(plugin_event_flush_limit);
    if (!events.queue.empty()) schedule_flush(state, events);
    const PreparedDeliveries prepared =
        prepare_plugin_event_deliveries(state.handles.document_store, taken, state.handles.plugins.discovery.plugins,
                                        state.handles.settings.settings.disabled_plugin_ids);
    if (prepared.limit_reached) set_status_text(state, std::string(plugin_event_delivery_limit_text));
    if (prepared.deliveries.empty()) return;
    events.delivery_running = true;
    auto thread =
        spawn_tracked_thread(std::string(plugin_event_thread_name),
                             [deliveries = prepared.deliveries, out = events.sender(), &clock = state.clock()](
                                 std::stop_token) mutable { plugin_event_thread(deliveries, out, clock); });
    if (!thread) {
        events.delivery_running = false;
        set_status_text(state, "Plugin event delivery could not start: " + thread.error());
        return;
    }
    events.keep(std::move(*thread));
}

void apply_plugin_event_outcomes(AppState& state, PluginEventMessage message) {
    PluginEvents& events = plugin_events(state);
    ++events.handled_messages;
    if (message.outcome) {
        apply_plugin_event_commands(state, *message.outcome);
        return;
    }
    events.delivery_running = false;
    if (!events.queue.empty()) schedule_flush(state, events);
}

void apply_plugin_event_commands(AppState& state, const PluginEventOutcome& outcome) {
    const std::string kind_name(plugin_event_kind_name(outcome.kind));
    if (!outcome.result) {
        if (state.handles.plugins.log) {
            (void)write_plugin_log_entry(*state.handles.plugins.log, PluginLogLevel::warning, "event_failed",
                                         outcome.plugin_id, std::nullopt, elapsed_ms(state, outcome.started),
                                         fmt::format("event={}; {}", kind_name, outcome.result.error()));
        }
        set_status_text(state, fmt::format("Plugin event failed: {} — {}", outcome.plugin_name, kind_name));
        return;
    }
    const std::vector<PluginEditorCommand>& commands = *outcome.result;
    std::vector<DocumentId> focus;
    for (const PluginEditorCommand& command : commands) {
        if (command.names_document()) focus.push_back(command.document_id);
    }
    DocumentManager& manager = state.handles.document_store;
    const EditorSnapshot snapshot = plugin_document_snapshot(manager, focus);
    if (auto valid = validate_editor_snapshot(snapshot); !valid) {
        set_status_text(state, "Plugin event result was rejected: " + valid.error().text());
        return;
    }
    if (auto valid = validate_editor_command_batch(snapshot, commands); !valid) {
        set_status_text(state, "Plugin event result was stale: " + valid.error().text());
        return;
    }
    for (const PluginEditorCommand& command : commands) {
        const bool offsets = command.kind == PluginEditorCommand::Kind::insert_text ||
                             command.kind == PluginEditorCommand::Kind::set_selection;
        if (!offsets) continue;
        const Rope& text = manager.find_document_entry(command.document_id)->text;
        const bool fits = command.kind == PluginEditorCommand::Kind::insert_text
                              ? utf8_boundary(text, command.offset_bytes)
                              : utf8_boundary(text, command.anchor_bytes) && utf8_boundary(text, command.active_bytes);
        if (!fits) {
            set_status_text(state, "Plugin event result was rejected: editor command offset is not a UTF-8 boundary");
            return;
        }
    }
    if (commands.empty()) return;
    PluginEvents& events = plugin_events(state);
    const bool only_saves = std::ranges::all_of(
        commands, [](const PluginEditorCommand& c) { return c.kind == PluginEditorCommand::Kind::save_document; });
    const bool saving_forbidden = state.handles.read_only_policy == ReadOnlyPolicy::saving_forbidden;
    if (!(saving_forbidden && only_saves)) events.suppress = true;
    bool applied = false;
    events.applying_batch = true;
    for (const PluginEditorCommand& command : commands) applied = apply_editor_command(state, command) || applied;
    events.applying_batch = false;
    if (!applied) {
        // Nothing of the batch changed the editor: the user's next edits and saves are reported.
        events.suppress = false;
        return;
    }
    state.cells().editor_state_trigger.update([](std::uint64_t& n) { ++n; });
    schedule_recovery_snapshot(state, SnapshotDue::at_once);
}

void deliver_shutdown_intent(AppState& state) {
    if (installed_plugin_events(state) == nullptr) return;
    PluginEvents& events = plugin_events(state);
    const QueuedPluginEvent event{PluginEvent{}, events.queue.next_sequence(), 1};
    const std::vector<std::string> disabled = state.handles.settings.settings.disabled_plugin_ids;
    const std::vector<LoadedPlugin> plugins = state.handles.plugins.discovery.plugins;
    std::size_t runs = 0;
    for (const LoadedPlugin& plugin : plugins) {
        if (runs == shutdown_intent_handler_limit) break;
        if (std::ranges::find(disabled, plugin.manifest.id) != disabled.end()) continue;
        if (find_by_kind_byte(plugin.manifest.events, PluginEventKind::shutdown_intent) == nullptr) continue;
        ++runs;
        const PluginEventOutcome outcome =
            run_handler(plugin, event, plugin_document_snapshot(state.handles.document_store, {}), state.clock());
        apply_plugin_event_commands(state, outcome);
    }
}

}  // namespace quillmark::app
