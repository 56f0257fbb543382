/*
 * Draws a reduced picture of one document, with a frame around the lines its editor shows, and
 * turns presses and drags on it into scrolling of the active editor. One bound effect drives the
 * page: it picks the target, takes its text, then hands the map colours, a model and a visible
 * range, or shows a card when there are no lines to draw. Small texts are modelled at once and
 * large ones on a thread, with a generation number deciding whether a late result still counts.
 * Between effect runs the target editor's own update signal moves just the frame.
 */
#include "panels/document_map_panel.hpp"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "editor/document_commands.hpp"
#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "panels/side_panel.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/panels/panel_texts.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/panel_parts.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

QRectF to_rect(const MapRect& rect) { return QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom)); }

// While the first cell is false the second is not read, so an effect calling this does not depend
// on the page choice until the map is shown.
bool page_drawn(AppSignals& cells) {
    return cells.document_map_shown.get() && cells.side_panel_page.get() == SidePanelTab::map;
}

// The model's pass over large texts, one snapshot at a time; a result is used only while it is
// the newest request's.
class MapModelJobs {
public:
    // Called for every new picture, threaded or not, because the step alone makes results still
    // under way stale.
    std::uint64_t next_generation() { return ++generation_; }
    [[nodiscard]] std::uint64_t generation() const { return generation_; }

    // A superseded job is not stopped; it runs to its end and its result is dropped. If job 4 is
    // running when the text changes and generation 5 is taken, job 4's delivery compares 4 with 5
    // and does nothing.
    void start(Rope snapshot, std::uint64_t generation, QPointer<DocumentMap> view,
               std::function<void(DocumentMapModel)> deliver) {
        // Drops the entries of finished threads first, so the list does not grow by one with each
        // large text.
        std::erase_if(threads_, [](const TrackedThread& thread) { return thread.ended->load(); });
        auto job = spawn_tracked_thread("quillmark-map", [snapshot = std::move(snapshot), generation, view,
                                                          deliver = std::move(deliver), this](std::stop_token) {
            DocumentMapModel model = document_map_model(TextSource(snapshot));
            if (view.isNull()) return;
            // Queued to the view's thread, so generation_ and the widget are touched there and not
            // by the worker. Qt discards the call if the view is destroyed before it runs.
            QMetaObject::invokeMethod(
                view.data(),
                [this, generation, deliver, model = std::move(model)]() mutable {
                    if (generation == generation_) deliver(std::move(model));
                },
                Qt::QueuedConnection);
        });
        if (job) threads_.push_back(std::move(*job));
    }

private:
    std::uint64_t generation_ = 0;
    std::vector<TrackedThread> threads_;
};

// The page: owns the jobs, so they end (joined) before the page's views go.
class DocumentMapPanel final : public QWidget {
public:
    explicit DocumentMapPanel(QWidget& parent) : QWidget(&parent) {}
    // Members are destroyed before the QWidget base deletes its children, which gives the order
    // described above.
    MapModelJobs jobs;
    ~DocumentMapPanel() override = default;
};

// The text is held by value, while view and parts are borrowed from the document views. The view
// can be null even when the text is there, so users must check it.
struct TargetText {
    Rope text;
    EditorView* view = nullptr;
    DocumentWindowParts* parts = nullptr;
};

// Gives nothing when no document is chosen, or when its parts or buffer do not exist; the page
// then shows the card for no document.
std::optional<TargetText> target_text(AppState& state, const MapTarget& target) {
    if (!target.document) return std::nullopt;
    DocumentWindowParts* parts = state.document_views().find(*target.document);
    if (parts == nullptr || !parts->buffer) return std::nullopt;
    return TargetText{parts->buffer->rope(), state.document_views().view(*target.document, target.pane), parts};
}

// The target editor's viewport through the document's hidden lines.
LineRange visible_lines_of(const TargetText& target) {
    const std::uint64_t lines = target.text.line_count();
    if (target.view == nullptr || target.view->viewport()->height() <= 0)
        return {0, std::min<std::uint64_t>(lines - 1, 40)};
    EditorView& view = *target.view;
    const double height = editor_line_height(view);
    const double top = static_cast<double>(view.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)) * height;
    const double bottom = top + view.viewport()->height();
    return document_map_visible_lines(top, bottom, height, target.parts->styling.syntax, lines);
}

}  // namespace

