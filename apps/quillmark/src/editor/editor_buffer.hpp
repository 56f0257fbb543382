// One document's text as the editor component holds it, mirrored change by change into the
// document's rope. A hidden component owns the Scintilla document; every visible view of the
// document (one per pane) shares it. The owner hears of each change just before it is made
// (position and length), keeps it, and hands it with its bytes to the rope and the change
// handler once the editor has made it: when the view's event ends, when a command says its
// edit is done, when the rope is read, or on the next turn of the event loop at the latest.
// A large text goes into the component's document on a worker thread; until it is in, the views
// share an empty read-only document while the rope already holds the text. A text with lines too
// long for the component to lay out goes in cut into pieces (display breaks) and stays read-only
// in the component while it is shown so: the component then holds display positions, which the
// breaks map to the rope's. Window thread only.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quillmark/text/display_breaks.hpp"
#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_encoding.hpp"
#include "window_core/window_events.hpp"

class ILoader;

namespace quillmark::app {

// From this many bytes on, a text goes into the editor component off the window thread.
inline constexpr std::size_t background_load_bytes = std::size_t{4} << 20;

// Why typing into a document shown in pieces does nothing (the sizes of `long_line_bytes` and
// `line_piece_bytes`).
inline constexpr std::string_view pieces_read_only_text =
    "Lines over 1 MiB are shown in pieces of 4 KiB, so this document is read-only";

class EditorBuffer : public QObject {
    Q_OBJECT

public:
    explicit EditorBuffer(const Rope& text = Rope());
    ~EditorBuffer() override;

    // The text as the editor holds it: changes not handed on yet are handed on first. Read from
    // inside the change handler, it is the text up to the change being handled.
    [[nodiscard]] const Rope& rope();

    // Replaces the whole text without undo history; the editor is back at its save point. From
    // `background_load_bytes` on, the component's document is filled on a worker thread and put in
    // place on a later turn of the event loop.
    void load(const Rope& text);

    // Replaces bytes [start, end) by `replacement` the way `load` puts a text in: no undo history,
    // the editor at its save point, and from `background_load_bytes` on off the window thread. The
    // rope and the change handler see it at once as one step, a removal then an insertion, like
    // the editor's own replacement. Each view gets back its selection and scroll position, moved
    // as the edit moves them, when the text is in. `text_after`, when not empty, is the whole text
    // after the replacement, built already: the rope takes it instead of copying the replacement.
    void replace_as_load(std::size_t start, std::size_t end, std::string_view replacement,
                         const Rope& text_after = Rope());

    // True while a text is still going into the component off the window thread.
    [[nodiscard]] bool loading() const { return load_thread_.joinable(); }
    // Waits for a load under way and puts its document in place; nothing when none is.
    void finish_loading();

    // Runs `action` now, or when a text going in off the window thread is in and the views have
    // their places back: what it does to the views would be undone by then.
    void when_loaded(std::function<void()> action);

    // Read-only as the document's owner wants it; a document still loading stays read-only until
    // its text is in, and one shown in pieces stays so while it is.
    void set_read_only(bool read_only);

    // The line breaks the component shows that the text does not hold: none unless the text has
    // lines too long to lay out (then the component's positions are display positions).
    [[nodiscard]] const DisplayBreaks& display_breaks() const { return breaks_; }
    [[nodiscard]] bool shown_in_pieces() const { return !breaks_.empty(); }
    // Component positions and rope offsets, through the display breaks.
    [[nodiscard]] std::size_t text_offset(long component_position) const;
    [[nodiscard]] long component_position(std::size_t text_offset) const;

    // Makes the view show this buffer; edits in it reach the rope like any other.
    void attach(QsciScintilla& view);

    // The hidden component that owns the document (commands may drive it directly). A load under
    // way is finished first, so that what is driven is the whole text.
    [[nodiscard]] QsciScintillaBase& owner() {
        finish_loading();
        return *owner_;
    }

    // Ends one editing step: every change made so far reaches the rope and the change handler.
    // Views call it when an event has been handled, commands when their edit is done; code that
    // edits through the component and then reads the document's state calls it first.
    void end_edit_step();

    // Called after each change has reached the rope.
    std::function<void(const TextChange&)> on_change;
    // Called when a text put in by `load` or `replace_as_load` is in the views (their styles went
    // with the old text), before they get back the places `replace_as_load` kept for them.
    std::function<void()> on_loaded;

    // Ends the editing step and the typing or deleting run it belongs to: the next change starts
    // a step of its own (after the editor's own undo was emptied).
    void break_editing_step();

private:
    // Where a view was in the text and on screen, as byte offsets of the text after the edit.
    struct ViewPlace {
        QPointer<QsciScintilla> view;
        std::size_t anchor = 0;
        std::size_t caret = 0;
        std::size_t first_line_start = 0;
        long x_offset = 0;
    };

    struct PendingChange {
        TextChange change;
        std::string text;  // the inserted bytes, read once the insertion is made
        bool text_read = false;
    };

    void keep(int position, int type, int length);
    // Reads the newest kept insertion's bytes; the editor has made every kept change by now.
    void read_inserted_text();
    void deliver();
    // Appends the text as the display shows it to the component's document on this thread.
    void fill(const Rope& text, const DisplayBreaks& breaks);
    void load_text(const Rope& text);
    // The views get back the places kept for them, then the actions waiting for the text run.
    void restore_places();
    // Change notifications on, undo history empty, at the save point.
    void settle();
    // Starts filling a new document on a worker; false when that cannot start.
    bool start_loading(const Rope& text);
    // Stops a load under way and drops its document; true if one was under way.
    bool cancel_loading();

    // The plain component, not the full editor: the editor's own change bookkeeping would run
    // for every change a second time and doubles what a change costs on large texts.
    std::unique_ptr<QsciScintillaBase> owner_;
    Rope rope_;
    // The views sharing the document; they move to a document loaded off the window thread.
    std::vector<QPointer<QsciScintilla>> views_;
    // The document a worker fills, owned here, and the display breaks it found; set by the worker
    // and read only once it is joined.
    ILoader* loaded_ = nullptr;
    DisplayBreaks loaded_breaks_;
    int load_status_ = 0;
    // The display breaks of the text in the component.
    DisplayBreaks breaks_;
    // Tells a finished load's wake-up from a later load's.
    std::uint64_t load_generation_ = 0;
    // Joinable while a load is under way.
    std::jthread load_thread_;
    bool read_only_ = false;
    std::vector<ViewPlace> places_;
    std::vector<std::function<void()>> when_loaded_;
    std::deque<PendingChange> pending_;
    bool delivering_ = false;
    bool delivery_posted_ = false;
    bool step_open_ = false;
    bool last_undo_or_redo_ = false;
    // Where the last step's single typed character ended, while that step may still grow.
    std::optional<std::size_t> typing_end_;
    // Where the last step's single deleted character was, while the step may still grow.
    std::optional<std::size_t> deletion_at_;
};

// The full text as the editor component holds it (tests and checks only: it copies).
[[nodiscard]] std::string editor_text(QsciScintillaBase& view);

}  // namespace quillmark::app
