/*
 * Runs plugin commands and brings their results back into the document. A command is either handed
 * to a host feature at once, or the active editor's text ranges are captured in a CommandJob that
 * a worker thread feeds to the command host. The finished completion travels through a channel to
 * a ResultStream, which hands it to apply_plugin_command_results. Since documents can change
 * meanwhile, the completion carries the input texts, the document id and the pane, and edits are
 * applied only if these still match. Starts, refusals and outcomes go to the plugin log along the
 * way.
 */
#include "plugins/plugin_commands.hpp"
#include "plugins/plugin_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "compare/compare_window.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/editor_commands.hpp"
#include "files/file_commands.hpp"
#include "platform/system_open.hpp"
#include "plugins/plugin_events.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/plugins/plugin_event_queue.hpp"
#include "quillmark/text/text_encoding.hpp"
#include "remote/remote_dialog.hpp"
#include "sessions/session_commands.hpp"
#include "syntax/spell_checking.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "tools/run_dialog.hpp"
#include "widgets/dock_pages.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// Whole milliseconds since `started`, rounded down. A clock that reads earlier than `started`
// gives 0: without the clamp, -5 ms would turn into a huge unsigned number in the log.
std::uint64_t elapsed_ms(const Clock& clock, Instant started) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()));
}

// The audit entry with all five plugin and command fields.
void audit(const PluginStartup& registry, PluginLogLevel level, std::string_view event, std::string_view plugin_id,
           std::string_view plugin_name, std::string_view plugin_version, std::string_view command_id,
           std::string_view command_label, std::uint64_t duration_ms, std::string_view message) {
    append_plugin_log_entry(registry.log, level, event, plugin_id, plugin_name, plugin_version, command_id,
                            command_label, duration_ms, message);
}

// For run_plugin_command, which still holds the plugin and the command. The duration is taken at
// the moment of the call, so successive entries of one run show growing times.
void audit(const PluginStartup& registry, const Clock& clock, PluginLogLevel level, std::string_view event,
           const LoadedPlugin& plugin, const PluginCommand& command, Instant started, std::string_view message) {
    audit(registry, level, event, plugin.manifest.id, plugin.manifest.name, plugin.manifest.version, command.id,
          command.label, elapsed_ms(clock, started), message);
}

// For a completion that has come back: the names are the copies it carries, so nothing is looked
// up in the registry. The caller passes the duration, which lets the entries for one result share
// the same number.
void audit(const PluginStartup& registry, PluginLogLevel level, std::string_view event,
           const PluginCommandCompletion& done, std::uint64_t duration_ms, std::string_view message) {
    audit(registry, level, event, done.plugin_id, done.plugin_name, done.plugin_version, done.command_id,
          done.command_label, duration_ms, message);
}

// The entry that names only the plugin and the command ids.
void audit_ids(const PluginStartup& registry, PluginLogLevel level, std::string_view event,
               const PluginCommandCompletion& done, std::uint64_t duration_ms, std::string_view message) {
    // Without a log the entry is dropped, and a failed write is ignored as well, so logging cannot
    // stop a result from being applied.
    if (!registry.log) return;
    (void)write_plugin_log_entry(*registry.log, level, event, done.plugin_id, done.command_id, duration_ms, message);
}

// The descriptions joined by commas in the order the command holds them; an empty list becomes
// "none" so that the `capabilities=` part of the log message is never blank.
std::string capability_list(const PluginCommand& command) {
    if (command.capabilities.empty()) return "none";
    std::string text;
    for (const PluginCapability capability : command.capabilities) {
        if (!text.empty()) text += ", ";
        text += plugin_capability_description(capability);
    }
    return text;
}

// Either capability is enough. Agent commands get the open-document snapshot and may return
// actions, and run_plugin_command holds them to exactly one input.
bool is_agent_command(const PluginCommand& command) {
    return command.holds(PluginCapability::automation_v1) || command.holds(PluginCapability::control_editor);
}

// The host-capability kinds in the order that decides between them; module commands are the rest.
enum class CommandKind : std::uint8_t { compare, markdown_preview, live_diagnostics, command_runner, remote, module };

