/*
 * Tells plugins what happens in the editor and applies the commands they answer with. An observer
 * effect compares the present editor state with the last one remembered, and the differences go
 * into a bounded queue as events. A deferred flush hands a batch of them to one delivery thread,
 * which runs the handlers on snapshots and sends back outcomes and then an end marker. Back on the
 * window thread, an outcome's commands are checked together against the current documents before
 * the first is applied. The flags and remembered state in PluginEvents tie these steps together,
 * so that a batch's own changes are not reported back as events.
 */
#include "plugins/plugin_events.hpp"

#include <Qsci/qsciscintillabase.h>

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <utility>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"
#include "editor/editor_buffer.hpp"
#include "files/close_commands.hpp"
#include "files/file_commands.hpp"
#include "plugins/plugin_commands.hpp"
#include "plugins/plugin_service.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/plugins/plugin_log.hpp"
#include "remote/remote_files.hpp"
#include "sessions/session_commands.hpp"
#include "window_core/deferred_timer.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// The name handlers see for a document's language: the chosen user language, else its own.
std::string_view language_text(const DocumentEntry* entry, const DocumentWindowParts* parts) {
    // Window parts win over the entry, so callers that have parts may pass a null entry. The
    // returned view can point into either argument and has to be copied before they change.
    if (parts != nullptr) {
        if (parts->styling.requests.user_language) return parts->styling.requests.user_language->name;
        return language_display_name(parts->styling.syntax.document_language().language);
    }
    if (entry != nullptr && entry->language_override) return *entry->language_override;
    return language_display_name(LanguageId::plain_text);
}

// Builds the record that handlers receive. The ordinal is the one-based tab position, which the
// display name may need. Any new input used here also belongs in record_source and record_holds,
// or an outdated record would be taken for a current one.
DocumentEventInfo event_info(DocumentAccess documents, const DocumentEntry& entry, std::uint64_t ordinal) {
    DocumentEventInfo info;
    info.name = document_display_name(entry.remote_origin, entry.path, entry.untitled, ordinal);
    info.language = document_language_text(documents, entry.id);
    if (entry.path) info.path = display_path(*entry.path);
    info.document_id = entry.id;
    info.revision = entry.text_revision;
    info.read_only = entry.read_only;
    return info;
}

// Keeps the raw inputs of event_info, so that record_holds can tell whether a record is still
// right without building it again. The language is compared through the record itself, and the
// text revision is left out because the looks refresh it separately.
DocumentRecordSource record_source(const DocumentEntry& entry, std::uint64_t ordinal) {
    DocumentRecordSource source;
    if (entry.remote_origin) source.remote_name = entry.remote_origin->relative_name;
    source.path = entry.path;
    source.custom_name = entry.untitled.custom_name;
    source.fallback_name = entry.untitled.fallback_name;
    source.ordinal = ordinal;
    source.read_only = entry.read_only;
    return source;
}

// The document's record still says what it would say if made again now.
bool record_holds(DocumentViewStore& views, const DocumentRecordSource& source, const DocumentEventInfo& info,
                  const DocumentEntry& entry, std::uint64_t ordinal) {
    // Both sides must agree on having a remote name at all, not just on its value: a document that
    // gained or lost its remote origin needs a new record.
    const bool same_remote = entry.remote_origin ? source.remote_name == entry.remote_origin->relative_name
                                                 : !source.remote_name.has_value();
    // Compares the native strings, which is stricter than comparing paths: "a/b" and "a//b" are
    // equal as paths but differ here, and the record's path text would differ too.
    const bool same_path = entry.path ? source.path && source.path->native() == entry.path->native() : !source.path;
    return same_remote && same_path && source.custom_name == entry.untitled.custom_name &&
           source.fallback_name == entry.untitled.fallback_name && source.ordinal == ordinal &&
           source.read_only == entry.read_only && language_text(&entry, views.find(entry.id)) == info.language;
}

// The entry at the tab position its record was made at, or none when it has moved.
const DocumentEntry* entry_at_known_place(const PluginEvents& events, const std::vector<DocumentEntry>& documents,
                                          DocumentId id) {
    // Avoids a search through the open documents. A record made with ordinal 3 is looked for at
    // index 2, and the id there must still match. Ordinal 0 is refused first, since subtracting 1
    // from it would wrap around.
    const auto source = events.record_sources.find(id);
    if (source == events.record_sources.end() || source->second.ordinal == 0) return nullptr;
    const std::size_t index = source->second.ordinal - 1;
    return index < documents.size() && documents[index].id == id ? &documents[index] : nullptr;
}

