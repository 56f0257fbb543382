/*
 * Shows the Preferences window: a page list at the left, the scrolled pages beside it and a footer
 * with the status text. The list and the pages never call each other; a click sets the shared page
 * signal, and both the list entries and the page styles follow it. The drafts and their engine
 * live in the settings dialog cells and not in the window, which reloads them when it is
 * constructed. Opening goes through open_preferences, which keeps one window in its cell and
 * brings it forward on later requests.
 */
#include "preferences_window/preferences_window.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "commands/menu_items.hpp"
#include "preferences_window/preference_page_view.hpp"
#include "preferences_window/settings_dialog_cells.hpp"
#include "quillmark/preference_pages/preference_styles.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"
#include "widgets/view_builders.hpp"
#include "widgets/window_theme.hpp"

namespace quillmark::app {

namespace {

// The bound is exclusive: page 9 goes into the first group and page 10 starts the second.
constexpr std::uint8_t first_group_end = 10;  // the page list's first group: pages 0 to 9

// The length is passed on because a string_view need not end in a null character.
QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Reading the settings revision subscribes the binding that calls this, so a style built from the
// palette is worked out again after a settings change. Styles here should take their palette from
// this function to keep following the theme.
UiPalette palette_of(AppState& state) {
    (void)state.cells().settings_revision.get();
    return make_ui_palette(state.handles.settings.settings.editor.theme);
}

// A scrolled area whose content paints the palette's colour (the viewport paints nothing).
QScrollArea* make_scroll_area(AppState& state, QWidget* content, Rgba UiPalette::*fill) {
    // The scroll area takes ownership of content but has no parent itself; the caller has to put
    // it into a layout.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    bind_style(*content, [&state, fill] {
        Style style;
        // fill selects one palette colour through a pointer to member, so the same code serves the
        // page list with surface and the page area with window.
        style.set_background(palette_of(state).*fill);
        return style;
    });
    return scroll;
}

class PreferencesWindow final : public QWidget {
public:
    // drafts_ refers to cells that outlive the window, so the rows can be left to the QWidget base
    // to delete, unlike in a window that owns its engine.
    explicit PreferencesWindow(AppState& state)
        : QWidget(state.main_window, Qt::Window),
          state_(state),
          drafts_(settings_dialog_cells(state).preference_drafts) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("preferences_window"));
        setWindowTitle(QStringLiteral("Preferences"));
        resize(920, 680);
        // A new window starts from what is stored; the Indentation page's language choice stays.
        load_preference_drafts(state.handles.settings.settings, drafts_.drafts);
        // The drafts are loaded and announced before any page is built, so the fields start out
        // with the stored values.
        drafts_.revision.update([](std::uint64_t& n) { ++n; });
        apply_theme_to_window(*this, state.handles.settings.settings.editor.theme);

        auto* root = new QVBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);
        auto* body = new QHBoxLayout;
        body->setSpacing(0);
        body->addWidget(build_side_panel());
        body->addWidget(build_page_area(), 1);
        root->addLayout(body, 1);
        root->addWidget(build_footer());
        bind_style(*this, [this] { return style_preferences_root(palette_of(state_)); });
    }

protected:
    // open_preferences reuses whatever window the cell holds, so the cell and this pointer are
    // handed over for the clean-up before the deferred deletion runs.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        on_tool_window_closed(state_, &state_.cells().preferences_window, this);
    }

