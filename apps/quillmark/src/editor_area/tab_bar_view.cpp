/*
 * Shows one pane's open documents as a row of tabs and turns clicks, drags and menu choices on
 * them into commands on the application state. An effect in the bar reruns when the split layout,
 * editor, settings or window cells change; it restyles the bar, matches the tab widgets to the
 * view's tab list and hands each tab a face to show. Tabs never edit the bar themselves: they call
 * a command, and the changed layout brings the effect round again. The menus hold only command ids
 * with a tab reference, so the handlers registered at the end must be in the command table for
 * their items to work.
 */
#include "editor_area/tab_bar_view.hpp"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor/editor_access.hpp"
#include "editor/editor_commands.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_commands.hpp"
#include "files/close_commands.hpp"
#include "files/file_commands.hpp"
#include "files/new_window_command.hpp"
#include "printing/print_commands.hpp"
#include "quillmark/documents/popup_texts.hpp"
#include "quillmark/documents/tab_labels.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/external_changes.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/ui/tab_bar_styles.hpp"
#include "widgets/editor_style_adapter.hpp"
#include "widgets/icons.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

FirstLineNames first_line_names(const Settings& settings) {
    return settings.interface.derive_untitled_name_from_first_line ? FirstLineNames::on : FirstLineNames::off;
}

TabBarPreferences tab_bar_preferences(const Settings& settings) {
    return {settings.interface.reduced_tab_bar, settings.interface.show_tab_bar,
            settings.interface.show_tab_close_buttons};
}

// The size is passed along, so the text is not cut at an embedded zero byte.
QString from_utf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The pin marker that ends a pinned tab's label.
const QString pin_marker = QStringLiteral(" \U0001F4CC");

// A pushpin in the label's colour, for fonts without the pin character: a round head over a
// short needle, leaning to the right.
QPixmap pin_pixmap(const QColor& colour, int size, qreal ratio) {
    // The pixmap is allocated in device pixels, but once its ratio is set the painter works in
    // logical ones. With size 12 and ratio 2 it holds 24 by 24 pixels while the drawing below
    // still runs from 0 to 12.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    // All positions are fractions of the size. At size 12 the needle runs from (3.6, 11.04) up to
    // (6.6, 6.24), and the head is a circle of radius 3.12 around (7.68, 4.32), which covers the
    // needle's upper end.
    const double s = size;
    painter.drawLine(QPointF(s * 0.30, s * 0.92), QPointF(s * 0.55, s * 0.52));
    // Without a pen the head keeps exactly its radius; an outline would widen it by half the pen's
    // width.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(s * 0.64, s * 0.36), s * 0.26, s * 0.26);
    return pixmap;
}

// The label of a single tab, for the tab list menu. The bar itself works out all its labels in one
// go in refresh instead of calling this for each tab.
std::string tab_text(EditorAccess editor, SplitPane pane, DocumentId id) {
    const Settings& settings = editor.settings;
    return tab_label_text(editor.documents.store.documents(), id,
                          is_tab_pinned(editor.documents.cells.split_layout.peek(), pane, id),
                          settings.interface.max_tab_label_chars, first_line_names(settings));
}

}  // namespace

