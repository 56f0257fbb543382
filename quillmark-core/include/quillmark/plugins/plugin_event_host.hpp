// The WebAssembly event host: one handler of one plugin runs for one event in a fresh metered,
// time-limited interpreter with four `quillmark` imports, and returns the editor commands it dispatched,
// each checked against the editor snapshot when dispatched and again as a batch afterwards.
// Runs on the calling thread; never touches live documents.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/plugins/plugin_discovery.hpp"
#include "quillmark/plugins/plugin_event.hpp"
#include "quillmark/plugins/plugin_run_bounds.hpp"

namespace quillmark {

inline constexpr std::size_t plugin_event_byte_limit = 65'536;
inline constexpr std::size_t editor_command_byte_limit = 1'052'672;
inline constexpr std::size_t editor_command_limit = 16;
inline constexpr std::size_t editor_command_text_limit = 1'048'576;
inline constexpr std::size_t editor_message_limit = 4'096;

struct PluginEditorCommand {
    enum class Kind : std::uint8_t {
        replace_document,
        insert_text,
        set_selection,
        activate_document,
        save_document,
        close_document,
        create_document,
        show_message,
    };
    Kind kind = Kind::show_message;
    std::uint64_t document_id = 0;
    std::uint64_t expected_revision = 0;
    std::uint64_t offset_bytes = 0;
    std::uint64_t anchor_bytes = 0;
    std::uint64_t active_bytes = 0;
    std::string text;
    std::string message;

    [[nodiscard]] bool names_document() const { return kind != Kind::create_document && kind != Kind::show_message; }
    bool operator==(const PluginEditorCommand&) const = default;
};

[[nodiscard]] std::string_view editor_command_type_name(PluginEditorCommand::Kind kind);

struct PluginEventError {
    enum class Kind : std::uint8_t {
        not_subscribed,
        schema,
        event_too_large,
        module_too_large,
        module_unreadable,
        execution,
        snapshot,
        command,
        closed_document,
        stale_document,
    };
    Kind kind;
    std::string message;       // event name, system text or message, by kind
    std::uint64_t number = 0;  // schema version or document id
    std::uint64_t expected_revision = 0;
    std::uint64_t current_revision = 0;

    [[nodiscard]] std::string text() const;
};

// Object form (type anywhere, no other members than the variant's, none twice) or array form.
[[nodiscard]] std::expected<PluginEditorCommand, std::string> read_plugin_editor_command(std::string_view text);

[[nodiscard]] std::expected<void, PluginEventError> validate_editor_snapshot(const EditorSnapshot& snapshot);
[[nodiscard]] std::expected<void, PluginEventError> validate_editor_command(const EditorSnapshot& snapshot,
                                                                            const PluginEditorCommand& command);
[[nodiscard]] std::expected<void, PluginEventError> validate_editor_command_batch(
    const EditorSnapshot& snapshot, const std::vector<PluginEditorCommand>& commands);

[[nodiscard]] std::expected<std::vector<PluginEditorCommand>, PluginEventError> run_plugin_event_handler(
    const LoadedPlugin& plugin, const QueuedPluginEvent& event, const EditorSnapshot& snapshot,
    const PluginRunBounds& bounds = {});

}  // namespace quillmark
