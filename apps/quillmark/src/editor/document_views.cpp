#include "editor/document_views.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>

#include <chrono>
#include <utility>

namespace quillmark::app {

namespace {

// The editor component's own accessible counts the characters from the start of the text to the
// caret on every display update, so each keystroke would cost time in proportion to the
// document's size. While no assistive technology listens, views get the plain widget's accessible
// instead; when one does, the component's full text interface is worth that cost.
QAccessibleInterface* editor_view_accessible(const QString& class_name, QObject* object) {
    if (QAccessible::isActive() || !object || !object->isWidgetType()) return nullptr;
    if (class_name != QLatin1String(EditorView::staticMetaObject.className())) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

}  // namespace

EditorView::EditorView(DocumentId document, SplitPane pane, QWidget* parent)
    : QsciScintilla(parent), document_(document), pane_(pane), sliced_paint_(*this, [this](const QRect& rect) {
          QPaintEvent slice(rect);
          QsciScintilla::viewportEvent(&slice);
      }) {
    static const bool accessible_installed = [] {
        QAccessible::installFactory(editor_view_accessible);
        return true;
    }();
    (void)accessible_installed;
    setObjectName(QStringLiteral("editor_view"));
    // The horizontal scroll range follows the widest line drawn so far instead of the
    // component's fixed 2000 px, so that a short or empty document shows no scroll bar.
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1ul);
    SendScintilla(SCI_SETSCROLLWIDTH, 1ul);
    // The layouts of the lines on screen are kept, not only the caret's: a repaint of unchanged
    // lines (scrolling by a row, a selection, an overlay) then lays none of them out again.
    SendScintilla(SCI_SETLAYOUTCACHE, static_cast<unsigned long>(SC_CACHE_PAGE));
    paint_layer_ = new EditorPaintLayer(*this);
    // The component widens the range while it paints and applies it afterwards; the room goes on
    // after the paint, before that.
    connect(this, &QsciScintillaBase::SCN_PAINTED, this, &EditorView::give_scroll_width_room, Qt::QueuedConnection);
}

void EditorView::give_scroll_width_room() {
    const long width = SendScintilla(SCI_GETSCROLLWIDTH);
    if (width <= scroll_width_with_room_) return;
    const long page = viewport()->width() - editor_margins_width(*this);
    if (page <= 0 || width < scroll_width_room_from_pages * page) return;
    scroll_width_with_room_ = width + page / scroll_width_room_per_page;
    SendScintilla(SCI_SETSCROLLWIDTH, static_cast<unsigned long>(scroll_width_with_room_));
}

void EditorView::setReadOnly(bool read_only) {
    if (buffer) buffer->set_read_only(read_only);
    QsciScintilla::setReadOnly(read_only || (buffer && (buffer->loading() || buffer->shown_in_pieces())));
}

std::size_t EditorView::text_offset(long position) const {
    return buffer ? buffer->text_offset(position) : static_cast<std::size_t>(std::max(0l, position));
}

long EditorView::component_position(std::size_t offset) const {
    return buffer ? buffer->component_position(offset) : static_cast<long>(offset);
}

std::size_t document_offset(const QsciScintillaBase& view, long position) {
    if (const auto* editor = qobject_cast<const EditorView*>(&view)) return editor->text_offset(position);
    return static_cast<std::size_t>(std::max(0l, position));
}

long component_position(const QsciScintillaBase& view, std::size_t offset) {
    if (const auto* editor = qobject_cast<const EditorView*>(&view)) return editor->component_position(offset);
    return static_cast<long>(offset);
}

QMimeData* EditorView::toMimeData(const QByteArray& text, bool rectangular) const {
    if (!buffer || !buffer->shown_in_pieces()) return QsciScintilla::toMimeData(text, rectangular);
    // The component's text holds the pieces' breaks; the selected bytes come from the document.
    auto& self = const_cast<EditorView&>(*this);
    const Rope& rope = buffer->rope();
    QByteArray bytes;
    const long count = self.SendScintilla(SCI_GETSELECTIONS);
    for (long i = 0; i < count; ++i) {
        const auto n = static_cast<unsigned long>(i);
        const std::size_t start = text_offset(self.SendScintilla(SCI_GETSELECTIONNSTART, n));
        const std::size_t end = text_offset(self.SendScintilla(SCI_GETSELECTIONNEND, n));
        if (i > 0) bytes.append('\n');
        const std::string part = rope.substr(start, end - start);
        bytes.append(part.data(), static_cast<qsizetype>(part.size()));
    }
    return QsciScintilla::toMimeData(bytes, rectangular);
}

void EditorView::focusInEvent(QFocusEvent* event) {
    QsciScintilla::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    if (suppress_focus_activation && *suppress_focus_activation) return;
    if (on_focus_in) on_focus_in(pane_);
}

void EditorView::wheelEvent(QWheelEvent* event) {
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        zoom_wheel_rest_ = 0;
        QsciScintilla::wheelEvent(event);
        return;
    }
    event->accept();
    constexpr int notch = 120;  // the angle of one wheel step, in eighths of a degree
    zoom_wheel_rest_ += event->angleDelta().y();
    const int steps = zoom_wheel_rest_ / notch;
    zoom_wheel_rest_ -= steps * notch;
    if (steps != 0 && on_zoom_wheel) on_zoom_wheel(steps);
}