// Builds the row of icon, label, pin and close button, but leaves label, icon and colours empty:
// the tab has no look or fixed width until the first show_face.
TabView::TabView(AppState& state, SplitPane pane, DocumentId id, QWidget* parent)
    : QWidget(parent), state_(state), pane_(pane), id_(id) {
    setObjectName(QStringLiteral("tab"));
    // Qt repaints the widget when the pointer enters or leaves, which a hover look depends on.
    setAttribute(Qt::WA_Hover);
    // Made as the tooltip opens, so it follows renames, saves and closes while the tab stays.
    attach_tooltip(*this, [this] {
        return make_plain_label(from_utf8(document_tab_tooltip_text(
            state_.handles.document_store.documents(), id_, first_line_names(state_.handles.settings.settings))));
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(4);
    icon_ = new QLabel(this);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setObjectName(QStringLiteral("tab_text"));
    pin_ = new QLabel(this);
    pin_->setObjectName(QStringLiteral("tab_pin"));
    pin_->hide();
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("tab_close"));
    close_->setText(QStringLiteral("×"));
    close_->setFixedSize(24, 23);
    row->addWidget(icon_);
    // The label alone stretches, so spare width goes to it and the pin and close button stay at
    // the right end.
    row->addWidget(text_, 1);
    row->addWidget(pin_);
    row->addWidget(close_);
    connect(close_, &QToolButton::clicked, this, [this] { close_tab_in_view(state_, pane_, id_); });
}

// Brings the widgets to the given face, doing only the work the difference from the last face
// calls for; the first call finds no earlier face and does everything. The icon is not part of the
// comparison: it is taken over only when the theme or preferences change, so a caller must not
// change it on its own.
void TabView::show_face(const TabFace& face, const QPixmap& icon) {
    if (face_ == face) return;
    const UiPalette palette = make_ui_palette(face.theme);
    const bool restyled = !face_ || face_->theme != face.theme || face_->preferences != face.preferences;
    const bool relabelled = !face_ || face_->text != face.text;
    // A new theme also goes through here with an unchanged label, because a drawn pin carries the
    // palette's text colour.
    if (relabelled || restyled) {
        QString label = from_utf8(face.text);
        // The accessible name keeps the pin character even when the visible label loses it to the
        // drawn pin.
        text_->setAccessibleName(label);
        // The font's fallbacks are asked too: a box in place of the pin would say nothing.
        const bool draw_pin = label.endsWith(pin_marker) && !QFontMetrics(text_->font()).inFontUcs4(0x1F4CC);
        // The marker is three UTF-16 units long, a blank and a surrogate pair, so chopping two
        // removes just the pin character.
        if (draw_pin) {
            label.chop(pin_marker.size() - 1);  // the blank before the pin stays
            pin_->setPixmap(pin_pixmap(to_qcolor(palette.text), 12, devicePixelRatioF()));
        }
        // The pin is shown or hidden before the width is measured, since a hidden widget takes no
        // room in the layout.
        pin_->setVisible(draw_pin);
        text_->setText(label);
    }
    if (restyled) {
        icon_->setPixmap(icon);
        apply_style(*close_, style_tab_close_button(palette, face.preferences));
    }
    TabLook look;
    look.active = face.active ? Active::yes : Active::no;
    // Without a colour of its own the look's tab colour stays unset.
    if (face.colour != no_tab_color) look.tab_colour = face.colour;
    // Measuring lays the row out: only a new label or look can change what it needs.
    const float label_width = static_cast<float>(tab_width_for_label(face.text));
    // The row is measured only now, after label, pin, icon and close button have their new
    // contents and style; measured earlier, the width would belong to the previous face.
    look.width = tab_width_fitting(label_width, static_cast<float>(measured_row_width()));
    apply_style(*this, style_tab(palette, face.theme, look));
    // Rounded up, so a fraction of a pixel never cuts into the row: a width of 97.2 becomes 98.
    setFixedWidth(static_cast<int>(std::ceil(look.width)));
    setProperty("active", face.active);
    // Stored last, because the comparisons above need the face shown before.
    face_ = face;
}

// The width the tab needs for its present contents. Polishing first gives the tab and its label
// their final fonts and style even if they have not been on screen yet, and invalidating the
// layout drops a size hint cached for older contents. A row of 90 with no frame margins gives 92.
int TabView::measured_row_width() {
    ensurePolished();
    text_->ensurePolished();
    QLayout& row = *layout();
    row.invalidate();
    const QMargins frame = contentsMargins();
    // The tab's 1 px border on either side is drawn over its box, outside the row's margins.
    return row.sizeHint().width() + frame.left() + frame.right() + 2;
}

// A left press is only remembered, and the release decides between click and drop. A middle press
// closes the tab at once, without waiting for its release.
void TabView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        press_x_ = event->position().x();
    } else if (event->button() == Qt::MiddleButton) {
        close_tab_in_view(state_, pane_, id_);
        return;
    }
    QWidget::mousePressEvent(event);
}