// The first capability in the table that the command holds decides, whatever order the command
// lists them in: one that holds both command_runner_v1 and compare_documents_v1 is a compare
// command. Moving a row changes which feature such a command opens.
CommandKind command_kind(const PluginCommand& command) {
    constexpr std::pair<PluginCapability, CommandKind> order[] = {
        {PluginCapability::compare_documents_v1, CommandKind::compare},
        {PluginCapability::markdown_preview_v1, CommandKind::markdown_preview},
        {PluginCapability::diagnostics_decorations_v1, CommandKind::live_diagnostics},
        {PluginCapability::command_runner_v1, CommandKind::command_runner},
        {PluginCapability::remote_sftp_v1, CommandKind::remote},
    };
    for (const auto& [capability, kind] : order) {
        if (command.holds(capability)) return kind;
    }
    return CommandKind::module;
}

// One run of the command host per input, in order; the first failure ends the walk.
struct CommandJob {
    // A copy, so the worker does not depend on the registry entry staying as it is while the
    // command runs.
    LoadedPlugin plugin;
    // Parallel to `completion.inputs`: contexts[i] describes the range of inputs[i], so both must
    // be filled in the same order.
    std::vector<PluginEditorContext> contexts;
    PluginCommandHostOptions options;
    // Agent commands: the open documents the agent sees; automation commands get them as input.
    std::optional<std::vector<AgentDocument>> snapshot;
    // Set only for commands with automation_v1. The module's input is then the JSON of the
    // snapshot instead of the selected text.
    bool automation = false;
    Sender<PluginCommandCompletion> results;
    // Filled on the window's side except for `outcome`, which the worker sets just before moving
    // the whole value into the channel. Nothing may read it from the job after the thread has
    // started.
    PluginCommandCompletion completion;
};

// Body of the worker thread. It touches only the job and sends exactly one completion, either the
// outputs of all inputs or the first error; editors and cells are left to
// apply_plugin_command_results.
void plugin_command_thread(CommandJob& job, const std::stop_token& stop) {
    std::vector<PluginCommandOutput> outputs;
    PluginCommandCompletion& done = job.completion;
    // Set here because the stop token exists only once the thread has started. The token is
    // captured by value, so the callback stays valid for as long as the options do.
    job.options.bounds.stop_requested = [stop] { return stop.stop_requested(); };
    // The command is looked up by id in the job's own plugin copy. An id that is not found counts
    // as an ordinary command, so it gets no snapshot and its actions are dropped.
    const bool agent = [&] {
        const PluginCommand* command = job.plugin.manifest.find_command(done.command_id);
        return command != nullptr && is_agent_command(*command);
    }();
    // Keeps both indexes in range. Should there be fewer contexts than inputs, fewer outputs come
    // back and apply_plugin_command_results refuses the result for its count.
    const std::size_t count = std::min(done.inputs.size(), job.contexts.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::vector<AgentDocument>> snapshot = agent ? job.snapshot : std::nullopt;
        const std::string input = agent && job.automation
                                      ? write_documents_context_json(snapshot.value_or(std::vector<AgentDocument>{}))
                                      : std::string();
        auto output = run_plugin_command_module(job.plugin, done.command_id,
                                                agent && job.automation ? input : done.inputs[i].text, job.contexts[i],
                                                snapshot, job.options);
        if (!output) {
            // All or nothing: if the second of three inputs fails, the third is not run and the
            // first output is not reported, so a document never receives part of a result.
            done.outcome = std::unexpected(output.error().text());
            (void)job.results.send(std::move(done));
            return;
        }
        // Actions are kept for agent commands only. For other commands the plan therefore stays
        // empty, and no question about it is asked later.
        outputs.push_back(PluginCommandOutput{std::move(output->text),
                                              agent ? std::move(output->actions) : std::vector<PluginAgentAction>{}});
    }
    done.outcome = std::move(outputs);
    // The window may be closing; then nobody receives and the message goes.
    (void)job.results.send(std::move(done));
}