std::optional<PluginSelectionState> look_at_selection(DocumentViewStore& views, DocumentId id,
                                                      const DocumentEntry& entry, SplitPane pane) {
    // A document without a view in this pane has no selection to report, which is different from
    // an empty selection, where anchor and caret are equal.
    EditorView* view = views.view(id, pane);
    if (view == nullptr) return std::nullopt;
    // Scintilla can hold several selections at once; handlers get the main one. Its positions are
    // byte offsets, matching the byte fields of the events.
    const long main = view->SendScintilla(Sci::SCI_GETMAINSELECTION);
    const auto anchor =
        static_cast<std::uint64_t>(view->SendScintilla(Sci::SCI_GETSELECTIONNANCHOR, static_cast<unsigned long>(main)));
    const auto caret =
        static_cast<std::uint64_t>(view->SendScintilla(Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(main)));
    return PluginSelectionState{id, entry.text_revision, anchor, caret};
}

// Returns string literals, so the view stays valid however the settings change. Themes other than
// dark are reported as light.
std::string_view theme_name(const Settings& settings) {
    return settings.editor.theme == Theme::dark ? "dark" : "light";
}

// Reading a cell here makes the observer depend on it. The first three values are thrown away on
// purpose: a change in them runs the observer but leaves the stamps equal, which is how
// emit_plugin_state_events knows that the quick look may do. A change in a stamped cell forces the
// whole look.
PluginObserverStamps read_observer_cells(AppSignals& cells, PluginEvents& events) {
    // What the observer depends on: the document list and revisions, the active document and
    // view, the active editor's selection, and the theme.
    (void)events.text_changes.get();
    (void)events.queue_room.get();
    (void)cells.caret_revision.get();
    PluginObserverStamps stamps;
    stamps.editor_revision = cells.editor_revision.get();
    stamps.editor_state = cells.editor_state_trigger.get();
    stamps.settings_revision = cells.settings_revision.get();
    stamps.settings_trigger = cells.settings_trigger.get();
    stamps.active_document = cells.active_document.get();
    stamps.pane = cells.split_layout.with([](const SplitLayout& layout) { return layout.active_view; });
    return stamps;
}

// What one whole look found, before it is remembered.
struct WholeLook {
    // The difference between the remembered state and the new one, in the order in which it is to
    // be queued.
    std::vector<PluginEvent> found;
    PluginEventState now;
    // Holds the same document ids as the new state, because the two maps are filled side by side.
    std::map<DocumentId, DocumentRecordSource> sources;
};

// The whole look: every document's record, made again only where what it was made from changed.
WholeLook look_at_every_document(DocumentAccess documents, const Settings& settings, const PluginEvents& events,
                                 SplitPane pane) {
    PluginEventState now;
    std::map<DocumentId, DocumentRecordSource> sources;
    const DocumentManager& manager = documents.store;
    std::uint64_t ordinal = 0;
    for (const DocumentEntry& entry : manager.documents()) {
        // Counted up before use, so the first tab has ordinal 1 and 0 stays free to mean no
        // position.
        ++ordinal;
        const auto seen = events.seen.documents.find(entry.id);
        const auto source = events.record_sources.find(entry.id);
        if (seen != events.seen.documents.end() && source != events.record_sources.end() &&
            record_holds(documents.views, source->second, seen->second, entry, ordinal)) {
            // The old record is reused with just its revision brought up to date. This spares
            // building names and paths again for documents where nothing but the text changed.
            DocumentEventInfo info = seen->second;
            info.revision = entry.text_revision;
            now.documents.emplace(entry.id, std::move(info));
            sources.emplace(entry.id, source->second);
            continue;
        }
        now.documents.emplace(entry.id, event_info(documents, entry, ordinal));
        sources.emplace(entry.id, record_source(entry, ordinal));
    }
    // The selection stays empty when no document is active or when the active one has no view in
    // the pane.
    now.active = manager.active_id();
    if (now.active) {
        if (const DocumentEntry* entry = manager.find_document_entry(*now.active))
            now.selection = look_at_selection(documents.views, *now.active, *entry, pane);
    }
    now.theme = theme_name(settings);
    // The remembered state is read but not replaced here. The caller decides what to remember once
    // it knows how many of the events the queue took.
    std::vector<PluginEvent> found = collect_plugin_state_events(events.seen, now);
    return {std::move(found), std::move(now), std::move(sources)};
}

