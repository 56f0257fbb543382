// The window's event path, for what several areas hear at once: a change of a document's text and
// an editing command that ran are each published once here; the areas that react subscribe when the
// shell installs them, and a subscription ends with its handle. A call that one higher area answers
// is a port (window_ports.hpp), not an event. The subscribers of an event run in the order of their
// stage, those of one stage in the order they subscribed. A subscriber may subscribe others or end
// subscriptions while an event is published: a new subscription hears the next publication, an
// ended one hears nothing more. Window thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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
// recorded it and its modified state is reported; each stage names its one subscriber.
enum class DocumentChangeStage : std::uint8_t {
    popups,    // editing/completion_commands: the completion list and the parameter hint close
    syntax,    // syntax/syntax_highlighting: the syntax worker is asked to analyse the changed range
    spelling,  // syntax/spell_checking: live spell checking looks at the active document again
    recovery,  // sessions/session_commands: a recovery snapshot becomes due
    plugins,   // plugins/plugin_events: the plugins' observers note the document
};

// What reacts to an editing command that ran and changed or copied something (one that a macro
// can repeat), in this order; each stage names its one subscriber.
enum class EditorCommandStage : std::uint8_t {
    clipboard,   // editing/clipboard_commands: after Cut, Copy and Paste the Clipboard History captures
                 // the clipboard
    rectangles,  // editing/text_commands: after Undo and Redo a rectangular selection follows the
                 // selection they left
    macros,      // macros/macro_commands: a running macro recording adds the command, when its caller
                 // records it
};

// Whether an editing command that ran goes into the macro being recorded: menus, the toolbar and
// keys record; macro playback and the Clipboard History's paste do not.
enum class MacroRecording : std::uint8_t { none, record };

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

// The two fan-outs of the window; every subscriber of each is named by its stage above, and those
// subscribe where their area is installed.
struct WindowEvents {
    WindowEvent<DocumentChangeStage, DocumentId, const TextChange&> document_changed;
    WindowEvent<EditorCommandStage, MacroCommand, MacroRecording> editor_command_ran;
};

}  // namespace quillmark::app
