/*
 * Runs a plugin's event handler in a WebAssembly sandbox and returns the editor commands it asked
 * for, without carrying them out. run_plugin_event_handler writes the event as JSON, loads the
 * module and calls the subscribed export. The guest pulls its input and hands over commands
 * through host functions that share one PluginEventHostState. Each command is parsed and checked
 * against the snapshot as it arrives, and the whole batch is checked again after the run. One bad
 * command or reported error fails the run, so the caller gets either the full list or none of it.
 */
#include "quillmark/plugins/plugin_event_host.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "plugins/bounded_file.hpp"
#include "plugins/host_memory.hpp"
#include "plugins/wasm_sandbox.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_forms.hpp"

namespace quillmark {

namespace {

using plugin_host::bytes_at;
using plugin_host::capped_length;
using plugin_host::inside;
using Command = PluginEditorCommand;
using ErrorKind = PluginEventError::Kind;

// Indexed by Command::Kind through casts in both directions, so the order must match the enum's
// declaration.
constexpr std::array<std::string_view, 8> command_type_names{"replace_document",  "insert_text",   "set_selection",
                                                             "activate_document", "save_document", "close_document",
                                                             "create_document",   "show_message"};

// The enumerators double as indices into field_names, so both lists must change together.
enum class Field : std::uint8_t {
    document_id,
    expected_revision,
    offset_bytes,
    anchor_bytes,
    active_bytes,
    text,
    message,
};
constexpr std::array<std::string_view, 7> field_names{
    "document_id", "expected_revision", "offset_bytes", "anchor_bytes", "active_bytes", "text", "message"};

// States which fields a kind requires. The object form checks its keys against this list, and the
// array form reads its elements in exactly this order, so reordering an entry changes what plugins
// must send.
std::vector<Field> fields_of(Command::Kind kind) {
    using F = Field;
    switch (kind) {
        case Command::Kind::replace_document:
            return {F::document_id, F::expected_revision, F::text};
        case Command::Kind::insert_text:
            return {F::document_id, F::expected_revision, F::offset_bytes, F::text};
        case Command::Kind::set_selection:
            return {F::document_id, F::expected_revision, F::anchor_bytes, F::active_bytes};
        case Command::Kind::activate_document:
        case Command::Kind::save_document:
        case Command::Kind::close_document:
            return {F::document_id, F::expected_revision};
        case Command::Kind::create_document:
            return {F::text};
        case Command::Kind::show_message:
            break;
    }
    return {F::message};
}

void read_field(json::JsonReader& reader, Command& command, Field field) {
    switch (field) {
        case Field::document_id:
            return json::read_value(reader, command.document_id);
        case Field::expected_revision:
            return json::read_value(reader, command.expected_revision);
        case Field::offset_bytes:
            return json::read_value(reader, command.offset_bytes);
        case Field::anchor_bytes:
            return json::read_value(reader, command.anchor_bytes);
        case Field::active_bytes:
            return json::read_value(reader, command.active_bytes);
        case Field::text:
            return json::read_value(reader, command.text);
        case Field::message:
            return json::read_value(reader, command.message);
    }
}

// Turns the name's position in command_type_names into the kind. An unknown name puts the error in
// the reader and returns nullopt, so callers only have to stop.
std::optional<Command::Kind> kind_named(json::JsonReader& reader, const std::string& name) {
    for (std::size_t i = 0; i < command_type_names.size(); ++i) {
        if (command_type_names[i] == name) return static_cast<Command::Kind>(i);
    }
    reader.fail(fmt::format("unknown variant `{}`, expected {}", error_excerpt(name),
                            json::expected_names(command_type_names)));
    return std::nullopt;
}

// Keys may come in any order and type may be last, so values are stored before the kind is known
// and the set of fields is judged afterwards. For create_document, text alone is accepted; adding
// offset_bytes fails as an unknown field even though other kinds use it.
void read_command_object(json::JsonReader& reader, Command& command) {
    reader.begin_object();
    std::optional<std::string> type;
    std::set<Field> seen;
    std::string key;
    while (reader.ok() && reader.next_key(key)) {
        if (key == "type") {
            if (type) return reader.fail("duplicate field `type`");
            if (reader.peek() != json::Token::string) return reader.fail_invalid_type("a string");
            type = reader.take_string();
            continue;
        }
        const auto found = std::ranges::find(field_names, key);
        if (found == field_names.end()) return reader.fail(fmt::format("unknown field `{}`", error_excerpt(key)));
        const auto field = static_cast<Field>(found - field_names.begin());
        // Recording the field before reading it catches a repeated key, which would otherwise
        // silently overwrite the first value.
        if (!seen.insert(field).second) return reader.fail(fmt::format("duplicate field `{}`", key));
        read_field(reader, command, field);
    }
    if (!reader.ok()) return;
    if (!type) return reader.fail("missing field `type`");
    const auto kind = kind_named(reader, *type);
    if (!kind) return;
    command.kind = *kind;
    const auto wanted = fields_of(*kind);
    // Iterates in Field order, not in the order of the text, so with several misplaced fields the
    // one declared first in the enum is reported.
    for (const Field field : seen) {
        if (std::ranges::find(wanted, field) == wanted.end())
            return reader.fail(fmt::format("unknown field `{}`", field_names[static_cast<std::size_t>(field)]));
    }
    for (const Field field : wanted) {
        if (!seen.contains(field))
            return reader.fail(fmt::format("missing field `{}`", field_names[static_cast<std::size_t>(field)]));
    }
}

// Accepts the positional form, with the type first and its fields after it. The array insert_text,
// 4, 2, 10, hi means document 4, expected revision 2, offset 10 and text hi.
void read_command_array(json::JsonReader& reader, Command& command) {
    reader.begin_array();
    if (!reader.next_element()) return reader.fail("invalid length 0, expected tagged PluginEditorCommand");
    std::string type;
    json::read_value(reader, type);
    if (!reader.ok()) return;
    const auto kind = kind_named(reader, type);
    if (!kind) return;
    command.kind = *kind;
    const auto wanted = fields_of(*kind);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // Both numbers count the type element too: insert_text followed by one value fails at i =
        // 1 with length 2, expected 5 elements.
        if (!reader.next_element())
            return reader.fail(fmt::format("invalid length {}, expected {} elements", i + 1, wanted.size() + 1));
        read_field(reader, command, wanted[i]);
        if (!reader.ok()) return;
    }
    reader.expect_end_of_array();
}

PluginEventError command_error(std::string message) { return {ErrorKind::command, std::move(message)}; }

// Shared by the host functions during one handler run. It only borrows the input text and the
// snapshot, so both must outlive it.
struct PluginEventHostState {
    std::string_view input;
    const EditorSnapshot& snapshot;
    std::vector<Command> commands;
    std::optional<std::string> error;
    bool editor_commands_allowed;

