// The window's one event path. A change of a document's text, the opening of a document, an editing
// command that ran, a change of the settings, the boxes over the editor closing, the focus going
// back to the text and an outcome (the status text a command reports) are each published once
// here; the areas that react subscribe when the shell installs them, and a subscription ends with its handle. The
// subscribers of an event run in the order of their stage, those of one stage in the order they subscribed. A
// subscriber may subscribe others or end subscriptions while an event is published: a new subscription hears the next
// publication, an ended one hears nothing more. Window thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/documents/document_manager.hpp"
#include "quillmark/preferences/macros.hpp"

namespace quillmark::app {

// One change as the editor reported it, in byte offsets of the text before the change.
struct TextChange {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    // Line breaks among the removed bytes (line-based marks move by them).
    std::size_t removed_line_breaks = 0;
    bool undo_or_redo = false;
    // The first change of one editing step (a key, a paste, a command, an undo or redo); a run of
    // typed characters one after the other counts as one step, as the editor's own undo has it.
    bool starts_action = false;
};

// What reacts to a change of a document's text, in this order, once the document's history has
// recorded it and its modified state is reported.
enum class DocumentChangeStage : std::uint8_t {
    popups,    // the completion list and the parameter hint close
    syntax,    // the syntax worker is asked to analyse the changed range
    spelling,  // live spell checking looks at the active document again
    recovery,  // a recovery snapshot becomes due
    plugins,   // the plugins' observers note the document
};

// What reacts to a document that was opened (its entry and editor buffer exist), in this order.
enum class DocumentOpenStage : std::uint8_t {
    syntax,  // its language is resolved, its indentation set and its analysis asked for
};

// What reacts to a document written to its file (not a save a plugin asked for), in this order.
enum class DocumentSaveStage : std::uint8_t {
    plugins,  // the plugins' document-saved handlers run
};

// What reacts to a text that went into the editor off the window thread and is now in its views
// (their styles went with the old text), in this order, before the document's own hidden lines and
// gutter marks are put back.
enum class DocumentLoadStage : std::uint8_t {
    syntax,  // the views are styled again from the document's syntax state
};

// What reacts to a document whose file was saved or renamed, so that its name may now give it
// another language, in this order.
enum class DocumentNameStage : std::uint8_t {
    syntax,  // the language is detected again, the indentation set and the analysis asked for
};

// What reacts to a chosen language of a document (the command line's), in this order.
enum class LanguageChoiceStage : std::uint8_t {
    syntax,  // the language is resolved, the indentation set and the analysis asked for
};

// What hears that the user asked to leave the program, before anything is saved or stopped.
enum class ExitIntentStage : std::uint8_t {
    plugins,  // the plugins' shutdown-intent handlers run
};

// What stops its background work as the exit ends, each waiting for it until the one deadline
// they share, in this order.
enum class BackgroundStopStage : std::uint8_t {
    plugins,  // running plugin commands and event deliveries are cancelled and waited for
};

// What reacts to an editing command that ran and changed or copied something (one that a macro
// can repeat), in this order.
enum class EditorCommandStage : std::uint8_t {
    clipboard,   // after Cut, Copy and Paste the Clipboard History captures the clipboard
    rectangles,  // after Undo and Redo a rectangular selection follows the selection they left
    macros,      // a running macro recording adds the command, when its caller records it
};

// Whether an editing command that ran goes into the macro being recorded: menus, the toolbar and
// keys record; macro playback and the Clipboard History's paste do not.
enum class MacroRecording : std::uint8_t { none, record };

// How soon a change that the recovery snapshot keeps must be written.
enum class SnapshotDue : std::uint8_t { after_interval, at_once };

// What reacts to a change that the recovery snapshot keeps beyond a text edit of its own (a chosen
// language, a line ending, a closed tab), in this order.
enum class RecoveryStage : std::uint8_t {
    snapshot,  // the sessions write a recovery snapshot at once or after the interval
};

// What reacts to a change of the settings record, after the change is stored, in this order.
enum class SettingsChangeStage : std::uint8_t {
    views,  // views that read a preference as a whole read it again
};

// What reacts when the boxes over the active editor are to close, in this order.
enum class EditorPopupStage : std::uint8_t {
    completion,  // the completion list and the parameter hint close
};

// What reacts when the keyboard focus is to go back to the text, in this order.
enum class EditorFocusStage : std::uint8_t {
    editor,  // the active editor takes the focus
};

// What reacts to an outcome, in this order.
enum class OutcomeStage : std::uint8_t {
    status,  // the status bar shows it
};

// Ends its subscription when destroyed (or reset); moves, never copies.
class EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::function<void()> end) : end_(std::move(end)) {}
    ~EventSubscription() { reset(); }
    EventSubscription(EventSubscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    EventSubscription& operator=(EventSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, nullptr);
        }
        return *this;
    }
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    void reset() {
        if (auto end = std::exchange(end_, nullptr)) end();
    }

private:
    std::function<void()> end_;
};

template <class Stage, class... Args>
class WindowEvent {
public:
    using Handler = std::function<void(Args...)>;

    [[nodiscard]] EventSubscription subscribe(Stage stage, Handler handler) {
        auto entry = std::make_shared<Entry>(Entry{stage, std::move(handler), true});
        auto& entries = *entries_;
        const auto after = std::ranges::upper_bound(entries, stage, {}, [](const auto& e) { return e->stage; });
        entries.insert(after, entry);
        return EventSubscription([weak = std::weak_ptr(entries_), entry] {
            entry->live = false;
            if (auto list = weak.lock()) std::erase(*list, entry);
        });
    }

    void publish(Args... args) const {
        // A copy, so that subscriptions made or ended by a subscriber do not move the list under it.
        const std::vector<std::shared_ptr<Entry>> entries = *entries_;
        for (const auto& entry : entries) {
            if (entry->live) entry->handler(args...);
        }
    }

    [[nodiscard]] std::size_t subscriber_count() const { return entries_->size(); }

private:
    struct Entry {
        Stage stage;
        Handler handler;
        bool live;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ =
        std::make_shared<std::vector<std::shared_ptr<Entry>>>();
};

struct WindowEvents {
    WindowEvent<DocumentChangeStage, DocumentId, const TextChange&> document_changed;
    WindowEvent<DocumentOpenStage, DocumentId> document_opened;
    WindowEvent<DocumentLoadStage, DocumentId> document_loaded;
    WindowEvent<DocumentSaveStage, DocumentId> document_saved;
    WindowEvent<LanguageChoiceStage, DocumentId> language_chosen;
    WindowEvent<DocumentNameStage, DocumentId> document_named;
    WindowEvent<ExitIntentStage> exit_intent;
    WindowEvent<BackgroundStopStage, Instant> background_stop;
    WindowEvent<EditorCommandStage, MacroCommand, MacroRecording> editor_command_ran;
    WindowEvent<RecoveryStage, SnapshotDue> recovery_due;
    WindowEvent<SettingsChangeStage> settings_changed;
    WindowEvent<EditorPopupStage> editor_popups_closed;
    WindowEvent<EditorFocusStage> editor_focus_wanted;
    WindowEvent<OutcomeStage, const std::string&> outcome;
};

}  // namespace quillmark::app