// Acts only on a release that follows a left press seen by this tab. The second release of a
// double click is therefore ignored, as the double click handler does not set the pressed flag.
void TabView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // Only sideways movement counts, in the tab's own coordinates and with its sign: an offset of
    // 3 is a click, while 4 or -4 is a drop.
    const double offset = event->position().x() - press_x_;
    // A release that leaves the tab's place is a drop; anything else is a click.
    const SplitPane pane = pane_;
    // Pane, id and state are copied to locals first, so the calls below do not lean on members of
    // a tab that the command itself may remove from the bar.
    const DocumentId id = id_;
    AppState& state = state_;
    if (std::abs(offset) >= 4) {
        drop_dragged_tab(state, pane, id, offset);
    } else {
        activate_document_by_click(state, pane, id);
    }
}

// The first click of the pair has already been handled as an ordinary click by then, so with the
// setting off a double click just leaves the tab activated.
void TabView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && state_.handles.settings.settings.interface.close_tab_on_double_click) {
        close_tab_in_view(state_, pane_, id_);
    }
}

// Announces this tab as the one to peek at, if either peek option is on. The view's active tab is
// skipped, since its document is already showing.
void TabView::enterEvent(QEnterEvent*) {
    const MiscPreferences& misc = state_.handles.settings.settings.misc;
    if (!misc.peek_on_tab && !misc.peek_on_document_map) return;
    if (state_.cells().split_layout.peek().view(pane_).active == id_) return;
    // The anchor is given in the window's coordinates, not the tab's or the screen's.
    const QRect frame(mapTo(window(), QPoint(0, 0)), size());
    // Both cells change in one batch, so whoever reacts to the peeked tab does not see it paired
    // with the previous tab's rectangle.
    batch([&] {
        // Right and bottom are computed from the size because QRect::right() is one less than the
        // edge: a tab at 100 with width 80 ends at 180, where right() says 179.
        state_.cells().peek_anchor_rect.set(RectF{double(frame.left()), double(frame.top()),
                                                  double(frame.left() + frame.width()),
                                                  double(frame.top() + frame.height())});
        state_.cells().peeked_tab.set(PaneDocument{id_, pane_});
    });
}

void TabView::leaveEvent(QEvent*) { (void)clear_tab_peek(state_, pane_, id_); }

void TabView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu runs its own event loop, in which a chosen command may close this tab and delete
    // it. The guarded pointer turns null then, and no member may be touched after that.
    const QPointer<TabView> self(this);
    show_tab_context_menu(state_, state_, pane_, id_, event->globalPos());
    // The menu took the pointer away without a leave event: a tab the pointer is no longer over
    // drops its hover look now, not at the next mouse move.
    if (self && !rect().contains(mapFromGlobal(QCursor::pos()))) {
        // The flag is cleared before the event goes out, so a repaint no longer finds the tab
        // under the pointer. The event also runs leaveEvent, which ends a peek this tab had
        // started.
        setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(this, &leave);
        update();
    }
}

