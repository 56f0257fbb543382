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

void publish_settings_change(AppSignals& cells) {
    cells.settings_revision.update([](std::uint64_t& revision) { ++revision; });
}
void publish_settings_change(AppState& state) { publish_settings_change(state.cells()); }

SettingsAccess::SettingsAccess(AppState& state)
    : cell(state.handles.settings),
      profile(state.handles.profile),
      writes(state.handles.settings_writes.get()),
      cells(state.cells()) {}

bool persist_settings(SettingsAccess settings) {
    if (auto failure =
            persist_settings_record(settings.profile, settings.cell.settings, settings.cell.path, settings.writes)) {
        // The user learns of it here; callers keep their own success text back.
        set_status_text(settings.cells, std::move(*failure));
        return false;
    }
    return true;
}

void persist_settings_and_report(SettingsAccess settings) {
    // Nothing follows the write: a refusal or failure stays the status text.
    if (persist_settings(settings)) return;
}

void wait_for_settings_writes(SettingsAccess settings) {
    if (settings.writes) settings.writes->wait_idle();
}

void update_settings_and_report(SettingsAccess settings, const std::function<void(Settings&)>& change,
                                std::string success_text) {
    change(settings.cell.settings);
    const bool saved = persist_settings(settings);
    publish_settings_change(settings.cells);
    // A refusal or failure stays visible instead of the success text.
    if (saved) set_status_text(settings.cells, std::move(success_text));
}

EditorFocus::EditorFocus(AppState& state)
    : boxes(state.ports.editor_boxes), deferred(state.deferred()), cells(state.cells()) {}

WindowAccess::WindowAccess(AppState& state) : main_window(state.main_window), cells(state.cells()), focus(state) {}

void focus_active_editor(EditorFocus focus) { focus.boxes.focus_editor(); }

void refocus_active_editor(EditorFocus focus) {
    if (focus_held_by_dialog(focus.cells)) return;
    focus.deferred.schedule(DeferredKind::refocus_active_editor, [&boxes = focus.boxes] { boxes.focus_editor(); });
}

}  // namespace quillmark::app
