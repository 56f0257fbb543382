/*
 * Takes a command from its definition to its result and keeps the session's record of what runs. A
 * run is planned, confirmed and started on the window thread; the runner's events are queued back
 * there, where they change the output, the set of running ids and the signals that the output page
 * follows. Whoever changes the output bumps its revision afterwards, and whoever changes the
 * running set sets the count again. The session has to be built before the menu, the output page
 * or any ToolAccess.
 */
#include "tools/external_commands.hpp"

#include <QLayout>
#include <QMenu>
#include <QMetaObject>

#include "commands/key_press.hpp"
#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/panels/side_panel.hpp"
#include "quillmark/preferences/saved_names.hpp"
#include "sessions/workspace_commands.hpp"
#include "tools/command_output_panel.hpp"
#include "tools/hash_commands.hpp"
#include "tools/run_dialog.hpp"
#include "widgets/dock_pages.hpp"
#include "window_core/state_helpers.hpp"

namespace quillmark::app {

namespace {

// The caret of the active editor as the variables count it: 1-based line, and 1 plus the
// characters before the caret on its line.
std::pair<std::size_t, std::size_t> active_caret(DocumentAccess documents) {
    const auto active = active_editor(documents);
    if (!active || active->view == nullptr) return {1, 1};
    int line = 0, index = 0;
    active->view->getCursorPosition(&line, &index);
    const QByteArray text = active->view->text(line).toUtf8().left(index);
    return {static_cast<std::size_t>(line) + 1, static_cast<std::size_t>(QString::fromUtf8(text).toUcs4().size()) + 1};
}

// A document without a path, or no document at all, leaves the path empty; the context is built
// all the same.
CommandVariableContext active_context(AppState& state) {
    std::optional<std::filesystem::path> document;
    if (const auto id = state.handles.document_store.active_id()) {
        if (const DocumentEntry* entry = state.handles.document_store.find_document_entry(*id)) document = entry->path;
    }
    const auto [line, column] = active_caret(state);
    return command_variable_context(document, workspace_roots(state), line, column);
}

// Each saved row carries its place and the name it showed, so that run_saved_command can tell when
// the list has changed under an open menu. A shortcut that does not parse only leaves the row
// without chord text; the row still works.
void build_run_menu(QMenu& menu, AppState& state) {
    add_command_item(menu, state, "Run\u2026", ShortcutCommand::open_external_commands);
    const std::vector<ExternalCommand>& saved = state.handles.settings.settings.external_commands;
    if (!saved.empty()) {
        menu.addSeparator();
        for (std::size_t index = 0; index < saved.size(); ++index) {
            const auto chord = parse_shortcut(saved[index].shortcut);
            add_item_command(menu, state, saved[index].name, WindowCommand::run_saved_external_command,
                             ShownListEntry{index, saved[index].name},
                             chord ? shortcut_to_windows_text(*chord) : std::string());
        }
    }
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::manage_external_commands);
}

}  // namespace

// The runner's callback captures the bare receiver and the state by reference, so both must
// outlive every run. It changes nothing itself: the event moves into the queued call, and only the
// receiver's thread touches the session.
ExternalCommandSession::ExternalCommandSession(AppState& state) : receiver_(std::make_unique<QObject>()) {
    QObject* receiver = receiver_.get();
    runner = std::make_unique<ExternalCommandRunner>([receiver, &state](ExternalCommandEvent event) {
        // Queued to one object, the events keep their order; a receiver already gone drops them.
        QMetaObject::invokeMethod(
            receiver, [&state, event = std::move(event)] { apply_external_command_event(state, event); },
            Qt::QueuedConnection);
    });
}

// Ends the runs while the receiver still exists, since a worker may post an event up to the moment
// it is joined. The explicit reset states that order here as well, beside the order of the
// members.
ExternalCommandSession::~ExternalCommandSession() { runner.reset(); }

// Dereferences without a check: build_external_command_session must have run.
ExternalCommandSession& external_command_session(AppState& state) { return *state.external_commands; }

