// The calls that climb the tiers: a lower area that needs one higher area to act calls a named
// port here, and the shell fills every port in one place (shell/port_wiring.cpp) with the area
// that answers it. The hub of window_events.hpp stays for what many areas hear. A port's callable
// does nothing while its answering area is not built yet, as a publication without listeners did.
// Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/documents/document_manager.hpp"

namespace quillmark::app {

// How soon a change that the recovery snapshot keeps must be written.
enum class SnapshotDue : std::uint8_t { after_interval, at_once };

// What the editor and file commands tell the syntax area of a document's life.
struct DocumentLifecyclePort {
    // Its entry and editor buffer exist: its language is resolved, its indentation set and its
    // analysis asked for.
    std::function<void(DocumentId)> opened;
    // A text went into the editor off the window thread and is now in its views (their styles went
    // with the old text): the views are styled again, before the document's own hidden lines and
    // gutter marks are put back.
    std::function<void(DocumentId)> loaded;
    // Its file was saved or renamed, so that its name may give it another language.
    std::function<void(DocumentId)> named;
    // A language was chosen for it (the command line's).
    std::function<void(DocumentId)> language_chosen;
};

// What the file and remote commands tell the plugins of a document written to its file (not a
// save a plugin asked for): the plugins' document-saved handlers run.
struct DocumentSavePort {
    std::function<void(DocumentId)> saved;
};

// What File > Exit tells the plugins.
struct ProgramExitPort {
    // The user asked to leave, before anything is saved or stopped: shutdown-intent handlers run.
    std::function<void()> exit_intended;
    // The exit ends: running plugin commands and event deliveries are cancelled and waited for
    // until the deadline.
    std::function<void(Instant)> stop_background;
};

// What a change that the recovery snapshot keeps beyond a text edit of its own (a chosen
// language, a line ending, a closed tab) tells the sessions.
struct RecoveryPort {
    std::function<void(SnapshotDue)> snapshot_due;
};

// What a dialog, a mode change or a finished command asks of the boxes and views over the text.
struct EditorBoxesPort {
    // The completion list and the parameter hint close.
    std::function<void()> close_popups;
    // The active editor takes the keyboard focus.
    std::function<void()> focus_editor;
};

struct WindowPorts {
    DocumentLifecyclePort document_lifecycle;
    DocumentSavePort document_save;
    ProgramExitPort program_exit;
    RecoveryPort recovery;
    EditorBoxesPort editor_boxes;
};

// The names ("document_lifecycle.opened", …) of the ports no area fills; the shell refuses to
// start with any, so a forgotten one shows when the window is built, not at its first call.
[[nodiscard]] std::vector<std::string_view> unfilled_ports(const WindowPorts& ports);

}  // namespace quillmark::app
