/*
 * Prepares the two things a plugin event handler is given: the event as compact JSON and a bounded
 * snapshot of the open documents. The event kind decides which fields the JSON carries. The
 * snapshot holds ids, revisions, lengths and read-only flags but no text, and editor commands are
 * later checked against it.
 */
#include "quillmark/plugins/plugin_event.hpp"

#include <algorithm>

#include "quillmark/json/json_writer.hpp"

namespace quillmark {

// Swaps hyphens for underscores, so the type in the JSON differs from the plugin_event_kind_name
// spelling used in the not_subscribed error.
std::string plugin_event_type_name(PluginEventKind kind) {
    std::string name(plugin_event_kind_name(kind));
    std::ranges::replace(name, '-', '_');
    return name;
}

std::string write_plugin_event_json(const QueuedPluginEvent& queued) {
    const PluginEvent& event = queued.event;
    json::JsonWriter writer(json::Layout::compact);
    writer.begin_object();
    writer.key("schema_version");
    writer.unsigned_number(queued.schema_version);
    writer.key("sequence");
    writer.unsigned_number(queued.sequence);
    writer.key("event");
    writer.begin_object();
    writer.key("type");
    writer.string(plugin_event_type_name(event.kind));
    // These two kinds concern no single document. The others carry the document object even when
    // event.document is empty, filled then from a default DocumentEventInfo.
    const bool has_document =
        event.kind != PluginEventKind::theme_changed && event.kind != PluginEventKind::shutdown_intent;
    if (has_document) {
        const DocumentEventInfo document = event.document.value_or(DocumentEventInfo{});
        writer.key("document");
        writer.begin_object();
        writer.key("document_id");
        writer.unsigned_number(document.document_id);
        writer.key("revision");
        writer.unsigned_number(document.revision);
        writer.key("name");
        writer.string(document.name);
        writer.key("path");
        // A missing path is written as null and the key stays; run_plugin_event_handler clears the
        // path for subscriptions that may not see it.
        if (document.path) {
            writer.string(*document.path);
        } else {
            writer.null();
        }
        writer.key("language");
        writer.string(document.language);
        writer.key("read_only");
        writer.boolean(document.read_only);
        writer.end_object();
    }
    if (event.kind == PluginEventKind::theme_changed) {
        writer.key("theme");
        writer.string(event.theme);
    }
    if (event.kind == PluginEventKind::selection_changed) {
        writer.key("anchor_bytes");
        writer.unsigned_number(event.anchor_bytes);
        writer.key("active_bytes");
        writer.unsigned_number(event.active_bytes);
    }
    if (event.kind == PluginEventKind::text_changed) {
        writer.key("previous_revision");
        writer.unsigned_number(event.previous_revision);
    }
    writer.end_object();
    writer.end_object();
    return writer.take_text();
}

EditorSnapshotEntry snapshot_document_entry(const DocumentEntry& entry) {
    return {entry.id, entry.text_revision, entry.text.size(), entry.read_only};
}

// Takes the focused documents first, so they are kept when there are more documents than the
// limit. Focus ids 5, 5, 9 with documents 9, 5, 2 give 5, 9, 2 if the limit allows three. Ids must
// not repeat, or validate_editor_snapshot rejects the result.
EditorSnapshot plugin_document_snapshot(const DocumentManager& manager, const std::vector<DocumentId>& focus_ids) {
    EditorSnapshot snapshot;
    const auto taken = [&](DocumentId id) {
        return std::ranges::find(snapshot, id, &EditorSnapshotEntry::document_id) != snapshot.end();
    };
    // Capping the ids looked at also caps the entries added. Unknown and repeated ids use up this
    // allowance, and the loop below fills the places they leave.
    const std::size_t looked_at = std::min(focus_ids.size(), editor_snapshot_document_limit);
    for (std::size_t i = 0; i < looked_at; ++i) {
        const DocumentEntry* entry = manager.find_document_entry(focus_ids[i]);
        if (entry != nullptr && !taken(entry->id)) snapshot.push_back(snapshot_document_entry(*entry));
    }
    for (const auto& entry : manager.documents()) {
        if (snapshot.size() == editor_snapshot_document_limit) break;
        if (!taken(entry.id)) snapshot.push_back(snapshot_document_entry(entry));
    }
    return snapshot;
}

}  // namespace quillmark
