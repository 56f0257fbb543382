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
#include "tools/run_dialog.hpp"
#include "ui/dock_pages.hpp"
#include "window_core/state_helpers.hpp"

namespace quillmark::app {

namespace {

// The caret of the active editor as the variables count it: 1-based line, and 1 plus the
// characters before the caret on its line.
std::pair<std::size_t, std::size_t> active_caret(AppState& state) {
    const auto active = active_editor(state);
    if (!active || active->view == nullptr) return {1, 1};
    int line = 0, index = 0;
    active->view->getCursorPosition(&line, &index);
    const QByteArray text = active->view->text(line).toUtf8().left(index);
    return {static_cast<std::size_t>(line) + 1, static_cast<std::size_t>(QString::fromUtf8(text).toUcs4().size()) + 1};
}

CommandVariableContext active_context(AppState& state) {
    std::optional<std::filesystem::path> document;
    if (const auto id = state.handles.document_store.active_id()) {
        if (const DocumentEntry* entry = state.handles.document_store.find_document_entry(*id)) document = entry->path;
    }
    const auto [line, column] = active_caret(state);
    return command_variable_context(document, workspace_roots(state), line, column);
}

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

namespace {

// A batch of events as the window applies it: the pieces of one stream that follow each other
// become one, so an open line is decoded once a batch, not once a read.
std::vector<ExternalCommandEvent> merged_pieces(std::vector<ExternalCommandEvent> events) {
    std::vector<ExternalCommandEvent> merged;
    merged.reserve(events.size());
    for (ExternalCommandEvent& event : events) {
        auto* piece = std::get_if<ExternalCommandOutput>(&event);
        auto* last = merged.empty() ? nullptr : std::get_if<ExternalCommandOutput>(&merged.back());
        if (piece != nullptr && last != nullptr && last->operation_id == piece->operation_id &&
            last->stream == piece->stream) {
            last->bytes += piece->bytes;
            continue;
        }
        merged.push_back(std::move(event));
    }
    return merged;
}

// One event's change of the output and its reports; the caller redraws once a batch.
bool apply_one_event(AppState& state, ExternalCommandSession& session, const ExternalCommandEvent& event) {
    const ExternalCommandEventEffect effect = quillmark::apply_external_command_event(session.output, event);
    if (effect.finished_operation) {
        session.running.erase(*effect.finished_operation);
        session.running_count.set(session.running.size());
    }
    if (!effect.status.empty()) set_status_text(state, effect.status);
    if (effect.failure_box) {
        file_commands(state).dialogs->show_message(std::string(external_command_failed_title), *effect.failure_box,
                                                   MessageLevel::error);
    }
    return effect.output_changed;
}

void output_changed(AppState& state, ExternalCommandSession& session) {
    set_command_output_visible(state, true);
    session.output_revision.update([](std::uint64_t& revision) { ++revision; });
}

// The panel redraws at most this often however fast a command writes.
constexpr auto frame_interval = std::chrono::milliseconds(16);

}  // namespace

ExternalCommandSession::ExternalCommandSession(AppState& state)
    : state_(state), receiver_(std::make_unique<QObject>()) {
    frame_.setSingleShot(true);
    frame_.setInterval(frame_interval);
    QObject::connect(&frame_, &QTimer::timeout, receiver_.get(), [this] { apply_pending(); });
    runner = std::make_unique<ExternalCommandRunner>([this](ExternalCommandEvent event) { post(std::move(event)); });
}

ExternalCommandSession::~ExternalCommandSession() { runner.reset(); }

void ExternalCommandSession::post(ExternalCommandEvent event) {
    const std::lock_guard lock(pending_mutex_);
    pending_.push_back(std::move(event));
    if (wake_posted_) return;
    wake_posted_ = true;
    // The first event of a batch starts the frame; the ones that follow within it wait for it.
    QMetaObject::invokeMethod(
        receiver_.get(),
        [this] {
            if (!frame_.isActive()) frame_.start();
        },
        Qt::QueuedConnection);
}

void ExternalCommandSession::apply_pending() {
    // An error box opened by an event runs the event loop; a batch due meanwhile waits for it.
    if (applying_) {
        frame_.start();
        return;
    }
    std::vector<ExternalCommandEvent> events;
    {
        const std::lock_guard lock(pending_mutex_);
        events.swap(pending_);
        wake_posted_ = false;
    }
    applying_ = true;
    bool changed = false;
    for (const ExternalCommandEvent& event : merged_pieces(std::move(events))) {
        if (apply_one_event(state_, *this, event)) {
            changed = true;
            // The output is drawn before a box that reports the run stops the loop.
            if (std::holds_alternative<ExternalCommandFinished>(event) ||
                std::holds_alternative<ExternalCommandCaptured>(event)) {
                output_changed(state_, *this);
                changed = false;
            }
        }
    }
    applying_ = false;
    if (changed) output_changed(state_, *this);
}

ExternalCommandSession& external_command_session(AppState& state) { return *state.external_commands; }

void build_external_command_session(AppState& state) {
    state.external_commands = std::make_unique<ExternalCommandSession>(state);
}

bool run_external_command(AppState& state, const ExternalCommand& command) {
    if (state.handles.read_only_policy == ReadOnlyPolicy::saving_forbidden) {
        set_status_text(state, std::string(external_commands_disabled_text));
        return false;
    }
    ExternalCommandSession& session = external_command_session(state);
    auto plan = plan_external_command(command, active_context(state));
    if (!plan) {
        const std::string text = invalid_external_command_text(plan.error());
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
    const std::uint64_t id = session.next_operation_id++;
    session.running.insert(id);
    session.running_count.set(session.running.size());
    if (plan->capture) {
        // The panel shows this run from now on, not the one before it.
        begin_captured_output(session.output, id, plan->name);
        output_changed(state, session);
    } else {
        append_command_output_line(state, external_command_starting_line(plan->name));
    }
    session.runner->start(std::move(*plan), id);
    return true;
}

void apply_external_command_event(AppState& state, const ExternalCommandEvent& event) {
    ExternalCommandSession& session = external_command_session(state);
    if (apply_one_event(state, session, event)) output_changed(state, session);
}

void append_command_output_line(AppState& state, std::string text) {
    ExternalCommandSession& session = external_command_session(state);
    quillmark::append_command_output_line(session.output, std::move(text));
    set_command_output_visible(state, true);
    session.output_revision.update([](std::uint64_t& revision) { ++revision; });
}

void set_command_output_visible(AppState& state, bool visible) {
    AppSignals& cells = state.cells();
    cells.command_output_shown.set(visible);
    update_bottom_panel_page(cells, BottomPanelTab::output, visible);
}

void stop_external_commands(AppState& state) {
    ExternalCommandSession& session = external_command_session(state);
    if (session.running.empty()) return;
    (void)session.runner->stop_all();
    if (auto text = stopping_commands_text(session.running.size())) set_status_text(state, std::move(*text));
}

void cancel_background_operations(AppState& state, Instant deadline) {
    if (!state.external_commands) return;
    external_command_session(state).runner->stop_all_and_wait(state.clock(), deadline);
}

void clear_command_output(AppState& state) {
    ExternalCommandSession& session = external_command_session(state);
    quillmark::clear_command_output(session.output);
    set_command_output_visible(state, false);
    session.output_revision.update([](std::uint64_t& revision) { ++revision; });
}

void close_command_output(AppState& state) { set_command_output_visible(state, false); }

void run_saved_command(AppState& state, std::size_t index, const std::string& shown_name) {
    auto command = saved_command_for_menu_entry(state.handles.settings.settings.external_commands, index, shown_name);
    if (!command) {
        set_status_text(state, std::move(command.error()));
        return;
    }
    (void)run_external_command(state, *command);
}

void install_external_commands(AppState& state, QMenu* run_menu) {
    (void)external_command_session(state);
    // A chord runs the entry at its place; a row, the entry it showed.
    state.commands.set_item(WindowCommand::run_saved_external_command, [&state](const CommandArgument& item) {
        if (const auto* shown = std::get_if<ShownListEntry>(&item)) {
            run_saved_command(state, shown->index, shown->name);
            return;
        }
        const auto* index = std::get_if<std::size_t>(&item);
        const auto& saved = state.handles.settings.settings.external_commands;
        if (index != nullptr && *index < saved.size())
            (void)run_external_command(state, ExternalCommand(saved[*index]));
    });
    state.commands.set(WindowCommand::manage_external_commands, [&state] { show_run_dialog(state, false); });
    state.commands.set(ShortcutCommand::open_external_commands, [&state] { open_run_dialog(state); });
    if (QWidget* host = bottom_panel_page_host(state, BottomPanelTab::output)) {
        host->layout()->addWidget(build_command_output_panel(state, *host));
    }
    if (run_menu != nullptr) rebuild_on_open(*run_menu, state, build_run_menu);
}

}  // namespace quillmark::app