bool EditorView::event(QEvent* event) {
    // Held apart from the view: a deferred delete ends the view inside the call.
    const QPointer<EditorBuffer> edited = buffer;
    const bool handled = QsciScintilla::event(event);
    if (edited) edited->end_edit_step();
    return handled;
}

// Mouse, drop and input-method events reach the editor through its viewport.
bool EditorView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint && sliced_paint_.paint(static_cast<const QPaintEvent&>(*event))) return true;
    const QPointer<EditorBuffer> edited = buffer;
    const bool handled = QsciScintilla::viewportEvent(event);
    if (edited) edited->end_edit_step();
    return handled;
}

DocumentViewStore::DocumentViewStore() : disposal_(std::make_unique<QObject>()) {}

DocumentViewStore::~DocumentViewStore() {
    // Views outlive the state while the window tears down; they must not call back into it.
    for (auto& [id, parts] : parts_) {
        for (auto& view : parts.views) {
            if (view) {
                view->on_focus_in = nullptr;
                view->on_zoom_wheel = nullptr;
                view->suppress_focus_activation = nullptr;
            }
        }
        if (parts.buffer) {
            parts.buffer->on_change = nullptr;
            parts.buffer->on_loaded = nullptr;
        }
    }
}

DocumentWindowParts& DocumentViewStore::add(DocumentId id, std::unique_ptr<EditorBuffer> buffer) {
    DocumentWindowParts& parts = parts_[id];
    parts.buffer = std::move(buffer);
    return parts;
}

DocumentWindowParts* DocumentViewStore::find(DocumentId id) {
    const auto found = parts_.find(id);
    return found == parts_.end() ? nullptr : &found->second;
}

EditorBuffer* DocumentViewStore::buffer(DocumentId id) {
    DocumentWindowParts* parts = find(id);
    return parts ? parts->buffer.get() : nullptr;
}

EditorView* DocumentViewStore::view(DocumentId id, SplitPane pane) {
    DocumentWindowParts* parts = find(id);
    return parts ? parts->views[static_cast<std::size_t>(pane)].data() : nullptr;
}

void DocumentViewStore::add_view_preparation(std::function<void(EditorView&)> prepare) {
    view_preparations_.push_back(std::move(prepare));
}

void DocumentViewStore::add_popup_placement(SplitPane pane, std::function<void()> place) {
    popup_placements_[static_cast<std::size_t>(pane)].push_back(std::move(place));
}

void DocumentViewStore::place_popups(SplitPane pane) const {
    for (const auto& place : popup_placements_[static_cast<std::size_t>(pane)]) place();
}

EditorView* DocumentViewStore::ensure_view(DocumentId id, SplitPane pane) {
    DocumentWindowParts* parts = find(id);
    QStackedWidget* stack = pane_stacks[static_cast<std::size_t>(pane)].data();
    if (!parts || !stack) return nullptr;
    auto& slot = parts->views[static_cast<std::size_t>(pane)];
    if (!slot) {
        auto* view = new EditorView(id, pane, stack);
        view->suppress_focus_activation = &swapping_views;
        parts->buffer->attach(*view);
        view->buffer = parts->buffer.get();
        for (const auto& prepare : view_preparations_) prepare(*view);
        stack->addWidget(view);
        slot = view;
    }
    return slot.data();
}

void DocumentViewStore::remove_view(DocumentId id, SplitPane pane) {
    DocumentWindowParts* parts = find(id);
    if (!parts) return;
    auto& slot = parts->views[static_cast<std::size_t>(pane)];
    if (slot) {
        const bool swapping = std::exchange(swapping_views, true);
        slot->on_focus_in = nullptr;
        slot->hide();
        slot->deleteLater();
        swapping_views = swapping;
    }
    slot = nullptr;
}

void DocumentViewStore::remove(DocumentId id) {
    remove_view(id, SplitPane::primary);
    remove_view(id, SplitPane::secondary);
    DocumentWindowParts* parts = find(id);
    if (parts == nullptr) return;
    if (parts->buffer) {
        parts->buffer->on_change = nullptr;
        parts->buffer->on_loaded = nullptr;
        if (retired_.empty()) QTimer::singleShot(0, disposal_.get(), [this] { dispose_retired(); });
        retired_.push_back(std::move(parts->buffer));
    }
    parts_.erase(id);
}

void DocumentViewStore::dispose_retired() {
    constexpr auto share = std::chrono::milliseconds(8);
    const auto until = std::chrono::steady_clock::now() + share;
    while (!retired_.empty()) {
        retired_.pop_front();
        if (std::chrono::steady_clock::now() >= until) break;
    }
    if (!retired_.empty()) QTimer::singleShot(0, disposal_.get(), [this] { dispose_retired(); });
}

}  // namespace quillmark::app