DocumentMap::DocumentMap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("document_map"));
    // Tells Qt not to clear the background, so paintEvent must cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button must arrive too: they tell that a drag's press was lost.
    setMouseTracking(true);
}

void DocumentMap::set_model(DocumentMapModel model) {
    // The effect runs on many changes that leave the model equal; returning here saves rebuilding
    // the bars and a repaint.
    if (model == model_) return;
    model_ = std::move(model);
    bars_ = document_map_bars(model_, width(), height());
    update();
}

void DocumentMap::set_visible_lines(LineRange range) {
    if (range == visible_) return;
    visible_ = range;
    update();
}

void DocumentMap::set_colours(const DocumentMapColours& colours) {
    if (colours == colours_) return;
    colours_ = colours;
    update();
}

void DocumentMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Bars are stored in widget pixels, so they depend on the size as well as the model. No
    // update() is needed, since Qt repaints after a resize.
    bars_ = document_map_bars(model_, width(), height());
}

void DocumentMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), to_qcolor(colours_.background));
    if (width() <= 0 || height() <= 0) return;
    const QColor bar = to_qcolor(colours_.bar);
    for (const MapRect& rect : bars_) painter.fillRect(to_rect(rect), bar);
    // The frame is worked out on each paint rather than stored, so a scroll changes just visible_
    // and leaves the bars alone.
    if (const auto frame = document_map_frame(model_, visible_, width(), height())) {
        painter.setPen(QPen(to_qcolor(colours_.frame_stroke), 1));
        painter.setBrush(to_qcolor(colours_.frame_fill));
        painter.drawRect(to_rect(*frame));
    }
}

// During a drag Qt keeps sending moves from outside the widget, so y can be below 0 or beyond the
// height.
void DocumentMap::navigate(double y) {
    if (on_navigate) on_navigate(document_map_line_at(y, height(), model_.line_count));
}

void DocumentMap::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    navigate(event->position().y());
}

void DocumentMap::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    // A move without the button held means the press was lost elsewhere: the drag is over.
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        dragging_ = false;
        return;
    }
    navigate(event->position().y());
}

void DocumentMap::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    // Goes to the release point before the drag ends, as the last move may have been reported
    // elsewhere.
    navigate(event->position().y());
    dragging_ = false;
}

bool DocumentMap::event(QEvent* event) {
    // The pointer is lost to another window or the view goes away: end the drag without moving.
    switch (event->type()) {
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::UngrabMouse:
            dragging_ = false;
            break;
        default:
            break;
    }
    // The event still goes to the base class, which dispatches it to the mouse, paint and resize
    // handlers above.
    return QWidget::event(event);
}

// A peeked tab wins over the active tab when the setting allows it. The settings revision is read
// because the plain settings field is not a signal; without that read, switching the option would
// not re-run the caller's effect.
MapTarget document_map_target(AppState& state) {
    AppSignals& cells = state.cells();
    const SplitLayout layout = cells.split_layout.get();
    (void)cells.settings_revision.get();
    const std::optional<PaneDocument> peeked = cells.peeked_tab.get();
    if (peeked && state.handles.settings.settings.misc.peek_on_document_map) {
        return {peeked->document, peeked->pane};
    }
    return {layout.view(layout.active_view).active, layout.active_view};
}

void document_map_navigate(AppState& state, std::uint64_t line) {
    const auto editor = active_editor(state);
    if (!editor) return;
    DocumentWindowParts* parts = state.document_views().find(editor->id);
    if (parts == nullptr) return;
    const std::size_t last = editor->buffer->rope().line_count() - 1;
    // Limits the line to the last one: 500 in a text of 200 lines becomes 199.
    const auto target = static_cast<std::size_t>(std::min<std::uint64_t>(line, last));
    // A line inside a closed fold has no place on screen, so the folds hiding it are opened first.
    // The layout must be refreshed before the visual line is asked for below, and the trigger
    // re-runs the effects that read it, the map's included.
    if (parts->styling.syntax.expand_folds_hiding_position(target) > 0) {
        refresh_document_layout(state, editor->id);
        state.cells().editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
    }
    EditorView& view = *editor->view;
    const long visual = view.SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(target));
    const long on_screen = view.SendScintilla(Sci::SCI_LINESONSCREEN);
    view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(0l, visual - on_screen / 2)));
    set_status_text(state, document_map_navigate_text(target));
}