// The open documents as an agent sees them, the source first and the others in tab order, at
// most 64; texts past 1 MiB, or past 8 MiB together, are left out.
std::pair<std::vector<AgentDocument>, std::vector<AgentDocumentTarget>> agent_snapshot(DocumentAccess open_documents,
                                                                                       DocumentId source) {
    const DocumentManager& manager = open_documents.store;
    std::vector<const DocumentEntry*> order;
    // The source goes first so that it has index 0 and survives the cut to the document limit
    // below, even if its tab is the last one. The loop then skips it to avoid listing it twice.
    if (const DocumentEntry* entry = manager.find_document_entry(source)) order.push_back(entry);
    for (const DocumentEntry& entry : manager.documents()) {
        if (entry.id != source) order.push_back(&entry);
    }
    if (order.size() > agent_snapshot_document_limit) order.resize(agent_snapshot_document_limit);
    std::vector<AgentDocument> documents;
    std::vector<AgentDocumentTarget> targets;
    std::size_t total = 0;
    const std::optional<DocumentId> active = manager.active_id();
    for (std::size_t p = 0; p < order.size(); ++p) {
        const DocumentEntry& entry = *order[p];
        std::optional<std::string> text;
        const std::size_t size = entry.text.size();
        // A text that does not fit is left out without adding to the total, so a later, smaller
        // one can still get in. With 7.5 MiB used, a 1 MiB document goes without its text, while a
        // 0.25 MiB one after it is included. The document itself is listed either way.
        if (size <= agent_document_byte_limit && total + size <= agent_snapshot_byte_limit) {
            text = entry.text.to_string();
            total += size;
        }
        AgentDocument document;
        document.index = p;
        document.name = document_display_name(entry.remote_origin, entry.path, entry.untitled, p + 1);
        document.language = document_language_text(open_documents, entry.id);
        if (entry.path) document.path = display_path(*entry.path);
        // Copied here and moved into the target below, in that order. The target keeps the very
        // text the agent was shown, or none if it was left out, for check_agent_targets.
        document.text = text;
        document.active = active == entry.id;
        document.source = entry.id == source;
        document.read_only = entry.read_only;
        documents.push_back(std::move(document));
        // Pushed together with the document, so targets[p] belongs to the document with index p.
        // The plan's `document_index` values rely on this pairing.
        targets.push_back({std::move(text), entry.id, entry.id == source});
    }
    return {std::move(documents), std::move(targets)};
}

// Where the source document's checks stand, before the question or after it.
enum class CheckStage : std::uint8_t { before_question, after_question };

// The source document is writable, open in the recorded view and unchanged in every input
// range, and the agent plan still fits; otherwise the refusal is logged and reported.
EditorView* check_command_result(EditorAccess editor, const PluginStartup& registry,
                                 const PluginCommandCompletion& done, const std::vector<PluginAgentAction>& plan,
                                 std::uint64_t duration, CheckStage stage) {
    // The stage changes the wording and the form of the log entry only; the checks and their order
    // are the same both times.
    const bool after = stage == CheckStage::after_question;
    const auto reject = [&](std::string_view message, std::string status) -> EditorView* {
        if (after) {
            audit_ids(registry, PluginLogLevel::warning, "result_rejected", done, duration, message);
        } else {
            audit(registry, PluginLogLevel::warning, "result_rejected", done, duration, message);
        }
        // An empty status leaves the status text as it stands after guard_read_only_edit, the one
        // refusal that passes none.
        if (!status.empty()) set_status_text(editor.documents.cells, std::move(status));
        return nullptr;
    };
    const DocumentId id = done.source_document;
    if (!guard_read_only_edit(editor, id)) return reject("target document is not writable", "");
    DocumentAccess documents = editor;
    // The view is sought in the pane recorded at the start, not in the one active now, because the
    // user may have switched panes during the run. A missing entry and a missing view are both
    // reported as a closed document.
    EditorView* view =
        documents.store.find_document_entry(id) != nullptr ? documents.views.view(id, done.view) : nullptr;
    if (view == nullptr) {
        return reject("target document was closed", "Plugin result was discarded because its document was closed");
    }
    // Only the input ranges have to match, not the whole document. With "cat" at bytes 4 to 7,
    // typing after byte 7 keeps the result; inserting a character before byte 4 shifts the text,
    // so the comparison normally fails and the result is dropped.
    if (!plugin_input_ranges_unchanged(documents.views.buffer(id)->rope(), done.inputs)) {
        return after ? reject("source document changed while command waited for confirmation",
                              "Plugin result was discarded because the document changed while it waited for "
                              "confirmation")
                     : reject("source document changed while command ran",
                              "Plugin result was discarded because the document changed while it ran");
    }
    if (auto fits = check_agent_targets(documents.store, done.targets, plan); !fits) {
        return reject(fmt::format("automation plan rejected{}: {}", after ? " after confirmation" : "", fits.error()),
                      "Agent plan was discarded: " + fits.error());
    }
    return view;
}