// The look after only texts and the caret moved: the changed documents' records, the selection
// and the theme, with what the whole look would find; none when more may have changed, or when
// what it could find might not all fit in `room` (the whole look then queues what fits).
std::optional<std::vector<PluginEvent>> look_at_changes(DocumentAccess open_documents, const Settings& settings,
                                                        PluginEvents& events, SplitPane pane, std::size_t room) {
    // Every return without a result comes before the first write to the remembered state. Keep it
    // so: the whole look that follows a refusal compares against that state, and a half-updated
    // one would hide changes from it.
    const DocumentManager& manager = open_documents.store;
    const std::vector<DocumentEntry>& documents = manager.documents();
    PluginEventState& seen = events.seen;
    // Documents opened or closed, or another one made active, call for events that this look does
    // not make.
    if (documents.size() != seen.documents.size() || manager.active_id() != seen.active) return std::nullopt;
    // A text change per changed document, a selection change and a theme change.
    if (events.changed_documents.size() + 2 > room) return std::nullopt;
    // The binary search for the active document below needs this order. It also makes the text
    // events come out by ascending document id.
    std::ranges::sort(events.changed_documents);
    std::vector<std::pair<DocumentEventInfo*, const DocumentEntry*>> changed;
    for (const DocumentId id : events.changed_documents) {
        // A document that moved to another tab position is refused here, as its record was made
        // with the old ordinal.
        const DocumentEntry* entry = entry_at_known_place(events, documents, id);
        const auto record = seen.documents.find(id);
        if (entry == nullptr || record == seen.documents.end()) return std::nullopt;
        // The lookup cannot throw, because entry_at_known_place gives an entry only for ids that
        // have a record source.
        const DocumentRecordSource& source = events.record_sources.at(id);
        if (!record_holds(open_documents.views, source, record->second, *entry, source.ordinal)) return std::nullopt;
        // The pointer lets the second loop update the remembered record in place, after all the
        // checks have passed.
        changed.emplace_back(&record->second, entry);
    }
    // A selection change carries the active document's record.
    std::optional<PluginSelectionState> selection;
    if (seen.active) {
        const DocumentEntry* entry = entry_at_known_place(events, documents, *seen.active);
        const auto record = seen.documents.find(*seen.active);
        if (entry == nullptr || record == seen.documents.end()) return std::nullopt;
        const DocumentRecordSource& source = events.record_sources.at(*seen.active);
        // An active document that is among the changed ones had its record compared in the loop
        // above, so the comparison is not repeated.
        const bool checked = std::ranges::binary_search(events.changed_documents, *seen.active);
        if (!checked && !record_holds(open_documents.views, source, record->second, *entry, source.ordinal))
            return std::nullopt;
        selection = look_at_selection(open_documents.views, *seen.active, *entry, pane);
    }
    std::vector<PluginEvent> found;
    for (const auto& [info, entry] : changed) {
        // A noted change that left the revision where it was makes no event.
        if (info->revision == entry->text_revision) continue;
        PluginEvent event;
        event.kind = PluginEventKind::text_changed;
        // The old revision has to be taken before the next line overwrites it. A record at
        // revision 7 whose entry is at 9 gives one event with previous revision 7 and a document
        // at revision 9, however many edits lay between.
        event.previous_revision = info->revision;
        info->revision = entry->text_revision;
        event.document = *info;
        found.push_back(std::move(event));
    }
    if (selection && selection != seen.selection) {
        const auto record = seen.documents.find(selection->document_id);
        // The event pairs offsets with a document record, so both must describe the same revision.
        // The loop above has already moved the changed records forward, which is why text changes
        // are handled before the selection.
        if (record != seen.documents.end() && record->second.revision == selection->revision) {
            PluginEvent event;
            event.kind = PluginEventKind::selection_changed;
            event.document = record->second;
            event.anchor_bytes = selection->anchor;
            event.active_bytes = selection->active;
            found.push_back(std::move(event));
        }
    }
    seen.selection = selection;
    const std::string_view theme = theme_name(settings);
    // An empty remembered theme means that no look has been remembered yet, so learning the theme
    // for the first time is not reported as a change.
    if (!seen.theme.empty() && seen.theme != theme) {
        PluginEvent event;
        event.kind = PluginEventKind::theme_changed;
        event.theme = theme;
        found.push_back(std::move(event));
    }
    seen.theme = theme;
    return found;
}

