/*
 * Builds the button strips and page hosts of the right and bottom docks, and stores the choice to
 * show the Function List or the Document Map. A click on a strip button writes the selected-page
 * cell; an effect for each button then reads that cell and the shown flags, and updates the button
 * together with its host. The two toggles change the flags instead, lay out the panel again and
 * write the settings.
 */
#include "panels/side_panel.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <array>

#include "panels/document_map_panel.hpp"
#include "panels/function_list_panel.hpp"
#include "widgets/dock_pages.hpp"
#include "widgets/panel_parts.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

QPushButton* make_switch_button(QWidget& parent, std::string_view label, std::string_view tooltip,
                                const QString& name) {
    // The size is passed along because a string_view need not end in a null character.
    auto* button = new QPushButton(QString::fromUtf8(label.data(), qsizetype(label.size())), &parent);
    button->setObjectName(name);
    button->setCheckable(true);
    // A click on a tab leaves the keyboard focus where it was, for example in the editor.
    button->setFocusPolicy(Qt::NoFocus);
    set_tooltip_text(*button, QString::fromUtf8(tooltip.data(), qsizetype(tooltip.size())));
    return button;
}

// Borrowed pointers: the dock owns all three through Qt's parent links.
struct SwitchStrip {
    QVBoxLayout* column = nullptr;  // the dock's column: the strip, then the page hosts
    QWidget* strip = nullptr;
    QHBoxLayout* row = nullptr;  // the strip's buttons
};

SwitchStrip add_switch_strip(SettingsAccess settings, QWidget& dock, const QString& name) {
    auto* column = new QVBoxLayout(&dock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* strip = new QWidget(&dock);
    strip->setObjectName(name);
    auto* row = new QHBoxLayout(strip);
    column->addWidget(strip);
    bind_dock_switch_row_style(settings, *strip);
    return {column, strip, row};
}

// Sets the flag, reselects, stores the choice and persists it; the View menu's toggles post no
// text of their own.
bool set_persisted_page(PanelAccess panels, SidePanelTab tab, bool visible) {
    // The flags are indexed by the tab's enum value, so their order must follow SidePanelTab.
    side_page_flags(panels.window.cells)[static_cast<std::size_t>(tab)]->set(visible);
    update_panel_layout(panels.window, tab, visible);
    // Only the functions and map tabs may come here: the choice below would store any other tab's
    // visibility as the Document Map's.
    MultiInstancePreferences& stored = panels.settings.cell.settings.multi_instance;
    (tab == SidePanelTab::functions ? stored.function_list_visible : stored.document_map_visible) = visible;
    // A failed write undoes nothing: the flag, the layout and the settings in memory keep the new
    // value, which is why the change is published either way. The result only tells the caller
    // whether to report success.
    const bool saved = persist_settings(panels.settings);
    publish_settings_change(panels.settings.cells);
    return saved;
}

}  // namespace

bool set_function_list_visible(PanelAccess panels, bool visible) {
    return set_persisted_page(panels, SidePanelTab::functions, visible);
}

bool set_document_map_visible(PanelAccess panels, bool visible) {
    return set_persisted_page(panels, SidePanelTab::map, visible);
}

void close_function_list(PanelAccess panels) {
    // Never a toggle: a second press hides nothing more and reports again.
    if (set_function_list_visible(panels, false)) set_status_text(panels.window.cells, "Function List hidden");
}

void close_document_map(PanelAccess panels) {
    // After a refused write the status text already holds the refusal, which this message must not
    // replace.
    if (set_document_map_visible(panels, false)) set_status_text(panels.window.cells, "Document Map hidden");
}