// Binds the session at once, so even the hash commands, which take a ToolAccess too, need the
// external command session to exist.
ToolAccess::ToolAccess(AppState& state)
    : session(*state.external_commands),
      hashes(state.hashes),
      settings(state),
      files(state.file_commands),
      focus(state) {}

DialogService& ToolAccess::dialogs() const { return *files->dialogs; }

// Meant to run once: a second call would destroy the first session, to which the output page's
// bindings hold references.
void build_external_command_session(AppState& state) {
    state.external_commands = std::make_unique<ExternalCommandSession>(state);
}

// Passes three gates before anything starts: the read-only policy, a valid plan and the user's
// yes. Each refusal leaves a status text and returns false. Menu rows and chords end here too, so
// they get the same question.
bool run_external_command(AppState& state, const ExternalCommand& command) {
    if (state.handles.read_only_policy == ReadOnlyPolicy::saving_forbidden) {
        set_status_text(state, std::string(external_commands_disabled_text));
        return false;
    }
    ExternalCommandSession& session = external_command_session(state);
    auto plan = plan_external_command(command, active_context(state));
    if (!plan) {
        const std::string text = invalid_external_command_text(plan.error());
        // Shown in two places: the Run dialog's own status line, kept in the form, and the
        // window's status.
        session.form.status.set(text);
        set_status_text(state, text);
        return false;
    }
    const Question question{external_command_confirmation_title(*plan), external_command_confirmation_text(*plan),
                            QuestionButtons::yes_no, MessageLevel::information};
    if (file_commands(state).dialogs->ask(question) != QuestionAnswer::yes) {
        set_status_text(state, std::string(external_command_cancelled_text));
        return false;
    }
    set_status_text(state, starting_external_command_text(plan->name));
    // A capture run gets no operation id and is not put in the running set, so neither the count
    // nor the Stop button includes it.
    if (plan->capture) {
        session.runner->start(std::move(*plan));
        return true;
    }
    // Ids are not reused within a session: two runs get 1 and 2, and after 1 ends the next still
    // gets 3. An end event therefore removes only its own run.
    const std::uint64_t id = session.next_operation_id++;
    session.running.insert(id);
    session.running_count.set(session.running.size());
    // Uses the plan's name, so it has to come before the plan is moved into the runner.
    append_command_output_line(session, state.cells(), external_command_starting_line(plan->name));
    session.runner->start(std::move(*plan), id);
    return true;
}

// The qualified call goes to the core function of the same name, which changes the output and
// reports what else must follow. The finished id leaves the set before the count is set from its
// size, and the revision is bumped after both, so the page's effect then sees matching values.
void apply_external_command_event(ToolAccess tools, const ExternalCommandEvent& event) {
    ExternalCommandSession& session = tools.session;
    const ExternalCommandEventEffect effect = quillmark::apply_external_command_event(session.output, event);
    if (effect.finished_operation) {
        session.running.erase(*effect.finished_operation);
        session.running_count.set(session.running.size());
    }
    if (effect.output_changed) {
        // New output opens the page again even if the user closed it during the run.
        set_command_output_visible(tools.settings.cells, true);
        session.output_revision.update([](std::uint64_t& revision) { ++revision; });
    }
    set_status_text(tools.settings.cells, effect.status);
    // The box comes last, when output, count and status already show the failure.
    if (effect.failure_box) {
        tools.dialogs().show_message(std::string(external_command_failed_title), *effect.failure_box,
                                     MessageLevel::error);
    }
}

// The same order as for events: change the lines, show the page, then bump the revision so that
// the page reads the finished output.
void append_command_output_line(ExternalCommandSession& session, AppSignals& cells, std::string text) {
    quillmark::append_command_output_line(session.output, std::move(text));
    set_command_output_visible(cells, true);
    session.output_revision.update([](std::uint64_t& revision) { ++revision; });
}

// Sets the flag and updates the panel's page together; changing the flag alone could leave the
// panel out of step with it.
void set_command_output_visible(AppSignals& cells, bool visible) {
    cells.command_output_shown.set(visible);
    update_bottom_panel_page(cells, BottomPanelTab::output, visible);
}