// Carries out the plan in the order given. Each `document_index` used here must lie within
// `done.targets`; the function does not test it and relies on the plan having passed
// check_command_result first.
void apply_agent_actions(AppState& state, const PluginCommandCompletion& done,
                         const std::vector<PluginAgentAction>& plan) {
    for (const PluginAgentAction& action : plan) {
        switch (action.kind) {
            case PluginAgentAction::Kind::replace_document: {
                const DocumentId id = done.targets[action.document_index].document_id;
                // The entry is looked up at this point so that the replaced range is the
                // document's present length, including what the source edits or an earlier action
                // have just changed. A document that is gone is skipped.
                if (const DocumentEntry* entry = state.handles.document_store.find_document_entry(id)) {
                    (void)replace_document_range(state, id, 0, entry->text.size(), action.text);
                }
                break;
            }
            case PluginAgentAction::Kind::create_document:
                (void)create_document_from(state, action.text);
                break;
            case PluginAgentAction::Kind::activate_document:
                activate_document_tab(state, done.targets[action.document_index].document_id);
                break;
        }
    }
}

}  // namespace

// Sets up the way back for results: the sender is kept here and given to each job, while the
// stream owns the receiver. The handler captures `state` by reference, so `state` must outlive the
// stream. The channel is unbounded, so a worker does not wait for room in order to send.
PluginCommands::PluginCommands(AppState& state)
    : open_with_system([](const std::filesystem::path& path) { return open_with_default_handler(path.string()); }),
      state_(state) {
    auto [sender, receiver] = make_channel<PluginCommandCompletion>(unbounded);
    sender_ = std::move(sender);
    results_ = std::make_unique<ResultStream<PluginCommandCompletion>>(
        state.handles.threads, std::string(plugin_command_results_thread_name), "plugin command result stream",
        std::move(receiver),
        [&state](PluginCommandCompletion completion) { apply_plugin_command_results(state, std::move(completion)); });
}

PluginCommands::~PluginCommands() {
    // A command still running ends by its budget or its stop request; the program joins it at its
    // end rather than holding the window's close for it.
    threads.hand_over(*state_.handles.lingering_threads);
}

// Needs `state.plugins` to be set; it is dereferenced without a test.
PluginCommands& plugin_commands(AppState& state) { return state.plugins->commands; }

// Null while there are no file commands. Callers then show no message and take every question as
// answered with no, so neither sending text nor applying a plan goes ahead without a dialog.
DialogService* plugin_dialogs(AppState& state) {
    return state.file_commands ? state.file_commands->dialogs.get() : nullptr;
}

// The enum value is the index into the names, so the order of the names must follow that of the
// enumerators.
std::string_view scope_name(PluginCommandScope scope) {
    return json::EnumNames<PluginCommandScope>::names[static_cast<std::size_t>(scope)];
}

// True if each range still holds exactly the text that was captured, and also for an empty list.
// The order of the tests matters: bounds and character boundaries come before `substr`, so in a
// text of 10 bytes a range of 4 to 12 is refused without being read.
bool plugin_input_ranges_unchanged(const Rope& text, const std::vector<PluginCommandInput>& inputs) {
    return std::ranges::all_of(inputs, [&](const PluginCommandInput& input) {
        return input.start_bytes <= input.end_bytes && input.end_bytes <= text.size() &&
               utf8_boundary(text, input.start_bytes) && utf8_boundary(text, input.end_bytes) &&
               text.substr(input.start_bytes, input.end_bytes - input.start_bytes) == input.text;
    });
}