// Sets up the scrolling strip, the three buttons after it and the effect that keeps them current.
// The effect comes last, because it styles the buttons and fills the strip as soon as it runs.
TabBarView::TabBarView(AppState& state, SplitPane pane, QWidget* parent) : QWidget(parent), state_(state), pane_(pane) {
    setObjectName(QStringLiteral("tab_bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    scroll_ = new TabStripScrollArea(this);
    // Made without a parent, as the scroll area takes ownership in setWidget below.
    strip_ = new QWidget();
    strip_->setObjectName(QStringLiteral("tab_strip"));
    strip_layout_ = new QHBoxLayout(strip_);
    strip_layout_->setContentsMargins(6, 2, 6, 3);
    strip_layout_->setSpacing(2);
    // The stretch stays the last item: refresh inserts tabs by index in front of it, which keeps
    // them packed to the left when the strip is wider than they need.
    strip_layout_->addStretch(1);
    // The strip takes its new width from the scroll area only after the tabs are laid out: the
    // active tab is revealed again then. Filters run newest first, so this one, put in before the
    // scroll area's own, sees the strip after its scroll range has followed.
    strip_->installEventFilter(this);
    scroll_->setWidget(strip_);
    // The strip fills the viewport when its tabs are narrower, and scrolls when they need more
    // room.
    scroll_->setWidgetResizable(true);
    // The strip shows the tab bar's themed background; left to the scroll area, the viewport and the
    // strip would fill with the platform's default window colour in either theme.
    scroll_->viewport()->setAutoFillBackground(false);
    strip_->setAutoFillBackground(false);
    // The bar takes its width from the window: the active tab is revealed again once it has.
    scroll_->viewport()->installEventFilter(this);
    row->addWidget(scroll_, 1);
    // Each button is also kept in a list, so the effect below can restyle them all when the theme
    // changes.
    auto add_button = [&](const char* text, const char* tip, auto action) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(text));
        set_tooltip_text(*button, QString::fromUtf8(tip));
        connect(button, &QToolButton::clicked, this, action);
        row->addWidget(button);
        buttons_.push_back(button);
        return button;
    };
    add_button("‹", "Previous tab", [this] { navigate_tabs(state_, pane_, TabNavigation::previous); });
    add_button("›", "Next tab", [this] { navigate_tabs(state_, pane_, TabNavigation::next); });
    // The button gets an empty action here because its real one needs the button's own position,
    // and the pointer exists only once add_button has returned.
    QToolButton* all = add_button("▾", "Show all tabs", [] {});
    connect(all, &QToolButton::clicked, this, [this, all] {
        // The menu is built afresh on each click, so it lists the tabs open at that moment.
        QMenu menu;
        build_tab_list_menu(menu, state_, state_, pane_);
        menu.exec(all->mapToGlobal(QPoint(0, all->height())));
    });

    // The reads whose results are discarded serve only to subscribe. refresh looks at the layout
    // with peek and at settings and documents as plain objects, so without these lines a change to
    // them would not rerun the effect.
    bind_effect(*this, [this] {
        (void)state_.cells().split_layout.get();
        (void)state_.cells().editor_revision.get();
        (void)state_.cells().settings_revision.get();
        const Settings& settings = state_.handles.settings.settings;
        const UiPalette palette = make_ui_palette(settings.editor.theme);
        const TabBarPreferences preferences = tab_bar_preferences(settings);
        const WindowMode mode = state_.cells().window_mode.get();
        const bool hidden = state_.cells().tab_bar_hidden.get();
        // The style sets the bar's height and whether it shows.
        apply_style(*this, style_tab_bar(palette, preferences, mode, hidden));
        for (QToolButton* button : buttons_) apply_style(*button, style_tab_bar_button(palette));
        refresh();
    });
}

// Null when the bar holds no widget for the document.
TabView* TabBarView::tab(DocumentId id) const {
    const auto found = tabs_.find(id);
    return found == tabs_.end() ? nullptr : found->second;
}

