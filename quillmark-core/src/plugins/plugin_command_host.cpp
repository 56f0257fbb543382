/*
 * Runs one plugin command in the WebAssembly sandbox and turns what it leaves behind into a result
 * text and a list of editor actions. Limits, settings and the snapshot are checked before the
 * module is read, and the command's capabilities decide which parts of the shared per-run state
 * are filled. Host functions read that state to see what was granted, and store the model's
 * response, the output and errors in it. After the run the exit status is judged first, then the
 * output, which for automation commands is parsed as a plan.
 */
#include "quillmark/plugins/plugin_command_host.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "plugins/bounded_file.hpp"
#include "plugins/host_memory.hpp"
#include "plugins/wasm_sandbox.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_writer.hpp"
#include "quillmark/plugins/https_model_transport.hpp"

namespace quillmark {

namespace {

using plugin_host::bytes_at;
using plugin_host::capped_length;
using plugin_host::inside;
using Kind = PluginError::Kind;
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

PluginError execution_failed(std::string text) { return PluginError{Kind::execution_failed, std::move(text)}; }

// The per-run state the host functions see; owned by the run, dropped with it.
struct PluginHostState {
    // A view of the caller's input, which must stay alive until the run is over.
    std::string_view input;
    // Actions queued by the model's tools come first; an automation plan adds its own after them.
    std::vector<PluginAgentAction> actions;
    // Having a value is also the grant: the host functions refuse the editor context when this is
    // empty.
    std::optional<std::string> editor_context;
    std::optional<std::vector<AgentDocument>> agent_snapshot;
    // Set only by a successful request, which makes it the test for both a second request and a
    // read that comes too early.
    std::optional<std::string> response;
    std::optional<std::string> output;
    std::optional<std::string> error;
    std::shared_ptr<const AgentModelClient> model_client;

