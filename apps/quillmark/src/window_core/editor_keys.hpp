// The keys of the editor views that areas other than the commands take, each at its step of the
// key order (shell/key_path.hpp): a running macro playback before everything, the open completion
// list and parameter hint first of the key order, the typing aids after the Find chords and
// automatic completion after them. And the
// keys left to the editor itself (typed text or its key map), which a macro recording notes. The
// areas subscribe when the shell installs them; the key path offers each key. Window thread only.
#pragma once

#include <QKeyEvent>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "quillmark/commands/shortcut_map.hpp"
#include "window_core/window_events.hpp"

class QsciScintilla;

namespace quillmark::app {

enum class EditorKeyStep : std::uint8_t {
    playback,     // a running macro playback takes every key (Escape cancels it)
    popups,       // the completion list's and parameter hint's keys
    typing_aids,  // indentation on Enter, inserted pairs and tags
    // A key the typing aids left to the editor: automatic completion follows what it types.
    automatic_completion,
};

// A key pressed in an editor view, as the key path reads it.
struct EditorKey {
    const QKeyEvent& event;
    // None for keys that no chord can name (punctuation, dead keys).
    const std::optional<KeyPress>& press;
    // What the key types as plain typing, UTF-8; empty when it types nothing.
    std::string typed;
};

// What hears a key that the editor acts on itself, or that the typing aids took for it.
enum class KeyLeftStage : std::uint8_t {
    macros,  // a running recording adds it as a step
};

class EditorKeys {
public:
    // `take` answers true when it consumed the key: the key goes no further.
    [[nodiscard]] EventSubscription take(EditorKeyStep step, std::function<bool(const EditorKey&)> take) {
        return claims_.subscribe(
            Unordered::any, [step, take = std::move(take)](EditorKeyStep asked, const EditorKey& key, bool& taken) {
                if (asked == step && !taken) taken = take(key);
            });
    }
    // True when a subscriber of the step consumed the key; they are asked in subscription order.
    bool offer(EditorKeyStep step, const EditorKey& key) const {
        bool taken = false;
        claims_.publish(step, key, taken);
        return taken;
    }

    WindowEvent<KeyLeftStage, QsciScintilla&, const QKeyEvent&> left_to_editor;

private:
    enum class Unordered : std::uint8_t { any };
    WindowEvent<Unordered, EditorKeyStep, const EditorKey&, bool&> claims_;
};

}  // namespace quillmark::app
