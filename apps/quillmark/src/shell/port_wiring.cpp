/*
 * Assigns lambdas to the callback slots of the state's ports, then checks that none was left
 * empty. Most lambdas test their area's pointer when they are called, not when they are wired, so
 * a call that comes before the area is built, or after its pointer is reset, does nothing.
 */
#include "shell/port_wiring.hpp"

#include <QtGlobal>

#include <string>

#include "editing/completion_commands.hpp"
#include "editor_area/editor_area.hpp"
#include "plugins/plugin_events.hpp"
#include "plugins/plugin_service.hpp"
#include "sessions/session_commands.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "syntax/syntax_styling.hpp"

namespace quillmark::app {

// The lambdas capture the state by reference, so it must outlive them and stay at one address;
// build_app_state keeps it behind a unique_ptr, whose moves leave the object in place.
void wire_window_ports(AppState& state) {
    WindowPorts& ports = state.ports;

    // The syntax area: a document's language, indentation, analysis and styles.
    ports.document_lifecycle.opened = [&state](DocumentId id) {
        if (state.syntax) begin_document_syntax(state, state, id);
    };
    ports.document_lifecycle.loaded = [&state](DocumentId id) {
        if (state.syntax) restyle_document(state, id);
    };
    ports.document_lifecycle.named = [&state](DocumentId id) {
        if (state.syntax) detect_document_language_again(state, state, id);
    };
    // A chosen language takes the same path as a newly opened document, not the renewed detection
    // that a new name gets.
    ports.document_lifecycle.language_chosen = [&state](DocumentId id) {
        if (state.syntax) begin_document_syntax(state, state, id);
    };

    // The plugins: their document-saved and shutdown-intent handlers, and their threads at the exit.
    ports.document_save.saved = [&state](DocumentId id) {
        if (state.plugins) emit_document_saved_event(state, id);
    };
    ports.program_exit.exit_intended = [&state] {
        if (state.plugins) deliver_shutdown_intent(state);
    };
    ports.program_exit.stop_background = [&state](Instant deadline) {
        if (state.plugins) stop_plugin_threads(*state.plugins, state.clock(), deadline);
    };

    // The sessions: the recovery snapshot.
    ports.recovery.snapshot_due = [&state](SnapshotDue due) {
        if (state.sessions) schedule_recovery_snapshot(state, due);
    };

    // The completion boxes and the editor area.
    ports.editor_boxes.close_popups = [&state] { close_completion_boxes(state); };
    ports.editor_boxes.focus_editor = [&state] { focus_active_editor_view(state); };

    if (const auto missing = unfilled_ports(ports); !missing.empty()) {
        std::string names;
        // The separator is empty only before the first name, so two missing ports "a" and "b" read
        // "a, b".
        for (const auto name : missing) names += (names.empty() ? "" : ", ") + std::string(name);
        qFatal("window ports left unfilled: %s", names.c_str());
    }
}

}  // namespace quillmark::app
