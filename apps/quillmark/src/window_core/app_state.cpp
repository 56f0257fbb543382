#include "window_core/app_state.hpp"

#include "editor/document_memory_release.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "plugins/plugin_commands.hpp"
#include "syntax/spell_checking.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {

AppState::AppState(AppHandles handles_in, std::unique_ptr<AppSignals> cells)
    : handles(std::move(handles_in)),
      cells_(std::move(cells)),
      deferred_(std::make_unique<DeferredTimer>(*handles.clock)),
      document_views_(std::make_unique<DocumentViewStore>()) {}

AppState::~AppState() {
    // The one place where the window's threads end: each is told to stop and joined, newest first
    // (forwarders before the workers feeding them), before the stores and handlers they reach go.
    handles.threads.stop_and_join();
    if (document_views_) release_document_memory_off_thread(*this);
    close_document_with_prompt = nullptr;  // it reaches the file commands, which go first
    file_commands.reset();
    plugin_commands.reset();
    spell.reset();
    syntax.reset();
    document_views_.reset();
}

void set_status_text(AppState& state, std::string text) { state.cells().status_text.set(std::move(text)); }

bool persist_settings(AppState& state) {
    auto& cell = state.handles.settings;
    if (auto failure = persist_settings_record(state.handles.profile, cell.settings, cell.path)) {
        set_status_text(state, std::move(*failure));
        return false;
    }
    return true;
}

void update_settings_and_report(AppState& state, const std::function<void(Settings&)>& change,
                                std::string success_text) {
    change(state.handles.settings.settings);
    const bool saved = persist_settings(state);
    state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
    // A refusal or failure stays visible instead of the success text.
    if (saved) set_status_text(state, std::move(success_text));
}

void refocus_active_editor(AppState& state) {
    if (focus_held_by_dialog(state.cells()) || !state.focus_active_editor) return;
    state.deferred().schedule(DeferredKind::refocus_active_editor, [focus = state.focus_active_editor] { focus(); });
}

}  // namespace quillmark::app