    // Records the message and gives the module -1. This does not itself stop the module, and a
    // later failure replaces the message. The run's caller reads it only when the command returns
    // a non-zero status.
    std::int32_t fail(std::string message) {
        error = std::move(message);
        return -1;
    }
};

// read_input, read_editor_context, read_openai_response: [offset, offset + length) of a host
// buffer into the module's memory at the pointer.
std::int32_t copy_out(PluginHostState& state, wasm_sandbox::Caller& caller, std::string_view buffer,
                      std::string_view name, std::int32_t offset, std::int32_t pointer, std::int32_t length) {
    // The sum is taken in 64 bits: offset 2147483647 with length 1 would overflow a 32-bit sum. An
    // offset equal to the buffer's size is accepted with length 0.
    if (offset < 0 || length < 0 ||
        static_cast<std::int64_t>(offset) + length > static_cast<std::int64_t>(buffer.size()))
        return state.fail(fmt::format("{} range is invalid", name));
    const auto memory = caller.memory();
    if (!memory) return state.fail("plugin memory export is missing");
    // Must come before the call to inside, which relies on a pointer that is not negative.
    if (pointer < 0) return state.fail(fmt::format("{} pointer is invalid", name));
    if (!inside(*memory, pointer, length)) return state.fail(fmt::format("{} destination is outside memory", name));
    // Paid for before the copy, so a module cannot make the host do work that its fuel does not
    // cover.
    if (!plugin_host::charge_copy(caller, static_cast<std::size_t>(length))) return -1;
    std::memcpy(memory->data + pointer, buffer.data() + offset, static_cast<std::size_t>(length));
    return length;
}

// Builds the functions that the module may import. Each one holds a reference to state, so state
// must stay in place and outlive the list. The number beside each name is how many arguments its
// function reads from a.
std::vector<wasm_sandbox::HostFunction> host_functions(PluginHostState& state) {
    using Args = const std::vector<std::int32_t>&;
    using Caller = wasm_sandbox::Caller;
    std::vector<wasm_sandbox::HostFunction> functions;
    functions.push_back({"report_error", 2, [&state](Caller& caller, Args a) -> std::int32_t {
                             const std::int32_t pointer = a[0], length = a[1];
                             if (pointer < 0) return state.fail("report_error pointer is invalid");
                             // The sign is tested before the cast below, which would turn -1 into
                             // a huge unsigned length.
                             if (length < 0) return state.fail("report_error length is invalid");
                             if (static_cast<std::size_t>(length) > plugin_error_byte_limit)
                                 return state.fail(
                                     fmt::format("plugin error exceeds the {}-byte limit", plugin_error_byte_limit));
                             if (state.error) return state.fail("plugin reported more than one error");
                             auto text = plugin_host::reported_text(caller, pointer, length);
                             if (!text) return state.fail(std::move(text.error()));
                             state.error = std::move(*text);
                             return 0;
                         }});
    functions.push_back(
        {"input_len", 0, [&state](Caller&, Args) -> std::int32_t { return capped_length(state.input.size()); }});
    // The module asks for the length first, to prepare a buffer, and then copies the text with
    // read_editor_context, in pieces if it likes.
    functions.push_back({"editor_context_len", 0, [&state](Caller&, Args) -> std::int32_t {
                             if (!state.editor_context)
                                 return state.fail("read-editor-context capability was not granted");
                             return capped_length(state.editor_context->size());
                         }});
    functions.push_back({"read_editor_context", 3, [&state](Caller& caller, Args a) -> std::int32_t {
                             if (!state.editor_context)
                                 return state.fail("read-editor-context capability was not granted");
                             return copy_out(state, caller, *state.editor_context, "read_editor_context", a[0], a[1],
                                             a[2]);
                         }});
    functions.push_back({"read_input", 3, [&state](Caller& caller, Args a) -> std::int32_t {
                             return copy_out(state, caller, state.input, "read_input", a[0], a[1], a[2]);
                         }});
    // Makes the one model request that a command may have and returns the length of the response,
    // which the module then fetches with read_openai_response. Grants, flags, signs and size
    // limits are checked before the module's memory is touched.
    functions.push_back(
        {"openai_response_len", 5,
         [&state](Caller& caller, Args a) -> std::int32_t {
             const std::int32_t flags = a[0], instructions_pointer = a[1], instructions_length = a[2],
                                input_pointer = a[3], input_length = a[4];
             if (!state.model_client) return state.fail("openai-responses capability was not granted");
             // Bit 1 asks for web search and bit 2 for the document tools, so 0 to 3 covers each
             // combination: 3 means both and 0 neither.
             if (flags < 0 || flags > 3) return state.fail("OpenAI feature flags are invalid");
             // The snapshot is filled in for control-editor and automation commands alike, so
             // either capability satisfies this test.
             if ((flags & 2) != 0 && !state.agent_snapshot)
                 return state.fail("control-editor capability was not granted");
             if (instructions_pointer < 0) return state.fail("OpenAI instructions pointer is invalid");
             if (instructions_length < 0) return state.fail("OpenAI instructions length is invalid");
             if (input_pointer < 0) return state.fail("OpenAI input pointer is invalid");
             if (input_length < 0) return state.fail("OpenAI input length is invalid");
             if (static_cast<std::size_t>(instructions_length) > openai_instructions_byte_limit)
                 return state.fail(
                     fmt::format("OpenAI instructions exceed the {}-byte limit", openai_instructions_byte_limit));
             if (static_cast<std::size_t>(input_length) > plugin_input_byte_limit)
                 return state.fail("OpenAI input exceeds the plugin input limit");
             // A request that failed left response empty, so it does not count here.
             if (state.response) return state.fail("plugin requested an OpenAI response more than once");
             const auto memory = caller.memory();
             if (!memory) return state.fail("plugin memory export is missing");
             if (!inside(*memory, instructions_pointer, instructions_length))
                 return state.fail("OpenAI instructions are outside memory");
             if (!inside(*memory, input_pointer, input_length)) return state.fail("OpenAI input is outside memory");
             // Both texts are charged together. Each length has passed its own limit by now, and
             // both are widened before they are added.
             if (!plugin_host::charge_copy(
                     caller, static_cast<std::size_t>(instructions_length) + static_cast<std::size_t>(input_length)))
                 return -1;
             // Copied into host strings, so neither the UTF-8 checks nor the request depend on the
             // module's memory afterwards.
             const std::string instructions(bytes_at(*memory, instructions_pointer, instructions_length));
             const std::string input(bytes_at(*memory, input_pointer, input_length));
             if (!is_valid_utf8(instructions)) return state.fail("OpenAI instructions are not valid UTF-8");
             if (!is_valid_utf8(input)) return state.fail("OpenAI input is not valid UTF-8");
             // The tools work on a copy of the snapshot, never on the host's own.
             std::optional<std::vector<AgentDocument>> snapshot;
             // Without bit 2 the snapshot stays empty, even for a command that holds the
             // capability, and the model is then offered no document tools.
             if ((flags & 2) != 0) snapshot = state.agent_snapshot;
             auto response =
                 state.model_client->request_agent_response(instructions, input, (flags & 1) != 0, snapshot);
             if (!response) return state.fail(response.error());
             if (response->text.size() > plugin_output_byte_limit)
                 return state.fail("OpenAI response exceeds the plugin output limit");
             // Stored only after the size check, so a refused response leaves no actions behind.
             // Plain assignment loses nothing, because only one request can get this far.
             state.actions = std::move(response->actions);
             state.response = std::move(response->text);
             return capped_length(state.response->size());
         },
         wasm_sandbox::HostWait::on_service});
    // Works only after openai_response_len has succeeded, and may be called repeatedly for
    // different ranges of the same response.
    functions.push_back({"read_openai_response", 3, [&state](Caller& caller, Args a) -> std::int32_t {
                             if (!state.model_client) return state.fail("openai-responses capability was not granted");
                             if (!state.response) return state.fail("plugin has not requested an OpenAI response");
                             return copy_out(state, caller, *state.response, "read_openai_response", a[0], a[1], a[2]);
                         }});
    functions.push_back({"write_output", 2, [&state](Caller& caller, Args a) -> std::int32_t {
                             const std::int32_t pointer = a[0], length = a[1];
                             if (pointer < 0) return state.fail("write_output pointer is invalid");
                             if (length < 0) return state.fail("write_output length is invalid");
                             if (static_cast<std::size_t>(length) > plugin_output_byte_limit)
                                 return state.fail("plugin output exceeds the host limit");
                             // Output cannot be written in pieces: one call must carry all of it.
                             // An empty write counts too.
                             if (state.output) return state.fail("plugin wrote output more than once");
                             const auto memory = caller.memory();
                             if (!memory) return state.fail("plugin memory export is missing");
                             if (!inside(*memory, pointer, length))
                                 return state.fail("write_output source is outside memory");
                             if (!plugin_host::charge_copy(caller, static_cast<std::size_t>(length))) return -1;
                             // The bytes are stored as they are; whether they are valid UTF-8 is
                             // tested once the run has ended.
                             state.output = std::string(bytes_at(*memory, pointer, length));
                             return 0;
                         }});
    return functions;
}

std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is unset and one that is not valid UTF-8 look the same to the callers.
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// The model service's key and model id for a command that calls it, checked before the module
// is read, so a missing or unsafe key fails the command without running it.
std::expected<std::pair<std::string, std::string>, PluginError> model_settings() {
    const auto key = environment_text("OPENAI_API_KEY");
    // A view into key, so key must live until the copy in the return statement. Trimming first
    // lets a key with a trailing line break pass the character check.
    const std::string_view trimmed_key = key ? trim_unicode(*key) : std::string_view();
    if (trimmed_key.empty())
        return std::unexpected(execution_failed("OPENAI_API_KEY is not set; configure it before running this command"));
    // The key goes into a request header: a control character or line break would let it add
    // headers of its own, so only printable ASCII passes.
    if (!std::ranges::all_of(trimmed_key, [](char c) { return c >= 0x21 && c <= 0x7E; }))
        return std::unexpected(execution_failed("OPENAI_API_KEY must be printable ASCII"));
    std::string model(default_openai_model);
    // A value that is unset or only white space keeps the default model. Otherwise the value is
    // taken as configured, without trimming.
    if (const auto configured = environment_text("QUILLMARK_OPENAI_MODEL");
        configured && !trim_unicode(*configured).empty())
        model = *configured;
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as less than 0x80.
    if (model.size() > 128 || !std::ranges::all_of(model, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::unexpected(execution_failed("QUILLMARK_OPENAI_MODEL must be 1 to 128 ASCII characters"));
    return std::pair{std::string(trimmed_key), model};
}

// Checks the snapshot from the cheapest test to the dearest. The document count and the size of
// each text are bounded before the last test, which writes the whole snapshot out as JSON.
std::expected<void, PluginError> check_snapshot(const std::optional<std::vector<AgentDocument>>& snapshot) {
    if (!snapshot)
        return std::unexpected(execution_failed("control-editor command requires a bounded editor snapshot"));
    if (snapshot->size() > agent_snapshot_document_limit)
        return std::unexpected(execution_failed(
            fmt::format("agent snapshot exceeds the {}-document limit", agent_snapshot_document_limit)));
    for (const auto& document : *snapshot) {
        if (document.text && document.text->size() > agent_document_byte_limit)
            return std::unexpected(
                execution_failed(fmt::format("agent document exceeds the {}-byte limit", agent_document_byte_limit)));
    }
    // The tools refuse to replace the source document, because its text comes from the command's
    // output, so there must be one and only one.
    if (std::ranges::count_if(*snapshot, [](const AgentDocument& d) { return d.source; }) != 1)
        return std::unexpected(execution_failed("agent snapshot must identify exactly one source document"));
    // Measures the JSON form, so names, paths and escapes count as well: a line break in a text
    // takes two bytes here.
    if (write_documents_context_json(*snapshot).size() > agent_snapshot_byte_limit)
        return std::unexpected(
            execution_failed(fmt::format("agent snapshot exceeds the {}-byte limit", agent_snapshot_byte_limit)));
    return {};
}

// Writes null for a missing value, so the key just written always gets a value and the JSON stays
// well formed.
void optional_string(json::JsonWriter& writer, const std::optional<std::string>& value) {
    if (value) {
        writer.string(*value);
    } else {
        writer.null();
    }
}

}  // namespace

std::string write_plugin_editor_context_json(const PluginEditorContext& context) {
    json::JsonWriter writer(json::Layout::compact);
    writer.begin_object();
    writer.key("schema_version");
    writer.unsigned_number(context.schema_version);
    writer.key("document_path");
    optional_string(writer, context.document_path);
    // The one key that is left out when it has no value; a missing document path is written as
    // null instead.
    if (context.profile_path) {
        writer.key("profile_path");
        writer.string(*context.profile_path);
    }
    writer.key("language");
    writer.string(context.language);
    writer.key("encoding");
    writer.string(context.encoding);
    writer.key("line_ending");
    writer.string(context.line_ending);
    writer.key("document_length_bytes");
    writer.unsigned_number(context.document_length_bytes);
    writer.key("input_start_bytes");
    writer.unsigned_number(context.input_start_bytes);
    writer.key("input_end_bytes");
    writer.unsigned_number(context.input_end_bytes);
    writer.key("caret_offset_bytes");
    writer.unsigned_number(context.caret_offset_bytes);
    writer.end_object();
    return writer.take_text();
}

// Writes the documents as one JSON object, in the order given, with null for a missing path or
// text. check_snapshot also uses the length of this text to hold a snapshot to its byte limit.
std::string write_documents_context_json(const std::vector<AgentDocument>& documents) {
    json::JsonWriter writer(json::Layout::compact);
    writer.begin_object();
    writer.key("documents");
    writer.begin_array();
    for (const auto& document : documents) {
        writer.begin_object();
        writer.key("index");
        writer.unsigned_number(document.index);
        writer.key("name");
        writer.string(document.name);
        writer.key("path");
        optional_string(writer, document.path);
        writer.key("language");
        writer.string(document.language);
        writer.key("text");
        optional_string(writer, document.text);
        writer.key("active");
        writer.boolean(document.active);
        writer.key("source");
        writer.boolean(document.source);
        writer.key("read_only");
        writer.boolean(document.read_only);
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
    return writer.take_text();
}

// Runs the command in a fixed order: cheap refusals, grants, module bytes, the run itself, then
// the checks on what it left. Every failure returns early with its kind, and the actions gathered
// until then are dropped with the state.
std::expected<PluginCommandResultValue, PluginError> run_plugin_command_module(
    const LoadedPlugin& plugin, std::string_view command_id, std::string_view input, const PluginEditorContext& context,
    const std::optional<std::vector<AgentDocument>>& snapshot, const PluginCommandHostOptions& options) {
    const PluginCommand* command = plugin.manifest.find_command(command_id);
    if (command == nullptr) return std::unexpected(PluginError{Kind::command_not_found, std::string(command_id)});
    if (input.size() > plugin_input_byte_limit) return std::unexpected(PluginError{Kind::input_too_large, {}});
    // An early look at the size, so an oversized or missing module is refused before any settings
    // are read. The bounded read further down repeats the check on the opened file.
    const auto size = plugin_files::regular_file_size(plugin.module_path);
    if (!size) return std::unexpected(PluginError{Kind::reading_file_failed, size.error()});
    if (*size > plugin_module_byte_limit) return std::unexpected(PluginError{Kind::module_too_large, {}});

    PluginHostState state;
    state.input = input;
    // Capabilities are applied by filling the state; what stays empty here is refused by the host
    // functions during the run.
    if (command->holds(PluginCapability::read_editor_context)) {
        state.editor_context = write_plugin_editor_context_json(context);
        if (state.editor_context->size() > plugin_editor_context_byte_limit)
            return std::unexpected(PluginError{Kind::editor_context_too_large, {}});
    }
    if (command->holds(PluginCapability::openai_responses)) {
        // The settings are checked even when the options supply their own factory, so the key must
        // be set in that case too.
        auto settings = model_settings();
        if (!settings) return std::unexpected(settings.error());
        const AgentModelClientFactory factory =
            options.model_client_factory ? options.model_client_factory : https_model_client_factory();
        state.model_client = factory(std::move(settings->first), std::move(settings->second));
    }
    const bool automation = command->holds(PluginCapability::automation_v1);
    // Automation commands need the snapshot as well, even without the control-editor capability.
    if (command->holds(PluginCapability::control_editor) || automation) {
        if (auto checked = check_snapshot(snapshot); !checked) return std::unexpected(checked.error());
        state.agent_snapshot = snapshot;
    }

    // Opened once and read with a bound: a module that grew after its size was looked at is
    // refused rather than read whole.
    auto bytes = plugin_files::read_bounded_regular_file(plugin.module_path, plugin_module_byte_limit);
    if (!bytes) {
        if (bytes.error().kind == plugin_files::ReadFailure::Kind::too_large)
            return std::unexpected(PluginError{Kind::module_too_large, {}});
        return std::unexpected(PluginError{Kind::reading_file_failed, bytes.error().system_text});
    }

    // The functions refer to state, and the request below points to them and to the module's
    // bytes, so all of these must outlive run_export.
    const auto functions = host_functions(state);
    wasm_sandbox::RunRequest request{*bytes, "quillmark", &functions, command->export_name,
                                     "plugin must export linear memory as 'memory'"};
    request.bounds = options.bounds;
    const auto outcome = wasm_sandbox::run_export(request);
    // No status means that the command did not run to its end; the sandbox's own error is reported
    // then, and any message in the state is not used.
    if (!outcome.status) return std::unexpected(execution_failed(outcome.error));
    const std::optional<std::int32_t>& status = outcome.status;
    if (*status != 0) {
        // A message from the module or a host function says more than the bare number, so it is
        // preferred when there is one.
        if (state.error) return std::unexpected(execution_failed(*state.error));
        return std::unexpected(execution_failed(fmt::format("command returned status {}", *status)));
    }
    // Only a command that never called write_output fails here; one that wrote zero bytes has an
    // output and goes on.
    if (!state.output) return std::unexpected(PluginError{Kind::no_output, {}});
    if (!is_valid_utf8(*state.output)) return std::unexpected(PluginError{Kind::output_not_utf8, {}});
    if (automation) {
        // An automation command's output is not the result text itself but a plan, which holds
        // that text and further actions.
        auto plan = read_plugin_automation_plan(*state.output);
        if (!plan) return std::unexpected(execution_failed("automation plan is invalid: " + plan.error()));
        if (plan->schema_version != 1)
            return std::unexpected(
                execution_failed(fmt::format("automation plan schema {} is unsupported", plan->schema_version)));
        // Counts only the plan's own actions; those queued by the model's tools are not included.
        if (plan->actions.size() > automation_plan_action_limit)
            return std::unexpected(execution_failed("automation plan has too many actions"));
        // Appended after the actions queued by the model's tools, so the list keeps those first
        // and the plan's own order after them.
        for (auto& action : plan->actions) state.actions.push_back(std::move(action));
        return PluginCommandResultValue{std::move(plan->source_text), std::move(state.actions)};
    }
    // For other commands the output itself is the result text, and the actions are those the
    // model's tools queued, if any.
    return PluginCommandResultValue{std::move(*state.output), std::move(state.actions)};
}

}  // namespace quillmark