// Something waits for a flush: queued events, or what met a full queue.
bool events_waiting(const PluginEvents& events) {
    return !events.queue.empty() || events.held_back || !events.held_saves.empty();
}

// However many events arrive, at most one flush is pending. The flag is cleared before the flush
// runs, so that the flush can schedule the next one itself when something is left over.
void schedule_flush(PluginAccess plugins) {
    PluginEvents& events = plugins.service.events;
    if (events.flush_scheduled) return;
    events.flush_scheduled = true;
    plugins.window.focus.deferred.schedule(DeferredKind::plugin_event_flush, [plugins] {
        plugins.service.events.flush_scheduled = false;
        flush_plugin_events(plugins);
    });
}

// Runs one handler and words its result as the window thread takes it.
PluginEventOutcome run_handler(const LoadedPlugin& plugin, const QueuedPluginEvent& event,
                               const EditorSnapshot& snapshot, const PluginRunBounds& bounds) {
    PluginEventOutcome outcome;
    // Taken before the handler runs. The log measures from here to the moment the window thread
    // handles the outcome, so time spent waiting in the stream is included.
    outcome.started = bounds.clock->now();
    auto result = run_plugin_event_handler(plugin, event, snapshot, bounds);
    if (result) {
        outcome.result = std::move(*result);
    } else {
        // The error is turned into text here, so the outcome carries no host error type across the
        // threads.
        outcome.result = std::unexpected(result.error().text());
    }
    outcome.plugin_id = plugin.manifest.id;
    outcome.plugin_name = plugin.manifest.name;
    outcome.kind = event.event.kind;
    return outcome;
}

// Runs the deliveries one after another and sends an outcome for each, failed or not. The empty
// message at the end tells the window thread that this batch is over and the next may start;
// without it delivery_running would stay set.
void plugin_event_thread(const std::vector<PluginEventDelivery>& deliveries, Sender<PluginEventMessage>& out,
                         const Clock& clock, const std::stop_token& stop) {
    // There is no shared deadline for the batch, in contrast to the shutdown run. The stop token
    // is copied into the check, so a stop request reaches a handler while it runs.
    const PluginRunBounds bounds{&clock, std::nullopt, [stop] { return stop.stop_requested(); }};
    for (const PluginEventDelivery& delivery : deliveries) {
        // The window is gone: nobody is left to receive the rest.
        if (!out.send(PluginEventMessage{run_handler(delivery.plugin, delivery.event, delivery.snapshot, bounds)})) {
            return;
        }
    }
    (void)out.send(PluginEventMessage{});
}

// A negative difference counts as 0. Cast straight to unsigned, -5 would become
// 18446744073709551611.
std::uint64_t elapsed_ms(const Clock& clock, Instant started) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()));
}

// Before the dialogs are installed the message is dropped without an error.
void show_plugin_message(DialogService* dialogs, const std::string& message) {
    if (dialogs != nullptr) {
        dialogs->show_message("Plugin event", message, MessageLevel::information);
    }
}

// The tab is activated first and the pane read afterwards, so the selection goes to the view that
// is active once the switch is done. If that pane has no view of the document, just the tab
// changes.
void select_in_active_view(DocumentAccess documents, DocumentId id, std::uint64_t anchor, std::uint64_t active) {
    activate_document_tab(documents, id);
    const SplitPane pane = documents.cells.split_layout.peek().active_view;
    if (EditorView* view = documents.views.view(id, pane)) {
        // Scintilla's message takes the caret first and the anchor second, the reverse of this
        // function's parameters.
        view->SendScintilla(Sci::SCI_SETSELECTION, static_cast<unsigned long>(active), static_cast<long>(anchor));
        documents.cells.caret_revision.update([](std::uint64_t& revision) { ++revision; });
    }
}