private:
    QWidget* build_side_panel() {
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("preferences_page_list"));
        auto* column = new QVBoxLayout(panel);
        auto* header = new QWidget;
        auto* header_column = new QVBoxLayout(header);
        header_column->setContentsMargins(3, 0, 3, 0);
        header_column->setSpacing(1);
        auto* title = new PlainLabel(QStringLiteral("Preferences"));
        QFont title_font = title->font();
        title_font.setPixelSize(18);
        title_font.setBold(true);
        title->setFont(title_font);
        auto* subtitle = new PlainLabel(QStringLiteral("Quillmark settings"));
        QFont subtitle_font = subtitle->font();
        subtitle_font.setPixelSize(10);
        subtitle->setFont(subtitle_font);
        subtitle->setStyleSheet(QStringLiteral("color: #848E9C;"));
        header_column->addWidget(title);
        header_column->addWidget(subtitle);
        column->addWidget(header);

        auto* list = new QWidget;
        auto* list_column = new QVBoxLayout(list);
        list_column->setContentsMargins(0, 0, 0, 0);
        auto* first = new QWidget;
        auto* first_column = new QVBoxLayout(first);
        first_column->setContentsMargins(0, 0, 0, 0);
        first_column->setSpacing(2);
        auto* second = new QWidget;
        auto* second_column = new QVBoxLayout(second);
        // Only pages that are built are listed: an entry never leads to an empty page.
        for (const PreferencePage& page : preference_pages()) {
            (page.index < first_group_end ? first_column : second_column)->addWidget(build_nav_item(page.index));
        }
        // This style takes no palette, so it is applied once and needs no binding.
        apply_style(*second, style_preferences_second_group());
        list_column->addWidget(first);
        list_column->addWidget(second);
        list_column->addStretch(1);
        // Only the list is inside the scroll area; the title above stays in place, and the stretch
        // gives the list the remaining height.
        column->addWidget(make_scroll_area(state_, list, &UiPalette::surface), 1);
        bind_style(*panel, [this] { return style_preferences_side_panel(palette_of(state_)); });
        return panel;
    }

    // The index is used both to look up the title and as the page id, so the title table must have
    // an entry for every listed page.
    QWidget* build_nav_item(std::uint8_t index) {
        // "Multi-Instance & Date" and "Cloud & Link" show their "&".
        auto* item = new QPushButton(literal_text(qt_text(preference_page_titles()[index])));
        item->setObjectName(QStringLiteral("preferences_nav_%1").arg(index));
        item->setAutoDefault(false);
        // Without a focus policy a click on an entry leaves the keyboard focus where it was.
        item->setFocusPolicy(Qt::NoFocus);
        Signal<PreferencePageId>& shown = settings_dialog_cells(state_).preferences_page;
        // The click changes only the signal. The highlight and the visible page follow from it, so
        // a page chosen from code through open_preferences looks the same as a clicked one.
        QObject::connect(item, &QPushButton::clicked, item, [&shown, index] { shown.set(PreferencePageId{index}); });
        // Each entry compares itself with the shown page, so a switch from 2 to 5 clears entry 2
        // and marks entry 5 without either knowing the other.
        bind_effect(*item, [&shown, item, index] {
            const bool selected = page_index(shown.get()) == index;
            apply_style(*item, style_preferences_page_item(selected));
            set_selected_state(*item, selected);
        });
        return item;
    }

    // All pages are built up front into one column and share one engine and one drafts revision,
    // so text typed on one page is still there after visiting another.
    QWidget* build_page_area() {
        auto* pages = new QWidget;
        auto* column = new QVBoxLayout(pages);
        column->setContentsMargins(0, 0, 0, 0);
        for (const PreferencePage& page : preference_pages()) {
            column->addWidget(build_preference_page_view(state_, drafts_.engine, page, drafts_.revision, pages));
        }
        column->addStretch(1);
        QScrollArea* scroll = make_scroll_area(state_, pages, &UiPalette::window);
        scroll->setObjectName(QStringLiteral("preferences_page_area"));
        return scroll;
    }

    QWidget* build_footer() {
        auto* footer = new QWidget;
        auto* row = new QHBoxLayout(footer);
        auto* status = new PlainLabel;
        status->setObjectName(QStringLiteral("preferences_status"));
        // The status bar's text, whichever window posted it.
        bind_text(*status, [this] { return QString::fromStdString(state_.cells().status_text.get()); });
        row->addWidget(status, 1);
        auto close_button = make_text_button([] { return QStringLiteral("Close"); }, [this] { close(); });
        row->addWidget(close_button.release());
        bind_style(*footer, [this] { return style_preferences_footer(palette_of(state_)); });
        return footer;
    }

    AppState& state_;
    PreferenceDraftCells& drafts_;
};

}  // namespace

// The page is set before the window is looked up, so a new window opens on it and an existing one
// switches to it. An existing window is only brought forward: its drafts are not reloaded, because
// that happens in the constructor, and unapplied text stays.
void open_preferences(AppState& state, PreferencePageId page) {
    AppSignals& cells = state.cells();
    settings_dialog_cells(state).preferences_page.set(page);
    QWidget* window = cells.preferences_window.peek().data();
    if (window == nullptr) {
        window = new PreferencesWindow(state);
        cells.preferences_window.set(window);
    }
    // show() does not restore a minimised window. showNormal would also undo a maximised state, so
    // it runs only when needed.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

// The command asks for the general page each time, so it does not return to the page shown last.
// The lambda keeps a reference to the state, which must outlive the command table's use of it.
void install_preferences_commands(AppState& state) {
    state.commands.set(WindowCommand::preferences, [&state] { open_preferences(state, PreferencePageId::general); });
}

}  // namespace quillmark::app