// Only asks the runs to stop. Their ids stay in the set until the end events arrive, so the count
// does not drop at once and a second click asks again.
void stop_external_commands(ExternalCommandSession& session, AppSignals& cells) {
    if (session.running.empty()) return;
    (void)session.runner->stop_monitored();
    if (auto text = stopping_commands_text(session.running.size())) set_status_text(cells, std::move(*text));
}

void cancel_background_operations(ExternalCommandSession* session, const Clock& clock, Instant deadline) {
    if (session == nullptr) return;
    session->runner->stop_all_and_wait(clock, deadline);
}

// Clears and hides the output but leaves the runs alone: with two running, the count stays 2 and
// the next line they write opens the page again.
void clear_command_output(ExternalCommandSession& session, AppSignals& cells) {
    quillmark::clear_command_output(session.output);
    set_command_output_visible(cells, false);
    session.output_revision.update([](std::uint64_t& revision) { ++revision; });
}

// Unlike clearing, this keeps the lines for the next time the page is shown.
void close_command_output(AppSignals& cells) { set_command_output_visible(cells, false); }

// The entry's place alone is not enough: a list edited since the menu was built could have another
// command there. A mismatch ends in a status text and nothing runs.
void run_saved_command(AppState& state, std::size_t index, const std::string& shown_name) {
    auto command = saved_command_for_menu_entry(state.handles.settings.settings.external_commands, index, shown_name);
    if (!command) {
        set_status_text(state, std::move(command.error()));
        return;
    }
    (void)run_external_command(state, *command);
}

void register_tools_commands(AppState& state) {
    // A chord runs the entry at its place; a row, the entry it showed.
    state.commands.set_item(WindowCommand::run_saved_external_command, [&state](const CommandArgument& item) {
        if (const auto* shown = std::get_if<ShownListEntry>(&item)) {
            run_saved_command(state, shown->index, shown->name);
            return;
        }
        // A chord brings a bare index and no name to compare. An index past the end of the saved
        // list is ignored without a message.
        const auto* index = std::get_if<std::size_t>(&item);
        const auto& saved = state.handles.settings.settings.external_commands;
        if (index != nullptr && *index < saved.size())
            (void)run_external_command(state, ExternalCommand(saved[*index]));
    });
    state.commands.set(WindowCommand::manage_external_commands, [&state] { show_run_dialog(state, false); });
    state.commands.set(ShortcutCommand::open_external_commands, [&state] { open_run_dialog(state); });
    // Each takes the algorithm its submenu names.
    const auto algorithm = [](std::size_t item) { return static_cast<HashAlgorithm>(item); };
    // The number is the enum value that build_tools_menu put into the row. The cast back checks no
    // range, so any other caller must pass a value from hash_algorithms too.
    state.commands.set_for<std::size_t>(WindowCommand::hash_document, [&state, algorithm](std::size_t item) {
        hash_document_command(state, external_command_session(state), algorithm(item));
    });
    state.commands.set_for<std::size_t>(WindowCommand::hash_files, [&state, algorithm](std::size_t item) {
        (void)hash_files_command(state, algorithm(item));
    });
    state.commands.set_for<std::size_t>(WindowCommand::hash_selection, [&state, algorithm](std::size_t item) {
        hash_selection_command(state, algorithm(item));
    });
}

void install_external_commands(AppState& state, QMenu* run_menu) {
    (void)external_command_session(state);
    // Without a host for the output tab the page is left out. A host must already have a layout,
    // as it is used unchecked.
    if (QWidget* host = bottom_panel_page_host(state, BottomPanelTab::output)) {
        host->layout()->addWidget(build_command_output_panel(state, *host));
    }
    // Rebuilt at each opening, so changes to the saved commands need no notice to the menu.
    if (run_menu != nullptr) rebuild_on_open(*run_menu, state, build_run_menu);
}

}  // namespace quillmark::app