// One command of a checked batch; true when it counted as applied.
bool apply_editor_command(AppState& state, const PluginEditorCommand& command) {
    using Kind = PluginEditorCommand::Kind;
    // Creating a document and showing a message name no document, so they are dealt with before
    // the lookup below, which would refuse them.
    if (command.kind == Kind::create_document) return create_document_from(state, command.text).has_value();
    if (command.kind == Kind::show_message) {
        show_plugin_message(plugin_dialogs(state), command.message);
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
            // Checked again although the whole batch was checked before it started, since an
            // earlier command may have changed this text. Offset 3 fits "abcdef", but if the text
            // has become "abé" it falls between the two bytes of the last character.
            if (!utf8_boundary(entry->text, command.offset_bytes)) return false;
            return replace_document_range(state, id, command.offset_bytes, command.offset_bytes, command.text);
        case Kind::set_selection:
            select_in_active_view(state, id, command.anchor_bytes, command.active_bytes);
            return true;
        case Kind::activate_document:
            activate_document_tab(state, id);
            return true;
        // Counts as applied once a save has been asked for, whatever comes of it. A document taken
        // as remote has its id noted with the remote files; otherwise the local save runs, which
        // may turn into a save-as.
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
        // Counts as applied even if the user answers the prompt by keeping the document open.
        case Kind::close_document:
            close_document_with_prompt(state, id);
            return true;
        default:
            return false;
    }
}

}  // namespace

PluginEvents::PluginEvents(AppState& state) : state_(state) {
    // The callback finds the events through the state when a change arrives, not while this object
    // is still being built.
    document_changes = state.events.document_changed.subscribe(
        DocumentChangeStage::plugins,
        [&state](DocumentId id, const TextChange&) { note_plugin_document_change(plugin_events(state), id); });
    // The channel has no size limit, so the delivery thread does not wait for the window thread to
    // make room before it runs the next handler.
    auto [sender, receiver] = make_channel<PluginEventMessage>(unbounded);
    sender_ = std::move(sender);
    outcomes_ = std::make_unique<ResultStream<PluginEventMessage>>(
        state.handles.threads, std::string(plugin_event_results_thread_name), "plugin event outcome stream",
        std::move(receiver),
        [&state](PluginEventMessage message) { apply_plugin_event_outcomes(state, std::move(message)); });
}

PluginEvents::~PluginEvents() {
    // The effect reaches this object through the state, so it must be stopped before the members
    // it uses go away.
    observer_.stop();
    // Handlers are bounded by their budget and stop request; the program joins a running batch at
    // its end rather than holding the window's close for it.
    threads.hand_over(*state_.handles.lingering_threads);
}

void PluginEvents::start_observer() {
    // Calling this again while the observer runs changes nothing, so there is one observer at a
    // time.
    if (observer_.active()) return;
    observer_ = Effect([&state = state_] { emit_plugin_state_events(state); });
}

// Follows the state's plugin service pointer without a check, so the service must exist before the
// first call.
PluginEvents& plugin_events(AppState& state) { return state.plugins->events; }

// The entry is searched for just when there are no window parts, as language_text ignores it
// otherwise. An id with neither gives the name of plain text. The copy frees the caller from the
// lifetime of the view.
std::string document_language_text(DocumentAccess documents, DocumentId id) {
    const DocumentWindowParts* parts = documents.views.find(id);
    const DocumentEntry* entry = parts ? nullptr : documents.store.find_document_entry(id);
    return std::string(language_text(entry, parts));
}

// The text goes in as an ordinary edit of the new, empty document. A failure to create the
// document is passed on; once it exists its id is returned whatever the edit did.
std::expected<DocumentId, std::string> create_document_from(AppState& state, const std::string& text) {
    auto id = new_untitled_document(state);
    if (id && !text.empty()) (void)replace_document_range(state, *id, 0, 0, text);
    return id;
}

// Equal offsets insert, and 0 to the text's size replaces everything. False means that the
// document has no buffer. The offsets are passed on unchecked, so callers make sure of the range
// and the character boundaries.
bool replace_document_range(DocumentAccess documents, DocumentId id, std::uint64_t start, std::uint64_t end,
                            const std::string& text) {
    EditorBuffer* buffer = documents.views.buffer(id);
    if (buffer == nullptr) return false;
    apply_document_edit(*buffer, {static_cast<std::size_t>(start), static_cast<std::size_t>(end), text});
    return true;
}

// Keeps each id once, since look_at_changes judges by the list's length whether its events fit in
// the queue. The counter goes up for a repeated id too, because each change has to run the
// observer.
void note_plugin_document_change(PluginEvents& events, DocumentId id) {
    if (std::ranges::find(events.changed_documents, id) == events.changed_documents.end())
        events.changed_documents.push_back(id);
    events.text_changes.update([](std::uint64_t& n) { ++n; });
}