void build_side_panel(AppState& state, QWidget& right_dock) {
    AppSignals& cells = state.cells();
    const auto [column, strip, row] = add_switch_strip(state, right_dock, QStringLiteral("side_panel_strip"));
    strip->setFixedHeight(32);
    for (std::size_t i = 0; i < side_panel_tab_count; ++i) {
        const auto tab = static_cast<SidePanelTab>(i);
        QPushButton* button = make_switch_button(*strip, side_panel_tab_label(tab), side_panel_tab_tooltip(tab),
                                                 QStringLiteral("side_tab_%1").arg(i));
        row->addWidget(button);
        auto* host = new QWidget(&right_dock);
        host->setObjectName(side_host_name(tab));
        auto* host_layout = new QVBoxLayout(host);
        host_layout->setContentsMargins(0, 0, 0, 0);
        column->addWidget(host, 1);
        QObject::connect(button, &QPushButton::clicked, button, [&state, tab, host] {
            state.cells().side_panel_page.set(tab);
            set_status_text(state, panel_switch_text(side_panel_tab_label(tab)));
            // The button takes no focus itself, so this page's input is focused by hand. The proxy
            // is null as long as nothing has set one on the host.
            if (tab == SidePanelTab::chars && host->focusProxy() != nullptr) {
                host->focusProxy()->setFocus(Qt::OtherFocusReason);
            }
        });
        // Button and host are updated in one place so they can't disagree. With pages 0 and 2
        // shown and 2 selected, buttons 0 and 2 are visible but only host 2 is. A selected page
        // whose flag is off shows neither.
        bind_effect(*button, [&state, &cells, button, host, i, tab] {
            const SidePanelFlags shown = shown_side_pages(cells);
            const bool selected = cells.side_panel_page.get() == tab;
            apply_tab_look(state, *button, shown[i] && selected);
            button->setVisible(shown[i]);
            host->setVisible(shown[i] && selected);
        });
    }
    // Takes the spare width, which keeps the buttons together at the start of the strip.
    row->addStretch(1);
    // Nothing is selected yet: the first shown page once the pages are in.
    cells.side_panel_page.set(SidePanelTab::documents);
    // These two come after the loop because it creates the hosts that the pages go into.
    install_side_panel_page(state, SidePanelTab::functions, *build_function_list_panel(state, right_dock));
    install_side_panel_page(state, SidePanelTab::map, *build_document_map_panel(state, right_dock));
}

void build_bottom_panel(AppState& state, QWidget& bottom_dock) {
    AppSignals& cells = state.cells();
    const auto [column, strip, row] = add_switch_strip(state, bottom_dock, QStringLiteral("bottom_panel_strip"));
    // flags[i] is paired with the tab of value i, so this order must follow BottomPanelTab.
    const std::array<Flag*, 2> flags = {&cells.search_results_shown, &cells.command_output_shown};
    for (std::uint8_t i = 0; i < 2; ++i) {
        const auto tab = static_cast<BottomPanelTab>(i);
        QPushButton* button = make_switch_button(*strip, bottom_panel_tab_label(tab), bottom_panel_tab_tooltip(tab),
                                                 QStringLiteral("bottom_tab_%1").arg(i));
        row->addWidget(button);
        auto* host = new QWidget(&bottom_dock);
        host->setObjectName(bottom_host_name(tab));
        (new QVBoxLayout(host))->setContentsMargins(0, 0, 0, 0);
        column->addWidget(host, 1);
        QObject::connect(button, &QPushButton::clicked, button, [&state, tab] {
            state.cells().bottom_panel_page.set(tab);
            set_status_text(state, panel_switch_text(bottom_panel_tab_label(tab)));
        });
        // The flag's pointer is copied into the effect, since the array is local and gone when the
        // effect runs again.
        bind_effect(*button, [&state, &cells, button, host, flag = flags[i], tab] {
            const bool shown = flag->get();
            const bool selected = cells.bottom_panel_page.get() == tab;
            apply_tab_look(state, *button, shown && selected);
            button->setVisible(shown);
            host->setVisible(shown && selected);
        });
    }
    row->addStretch(1);
}

}  // namespace quillmark::app
