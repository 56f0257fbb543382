#include "panels/side_panel.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <array>

#include "panels/document_map_panel.hpp"
#include "panels/function_list_panel.hpp"
#include "ui/panel_parts.hpp"
#include "ui/style_binding.hpp"
#include "ui/view_builders.hpp"

namespace quillmark::app {

namespace {

std::array<Flag*, side_panel_tab_count> page_flags(AppSignals& cells) {
    return {&cells.document_list_shown,    &cells.function_list_shown,   &cells.document_map_shown,
            &cells.markdown_preview_shown, &cells.character_panel_shown, &cells.clipboard_history_shown};
}

SidePanelFlags peek_shown_side_pages(AppSignals& cells) {
    const auto flags = page_flags(cells);
    const auto built = cells.side_pages_built.peek();
    SidePanelFlags shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = built[i] && flags[i]->peek();
    return shown;
}

QString side_host_name(SidePanelTab tab) { return QStringLiteral("side_page_%1").arg(static_cast<int>(tab)); }
QString bottom_host_name(BottomPanelTab tab) { return QStringLiteral("bottom_page_%1").arg(static_cast<int>(tab)); }

QPushButton* make_switch_button(QWidget& parent, std::string_view label, std::string_view tooltip,
                                const QString& name) {
    auto* button = new QPushButton(QString::fromUtf8(label.data(), qsizetype(label.size())), &parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    set_plain_tooltip(*button, QString::fromUtf8(tooltip.data(), qsizetype(tooltip.size())));
    return button;
}

struct SwitchStrip {
    QVBoxLayout* column = nullptr;  // the dock's column: the strip, then the page hosts
    QWidget* strip = nullptr;
    QHBoxLayout* row = nullptr;  // the strip's buttons
};

SwitchStrip add_switch_strip(QWidget& dock, const QString& name) {
    auto* column = new QVBoxLayout(&dock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* strip = new QWidget(&dock);
    strip->setObjectName(name);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    column->addWidget(strip);
    return {column, strip, row};
}

// Sets the flag, reselects, stores the choice and persists it; the View menu's toggles post no
// text of their own.
bool set_persisted_page(AppState& state, SidePanelTab tab, bool visible) {
    page_flags(state.cells())[static_cast<std::size_t>(tab)]->set(visible);
    update_panel_layout(state, tab, visible);
    MultiInstancePreferences& stored = state.handles.settings.settings.multi_instance;
    (tab == SidePanelTab::functions ? stored.function_list_visible : stored.document_map_visible) = visible;
    const bool saved = persist_settings(state);
    state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
    return saved;
}

}  // namespace

SidePanelFlags shown_side_pages(AppSignals& cells) {
    const auto flags = page_flags(cells);
    const auto built = cells.side_pages_built.get();
    SidePanelFlags shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = built[i] && flags[i]->get();
    return shown;
}

bool dock_has_visible_panel(AppSignals& cells, DockSide side) {
    if (side == DockSide::left) {
        return cells.workspace_panel_shown.get() || cells.project_panel_shown[0].get() ||
               cells.project_panel_shown[1].get() || cells.project_panel_shown[2].get();
    }
    const SidePanelFlags shown = shown_side_pages(cells);
    return std::ranges::any_of(shown, [](bool page) { return page; });
}

void update_panel_layout(AppState& state, SidePanelTab tab, bool visible) {
    AppSignals& cells = state.cells();
    const auto selected = static_cast<SidePanelTab>(cells.side_panel_page.peek());
    cells.side_panel_page.set(
        static_cast<std::uint8_t>(side_panel_selection_after(peek_shown_side_pages(cells), selected, tab, visible)));
}

bool set_function_list_visible(AppState& state, bool visible) {
    return set_persisted_page(state, SidePanelTab::functions, visible);
}

bool set_document_map_visible(AppState& state, bool visible) {
    return set_persisted_page(state, SidePanelTab::map, visible);
}

void close_function_list(AppState& state) {
    // Never a toggle: a second press hides nothing more and reports again.
    if (set_function_list_visible(state, false)) set_status_text(state, "Function List hidden");
}

void close_document_map(AppState& state) {
    if (set_document_map_visible(state, false)) set_status_text(state, "Document Map hidden");
}

void install_side_panel_page(AppState& state, SidePanelTab tab, QWidget& view, QWidget* focus_on_select) {
    QWidget* dock = state.main_window ? state.main_window->findChild<QWidget*>(QStringLiteral("right_dock")) : nullptr;
    QWidget* host = dock ? dock->findChild<QWidget*>(side_host_name(tab)) : nullptr;
    if (host == nullptr) return;
    host->layout()->addWidget(&view);
    if (focus_on_select != nullptr) host->setFocusProxy(focus_on_select);
    AppSignals& cells = state.cells();
    auto built = cells.side_pages_built.peek();
    built[static_cast<std::size_t>(tab)] = true;
    cells.side_pages_built.set(built);
    // The page shown at start-up or now built may be the first that counts.
    const SidePanelFlags shown = peek_shown_side_pages(cells);
    if (!shown[cells.side_panel_page.peek()]) {
        if (const auto first = next_visible_side_tab(shown, std::nullopt)) {
            cells.side_panel_page.set(static_cast<std::uint8_t>(*first));
        }
    }
}

void build_side_panel(AppState& state, QWidget& right_dock) {
    AppSignals& cells = state.cells();
    const auto [column, strip, row] = add_switch_strip(right_dock, QStringLiteral("side_panel_strip"));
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
            state.cells().side_panel_page.set(static_cast<std::uint8_t>(tab));
            set_status_text(state, panel_switch_text(side_panel_tab_label(tab)));
            if (tab == SidePanelTab::chars && host->focusProxy() != nullptr) {
                host->focusProxy()->setFocus(Qt::OtherFocusReason);
            }
        });
        bind_effect(*button, [&state, &cells, button, host, i] {
            const SidePanelFlags shown = shown_side_pages(cells);
            const bool selected = cells.side_panel_page.get() == i;
            apply_tab_look(state, *button, shown[i] && selected);
            button->setVisible(shown[i]);
            host->setVisible(shown[i] && selected);
        });
    }
    row->addStretch(1);
    // Nothing is selected yet: the first shown page once the pages are in.
    cells.side_panel_page.set(static_cast<std::uint8_t>(SidePanelTab::documents));
    install_side_panel_page(state, SidePanelTab::functions, *build_function_list_panel(state, right_dock));
    install_side_panel_page(state, SidePanelTab::map, *build_document_map_panel(state, right_dock));
}

void build_bottom_panel(AppState& state, QWidget& bottom_dock) {
    AppSignals& cells = state.cells();
    const auto [column, strip, row] = add_switch_strip(bottom_dock, QStringLiteral("bottom_panel_strip"));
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
            state.cells().bottom_panel_page.set(static_cast<std::uint8_t>(tab));
            set_status_text(state, panel_switch_text(bottom_panel_tab_label(tab)));
        });
        bind_effect(*button, [&state, &cells, button, host, flag = flags[i], i] {
            const bool shown = flag->get();
            const bool selected = cells.bottom_panel_page.get() == i;
            apply_tab_look(state, *button, shown && selected);
            button->setVisible(shown);
            host->setVisible(shown && selected);
        });
    }
    row->addStretch(1);
}

QWidget* bottom_panel_page_host(AppState& state, BottomPanelTab tab) {
    QWidget* dock = state.main_window ? state.main_window->findChild<QWidget*>(QStringLiteral("bottom_dock")) : nullptr;
    return dock ? dock->findChild<QWidget*>(bottom_host_name(tab)) : nullptr;
}

}  // namespace quillmark::app