// The observer's body. It picks the quick or the whole look, queues what was found unless a
// batch's own changes are being absorbed, and then remembers the state that the next run compares
// with.
void emit_plugin_state_events(PluginAccess plugins) {
    PluginEvents& events = plugins.service.events;
    // Comes before any early return, so that a run which gives up on a full queue still reads the
    // cells that will wake it again.
    const PluginObserverStamps stamps = read_observer_cells(plugins.documents.cells, events);
    // While a batch is being applied the second half is not evaluated, so the suppress flag
    // survives such runs and is used up by the first run after the batch.
    const bool suppressed = events.applying_batch || std::exchange(events.suppress, false);
    if (!suppressed && events.queue.full()) {
        // Nothing would fit: what changed stays in the difference to the last look, which is
        // left as it was, until a flush makes room.
        events.held_back = true;
        return;
    }
    const std::size_t room = plugin_event_queue_limit - events.queue.size();
    // A run during or right after a batch keeps what was held back before the batch; only the
    // whole look can tell it apart from the batch's changes.
    const bool keep_unreported = suppressed && !events.unreported.empty();
    std::optional<std::vector<PluginEvent>> found;
    // Equal stamps mean that nothing but texts, the caret or the queue's room can have woken the
    // observer. Empty stamps never compare equal, which forces the whole look after one that was
    // cut short.
    if (events.stamps == stamps && !keep_unreported)
        found = look_at_changes(plugins.documents, plugins.settings.cell.settings, events, stamps.pane, room);
    bool held_back = false;
    if (found) {
        // A suppressed quick look queues nothing, but it has already moved the remembered records
        // forward, so the batch's changes will not turn up as a difference later.
        if (!suppressed) {
            for (const PluginEvent& event : *found) queue_plugin_event(plugins, event);
        }
    } else {
        WholeLook look = look_at_every_document(plugins.documents, plugins.settings.cell.settings, events, stamps.pane);
        // In a suppressed run the rest is what was held back before the batch, and the batch's own
        // differences are left out of it. An ordinary run replaces this with what the queue would
        // not take.
        std::span<const PluginEvent> rest = events.unreported;
        if (!suppressed) {
            // In order while the queue takes them; the rest is found again by a later look.
            std::size_t queued = 0;
            // Asks before pushing, so nothing found here is dropped. With five events of which the
            // queue takes three, the last two become the rest, and stopping at the first refusal
            // keeps their order.
            for (; queued < look.found.size() && events.queue.takes(look.found[queued]); ++queued) {
                queue_plugin_event(plugins, look.found[queued]);
            }
            rest = std::span<const PluginEvent>(look.found).subspan(queued);
        }
        held_back = !rest.empty();
        // The remembered state must not yet include the events of the rest, or the next look would
        // find no difference and they would be lost. This needs the old remembered state, so it
        // comes before the assignment below.
        if (held_back) look.now = remembered_plugin_state(events.seen, std::move(look.now), rest);
        events.seen = std::move(look.now);
        events.record_sources = std::move(look.sources);
    }
    // After a look cut short the quick look has no whole state to start from.
    events.stamps = held_back ? std::nullopt : std::optional(stamps);
    events.held_back = held_back;
    // Both looks have covered these documents. The early return for a full queue leaves the list
    // alone, so its entries wait for the next run.
    events.changed_documents.clear();
    if (!suppressed) events.unreported.clear();
    if (held_back) schedule_flush(plugins);
}

// Saves are not part of the state that the observer compares, so a later look could not find a
// missed one. That is why they have a holding list of their own. While the suppress flag is set,
// as it is for a batch's own saves, nothing is recorded.
void emit_document_saved_event(PluginAccess plugins, DocumentId id) {
    PluginEvents& events = plugins.service.events;
    if (events.suppress) return;
    const DocumentManager& manager = plugins.documents.store;
    const DocumentEntry* entry = manager.find_document_entry(id);
    if (entry == nullptr) return;
    PluginEvent event;
    event.kind = PluginEventKind::document_saved;
    // The index counts from zero and the ordinal from one: the document at index 2 is tab 3.
    event.document = event_info(plugins.documents, *entry, manager.document_index(id).value_or(0) + 1);
    // Once one save is held, later ones line up behind it even if the queue has room again, so
    // saves reach the queue in the order they happened.
    if (events.queue.full() || !events.held_saves.empty()) {
        events.held_saves.push_back(std::move(event));
        schedule_flush(plugins);
        return;
    }
    queue_plugin_event(plugins, event);
}

