#include "window_core/app_state.hpp"

#include "window_core/deferred_timer.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

AppState::AppState(AppHandles handles_in, std::unique_ptr<AppSignals> cells, Owned<DocumentViewStore> document_views)
    : handles(std::move(handles_in)),
      cells_(std::move(cells)),
      deferred_(std::make_unique<DeferredTimer>(*handles.clock)),
      document_views_(std::move(document_views)) {
    auto [sender, receiver] = make_channel<std::string>(unbounded);
    handles.settings_writes = std::make_unique<SettingsWriteQueue>(
        [sender = std::move(sender)](std::string text) mutable { (void)sender.send(std::move(text)); });
    settings_failures_ = std::make_unique<ResultStream<std::string>>(
        handles.threads, "quillmark-results-settings", "settings write result stream", std::move(receiver),
        [this](std::string text) { set_status_text(*this, std::move(text)); });
}

AppState::~AppState() {
    // The one place where the window's threads end: each is told to stop and joined, newest first
    // (forwarders before the workers feeding them), before the stores and handlers they reach go.
    handles.threads.stop_and_join();
    file_commands.reset();
    plugins.reset();
    spell.reset();
    syntax.reset();
    document_views_.reset();
}

DocumentAccess::DocumentAccess(AppState& state)
    : store(state.handles.document_store), views(state.document_views()), cells(state.cells()) {}

void set_status_text(AppSignals& cells, std::string text) { cells.status_text.set(std::move(text)); }
void set_status_text(AppState& state, std::string text) { set_status_text(state.cells(), std::move(text)); }

void publish_settings_change(AppState& state) {
    state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
}

bool persist_settings(AppState& state) {
    auto& cell = state.handles.settings;
    if (auto failure = persist_settings_record(state.handles.profile, cell.settings, cell.path,
                                               state.handles.settings_writes.get())) {
        // The user learns of it here; callers keep their own success text back.
        set_status_text(state, std::move(*failure));
        return false;
    }
    return true;
}

void persist_settings_and_report(AppState& state) {
    // Nothing follows the write: a refusal or failure stays the status text.
    if (persist_settings(state)) return;
}

void wait_for_settings_writes(AppState& state) {
    if (state.handles.settings_writes) state.handles.settings_writes->wait_idle();
}

void update_settings_and_report(AppState& state, const std::function<void(Settings&)>& change,
                                std::string success_text) {
    change(state.handles.settings.settings);
    const bool saved = persist_settings(state);
    publish_settings_change(state);
    // A refusal or failure stays visible instead of the success text.
    if (saved) set_status_text(state, std::move(success_text));
}

void focus_active_editor(AppState& state) { state.ports.editor_boxes.focus_editor(); }

void refocus_active_editor(AppState& state) {
    if (focus_held_by_dialog(state.cells())) return;
    state.deferred().schedule(DeferredKind::refocus_active_editor, [&state] { focus_active_editor(state); });
}

}  // namespace quillmark::app
