// The clipboard commands beyond the editor's own Cut, Copy and Paste: Copy, Cut and Paste Binary
// Content, the two rich pastes, and the Clipboard History (its store, capture after clipboard
// commands and by a 500 ms poll while its page shows, pasting an entry again, pause, resume,
// clear and remove). Private clips (copied while capture was paused, or marked secret by a
// password manager) are never stored. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editing/editing_access.hpp"
#include "editor/editor_access.hpp"
#include "platform/clipboard.hpp"
#include "quillmark/clipboard/clipboard_history.hpp"
#include "quillmark/reactive/signal.hpp"
#include "window_core/app_state.hpp"

class QMenu;
class QWidget;

namespace quillmark::app {

enum class BinaryCopy : std::uint8_t { copy, cut };
enum class RichClipboardKind : std::uint8_t { html, rtf };

class ClipboardCommands {
public:
    explicit ClipboardCommands(std::unique_ptr<Clipboard> clipboard);

    std::unique_ptr<Clipboard> clipboard;
    ClipboardHistory history;
    // Cut, Copy and Paste in the editor are followed by a capture.
    EventSubscription command_runs;
    // Bumped whenever the Clipboard History's entries or its paused state change.
    Signal<std::uint64_t> revision;
};

// Builds the commands over `clipboard` (the system's when none) and the Clipboard page in `dock`.
void install_clipboard_commands(AppState& state, QWidget* dock, std::unique_ptr<Clipboard> clipboard = nullptr);

// Replaces every selection region of the active editor with the text as one undo step; reports its
// own refusals. True when pasted.
bool paste_special_text(EditorAccess editor, const std::string& text);
void copy_binary_content(EditingAccess editing, BinaryCopy kind);
void paste_binary_content(EditingAccess editing);
void paste_rich_clipboard(EditingAccess editing, RichClipboardKind kind);

void capture_clipboard_into_history(ClipboardCommands& clipboard);
void paste_clipboard_history_entry(AppState& state, std::uint64_t id);
void remove_clipboard_history_entry(ClipboardCommands& clipboard, AppSignals& cells, std::uint64_t id);
void toggle_clipboard_history(AppState& state, bool show);
void toggle_clipboard_history_capture(ClipboardCommands& clipboard, AppSignals& cells);
void clear_clipboard_history(ClipboardCommands& clipboard, AppSignals& cells);

}  // namespace quillmark::app