void run_plugin_command(AppState& state, const LoadedPlugin& plugin_in, const PluginCommand& command_in) {
    const Instant started = state.clock().now();
    // Copies, because a dialog may be open further down and the caller's references need not
    // survive that.
    const LoadedPlugin plugin = plugin_in;
    const PluginCommand command = command_in;
    const CommandKind kind = command_kind(command);
    audit(plugin_registry(state), state.clock(), PluginLogLevel::info, "command_started", plugin, command, started,
          fmt::format("scope={}; capabilities={}", scope_name(command.scope), capability_list(command)));

    // Commands backed by a host feature end in these branches: they start no thread and send no
    // completion. Only a command of kind `module` gets past them.
    if (kind == CommandKind::live_diagnostics) {
        const bool on = toggle_live_spell_checking(state);
        state.cells().editor_state_trigger.update([](std::uint64_t& n) { ++n; });
        audit(plugin_registry(state), state.clock(), PluginLogLevel::info, "command_finished", plugin, command, started,
              on ? "live diagnostics enabled by host capability" : "live diagnostics disabled by host capability");
        return;
    }
    if (kind == CommandKind::compare) {
        // A refusal is its status text alone.
        if (open_compare_window(state) != nullptr) {
            audit(plugin_registry(state), state.clock(), PluginLogLevel::info, "command_finished", plugin, command,
                  started, "compare panel opened by host capability");
        }
        return;
    }
    if (kind == CommandKind::markdown_preview) {
        toggle_markdown_preview(state);
        // The cell is read after the toggle, so the message tells the new state rather than the
        // one before.
        audit(plugin_registry(state), state.clock(), PluginLogLevel::info, "command_finished", plugin, command, started,
              state.cells().markdown_preview_shown.peek() ? "Markdown preview opened by host capability"
                                                          : "Markdown preview closed by host capability");
        return;
    }
    if (kind == CommandKind::command_runner) {
        open_run_dialog(state);
        audit(plugin_registry(state), state.clock(), PluginLogLevel::info, "command_finished", plugin, command, started,
              "external command manager opened by host capability");
        return;
    }
    if (kind == CommandKind::remote) {
        open_remote_sftp_dialog(state);
        return;
    }

    const auto reject = [&](std::string status, std::string_view message) {
        if (!status.empty()) set_status_text(state, std::move(status));
        audit(plugin_registry(state), state.clock(), PluginLogLevel::warning, "command_rejected", plugin, command,
              started, message);
    };
    // The document and the pane are read once and stored in the completion later, so the result
    // goes back to where the command began even if another tab or pane is active by then.
    const std::optional<DocumentId> id = state.handles.document_store.active_id();
    const SplitPane pane = state.cells().split_layout.peek().active_view;
    EditorView* view = id ? state.document_views().view(*id, pane) : nullptr;
    const DocumentEntry* entry = id ? state.handles.document_store.find_document_entry(*id) : nullptr;
    if (view == nullptr || entry == nullptr) {
        reject("No active editor", "no active editor");
        return;
    }
    PluginEditorContext base;
    if (entry->path) base.document_path = display_path(*entry->path);
    if (state.handles.settings.path) {
        std::string profile = display_path(state.handles.settings.path->parent_path());
        // A longer path is left out altogether, since a shortened one would name a different
        // place.
        if (profile.size() <= 4096) base.profile_path = std::move(profile);
    }
    base.language = active_document_language_name(state).value_or("Plain text");
    base.encoding = std::string(encoding_display_name(entry->encoding));
    base.line_ending = entry->line_ending == LineEnding::cr_lf ? "CRLF"
                       : entry->line_ending == LineEnding::cr  ? "CR"
                                                               : "LF";

    // Logged directly instead of through `reject`, so no status text is set here. The same guard
    // runs again when the result arrives, because the document can become read-only during the
    // run.
    if (!guard_read_only_edit(state, *id)) {
        audit(plugin_registry(state), state.clock(), PluginLogLevel::warning, "command_rejected", plugin, command,
              started, "active document is not writable");
        return;
    }
    // A single copy of the text serves the length, the caret limit and the inputs, so offsets and
    // contents agree with each other.
    const Rope text = state.document_views().buffer(*id)->rope();
    const auto length = static_cast<std::uint64_t>(text.size());
    const auto caret =
        std::min<std::uint64_t>(length, static_cast<std::uint64_t>(view->SendScintilla(Sci::SCI_GETCURRENTPOS)));
    std::vector<PluginCommandInput> inputs;
    // Document scope gives one input for the whole text, even for an empty document (the range 0
    // to 0). Empty ranges are skipped only for selection scope.
    if (command.scope == PluginCommandScope::document) {
        inputs.push_back({text.to_string(), 0, length});
    } else {
        if (view->SendScintilla(Sci::SCI_GETOVERTYPE) != 0) {
            reject("Plugin commands require insert mode", "selection command requires insert mode");
            return;
        }
        const long regions = view->SendScintilla(Sci::SCI_GETSELECTIONS);
        // Carets without a selection are passed over and do not count towards the limit: regions
        // 0–0, 5–9 and 12–12 give the single input 5–9.
        for (long i = 0; i < regions; ++i) {
            const auto start = static_cast<std::uint64_t>(
                view->SendScintilla(Sci::SCI_GETSELECTIONNSTART, static_cast<unsigned long>(i)));
            const auto end = static_cast<std::uint64_t>(
                view->SendScintilla(Sci::SCI_GETSELECTIONNEND, static_cast<unsigned long>(i)));
            if (start == end) continue;
            // Counted before copying: a refused command copies nothing more.
            if (inputs.size() == plugin_selection_input_limit) {
                reject("Plugin commands support at most 256 selections", "selection count exceeds 256");
                return;
            }
            inputs.push_back({text.substr(start, end - start), start, end});
        }
        if (inputs.empty()) {
            reject("Select text before running this plugin command", "selection command requires selected text");
            refocus_active_editor(state);
            return;
        }
    }
    // Comes after the inputs are gathered, since only non-empty ranges count. A document-scope
    // agent command always passes, as it has exactly one input.
    if (is_agent_command(command) && inputs.size() != 1) {
        reject("Agent commands require exactly one selection",
               "editor-control command requires exactly one source edit");
        return;
    }

    // Document text leaves the machine only with the user's leave, asked once per plugin and run.
    PluginCommands& commands = plugin_commands(state);
    // Consent is stored by plugin id, so one yes covers the plugin's other commands too, while a
    // no is not stored and the next run asks again. The question comes before the agent snapshot
    // is taken and before any thread starts, so a refusal leaves nothing to undo.
    if (command.holds(PluginCapability::openai_responses) &&
        !commands.text_sending_allowed.contains(plugin.manifest.id)) {
        DialogService* dialogs = plugin_dialogs(state);
        const QuestionAnswer answer =
            dialogs ? dialogs->ask(Question{
                          "Send document text to OpenAI?",
                          fmt::format("{} — {}\n\nThis command can send the text it runs on (and, for agent "
                                      "commands, up to 64 open documents) to the OpenAI service. Allow {} to send "
                                      "document text until Quillmark closes?",
                                      plugin.manifest.name, command.label, plugin.manifest.name),
                          QuestionButtons::yes_no, MessageLevel::warning})
                    : QuestionAnswer::no;
        if (answer != QuestionAnswer::yes) {
            reject("Plugin command cancelled: sending document text was not allowed",
                   "user did not allow sending document text");
            return;
        }
        commands.text_sending_allowed.insert(plugin.manifest.id);
    }

    // Shared with the thread's function, which keeps the job alive after this function has
    // returned, and also after ~PluginCommands has handed the thread over.
    auto job = std::make_shared<CommandJob>();
    if (is_agent_command(command)) {
        auto [documents, targets] = agent_snapshot(state, *id);
        job->snapshot = std::move(documents);
        job->automation = command.holds(PluginCapability::automation_v1);
        job->completion.targets = std::move(targets);
    }
    job->plugin = plugin;
    job->options = commands.host_options;
    // Only a pointer is stored, so the clock must live until the worker has ended.
    job->options.bounds.clock = &state.clock();
    job->results = commands.sender();
    // Runs before `inputs` is moved into the completion below; after that move there would be
    // nothing left to build the contexts from.
    for (const PluginCommandInput& input : inputs) {
        PluginEditorContext context = base;
        context.document_length_bytes = length;
        context.input_start_bytes = input.start_bytes;
        context.input_end_bytes = input.end_bytes;
        context.caret_offset_bytes = caret;
        job->contexts.push_back(std::move(context));
    }
    PluginCommandCompletion& done = job->completion;
    // A placeholder: the worker overwrites it with the outputs or the error before it sends the
    // completion.
    done.outcome = std::unexpected(std::string());
    done.plugin_name = plugin.manifest.name;
    done.plugin_version = plugin.manifest.version;
    done.plugin_id = plugin.manifest.id;
    done.command_label = command.label;
    done.command_id = command.id;
    done.inputs = std::move(inputs);
    done.started = started;
    done.source_document = *id;
    done.caret_bytes = caret;
    done.view = pane;
    done.scope = command.scope;
    done.result = command.result;

    // Logged before the thread starts, because `done` refers into the job and the worker moves it
    // away when it finishes, possibly before the next statement here.
    audit(plugin_registry(state), state.clock(), PluginLogLevel::info, "command_dispatched", plugin, command, started,
          fmt::format("source_edits={}", done.inputs.size()));
    set_status_text(state, fmt::format("Running {} — {}…", plugin.manifest.name, command.label));
    auto thread = commands.threads.start(commands.start_thread, std::string(plugin_command_thread_name),
                                         [job](const std::stop_token& stop) { plugin_command_thread(*job, stop); });
    // Without a thread no completion will ever arrive, so the failure is reported here and
    // replaces the "Running" text.
    if (!thread) {
        audit(plugin_registry(state), state.clock(), PluginLogLevel::error, "command_failed", plugin, command, started,
              "could not start plugin command thread: " + thread.error());
        set_status_text(state, fmt::format("Plugin command failed: {} — {}", plugin.manifest.name, command.label));
    }
}

