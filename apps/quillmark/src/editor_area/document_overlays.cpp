/*
 * Builds the Document Switcher card and the tab peek once, hidden, and leaves the rest to effects
 * and style bindings on the application's cells. The cells hold the switcher's open flag, order
 * and selected index: a change of the first two rebuilds the rows, while a change of the index
 * restyles and scrolls them. Key presses, key releases and row clicks do not touch the widgets;
 * they go to the switching commands and handlers, and the widgets follow the cells. The peek is
 * filled and placed by one effect on the peeked tab, its anchor and the settings.
 */
#include "editor_area/document_overlays.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "editor/document_commands.hpp"
#include "editor_area/tab_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/documents/popup_texts.hpp"
#include "quillmark/ui/document_labels.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"

namespace quillmark::app {

namespace {

// The length is passed along, so text holding a zero byte is not cut short there.
QString from_utf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

PlainLabel* plain_label(QWidget* parent, const char* name) {
    auto* label = new PlainLabel({}, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The settings are plain data that nobody can subscribe to. Reading the revision cell, though its
// value is dropped, is what makes the calling effect or style binding run again after a settings
// change, so call this from inside one.
UiPalette live_palette(AppState& state) {
    (void)state.cells().settings_revision.get();
    return make_ui_palette(state.handles.settings.settings.editor.theme);
}

// One switcher row: the number badge, then the document's name and where it lives. The texts
// follow the documents and the look follows the selection without the row being rebuilt; a
// click selects the row and commits the switch.
class SwitcherRow : public QWidget {
public:
    SwitcherRow(AppState& state, std::size_t index, DocumentId id, QWidget* parent)
        : QWidget(parent), state_(state), index_(index) {
        setObjectName(QStringLiteral("switcher_row"));
        // A QWidget subclass does not paint a style sheet background without this attribute, and
        // WA_Hover below has it repainted as the pointer enters and leaves.
        setAttribute(Qt::WA_StyledBackground);
        setAttribute(Qt::WA_Hover);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        QLabel* badge = plain_label(this, "switcher_badge");
        badge->setAlignment(Qt::AlignCenter);
        // Badges count from 1, so the row at index 0 shows "1". The cast picks one overload of
        // QString::number whatever type std::size_t is.
        badge->setText(QString::number(static_cast<qulonglong>(index) + 1));
        auto* column = new QVBoxLayout();
        column->setSpacing(2);
        QLabel* name = plain_label(this, "switcher_name");
        QLabel* location = plain_label(this, "switcher_location");
        column->addWidget(name);
        column->addWidget(location);
        line->addWidget(badge, 0, Qt::AlignVCenter);
        line->addLayout(column, 1);
        // Runs again long after the constructor has returned, hence the copies of the index, the
        // id and the label pointers; just the state is held by reference.
        bind_effect(*this, [&state, index, id, name, location] {
            (void)state.cells().editor_revision.get();
            const auto& documents = state.handles.document_store.documents();
            std::optional<DocumentRowInput> row;
            // Looked up by id on each run instead of keeping the entry, because the document may
            // be gone by then. `row` then stays empty and the texts are made from the index alone.
            if (const DocumentEntry* entry = state.handles.document_store.find_document_entry(id)) {
                row = DocumentRowInput{document_position_name(documents, id),
                                       entry->path ? std::optional(display_path(*entry->path)) : std::nullopt,
                                       entry->dirty};
            }
            const SwitcherRowTexts texts = switcher_row_texts(row, index);
            name->setText(from_utf8(texts.name));
            location->setText(from_utf8(texts.detail));
        });
        // Captured by value in the bindings below, as this local is gone when they run again.
        const auto palette = [&state] { return live_palette(state); };
        bind_style(*badge, [palette] { return style_switcher_badge(palette()); });
        bind_style(*name, [] { return std::move(Style{}.set_bold()); });
        bind_style(*location, [] { return std::move(Style{}.set_font_size(11)); });
        bind_style(*this, [&state, index, palette] {
            return style_switcher_row(palette(), state.cells().document_switch_index.get() == index);
        });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The base class is not called, so a press of another button stays accepted and does not
        // travel on to the card behind the row.
        if (event->button() != Qt::LeftButton) return;
        // The index is set first, because the commit is given no row and has to find the choice in
        // the cell.
        state_.cells().document_switch_index.set(index_);
        commit_document_switch(state_);
    }

private:
    AppState& state_;
    std::size_t index_;
};

// The switcher's rows in a scrolling column; the row at the selected index is kept in view.
class SwitcherList : public QScrollArea {
public:
    SwitcherList(AppState& state, QWidget* parent) : QScrollArea(parent), state_(state) {
        setObjectName(QStringLiteral("switcher_list"));
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        rows_ = new QWidget();
        rows_->setObjectName(QStringLiteral("switcher_rows"));
        layout_ = new QVBoxLayout(rows_);
        layout_->setContentsMargins(0, 0, 0, 0);
        // The stretch stays last: rows are inserted ahead of it, so a list shorter than the
        // viewport sits at the top instead of spreading out.
        layout_->addStretch(1);
        // Gives the scroll area ownership of the rows widget and makes it watch that widget
        // through eventFilter. It also turns the widget's background filling on, so the call that
        // turns it off has to come after this one.
        setWidget(rows_);
        // The card's surface shows through, as it did behind rows laid out on the card itself.
        rows_->setAutoFillBackground(false);
    }

    // Replaces the rows, `spacing` px apart, and shows the selected one.
    void set_entries(const std::vector<DocumentId>& entries, int spacing) {
        for (QWidget* row : shown_) {
            // Leaves the layout at once, so the new rows can be inserted from position 0. The
            // deletion itself waits for the event loop, because a click on a row may lead here
            // through commit_document_switch while that row's mouse handler is still running.
            layout_->removeWidget(row);
            row->deleteLater();
        }
        shown_.clear();
        layout_->setSpacing(spacing);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto* row = new SwitcherRow(state_, i, entries[i], rows_);
            layout_->insertWidget(static_cast<int>(i), row);
            shown_.push_back(row);
        }
        // Uses peek() because this runs inside the effect that rebuilds the rows. With get() that
        // effect would depend on the index too, and each move of the selection would build all
        // rows anew.
        reveal(state_.cells().document_switch_index.peek());
    }

    void reveal(std::uint64_t index) {
        // An index past the rows is ignored, as happens when the list is empty. The zero margins
        // scroll no further than it takes to show the row.
        if (index < shown_.size()) ensureWidgetVisible(shown_[index], 0, 0);
    }

protected:
    // New rows reach their places once the list has taken its new height and its scroll range
    // has followed (the scroll area watches its widget with this same filter).
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The base class goes first, since it updates the scroll range; revealing before that
        // would be held to the old range.
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == rows_ && event->type() == QEvent::Resize) reveal(state_.cells().document_switch_index.peek());
        return handled;
    }

private:
    AppState& state_;
    QWidget* rows_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    // Position i holds the row for switch index i. The rows belong to rows_, so these pointers are
    // dropped in the same pass that schedules the deletion.
    std::vector<QWidget*> shown_;
};

}  // namespace