// Updates the strip in place, so tabs that stay keep their widgets and hover state. It removes
// departed tabs, repairs the order, adds new ones and then gives each its face. After the
// insertion loop the widget map and the order list hold exactly the view's ids, which the
// unchecked lookups further down rely on.
void TabBarView::refresh() {
    const SplitLayout& layout = state_.cells().split_layout.peek();
    const SplitView& view = layout.view(pane_);
    const std::set<DocumentId> shown(view.tabs.begin(), view.tabs.end());
    // The strip is laid out once, at the end: each tab shown would lay out all of them again.
    strip_layout_->setEnabled(false);
    // Tabs whose document left the view go later: one may be handling the click that closed it.
    for (auto it = tabs_.begin(); it != tabs_.end();) {
        if (!shown.contains(it->first)) {
            // Hidden at once, so the tab does not linger on screen until its deferred deletion.
            it->second->hide();
            strip_layout_->removeWidget(it->second);
            it->second->deleteLater();
            it = tabs_.erase(it);
        } else {
            ++it;
        }
    }
    // Departed ids leave the order list before it is compared, so closing a tab does not count as
    // reordering: with 1, 2, 3 in the strip and 1, 3 in the view, the list becomes 1, 3 and
    // nothing moves.
    std::erase_if(order_, [&](DocumentId id) { return !shown.contains(id); });
    // The strip is put in order again only where it differs: an added tab at the end moves no other.
    const bool same_start =
        order_.size() <= view.tabs.size() && std::equal(order_.begin(), order_.end(), view.tabs.begin());
    // Going from 1, 2 to 1, 2, 3 only inserts the 3. Going from 1, 3 to 1, 2, 3 differs at the
    // second place, so all tabs leave the layout and are put back in order; the widgets themselves
    // are reused.
    if (!same_start) {
        for (const DocumentId id : order_) strip_layout_->removeWidget(tabs_.at(id));
        order_.clear();
    }
    // Starts after the tabs already in place, or at zero when the order was just cleared.
    for (std::size_t i = order_.size(); i < view.tabs.size(); ++i) {
        const DocumentId id = view.tabs[i];
        // The lookup creates a null entry for a new id, and the reference lets the next line fill
        // it in.
        TabView*& tab = tabs_[id];
        if (!tab) tab = new TabView(state_, pane_, id, strip_);
        strip_layout_->insertWidget(static_cast<int>(i), tab);
        order_.push_back(id);
    }

    // Every label at once: finding each document and naming the untitled ones is done once a bar.
    const Settings& settings = state_.handles.settings.settings;
    const std::vector<DocumentEntry>& documents = state_.handles.document_store.documents();
    std::vector<std::string> labels = document_tab_labels(documents, first_line_names(settings));
    // Labels and documents share their indexes, so one map from id to index serves both and spares
    // a search for each tab.
    std::unordered_map<DocumentId, std::size_t> position;
    position.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) position.emplace(documents[i].id, i);
    // One face is reused for all tabs. Text, colour and active state are therefore set in every
    // round, in both branches, or a tab would inherit its neighbour's.
    TabFace face;
    face.theme = settings.editor.theme;
    face.preferences = tab_bar_preferences(settings);
    // One drawing of the icon a theme, for however many tabs show it.
    if (icon_theme_ != face.theme) {
        icon_ = render_icon(IconName::new_document, to_qcolor(make_ui_palette(face.theme).text), 15);
        icon_theme_ = face.theme;
    }
    for (const DocumentId id : view.tabs) {
        const auto found = position.find(id);
        // A tab may name a document the store does not have; it still gets a plain face, so it can
        // be seen and closed.
        if (found == position.end()) {
            face.text = "Missing";
            face.colour = no_tab_color;
        } else {
            const DocumentEntry& entry = documents[found->second];
            face.text = marked_tab_label(labels[found->second], entry, is_tab_pinned(layout, pane_, id),
                                         settings.interface.max_tab_label_chars);
            face.colour = entry.tab_color;
        }
        face.active = view.active == id;
        TabView* tab = tabs_.at(id);
        tab->show_face(face, icon_);
        // A new child widget starts out hidden, and the layout gives hidden widgets no room, so it
        // is shown before the strip is laid out below.
        if (tab->isHidden()) tab->show();
    }
    strip_layout_->setEnabled(true);
    // Lays the strip out now instead of at the next event, so the reveal that follows works with
    // the tabs' new positions.
    strip_layout_->activate();
    reveal_active_tab();
}

