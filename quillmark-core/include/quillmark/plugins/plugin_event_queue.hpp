// Editor events on their way to plugins: what the window's observer compares between two looks
// at the editor, the bounded queue in which events wait (bursts of typing and caret moves
// collapse into the newest event), and the deliveries prepared for one flush. Pure values; the
// window thread owns them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/plugins/plugin_discovery.hpp"
#include "quillmark/plugins/plugin_event.hpp"

namespace quillmark {

inline constexpr std::size_t plugin_event_queue_limit = 256;
inline constexpr std::size_t plugin_event_flush_limit = 64;
inline constexpr std::size_t plugin_event_delivery_limit = 64;
inline constexpr std::string_view plugin_event_dropped_text = "A plugin event was dropped at the bounded queue limit";
inline constexpr std::string_view plugin_event_delivery_limit_text =
    "Plugin event deliveries reached the bounded per-flush limit";

struct PluginSelectionState {
    DocumentId document_id = 0;
    std::uint64_t revision = 0;
    std::uint64_t anchor = 0;
    std::uint64_t active = 0;
    bool operator==(const PluginSelectionState&) const = default;
};

// What the observer saw on one look at the editor.
struct PluginEventState {
    std::map<DocumentId, DocumentEventInfo> documents;
    std::optional<DocumentId> active;
    std::optional<PluginSelectionState> selection;
    std::string theme;
};

// The events between two looks, in the order handlers are to see them: closed, then per open
// document language and text changes or its opening, then activation, selection and theme.
[[nodiscard]] std::vector<PluginEvent> collect_plugin_state_events(const PluginEventState& before,
                                                                   const PluginEventState& now);

// What to remember after a look at `now` of which the `unreported` events (found against
// `before`) were not queued: `now`, with those parts of it as `before` had them, so that the next
// comparison with the same state finds exactly those events again. Events naming a document that
// `now` no longer holds leave it as it is.
[[nodiscard]] PluginEventState remembered_plugin_state(const PluginEventState& before, PluginEventState now,
                                                       std::span<const PluginEvent> unreported);

class PluginEventQueue {
public:
    enum class Outcome : std::uint8_t { appended, merged, dropped };

    // Numbers the event (the counter moves even for a dropped or merged one), measures its JSON
    // and queues it; a selection or text change replaces the same document's waiting one of its
    // kind among the trailing selection and text changes.
    Outcome push(const PluginEvent& event);
    // The next sequence number, for an event that does not pass through the queue.
    [[nodiscard]] std::uint64_t next_sequence() { return ++sequence_; }
    // Whether a push would keep the event for its place: the queue has room, or a waiting change
    // would take it in. (Its JSON is not measured here.)
    [[nodiscard]] bool takes(const PluginEvent& event) const;
    // Up to `limit` events from the front.
    [[nodiscard]] std::vector<QueuedPluginEvent> take(std::size_t limit = plugin_event_flush_limit);

    [[nodiscard]] std::size_t size() const { return events_.size(); }
    [[nodiscard]] bool empty() const { return events_.empty(); }
    [[nodiscard]] bool full() const { return events_.size() >= plugin_event_queue_limit; }
    [[nodiscard]] const std::vector<QueuedPluginEvent>& events() const { return events_; }
    [[nodiscard]] std::uint64_t sequence() const { return sequence_; }

private:
    // The waiting change the event would replace, or none.
    [[nodiscard]] std::vector<QueuedPluginEvent>::const_iterator merge_target(const PluginEvent& event) const;

    std::vector<QueuedPluginEvent> events_;
    std::uint64_t sequence_ = 0;
};

struct PluginEventDelivery {
    LoadedPlugin plugin;
    QueuedPluginEvent event;
    EditorSnapshot snapshot;
};

struct PreparedDeliveries {
    std::vector<PluginEventDelivery> deliveries;
    bool limit_reached = false;  // later events (or plugins) of the batch were discarded
};

// The first subscription of the plugin for the kind, or none.
[[nodiscard]] const PluginEventSubscription* find_by_kind_byte(const std::vector<PluginEventSubscription>& events,
                                                               PluginEventKind kind);

// For each event in order, its snapshot (the event's document first) and one delivery per
// enabled subscribed plugin, in list order, at most 64 in all.
[[nodiscard]] PreparedDeliveries prepare_plugin_event_deliveries(const DocumentManager& manager,
                                                                 const std::vector<QueuedPluginEvent>& events,
                                                                 const std::vector<LoadedPlugin>& plugins,
                                                                 const std::vector<std::string>& disabled_ids);

// The byte offset is the start, the end or the first byte of a character of the UTF-8 text.
[[nodiscard]] bool utf8_boundary(const Rope& text, std::uint64_t offset);

}  // namespace quillmark