// The parent owns the returned panel. The callbacks keep a reference to state, so it must outlive
// the page.
QWidget* build_document_map_panel(AppState& state, QWidget& parent) {
    auto* panel = new DocumentMapPanel(parent);
    panel->setObjectName(QStringLiteral("document_map_panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    add_panel_header(*column, *panel, QStringLiteral("Document Map"), QStringLiteral("Close Document Map"),
                     QStringLiteral("document_map_close"), [&state] { close_document_map(state); });

    auto* subtitle = new PlainLabel(QString(), panel);
    subtitle->setObjectName(QStringLiteral("document_map_subtitle"));
    subtitle->setContentsMargins(8, 0, 8, 0);
    column->addWidget(subtitle);

    auto* map = new DocumentMap(panel);
    column->addWidget(map, 1);
    auto* card = new EmptyStateCard({}, panel);
    column->addWidget(card, 1);
    map->on_navigate = [&state](std::uint64_t line) { document_map_navigate(state, line); };

    // The target editor's scrolling moves the frame; the connection follows the target.
    auto scroll_connection = std::make_shared<QMetaObject::Connection>();

    bind_effect(*map, [&state, panel, map, card, subtitle, scroll_connection] {
        AppSignals& cells = state.cells();
        // Comes before the check below, so a page that is not drawn also stops following the
        // editor's scrolling. On the first run the connection is empty and this does nothing.
        QObject::disconnect(*scroll_connection);
        if (!page_drawn(cells)) return;
        (void)cells.editor_state_trigger.get();
        (void)cells.syntax_revision.get();
        (void)cells.editor_revision.get();
        map->set_colours(document_map_colours(make_ui_palette(state.handles.settings.settings.editor.theme)));
        const MapTarget target = document_map_target(state);
        const std::optional<TargetText> text = target_text(state, target);
        quillmark::DocumentMapTarget kind = quillmark::DocumentMapTarget::none;
        if (text)
            kind = text->text.size() == 0 ? quillmark::DocumentMapTarget::empty : quillmark::DocumentMapTarget::lines;
        subtitle->setText(QString::fromStdString(document_map_caption(kind, text ? text->text.line_count() : 0)));
        // The map and the card have the same stretch in the column, and the map gives up its place
        // whenever there are no lines to draw.
        map->setVisible(kind == quillmark::DocumentMapTarget::lines);
        card->show_state(
            panel_empty_state(EmptyStatePanel::document_map, kind == quillmark::DocumentMapTarget::lines   ? 0
                                                             : kind == quillmark::DocumentMapTarget::empty ? 1
                                                                                                           : 2));
        if (kind != quillmark::DocumentMapTarget::lines) {
            (void)panel->jobs.next_generation();
            map->set_model(DocumentMapModel{});
            map->set_visible_lines({0, 0});
            return;
        }
        // Taken for small texts too, otherwise a slower job for an earlier large text could
        // overwrite the model set directly below.
        const std::uint64_t generation = panel->jobs.next_generation();
        // Until the job delivers, the map keeps drawing its previous model, while the visible
        // range is already the new one.
        if (text->text.size() > document_map_background_bytes) {
            panel->jobs.start(text->text, generation, map,
                              [map](DocumentMapModel model) { map->set_model(std::move(model)); });
        } else {
            map->set_model(document_map_model(TextSource(text->text)));
        }
        map->set_visible_lines(visible_lines_of(*text));
        if (text->view != nullptr) {
            *scroll_connection = QObject::connect(text->view, &QsciScintillaBase::SCN_UPDATEUI, map,
                                                  [&state, map, document = *target.document, pane = target.pane](int) {
                                                      // Looks the target up again by its ids on each
                                                      // signal, because the text captured by this run
                                                      // would be out of date after an edit and the
                                                      // document may be gone.
                                                      const auto now = target_text(state, {document, pane});
                                                      if (now) map->set_visible_lines(visible_lines_of(*now));
                                                  });
        }
    });
    return panel;
}

}  // namespace quillmark::app