DocumentOverlays build_document_overlays(AppState& state, QWidget& root) {
    DocumentOverlays overlays;

    auto* switcher = new QWidget(&root);
    switcher->setObjectName(QStringLiteral("document_switcher"));
    switcher->setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(switcher);
    auto* header = new QHBoxLayout();
    QLabel* title = plain_label(switcher, "switcher_title");
    title->setText(QStringLiteral("Document Switcher"));
    QLabel* counter = plain_label(switcher, "switcher_counter");
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(counter, 0, Qt::AlignVCenter);
    column->addLayout(header);
    QLabel* hint = plain_label(switcher, "switcher_hint");
    hint->setText(QString::fromUtf8("Hold Ctrl · Tab next · Shift+Tab previous · Esc cancel"));
    column->addWidget(hint);
    // The card shows eight rows at most; the list scrolls inside it to keep the selected row shown.
    auto* list = new SwitcherList(state, switcher);
    column->addWidget(list, 1);
    // Without this the card would appear together with its parent; the card's style binding
    // decides from then on.
    switcher->hide();
    bind_style(*title, [] { return style_switcher_title(); });
    bind_style(*counter, [&state] { return style_switcher_counter(live_palette(state)); });
    bind_style(*hint, [&state] { return style_switcher_hint(live_palette(state)); });
    // Rows are built when the switcher opens or its list changes, not when the selection moves.
    bind_effect(*switcher, [&state, switcher, column, list] {
        AppSignals& cells = state.cells();
        const bool open = cells.document_switcher_open.get();
        const std::vector<DocumentId> entries = cells.document_switch_order.get();
        // Closing hands over an empty list, so no rows are kept up to date while the switcher is
        // hidden.
        list->set_entries(open ? entries : std::vector<DocumentId>{}, column->spacing());
        // The peek is created later and would otherwise lie above the card, as later siblings do.
        if (open) switcher->raise();
    });
    // Subscribes to the index alone, so moving the selection costs a scroll and no rebuilding.
    bind_effect(*list, [&state, list] { list->reveal(state.cells().document_switch_index.get()); });
    // The card places itself over the root and shows while the switcher is open.
    bind_style(*switcher, [&state] {
        AppSignals& cells = state.cells();
        return style_document_switcher_card(live_palette(state), cells.document_switch_order.get().size(),
                                            cells.document_switcher_open.get());
    });
    bind_effect(*counter, [&state, counter] {
        AppSignals& cells = state.cells();
        const std::size_t count = cells.document_switch_order.get().size();
        const std::uint64_t selected = cells.document_switch_index.get();
        // Index 2 of 5 documents reads "3 / 5". The minimum covers an index beyond the list, so
        // index 5 of 5 reads "5 / 5", not "6 / 5". Its type is spelled out because the two
        // arguments may differ in type.
        counter->setText(count == 0
                             ? QStringLiteral("0 / 0")
                             : from_utf8(fmt::format("{} / {}", std::min<std::uint64_t>(selected + 1, count), count)));
    });
    overlays.switcher = switcher;

    auto* peek = new QWidget(&root);
    peek->setObjectName(QStringLiteral("tab_peek"));
    peek->setFocusPolicy(Qt::NoFocus);
    auto* peek_column = new QVBoxLayout(peek);
    PlainLabel* peek_name = plain_label(peek, "tab_peek_name");
    PlainLabel* peek_text = plain_label(peek, "tab_peek_text");
    peek_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    peek_column->addWidget(peek_name);
    peek_column->addWidget(peek_text, 1);
    peek->hide();
    bind_style(*peek_name, [] { return style_tab_peek_name(); });
    bind_style(*peek_text, [] { return style_tab_peek_text(); });
    bind_effect(*peek, [&state, &root, peek, peek_name, peek_text] {
        AppSignals& cells = state.cells();
        const auto peeked = cells.peeked_tab.get();
        const RectF anchor = cells.peek_anchor_rect.get();
        // Fetched ahead of the early return on purpose: peek_on_tab is a plain setting, and the
        // subscription made in here is what runs this effect again when the preference is
        // switched.
        const UiPalette palette = live_palette(state);
        if (!peeked || !state.handles.settings.settings.misc.peek_on_tab) {
            peek->hide();
            return;
        }
        // A document that is no longer in the store leaves both labels empty.
        const DocumentEntry* entry = state.handles.document_store.find_document_entry(peeked->document);
        const std::string text = entry ? tab_peek_body(entry->text) : std::string();
        peek_name->setText(
            entry ? from_utf8(document_position_name(state.handles.document_store.documents(), peeked->document))
                  : QString());
        peek_text->setText(from_utf8(text));
        // The anchor is in window coordinates; the popup lives in the root view, below the menu
        // bar and toolbar.
        const QPoint origin = root.mapTo(root.window(), QPoint(0, 0));
        // With the root 60 px below the top of the window, a tab spanning 64 to 92 there spans 4
        // to 32 here.
        const ViewRect tab{static_cast<float>(anchor.left - origin.x()), static_cast<float>(anchor.top - origin.y()),
                           static_cast<float>(anchor.right - origin.x()),
                           static_cast<float>(anchor.bottom - origin.y())};
        const PopupPoint at =
            tab_peek_position(tab, static_cast<float>(root.width()), static_cast<float>(root.height()));
        // Nothing here calls show(), so undoing an earlier hide() rests on this style. The
        // geometry is set afterwards and so has the last word on place and size.
        apply_style(*peek, style_tab_peek(palette));
        peek->setGeometry(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(tab_peek_width),
                          static_cast<int>(tab_peek_height));
        peek->raise();
    });
    overlays.peek = peek;
    return overlays;
}

