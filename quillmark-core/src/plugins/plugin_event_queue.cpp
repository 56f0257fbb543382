/*
 * Turns changes in the editor into events for plugins and prepares their delivery. One function
 * compares two editor states and lists the differences as events; its counterpart puts the old
 * values back for events that were not reported, so that the next comparison finds them again. The
 * queue holds events in order, replaces a waiting text or selection event with a newer one of the
 * same kind and document, and gives up the oldest first. Delivery preparation then pairs each
 * event with the enabled plugins that subscribe to it, until a limit is reached.
 */
#include "quillmark/plugins/plugin_event_queue.hpp"

#include <algorithm>
#include <iterator>

#include "quillmark/base/utf8.hpp"
#include "quillmark/plugins/plugin_event_host.hpp"

namespace quillmark {

namespace {

PluginEvent document_event(PluginEventKind kind, const DocumentEventInfo& info) {
    PluginEvent event;
    event.kind = kind;
    event.document = info;
    return event;
}

// No event whose texts are this short can pass the byte limit, so its JSON need not be written to
// be measured: every other member is a short name or a number, and escaping makes a byte at most six.
bool surely_within_byte_limit(const PluginEvent& event) {
    constexpr std::size_t other_members = 1024;
    std::size_t texts = event.theme.size();
    if (event.document) {
        texts += event.document->name.size() + event.document->language.size();
        if (event.document->path) texts += event.document->path->size();
    }
    return texts <= (plugin_event_byte_limit - other_members) / 6;
}

// A newer event of these kinds can stand in for a waiting one of the same document. Other kinds
// are each kept as separate entries.
bool mergeable(PluginEventKind kind) {
    return kind == PluginEventKind::selection_changed || kind == PluginEventKind::text_changed;
}

}  // namespace

// Documents are matched by id, and closings come before everything found in the new state. Within
// one document the language change precedes the text change, an order remembered_plugin_state
// relies on.
std::vector<PluginEvent> collect_plugin_state_events(const PluginEventState& before, const PluginEventState& now) {
    std::vector<PluginEvent> events;
    for (const auto& [id, info] : before.documents) {
        if (!now.documents.contains(id)) events.push_back(document_event(PluginEventKind::document_closed, info));
    }
    for (const auto& [id, info] : now.documents) {
        const auto seen = before.documents.find(id);
        if (seen == before.documents.end()) {
            events.push_back(document_event(PluginEventKind::document_opened, info));
            // A document that was just opened has no old record to compare with, so it gets no
            // language or text event.
            continue;
        }
        if (seen->second.language != info.language) {
            events.push_back(document_event(PluginEventKind::language_changed, info));
        }
        if (seen->second.revision != info.revision) {
            // Several edits between two states give one event: going from revision 4 to 7 yields
            // info with revision 7 and previous_revision 4.
            PluginEvent changed = document_event(PluginEventKind::text_changed, info);
            changed.previous_revision = seen->second.revision;
            events.push_back(std::move(changed));
        }
    }
    // Losing the active document without gaining another yields no event.
    if (now.active && (!before.active || *before.active != *now.active)) {
        if (const auto found = now.documents.find(*now.active); found != now.documents.end()) {
            events.push_back(document_event(PluginEventKind::document_activated, found->second));
        }
    }
    if (now.selection && now.selection != before.selection) {
        const auto found = now.documents.find(now.selection->document_id);
        // The offsets belong to one revision of the text, so a selection taken at another revision
        // than the document's is not reported.
        if (found != now.documents.end() && found->second.revision == now.selection->revision) {
            PluginEvent selection = document_event(PluginEventKind::selection_changed, found->second);
            selection.anchor_bytes = now.selection->anchor;
            selection.active_bytes = now.selection->active;
            events.push_back(std::move(selection));
        }
    }
    // An empty earlier theme means there is nothing to compare with, so the first theme seen
    // raises no event.
    if (!before.theme.empty() && before.theme != now.theme) {
        PluginEvent theme;
        theme.kind = PluginEventKind::theme_changed;
        theme.theme = now.theme;
        events.push_back(std::move(theme));
    }
    return events;
}

// Starts from the new state and undoes the part behind each unreported event. Used as the next
// `before`, the result makes collect_plugin_state_events find the same difference again.
PluginEventState remembered_plugin_state(const PluginEventState& before, PluginEventState now,
                                         std::span<const PluginEvent> unreported) {
    for (const PluginEvent& event : unreported) {
        const DocumentId id = event.document ? event.document->document_id : 0;
        const auto earlier = before.documents.find(id);
        const auto later = now.documents.find(id);
        const bool both = earlier != before.documents.end() && later != now.documents.end();
        switch (event.kind) {
            case PluginEventKind::document_closed:
                // With the old record back in place, the next comparison misses the document again
                // and repeats the closing.
                if (earlier != before.documents.end()) now.documents.insert_or_assign(id, earlier->second);
                break;
            case PluginEventKind::document_opened:
                // Forgetting the document makes it look new next time, so the opening is repeated.
                now.documents.erase(id);
                break;
            case PluginEventKind::language_changed:
                // The whole old record: the text change that follows it was not reported either.
                if (both) later->second = earlier->second;
                break;
            case PluginEventKind::text_changed:
                // Only the revision goes back, since a language change reported earlier must not
                // be repeated.
                if (both) later->second.revision = earlier->second.revision;
                break;
            case PluginEventKind::document_activated:
                now.active = before.active;
                break;
            case PluginEventKind::selection_changed:
                now.selection = before.selection;
                break;
            case PluginEventKind::theme_changed:
                now.theme = before.theme;
                break;
            default:
                break;
        }
    }
    return now;
}

// Searches backwards through the unbroken run of mergeable events at the end. Any other kind stops
// the search, so an update is never moved ahead of, say, an opening or closing. With text A,
// selection A waiting, a new text A finds the first entry; with text A, closed B it finds none.
std::vector<QueuedPluginEvent>::const_iterator PluginEventQueue::merge_target(const PluginEvent& event) const {
    if (!mergeable(event.kind)) return events_.end();
    const DocumentId id = event.document ? event.document->document_id : 0;
    for (auto it = events_.rbegin(); it != events_.rend() && mergeable(it->event.kind); ++it) {
        if (it->event.kind == event.kind && it->event.document && it->event.document->document_id == id) {
            // base() of a reverse iterator points one past its element, hence the step back.
            return std::prev(it.base());
        }
    }
    return events_.end();
}

// A full queue still takes an event that replaces a waiting one. The byte limit is not tested
// here, so push may still drop the event.
bool PluginEventQueue::takes(const PluginEvent& event) const { return !full() || merge_target(event) != events_.end(); }

PluginEventQueue::Outcome PluginEventQueue::push(const PluginEvent& event) {
    // The number is used up even if the event is then dropped, so gaps can occur. A merged event
    // brings its new number to the old place, so numbers in the queue need not ascend.
    QueuedPluginEvent queued{event, ++sequence_, 1};
    // Size is tested before merging, so an oversized event leaves the waiting one untouched.
    if (!surely_within_byte_limit(event) && write_plugin_event_json(queued).size() > plugin_event_byte_limit) {
        return Outcome::dropped;
    }
    if (const auto target = merge_target(event); target != events_.end()) {
        events_[static_cast<std::size_t>(target - events_.begin())] = std::move(queued);
        return Outcome::merged;
    }
    if (full()) return Outcome::dropped;
    events_.push_back(std::move(queued));
    return Outcome::appended;
}

std::vector<QueuedPluginEvent> PluginEventQueue::take(std::size_t limit) {
    // The smaller value is taken before the cast, so a limit beyond the queue length simply
    // empties it.
    const auto count = static_cast<std::ptrdiff_t>(std::min(limit, events_.size()));
    std::vector<QueuedPluginEvent> taken(std::make_move_iterator(events_.begin()),
                                         std::make_move_iterator(events_.begin() + count));
    events_.erase(events_.begin(), events_.begin() + count);
    return taken;
}

// Returns null when the kind is not subscribed to. The pointer leads into `events` and holds only
// while that vector is unchanged.
const PluginEventSubscription* find_by_kind_byte(const std::vector<PluginEventSubscription>& events,
                                                 PluginEventKind kind) {
    const auto found = std::ranges::find(events, kind, &PluginEventSubscription::event);
    return found == events.end() ? nullptr : &*found;
}

PreparedDeliveries prepare_plugin_event_deliveries(const DocumentManager& manager,
                                                   const std::vector<QueuedPluginEvent>& events,
                                                   const std::vector<LoadedPlugin>& plugins,
                                                   const std::vector<std::string>& disabled_ids) {
    PreparedDeliveries prepared;
    for (const QueuedPluginEvent& event : events) {
        std::vector<DocumentId> focus;
        if (event.event.document) focus.push_back(event.event.document->document_id);
        // Built once per event and used for all its deliveries; an event without a document passes
        // an empty focus.
        const EditorSnapshot snapshot = plugin_document_snapshot(manager, focus);
        for (const LoadedPlugin& plugin : plugins) {
            // Tested before the two filters, so the flag means that a plugin was left unexamined,
            // not that it wanted the event.
            if (prepared.deliveries.size() == plugin_event_delivery_limit) {
                prepared.limit_reached = true;
                break;
            }
            if (std::ranges::find(disabled_ids, plugin.manifest.id) != disabled_ids.end()) continue;
            if (find_by_kind_byte(plugin.manifest.events, event.event.kind) == nullptr) continue;
            prepared.deliveries.push_back({plugin, event, snapshot});
        }
    }
    return prepared;
}

// The end of the text counts as a boundary, anything beyond does not, and byte_at is reached only
// for offsets inside. In "aé", three bytes long, 0, 1 and 3 are boundaries and 2 is not.
bool utf8_boundary(const Rope& text, std::uint64_t offset) {
    if (offset >= text.size()) return offset == text.size();
    return !is_utf8_continuation(text.byte_at(offset));
}

}  // namespace quillmark