// If the queue had to drop an event, the user is told in the status line. A flush is scheduled
// either way, since the queue may hold other events.
void queue_plugin_event(PluginAccess plugins, const PluginEvent& event) {
    PluginEvents& events = plugins.service.events;
    if (events.queue.push(event) == PluginEventQueue::Outcome::dropped) {
        set_status_text(plugins.documents.cells, std::string(plugin_event_dropped_text));
    }
    schedule_flush(plugins);
}

void flush_plugin_events(PluginAccess plugins) {
    PluginEvents& events = plugins.service.events;
    // One batch is delivered at a time, which keeps events in order across batches. Nothing is
    // lost by returning: the running batch's end marker schedules a flush if anything still waits.
    if (events.delivery_running) return;
    const std::vector<QueuedPluginEvent> taken = events.queue.take(plugin_event_flush_limit);
    // The room just made goes first to what the observer held back, then to held saves.
    if (events.held_back) events.queue_room.update([](std::uint64_t& n) { ++n; });
    // Stops as soon as the queue is full, leaving the remaining saves at the front of the list for
    // the next flush.
    while (!events.held_saves.empty() && !events.queue.full()) {
        queue_plugin_event(plugins, events.held_saves.front());
        events.held_saves.pop_front();
    }
    if (events_waiting(events)) schedule_flush(plugins);
    // Picks the handlers for the events taken, given the loaded plugins and the disabled ids. With
    // no delivery to make, the events are used up and no thread is started.
    const PreparedDeliveries prepared =
        prepare_plugin_event_deliveries(plugins.documents.store, taken, plugins.service.registry.discovery.plugins,
                                        plugins.settings.cell.settings.disabled_plugin_ids);
    if (prepared.limit_reached) set_status_text(plugins.documents.cells, std::string(plugin_event_delivery_limit_text));
    if (prepared.deliveries.empty()) return;
    // Set before the thread starts, and taken back below if it cannot: without a thread no end
    // marker would arrive to clear it, and every later flush would return at once.
    events.delivery_running = true;
    // The thread owns its deliveries and its sender. The clock is held by reference, so it must
    // outlive the thread, even one handed over when the window closes.
    auto thread = events.threads.start(
        plugins.service.commands.start_thread, std::string(plugin_event_thread_name),
        [deliveries = prepared.deliveries, out = events.sender(), &clock = plugins.clock](
            const std::stop_token& stop) mutable { plugin_event_thread(deliveries, out, clock, stop); });
    if (!thread) {
        events.delivery_running = false;
        set_status_text(plugins.documents.cells, "Plugin event delivery could not start: " + thread.error());
    }
}

// The receiving end of the delivery thread's messages. One with an outcome is applied; one without
// is the end marker, which lets the next flush start a thread.
void apply_plugin_event_outcomes(AppState& state, PluginEventMessage message) {
    PluginEvents& events = plugin_events(state);
    ++events.handled_messages;
    if (message.outcome) {
        apply_plugin_event_commands(state, *message.outcome);
        return;
    }
    events.delivery_running = false;
    if (events_waiting(events)) schedule_flush(state);
}