    // Records why the host call failed and gives the guest -1. A later failure replaces the
    // message, so the last one is what gets reported.
    std::int32_t fail(std::string message) {
        error = std::move(message);
        return -1;
    }
};

// The lambdas hold state by reference, so it must stay alive and in place for as long as the
// returned functions can be called.
std::vector<wasm_sandbox::HostFunction> event_host_functions(PluginEventHostState& state) {
    using Args = const std::vector<std::int32_t>&;
    using Caller = wasm_sandbox::Caller;
    std::vector<wasm_sandbox::HostFunction> functions;
    functions.push_back(
        {"input_len", 0, [&state](Caller&, Args) -> std::int32_t { return capped_length(state.input.size()); }});
    functions.push_back(
        {"read_input", 3, [&state](Caller& caller, Args a) -> std::int32_t {
             const std::int32_t offset = a[0], pointer = a[1], length = a[2];
             // The sum is made in 64 bits because two large 32-bit values would overflow. Reading
             // zero bytes at the very end of the input is allowed.
             if (offset < 0 || length < 0 ||
                 static_cast<std::int64_t>(offset) + length > static_cast<std::int64_t>(state.input.size()))
                 return state.fail("read_input range is invalid");
             if (pointer < 0) return state.fail("read_input pointer is invalid");
             const auto memory = caller.memory();
             if (!memory) return state.fail("plugin memory export is missing");
             // Has to pass before the memcpy, since pointer and length come from the guest and are
             // used directly as an offset into its memory.
             if (!inside(*memory, pointer, length)) return state.fail("read_input destination is outside memory");
             if (!plugin_host::charge_copy(caller, static_cast<std::size_t>(length))) return -1;
             std::memcpy(memory->data + pointer, state.input.data() + offset, static_cast<std::size_t>(length));
             return length;
         }});
    // Queues one command for the caller to act on after the run; nothing in the editor changes
    // here. The capability and the limits are checked before guest memory is touched, so an
    // oversized command is refused without being parsed.
    functions.push_back(
        {"dispatch_editor_command_v1", 2, [&state](Caller& caller, Args a) -> std::int32_t {
             const std::int32_t pointer = a[0], length = a[1];
             if (!state.editor_commands_allowed) return state.fail("editor-commands-v1 capability was not granted");
             if (pointer < 0) return state.fail("editor command pointer is invalid");
             if (length < 0) return state.fail("editor command length is invalid");
             if (static_cast<std::size_t>(length) > editor_command_byte_limit)
                 return state.fail(fmt::format("editor command exceeds the {}-byte limit", editor_command_byte_limit));
             // Tested before the push, so the queue cannot grow past the limit and the command
             // that would exceed it fails the call.
             if (state.commands.size() >= editor_command_limit)
                 return state.fail(fmt::format("event handler exceeded the {}-command limit", editor_command_limit));
             const auto memory = caller.memory();
             if (!memory) return state.fail("plugin memory export is missing");
             if (!inside(*memory, pointer, length)) return state.fail("editor command source is outside memory");
             if (!plugin_host::charge_parse(caller, static_cast<std::size_t>(length))) return -1;
             const std::string_view bytes = bytes_at(*memory, pointer, length);
             auto command = read_plugin_editor_command(bytes);
             if (!command) return state.fail("editor command JSON is invalid: " + command.error());
             // Checks this command alone. A second command for the same document still gets 0 here
             // and is refused only by validate_editor_command_batch.
             if (auto valid = validate_editor_command(state.snapshot, *command); !valid)
                 return state.fail(valid.error().text());
             state.commands.push_back(std::move(*command));
             return 0;
         }});
    // The guest sees 0 when its message was taken, but the message is stored in state.error and so
    // still fails the run. A text of exactly 4096 bytes is accepted.
    functions.push_back({"report_error", 2, [&state](Caller& caller, Args a) -> std::int32_t {
                             const std::int32_t pointer = a[0], length = a[1];
                             if (pointer < 0) return state.fail("report_error pointer is invalid");
                             if (length < 0) return state.fail("report_error length is invalid");
                             if (static_cast<std::size_t>(length) > 4'096)
                                 return state.fail("reported error exceeds host limit");
                             auto text = plugin_host::reported_text(caller, pointer, length);
                             if (!text) return state.fail(std::move(text.error()));
                             state.error = std::move(*text);
                             return 0;
                         }});
    return functions;
}

}  // namespace

std::string_view editor_command_type_name(PluginEditorCommand::Kind kind) {
    return command_type_names[static_cast<std::size_t>(kind)];
}

// number is the schema version for schema errors and the document id for closed and stale
// documents. The two revisions are used only by the stale message.
std::string PluginEventError::text() const {
    switch (kind) {
        case ErrorKind::not_subscribed:
            return "plugin does not subscribe to " + message;
        case ErrorKind::schema:
            return fmt::format("plugin event schema {} is unsupported", number);
        case ErrorKind::event_too_large:
            return fmt::format("plugin event exceeds the {}-byte limit", plugin_event_byte_limit);
        case ErrorKind::module_too_large:
            return fmt::format("plugin module is larger than {} bytes", plugin_module_byte_limit);
        case ErrorKind::module_unreadable:
            return "could not read plugin module: " + message;
        case ErrorKind::execution:
            return "plugin event execution failed: " + message;
        case ErrorKind::snapshot:
            return "invalid editor snapshot: " + message;
        case ErrorKind::command:
            return "invalid plugin editor command: " + message;
        case ErrorKind::closed_document:
            return fmt::format("plugin editor command targets closed document {}", number);
        case ErrorKind::stale_document:
            break;
    }
    return fmt::format("plugin editor command targets stale document {} revision {}; current revision is {}", number,
                       expected_revision, current_revision);
}

// Accepts a command as a tagged object or as an array. The readers leave their errors in the
// reader, so the single check after finish() decides whether the half-filled command may be
// returned.
std::expected<PluginEditorCommand, std::string> read_plugin_editor_command(std::string_view text) {
    json::JsonReader reader(text, json::default_depth_limit, json::SkippedNesting::counted);
    PluginEditorCommand command;
    switch (reader.peek()) {
        case json::Token::begin_object:
            read_command_object(reader, command);
            break;
        case json::Token::begin_array:
            read_command_array(reader, command);
            break;
        default:
            reader.fail_invalid_type("internally tagged enum PluginEditorCommand");
    }
    reader.finish();
    if (!reader.ok()) return std::unexpected(reader.error());
    return command;
}

// Ids have to be unique because validate_editor_command takes the first entry that matches; with
// two entries for one id, the revision and length it checks against would depend on their order.
std::expected<void, PluginEventError> validate_editor_snapshot(const EditorSnapshot& snapshot) {
    if (snapshot.size() > editor_snapshot_document_limit)
        return std::unexpected(PluginEventError{
            ErrorKind::snapshot,
            fmt::format("editor snapshot exceeds the {}-document limit", editor_snapshot_document_limit)});
    std::set<std::uint64_t> ids;
    for (const auto& entry : snapshot) {
        if (!ids.insert(entry.document_id).second)
            return std::unexpected(
                PluginEventError{ErrorKind::snapshot,
                                 fmt::format("editor snapshot contains duplicate document id {}", entry.document_id)});
    }
    return {};
}

// Judges a command against the snapshot, not the live documents, so the answer holds only for the
// state in which the snapshot was taken. The order matters: the document must be found and its
// revision must match before its length and read-only flag are used.
std::expected<void, PluginEventError> validate_editor_command(const EditorSnapshot& snapshot,
                                                              const PluginEditorCommand& command) {
    const auto text_size = [&]() -> std::expected<void, PluginEventError> {
        if (command.text.size() > editor_command_text_limit)
            return std::unexpected(
                command_error(fmt::format("command text exceeds the {}-byte limit", editor_command_text_limit)));
        return {};
    };
    // Creating a document and showing a message refer to no existing document, so they are settled
    // before the lookup, which would report them as closed.
    if (command.kind == Command::Kind::create_document) return text_size();
    if (command.kind == Command::Kind::show_message) {
        if (command.message.size() > editor_message_limit)
            return std::unexpected(
                command_error(fmt::format("message exceeds the {}-byte limit", editor_message_limit)));
        return {};
    }
    const auto entry = std::ranges::find(snapshot, command.document_id, &EditorSnapshotEntry::document_id);
    if (entry == snapshot.end())
        return std::unexpected(PluginEventError{ErrorKind::closed_document, {}, command.document_id});
    // Any difference counts, a higher revision included. If the snapshot has document 7 at
    // revision 3 and the command expects 2, the offsets may refer to other text, so the command is
    // refused.
    if (entry->revision != command.expected_revision)
        return std::unexpected(PluginEventError{
            ErrorKind::stale_document, {}, command.document_id, command.expected_revision, entry->revision});
    const auto writable = [&]() -> std::expected<void, PluginEventError> {
        if (entry->read_only)
            return std::unexpected(command_error(fmt::format("document {} is read-only", command.document_id)));
        return {};
    };
    switch (command.kind) {
        case Command::Kind::replace_document:
            if (auto ok = writable(); !ok) return ok;
            return text_size();
        case Command::Kind::insert_text:
            if (auto ok = writable(); !ok) return ok;
            // An offset equal to the length is valid and appends: in a 10-byte document 10 passes
            // and 11 fails. The entry has no text, so only the range can be checked here.
            if (command.offset_bytes > entry->length_bytes)
                return std::unexpected(command_error("insert offset is outside the target document"));
            return text_size();
        case Command::Kind::set_selection:
            // Either end may come first, since anchor and active are compared with the length but
            // not with each other.
            if (command.anchor_bytes > entry->length_bytes || command.active_bytes > entry->length_bytes)
                return std::unexpected(command_error("selection is outside the target document"));
            return {};
        // Saving is refused on a read-only document, while selecting, activating and closing are
        // allowed.
        case Command::Kind::save_document:
            return writable();
        default:
            return {};
    }
}

// Repeats the checks on each command, so it can be used on a list that did not come through the
// dispatch host function, and adds the rule that a document is targeted at most once.
std::expected<void, PluginEventError> validate_editor_command_batch(const EditorSnapshot& snapshot,
                                                                    const std::vector<PluginEditorCommand>& commands) {
    if (commands.size() > editor_command_limit)
        return std::unexpected(
            command_error(fmt::format("event handler exceeded the {}-command limit", editor_command_limit)));
    std::set<std::uint64_t> targeted;
    for (const auto& command : commands) {
        if (auto valid = validate_editor_command(snapshot, command); !valid) return valid;
        // Every command is checked against the same snapshot, so after one edit to document 7 the
        // revision and offsets of a second command for it would no longer fit.
        if (command.names_document() && !targeted.insert(command.document_id).second)
            return std::unexpected(command_error(
                fmt::format("event command batch targets document {} more than once", command.document_id)));
    }
    return {};
}

// Goes through the schema, the subscription, the snapshot and the size of the event before opening
// the module, so a request that cannot succeed costs no file access. Commands are returned only if
// the export returns 0, no error was recorded and the batch is valid.
std::expected<std::vector<PluginEditorCommand>, PluginEventError> run_plugin_event_handler(
    const LoadedPlugin& plugin, const QueuedPluginEvent& event, const EditorSnapshot& snapshot,
    const PluginRunBounds& bounds) {
    if (event.schema_version != 1)
        return std::unexpected(PluginEventError{ErrorKind::schema, {}, event.schema_version});
    const auto& events = plugin.manifest.events;
    const auto subscription = std::ranges::find(events, event.event.kind, &PluginEventSubscription::event);
    if (subscription == events.end())
        return std::unexpected(
            PluginEventError{ErrorKind::not_subscribed, std::string(plugin_event_kind_name(event.event.kind))});
    if (auto valid = validate_editor_snapshot(snapshot); !valid) return std::unexpected(valid.error());
    // Works on a copy, so the caller's event keeps its path. Without the capability the plugin
    // gets null for the path but still sees the document's name and language.
    QueuedPluginEvent seen = event;
    if (!subscription->holds(PluginCapability::read_editor_context) && seen.event.document)
        seen.event.document->path.reset();
    const std::string input = write_plugin_event_json(seen);
    if (input.size() > plugin_event_byte_limit) return std::unexpected(PluginEventError{ErrorKind::event_too_large});

    // Measuring first refuses an oversized module without reading it. The bounded read below
    // applies the same limit again, since the file can change between the two calls.
    const auto size = plugin_files::regular_file_size(plugin.module_path);
    if (!size) return std::unexpected(PluginEventError{ErrorKind::module_unreadable, size.error()});
    if (*size > plugin_module_byte_limit) return std::unexpected(PluginEventError{ErrorKind::module_too_large});
    auto bytes = plugin_files::read_bounded_regular_file(plugin.module_path, plugin_module_byte_limit);
    if (!bytes) {
        if (bytes.error().kind == plugin_files::ReadFailure::Kind::too_large)
            return std::unexpected(PluginEventError{ErrorKind::module_too_large});
        return std::unexpected(PluginEventError{ErrorKind::module_unreadable, bytes.error().system_text});
    }

    // input, state, functions and bytes are locals that the request and the lambdas refer to, so
    // they must all stay in scope until run_export returns.
    PluginEventHostState state{
        input, snapshot, {}, std::nullopt, subscription->holds(PluginCapability::editor_commands_v1)};
    const auto functions = event_host_functions(state);
    wasm_sandbox::RunRequest request{*bytes, "quillmark", &functions, subscription->export_name,
                                     "plugin must export linear memory as 'memory'"};
    request.bounds = bounds;
    const auto outcome = wasm_sandbox::run_export(request);
    // No status means that the export did not run to its end. This comes before state.error is
    // looked at, so the sandbox's own message wins when both exist.
    if (!outcome.status) return std::unexpected(PluginEventError{ErrorKind::execution, outcome.error});
    // Unlike a command, a handler fails on any reported or failed call, whatever it returned.
    if (state.error) return std::unexpected(PluginEventError{ErrorKind::execution, *state.error});
    if (*outcome.status != 0)
        return std::unexpected(
            PluginEventError{ErrorKind::execution, fmt::format("event handler returned status {}", *outcome.status)});
    if (auto valid = validate_editor_command_batch(snapshot, state.commands); !valid)
        return std::unexpected(valid.error());
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return; without it the commands would be copied.
    return std::move(state.commands);
}

}  // namespace quillmark