// Takes one completion: a failure or a message is only shown, while edits pass the document
// checks, then the question if the plan needs one, then the checks again. Every refusal returns
// before the first change to the text.
void apply_plugin_command_results(AppState& state, PluginCommandCompletion done) {
    ++plugin_commands(state).applied_completions;
    // Measured once, before any question about the plan, so the time the user takes to answer that
    // one is not counted. The wait at the consent question is, since `started` is taken before it.
    const std::uint64_t duration = elapsed_ms(state.clock(), done.started);
    const std::string title = done.plugin_name + " — " + done.command_label;
    DialogService* dialogs = plugin_dialogs(state);
    if (!done.outcome) {
        audit(plugin_registry(state), PluginLogLevel::error, "command_failed", done, duration, done.outcome.error());
        if (dialogs) {
            dialogs->show_message("Plugin command failed", title + "\n\n" + done.outcome.error(), MessageLevel::error);
        }
        set_status_text(state, "Plugin command failed: " + title);
        return;
    }
    const std::vector<PluginCommandOutput>& outputs = *done.outcome;
    // Everything below pairs outputs[i] with inputs[i], so the counts must be equal before either
    // is indexed.
    if (outputs.size() != done.inputs.size()) {
        audit(plugin_registry(state), PluginLogLevel::error, "result_rejected", done, duration,
              "unexpected edit count");
        set_status_text(state, "Plugin returned an unexpected number of edits");
        return;
    }
    // Ends before the document checks: a message changes no text, so it is shown even if the
    // source document has been edited or closed since.
    if (done.result == PluginCommandResult::message) {
        audit(plugin_registry(state), PluginLogLevel::info, "command_finished", done, duration,
              "message result accepted");
        std::string text;
        for (const PluginCommandOutput& output : outputs) {
            if (!text.empty()) text += "\n\n";
            text += output.text;
        }
        if (dialogs) dialogs->show_message(title, text, MessageLevel::information);
        set_status_text(state, "Plugin completed: " + title);
        return;
    }

    std::vector<PluginAgentAction> plan;
    for (const PluginCommandOutput& output : outputs)
        plan.insert(plan.end(), output.actions.begin(), output.actions.end());
    const PluginStartup& registry = plugin_registry(state);
    // Checked first so that the user is not asked about a plan that could no longer be applied.
    // The returned view is not kept, as it may be gone once the question has been answered.
    if (check_command_result(state, registry, done, plan, duration, CheckStage::before_question) == nullptr) return;
    // Only replacements and new documents need consent; a plan that merely activates documents
    // goes through without a question.
    if (const PlanChanges changes = count_plan_changes(plan); changes.replacements + changes.creations != 0) {
        const QuestionAnswer answer =
            dialogs
                ? dialogs->ask(Question{"Apply OpenAI agent plan?",
                                        fmt::format("{}\n\nThe agent requested {} document replacement{} and {} "
                                                    "new document{}. Changes are local and replacements are "
                                                    "undoable.",
                                                    title, changes.replacements, changes.replacements == 1 ? "" : "s",
                                                    changes.creations, changes.creations == 1 ? "" : "s"),
                                        QuestionButtons::yes_no, MessageLevel::warning})
                : QuestionAnswer::no;
        // A no drops the whole result, the edit of the source document included, and not just the
        // actions on other documents.
        if (answer != QuestionAnswer::yes) {
            audit_ids(plugin_registry(state), PluginLogLevel::info, "command_cancelled", done, duration,
                      "user declined the proposed cross-document actions");
            set_status_text(state, "Agent plan was cancelled");
            refocus_active_editor(state);
            return;
        }
    }
    // Repeated because a document may have been edited or closed while the question was open. The
    // view used from here on comes from this second check.
    EditorView* view = check_command_result(state, registry, done, plan, duration, CheckStage::after_question);
    if (view == nullptr) return;
    const DocumentId id = done.source_document;
    EditorBuffer& buffer = *state.document_views().buffer(id);

    // Applied from the last range to the first, so that earlier offsets stay valid; the new
    // regions are computed from the edits before each one in the text.
    std::vector<std::size_t> order(done.inputs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes rather than the inputs themselves, since selections need not come in text
    // order and outputs[i] and regions[i] must keep belonging to inputs[i].
    std::ranges::sort(
        order, [&](std::size_t a, std::size_t b) { return done.inputs[a].start_bytes < done.inputs[b].start_bytes; });
    std::vector<std::pair<std::uint64_t, std::uint64_t>> regions(order.size());
    std::int64_t shift = 0;
    // `shift` is the growth caused by the edits so far. If 2–5 receives 5 bytes and 10–12 receives
    // 1, the first region is 2–7 and the shift +2; the second then starts at 12 and ends at 13,
    // leaving a shift of +1.
    for (const std::size_t i : order) {
        const PluginCommandInput& input = done.inputs[i];
        const std::int64_t start = std::max<std::int64_t>(0, static_cast<std::int64_t>(input.start_bytes) + shift);
        regions[i] = {static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(start) + outputs[i].text.size()};
        shift += static_cast<std::int64_t>(outputs[i].text.size()) -
                 static_cast<std::int64_t>(input.end_bytes - input.start_bytes);
    }
    std::vector<EditSpan> edits;
    edits.reserve(order.size());
    // The spans carry the offsets of the text before any edit, in ascending order; the shifted
    // positions in `regions` are for the selection only.
    for (const std::size_t i : order)
        edits.push_back({static_cast<std::size_t>(done.inputs[i].start_bytes),
                         static_cast<std::size_t>(done.inputs[i].end_bytes), outputs[i].text});
    apply_document_edits(buffer, edits);

    if (done.scope == PluginCommandScope::selection) {
        // The first region replaces the current selection and the others are added to it.
        // Scintilla takes the caret first and the anchor second, so each caret ends up behind its
        // new text.
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const auto [start, end] = regions[i];
            view->SendScintilla(i == 0 ? Sci::SCI_SETSELECTION : Sci::SCI_ADDSELECTION, static_cast<unsigned long>(end),
                                static_cast<long>(start));
        }
    } else {
        // The caret returns to its old byte offset, limited to the length of the new text: a caret
        // at 120 in a document that is now 80 bytes long goes to 80.
        const std::uint64_t limit = outputs.empty() ? 0 : outputs.front().text.size();
        view->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(std::min(done.caret_bytes, limit)));
    }
    state.cells().split_layout.update([&](SplitLayout& layout) { layout.active_view = done.view; });
    // Comes after the source edits and the selection, so the checked offsets are used before any
    // action can alter the source document or switch tabs.
    apply_agent_actions(state, done, plan);
    // The cells are bumped once all edits and actions are done, so whoever reacts to them finds
    // the final text.
    state.cells().editor_revision.update([](std::uint64_t& revision) { ++revision; });
    state.cells().editor_state_trigger.update([](std::uint64_t& n) { ++n; });
    state.ports.recovery.snapshot_due(SnapshotDue::at_once);
    refocus_active_editor(state);
    const std::size_t n = outputs.size();
    set_status_text(state, fmt::format("Plugin completed: {} ({} source edit{})", title, n, n == 1 ? "" : "s"));
    // The count covers the edits of the source document only, not the plan's actions on other
    // documents.
    audit_ids(plugin_registry(state), PluginLogLevel::info, "command_finished", done, duration,
              fmt::format("{} source edit(s) accepted", n));
}

}  // namespace quillmark::app