// Checks the batch as a whole before touching anything, so a batch refused by a check leaves the
// editor as it was. The order is failure, snapshot, validation, character boundaries, then
// application.
void apply_plugin_event_commands(AppState& state, const PluginEventOutcome& outcome) {
    const std::string kind_name(plugin_event_kind_name(outcome.kind));
    if (!outcome.result) {
        // Without a log the failure shows in the status line alone.
        if (plugin_registry(state).log) {
            (void)write_plugin_log_entry(*plugin_registry(state).log, PluginLogLevel::warning, "event_failed",
                                         outcome.plugin_id, std::nullopt, elapsed_ms(state.clock(), outcome.started),
                                         fmt::format("event={}; {}", kind_name, outcome.result.error()));
        }
        set_status_text(state, fmt::format("Plugin event failed: {} — {}", outcome.plugin_name, kind_name));
        return;
    }
    const std::vector<PluginEditorCommand>& commands = *outcome.result;
    // The snapshot is made now and centred on the documents that the commands name. The handler
    // worked on an older one, and validating against the present state is what reveals that its
    // answer has become stale.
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
    // A pass of its own before anything is applied, so that one bad offset in the last command
    // refuses the whole batch. In a text starting with "é", which takes two bytes, offset 1 lies
    // inside the character and is refused.
    for (const PluginEditorCommand& command : commands) {
        const bool offsets = command.kind == PluginEditorCommand::Kind::insert_text ||
                             command.kind == PluginEditorCommand::Kind::set_selection;
        if (!offsets) continue;
        // The lookup's result is used unchecked, so this loop has to stay behind the validation of
        // the batch.
        const Rope& text = manager.find_document_entry(command.document_id)->text;
        const bool fits = command.kind == PluginEditorCommand::Kind::insert_text
                              ? utf8_boundary(text, command.offset_bytes)
                              : utf8_boundary(text, command.anchor_bytes) && utf8_boundary(text, command.active_bytes);
        if (!fits) {
            set_status_text(state, "Plugin event result was rejected: editor command offset is not a UTF-8 boundary");
            return;
        }
    }
    // Has to come before the suppress flag is set. With nothing applied, the flag would swallow
    // the user's next change instead.
    if (commands.empty()) return;
    PluginEvents& events = plugin_events(state);
    const bool only_saves = std::ranges::all_of(
        commands, [](const PluginEditorCommand& c) { return c.kind == PluginEditorCommand::Kind::save_document; });
    const bool saving_forbidden = state.handles.read_only_policy == ReadOnlyPolicy::saving_forbidden;
    // What the observer still holds back is the window's own doing, not the batch's.
    events.unreported.clear();
    // Looks before the first command runs, while the difference to the remembered state is still
    // the user's work alone. The observer run after the batch uses this list to hold those events
    // back further and forget just the batch's share.
    if (events.held_back) {
        events.unreported = look_at_every_document(state, state.handles.settings.settings, events,
                                                   state.cells().split_layout.peek().active_view)
                                .found;
    }
    // The exception is a batch of nothing but saves where saving is forbidden: it is not expected
    // to change anything, so the reporting of events is left on.
    if (!(saving_forbidden && only_saves)) events.suppress = true;
    bool applied = false;
    events.applying_batch = true;
    // The call stands left of the "or" on purpose. The other way round, the first command that
    // applied would keep all later ones from running.
    for (const PluginEditorCommand& command : commands) applied = apply_editor_command(state, command) || applied;
    events.applying_batch = false;
    if (!applied) {
        // Nothing of the batch changed the editor: the user's next edits and saves are reported.
        events.suppress = false;
        return;
    }
    // The observer reads this cell, so it runs once more even if the commands touched none of the
    // others. That run uses up the suppress flag, which would otherwise hide a later change by the
    // user.
    state.cells().editor_state_trigger.update([](std::uint64_t& n) { ++n; });
    state.ports.recovery.snapshot_due(SnapshotDue::at_once);
}

// Runs the handlers directly on the calling thread, past the queue and the delivery thread, and
// applies each result before the next handler starts.
void deliver_shutdown_intent(AppState& state) {
    PluginEvents& events = plugin_events(state);
    const QueuedPluginEvent event{PluginEvent{}, events.queue.next_sequence(), 1};
    // The loop works on its own copies of the disabled ids and the plugins, so they stay valid
    // whatever applying a handler's commands does to the originals.
    const std::vector<std::string> disabled = state.handles.settings.settings.disabled_plugin_ids;
    const std::vector<LoadedPlugin> plugins = plugin_registry(state).discovery.plugins;
    // The window waits on these handlers: together they get one run's time.
    const PluginRunBounds bounds{&state.clock(), state.clock().now() + plugin_run_time_limit, {}};
    std::size_t runs = 0;
    for (const LoadedPlugin& plugin : plugins) {
        // The limit counts handlers that run. Disabled plugins and those that do not ask for this
        // event are passed over without using it up.
        if (runs == shutdown_intent_handler_limit) break;
        if (std::ranges::find(disabled, plugin.manifest.id) != disabled.end()) continue;
        if (find_by_kind_byte(plugin.manifest.events, PluginEventKind::shutdown_intent) == nullptr) continue;
        ++runs;
        // The snapshot is made anew for each plugin, so a handler sees what the commands of the
        // earlier ones changed. The deadline in the bounds was fixed once before the loop, so time
        // used by one handler is missing for the next.
        const PluginEventOutcome outcome =
            run_handler(plugin, event, plugin_document_snapshot(state.handles.document_store, {}), bounds);
        apply_plugin_event_commands(state, outcome);
    }
}

}  // namespace quillmark::app
