// Plugin events as handlers receive them: the nine kinds with their payloads, the numbered
// queued form and its byte-exact JSON, and the text-free editor snapshot that editor commands
// are tested against. Pure values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/documents/document_manager.hpp"
#include "quillmark/plugins/plugin_manifest.hpp"

namespace quillmark {

struct DocumentEventInfo {
    std::string name;
    std::string language;
    std::optional<std::string> path;  // absent for an untitled document
    std::uint64_t document_id = 0;
    std::uint64_t revision = 0;
    bool read_only = false;
};

struct PluginEvent {
    PluginEventKind kind = PluginEventKind::shutdown_intent;
    std::optional<DocumentEventInfo> document;  // every kind but theme_changed and shutdown_intent
    std::string theme;                          // theme_changed: "dark" or "light"
    std::uint64_t anchor_bytes = 0;             // selection_changed
    std::uint64_t active_bytes = 0;             // selection_changed
    std::uint64_t previous_revision = 0;        // text_changed
};

struct QueuedPluginEvent {
    PluginEvent event;
    std::uint64_t sequence = 0;
    std::uint32_t schema_version = 1;
};

// The snake-case `type` of the event JSON ("text_changed").
[[nodiscard]] std::string plugin_event_type_name(PluginEventKind kind);
// Compact, members in their fixed order, non-ASCII as UTF-8.
[[nodiscard]] std::string write_plugin_event_json(const QueuedPluginEvent& event);

struct EditorSnapshotEntry {
    std::uint64_t document_id = 0;
    std::uint64_t revision = 0;
    std::uint64_t length_bytes = 0;
    bool read_only = false;
};
using EditorSnapshot = std::vector<EditorSnapshotEntry>;

inline constexpr std::size_t editor_snapshot_document_limit = 64;

[[nodiscard]] EditorSnapshotEntry snapshot_document_entry(const DocumentEntry& entry);
// The focus documents first (in the order given, each once, ids not open skipped, at most 64
// ids looked at), then the other open documents in tab order, up to 64 entries.
[[nodiscard]] EditorSnapshot plugin_document_snapshot(const DocumentManager& manager,
                                                      const std::vector<DocumentId>& focus_ids);

}  // namespace quillmark