MainWindowKeyFilter::MainWindowKeyFilter(AppState& state, QWidget& window)
    : QObject(&window), state_(state), window_(window) {
    // Installed on the application because a filter on the window would see just the window's own
    // events, not those sent to the focused widget inside it. The window owns this object, and its
    // destruction also removes the filter.
    qApp->installEventFilter(this);
}

bool MainWindowKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Events of all kinds for the whole application pass through here, so the cheap test on the
    // type comes first. The three types let through are all delivered as QKeyEvent, which the cast
    // below relies on.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt also delivers keys to the native window object, which is no QWidget; skipping it keeps a
    // key from being handled there as well. Widgets in dialogs report another window() and keep
    // their keys.
    if (!widget || widget->window() != &window_) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (type == QEvent::ShortcutOverride) {
        // Keeps the switcher chord away from shortcuts of the focused view.
        const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
        // Accepting makes Qt deliver the chord as an ordinary key press, which then arrives at the
        // handler below. Shift+Tab comes in as Key_Backtab, hence the two keys tested.
        if (tab && key.modifiers().testFlag(Qt::ControlModifier)) event->accept();
        return false;
    }
    // The handler's answer becomes the filter's: true ends the event here, false lets it go on to
    // the focused view.
    if (type == QEvent::KeyPress) return handle_main_window_key_down(state_, key);
    return handle_main_window_key_up(state_, key);
}

}  // namespace quillmark::app
