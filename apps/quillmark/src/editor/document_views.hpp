// The window-side parts of every open document: its editor buffer (the hidden owner of the
// Scintilla document, mirrored into the rope) and one editor view per split pane, built the
// first time the pane shows the document and kept while the pane does, so caret, selection and
// scroll position survive tab switches. Entries live from `add_document_entry` until the
// document leaves the window. Window thread only.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QPointer>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "editor/document_styling.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/sliced_paint.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "window_core/window_events.hpp"

class QStackedWidget;

namespace quillmark::app {

// The editor view of one document in one pane; it shares the document's Scintilla document.
class EditorView : public QsciScintilla {
    Q_OBJECT

public:
    EditorView(DocumentId document, SplitPane pane, QWidget* parent = nullptr);

    [[nodiscard]] DocumentId document() const { return document_; }
    [[nodiscard]] SplitPane pane() const { return pane_; }

    // Runs when the user gives the view the keyboard focus (its pane becomes the active view);
    // not when the window is reactivated or Qt passes the focus on from a view being hidden.
    std::function<void(SplitPane)> on_focus_in;
    // Ctrl+wheel: whole notches up (positive) or down (negative). The component's own wheel zoom
    // never runs, so that every zoom goes through the window's zoom step.
    std::function<void(int)> on_zoom_wheel;
    // Set while the editor area swaps views in and out.
    bool* suppress_focus_activation = nullptr;
    // The scroll position last seen by the synchronised scrolling (first visible line, x offset).
    std::optional<std::pair<long, long>> remembered_scroll;
    // The buffer whose document the view shows: each handled event ends one editing step.
    QPointer<EditorBuffer> buffer;

    // Read-only goes to the buffer, which holds it back while the document's text is loading.
    void setReadOnly(bool read_only) override;

    // Whether screens of long lines are painted a few rows at a time (on unless a caller wants
    // every paint whole, as one rendering the view into an image does).
    [[nodiscard]] SlicedPaint& sliced_paint() { return sliced_paint_; }
    // What the view paints over the component's drawing; built with the view.
    [[nodiscard]] EditorPaintLayer& paint_layer() { return *paint_layer_; }

    // The view's positions and the document's byte offsets, which differ where the buffer shows
    // long lines in pieces.
    [[nodiscard]] std::size_t text_offset(long position) const;
    [[nodiscard]] long component_position(std::size_t offset) const;

protected:
    // What a copy, a drag or the primary selection takes: the document's own bytes, also where
    // the view shows a line in pieces.
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Every change of the horizontal scroll range repaints the whole view, and the component
    // changes it whenever the widest line it drew grows: on a screen of long lines each key typed
    // into the widest one repainted every row after it. A range many pages wide is widened with a
    // quarter page to spare, so typing into its widest line changes it once in a while only;
    // narrower ranges follow the widest line exactly.
    void give_scroll_width_room();
    static constexpr long scroll_width_room_from_pages = 4;
    static constexpr long scroll_width_room_per_page = 4;
    long scroll_width_with_room_ = 0;

    DocumentId document_;
    SplitPane pane_;
    // Wheel movement short of a notch (fine-grained wheels and touchpads).
    int zoom_wheel_rest_ = 0;
    SlicedPaint sliced_paint_;
    EditorPaintLayer* paint_layer_ = nullptr;  // a child of the view
};

// A position of any editor as a document offset and back: an editor view of a document shown in
// pieces maps them, every other editor holds the text as it is.
[[nodiscard]] std::size_t document_offset(const QsciScintillaBase& view, long position);
[[nodiscard]] long component_position(const QsciScintillaBase& view, std::size_t offset);

struct DocumentWindowParts {
    std::unique_ptr<EditorBuffer> buffer;
    std::array<QPointer<EditorView>, 2> views;
    DocumentStyling styling;
};

class DocumentViewStore {
public:
    DocumentViewStore();
    ~DocumentViewStore();
    DocumentViewStore(const DocumentViewStore&) = delete;
    DocumentViewStore& operator=(const DocumentViewStore&) = delete;

    DocumentWindowParts& add(DocumentId id, std::unique_ptr<EditorBuffer> buffer);
    [[nodiscard]] DocumentWindowParts* find(DocumentId id);
    [[nodiscard]] EditorBuffer* buffer(DocumentId id);
    // The pane's existing view of the document, or none.
    [[nodiscard]] EditorView* view(DocumentId id, SplitPane pane);
    // The pane's view, built when the pane's container exists and the document is open.
    EditorView* ensure_view(DocumentId id, SplitPane pane);
    // Drops the views and the buffer of a document that left the window.
    void remove(DocumentId id);
    // Drops one pane's view (the pane no longer shows the document).
    void remove_view(DocumentId id, SplitPane pane);

    // The containers of the two panes' editor views, set by the editor area.
    std::array<QPointer<QStackedWidget>, 2> pane_stacks;
    // True while views are swapped: focus that Qt moves meanwhile activates no view.
    bool swapping_views = false;
    // What configures a freshly built view (style, focus wiring, key and mouse filters), each area
    // adding its own; they run in the order they were added.
    void add_view_preparation(std::function<void(EditorView&)> prepare);
    // What moves a pane's boxes over the text (the completion list, the parameter tip) to its
    // editor's caret, each adding its own; run in the order they were added by `place_popups`.
    void add_popup_placement(SplitPane pane, std::function<void()> place);
    void place_popups(SplitPane pane) const;

    [[nodiscard]] const std::map<DocumentId, DocumentWindowParts>& parts() const { return parts_; }
    // Buffers of documents that left the window and are still to be deleted.
    [[nodiscard]] std::size_t retired_buffers() const { return retired_.size(); }

private:
    // Deletes a share of the retired buffers and comes back for the rest on a later turn.
    void dispose_retired();

    std::map<DocumentId, DocumentWindowParts> parts_;
    std::vector<std::function<void(EditorView&)>> view_preparations_;
    std::array<std::vector<std::function<void()>>, 2> popup_placements_;
    // Closing thousands of documents at once must not hold the window while each buffer is
    // deleted: they go a few at a time, between the turns of the event loop.
    std::deque<std::unique_ptr<EditorBuffer>> retired_;
    std::unique_ptr<QObject> disposal_;
};

}  // namespace quillmark::app