// Only watches for size changes of the strip and the viewport; the events themselves go on to
// their widgets.
bool TabBarView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == strip_) {
            reveal_active_tab();
        } else if (watched == scroll_->viewport()) {
            // The scroll range follows the viewport after this filter has run.
            QMetaObject::invokeMethod(
                this, [this] { reveal_active_tab(); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Does nothing when the view has no active tab, or when the layout already names one for which the
// bar has not yet made a widget. The zero margins mean a tab that is fully visible causes no
// scrolling.
void TabBarView::reveal_active_tab() {
    const std::optional<DocumentId> active = state_.cells().split_layout.peek().view(pane_).active;
    if (!active) return;
    if (TabView* shown = tab(*active)) scroll_->ensureWidgetVisible(shown, 0, 0);
}

void build_tab_list_menu(QMenu& menu, MenuCommands table, EditorAccess editor, SplitPane pane) {
    // The view is copied, so the list stays as it was while the menu is being filled.
    const SplitView view = editor.documents.cells.split_layout.peek().view(pane);
    if (view.tabs.empty()) (void)add_menu_note(menu, "No open tabs");
    // "●" right before the view's active tab's label, three spaces before the others'.
    for (const DocumentId id : view.tabs) {
        (void)add_item_command(menu, table, (view.active == id ? "\u25cf" : "   ") + tab_text(editor, pane, id),
                               WindowCommand::activate_tab, TabRef{pane, id});
    }
}

void show_tab_context_menu(MenuCommands table, DocumentAccess documents, SplitPane pane, DocumentId id,
                           const QPoint& where) {
    QMenu menu(QStringLiteral("Tab"));
    fill_tab_context_menu(menu, table, documents, pane, id);
    // The menu stays empty when the document is no longer open, and then nothing pops up.
    if (!menu.isEmpty()) menu.exec(where);
}

// Fills the menu with commands that all carry the same tab reference, so they act on the tab that
// was clicked, which need not be the active one.
void fill_tab_context_menu(QMenu& menu, MenuCommands table, DocumentAccess documents, SplitPane pane, DocumentId id) {
    // Besides leaving the menu empty for a closed document, this check is what allows the entry to
    // be used further down without another test for null.
    if (documents.store.find_document_entry(id) == nullptr) return;
    const TabRef tab{pane, id};
    const auto add = [table, tab](QMenu& into, std::initializer_list<WindowCommand> commands) {
        add_item_commands(into, table, commands, tab);
    };
    add(menu, {WindowCommand::tab_close});
    add(*add_submenu(menu, "Close Multiple Tabs"),
        {WindowCommand::tab_close_all_but_this, WindowCommand::tab_close_all_but_pinned,
         WindowCommand::tab_close_to_the_left, WindowCommand::tab_close_to_the_right,
         WindowCommand::tab_close_unchanged});
    // The pin is looked up for this pane, so the label follows the clicked tab and not the same
    // document's tab in the other view.
    const SplitLayout& layout = documents.cells.split_layout.peek();
    add_item_command(menu, table, is_tab_pinned(layout, pane, id) ? "Unpin Tab" : "Pin Tab", WindowCommand::tab_pin,
                     tab);
    menu.addSeparator();
    add(menu, {WindowCommand::tab_save, WindowCommand::tab_save_as});
    add(*add_submenu(menu, "Open into"),
        {WindowCommand::tab_open_in_new_window, WindowCommand::tab_open_in_other_view});
    add(menu, {WindowCommand::tab_rename, WindowCommand::tab_move_to_recycle_bin, WindowCommand::tab_reload,
               WindowCommand::tab_print});
    menu.addSeparator();
    // A toggle that is on says so with "✓ " before its label, not with a menu check state; the
    // attribute is read as the menu opens.
    const DocumentEntry* entry = documents.store.find_document_entry(id);
    const auto ticked = [](bool on, std::string_view label) {
        return on ? "\u2713 " + std::string(label) : std::string(label);
    };
    add_item_command(menu, table, ticked(entry->read_only, "Read-Only in Quillmark"), WindowCommand::tab_read_only,
                     tab);
    // An untitled document has no path and is not looked up on disk. An attribute that cannot be
    // read counts as off here, so the label gets no tick.
    const bool attribute_on = entry->path && file_read_only_attribute(*entry->path) == ReadOnlyAttribute::read_only;
    add_item_command(menu, table, ticked(attribute_on, "Read-Only Attribute in Windows"),
                     WindowCommand::tab_read_only_attribute, tab);
    menu.addSeparator();
    add(*add_submenu(menu, "Copy to Clipboard"),
        {WindowCommand::tab_copy_full_path, WindowCommand::tab_copy_file_name, WindowCommand::tab_copy_directory});
    add(*add_submenu(menu, "Move Document"),
        {WindowCommand::tab_move_to_other_view, WindowCommand::tab_clone_to_other_view});
    QMenu* colors = add_submenu(menu, "Apply Color to Tab");
    // Colours are stored from 0 to 4 but labelled from 1 to 5: the item "Apply Color 1" carries
    // colour 0.
    for (std::uint8_t color = 0; color < 5; ++color) {
        add_item_command(*colors, table, fmt::format("Apply Color {}", int{color} + 1), WindowCommand::tab_color,
                         TabColorChoice{tab, color});
    }
    // Removing a colour is the same command with no_tab_color, the value for which show_face
    // leaves the tab colour unset.
    add_item_command(*colors, table, "Remove Color", WindowCommand::tab_color, TabColorChoice{tab, no_tab_color});
}

namespace {

// The tab's document, while it is open.
const DocumentEntry* tab_entry(const DocumentManager& store, const TabRef& tab) {
    // The lookup goes by id alone; the pane plays no part, since a document shown in both views
    // has a single entry.
    return store.find_document_entry(tab.id);
}

// False for an untitled document and also for one that has been closed meanwhile.
bool tab_has_path(const DocumentManager& store, const TabRef& tab) {
    const DocumentEntry* entry = tab_entry(store, tab);
    return entry != nullptr && entry->path.has_value();
}

// The file commands are installed with the root view; without them nothing can save or close.
bool tab_has_files(const Owned<FileCommandState>& commands) { return commands != nullptr; }

}  // namespace

// Installs the handlers behind the menus and the toolbar. They hold the state by reference, so it
// has to stay alive and in place for as long as the table can run them.
void register_editor_area_commands(AppState& state) {
    state.commands.set_default(ShortcutCommand::new_document, [&state] { new_document_command(state); });
    // The editor's own commands, for the toolbar and the menus; their keys go straight to them.
    for (const ShortcutCommand command : {ShortcutCommand::undo, ShortcutCommand::redo, ShortcutCommand::cut,
                                          ShortcutCommand::copy, ShortcutCommand::paste, ShortcutCommand::select_all}) {
        // The command is captured by value, since the loop variable is gone by the time the
        // handler runs.
        state.commands.set(command, [&state, command] { run_recorded_editor_command(state, command); });
    }
    CommandTable& commands = state.commands;
    // Shorthand for a command that takes a tab: first what it does, then optionally when it is
    // enabled and when it is checked.
    const auto on_tab = [&commands](WindowCommand command, std::function<void(const TabRef&)> run,
                                    std::function<bool(const TabRef&)> enabled = {},
                                    std::function<bool(const TabRef&)> checked = {}) {
        commands.set_for<TabRef>(command, std::move(run), std::move(enabled), std::move(checked));
    };
    // The conditions look at the state each time they are asked, not once at registration, so they
    // follow file commands installed later.
    const auto files = [&state](const TabRef&) { return tab_has_files(state.file_commands); };
    const auto files_and_path = [&state](const TabRef& tab) {
        return tab_has_files(state.file_commands) && tab_has_path(state.handles.document_store, tab);
    };
    // The other view exists only while the area is split, so the commands that move or clone a tab
    // there depend on this.
    const auto split = [&state](const TabRef&) { return state.cells().split_layout.peek().is_split(); };
    on_tab(WindowCommand::tab_close, [&state](const TabRef& tab) { close_tab_in_view(state, tab.pane, tab.id); });
    const std::pair<WindowCommand, CloseTabsRule> rules[] = {
        {WindowCommand::tab_close_all_but_this, CloseTabsRule::all_but_this},
        {WindowCommand::tab_close_all_but_pinned, CloseTabsRule::all_but_pinned},
        {WindowCommand::tab_close_to_the_left, CloseTabsRule::to_the_left},
        {WindowCommand::tab_close_to_the_right, CloseTabsRule::to_the_right},
        {WindowCommand::tab_close_unchanged, CloseTabsRule::unchanged},
    };
    // One handler serves all five commands. The rule is copied into it because the table of rules
    // is local to this function.
    for (const auto& [command, rule] : rules) {
        on_tab(
            command,
            [&state, rule](const TabRef& tab) {
                // The file commands are fetched when the command runs, as they may not exist yet
                // while it is being registered.
                FileCommandState& files_now = file_commands(state);
                close_matching_tabs(files_now.host(), files_now.files, tab.pane, tab.id, rule);
            },
            files);
    }
    on_tab(WindowCommand::tab_pin, [&state](const TabRef& tab) { toggle_tab_pin(state, tab.pane, tab.id); });
    on_tab(
        WindowCommand::tab_save,
        [&state](const TabRef& tab) { save_document_or_save_as(file_commands(state).host(), tab.id); },
        [&state](const TabRef& tab) {
            const DocumentEntry* entry = tab_entry(state.handles.document_store, tab);
            // Saving is offered only for a document with unsaved changes, whereas Save As below
            // needs no such change.
            return tab_has_files(state.file_commands) && entry != nullptr && entry->dirty;
        });
    on_tab(
        WindowCommand::tab_save_as,
        [&state](const TabRef& tab) { save_document_as(file_commands(state).host(), tab.id, CloseAfterSave::no, {}); },
        files);
    // Needs a path for the new window to open, so it is off for untitled documents. The handler
    // looks the entry up again, because the document may have closed since the condition was
    // checked.
    on_tab(
        WindowCommand::tab_open_in_new_window,
        [&state](const TabRef& tab) {
            if (const DocumentEntry* entry = tab_entry(state.handles.document_store, tab))
                open_in_new_window(state, entry->path);
        },
        [&state](const TabRef& tab) { return tab_has_path(state.handles.document_store, tab); });
    // Runs the same action as the clone command further down, so the tab also stays in its present
    // view.
    on_tab(
        WindowCommand::tab_open_in_other_view,
        [&state](const TabRef& tab) { clone_tab_to_other_view(state, tab.pane, tab.id); }, split);
    on_tab(
        WindowCommand::tab_rename, [&state](const TabRef& tab) { rename_document_command(state, state, tab.id); },
        files);
    // Moving to the recycle bin and reloading both work on the file itself, so unlike renaming
    // they also require a path.
    on_tab(
        WindowCommand::tab_move_to_recycle_bin,
        [&state](const TabRef& tab) {
            FileCommandState& files_now = file_commands(state);
            move_document_to_trash(files_now.host(), files_now.files, tab.id);
        },
        files_and_path);
    on_tab(
        WindowCommand::tab_reload,
        [&state](const TabRef& tab) {
            FileCommandState& files_now = file_commands(state);
            reload_from_disk(files_now.host(), files_now.files, tab.id);
        },
        files_and_path);
    on_tab(WindowCommand::tab_print, [&state](const TabRef& tab) { print_document_in_pane(state, tab.pane, tab.id); });
    // This switch applies to untitled documents too, so it asks for no path, unlike the file
    // attribute below.
    on_tab(
        WindowCommand::tab_read_only,
        [&state](const TabRef& tab) { toggle_read_only(file_commands(state).host(), tab.id); }, files);
    // The attribute is read as the menu opens; without a path or readable metadata the item is off.
    const auto attribute = [&state](const TabRef& tab) {
        const DocumentEntry* entry = tab_entry(state.handles.document_store, tab);
        // A closed or untitled document is reported as unreadable, so the condition below needs to
        // test for just one value.
        return entry != nullptr && entry->path ? file_read_only_attribute(*entry->path) : ReadOnlyAttribute::unreadable;
    };
    on_tab(
        WindowCommand::tab_read_only_attribute,
        [&state](const TabRef& tab) { toggle_file_read_only_attribute(file_commands(state).host(), tab.id); },
        [&state, attribute](const TabRef& tab) {
            // The file commands are tested first, so the disk is not consulted when the item would
            // be off anyway.
            return tab_has_files(state.file_commands) && attribute(tab) != ReadOnlyAttribute::unreadable;
        });
    const std::pair<WindowCommand, PathCopyKind> copies[] = {
        {WindowCommand::tab_copy_full_path, PathCopyKind::full_path},
        {WindowCommand::tab_copy_file_name, PathCopyKind::file_name},
        {WindowCommand::tab_copy_directory, PathCopyKind::directory},
    };
    for (const auto& [command, kind] : copies) {
        on_tab(command, [&state, kind](const TabRef& tab) { copy_document_path(state, tab.id, kind); });
    }
    on_tab(
        WindowCommand::tab_move_to_other_view,
        [&state](const TabRef& tab) { move_tab_to_other_view(state, tab.pane, tab.id); }, split);
    on_tab(
        WindowCommand::tab_clone_to_other_view,
        [&state](const TabRef& tab) { clone_tab_to_other_view(state, tab.pane, tab.id); }, split);
    // Run by the items of the tab list menu, each of which carries its own pane and document.
    on_tab(WindowCommand::activate_tab,
           [&state](const TabRef& tab) { activate_document_in_pane(state, tab.pane, tab.id); });
    // Registered directly because its argument carries a colour besides the tab. Only the
    // document's id is passed on: the colour belongs to the document, so its tabs in both views
    // show it.
    commands.set_for<TabColorChoice>(WindowCommand::tab_color, [&state](const TabColorChoice& choice) {
        set_tab_color(state, choice.tab.id, choice.color);
    });
}

}  // namespace quillmark::app
