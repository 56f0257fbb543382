/*
 * Builds the edit-then-Apply bars of the main window's column and opens or hides them. Each bar
 * lives in a slot of the settings dialog cells with its drafts, engine, revision and open flag,
 * and its frame stays in the layout throughout. Opening reloads the drafts and then sets the flag;
 * a style binding turns the flag, the window mode and the theme into what is shown. The bars must
 * be built before one is opened, since opening dereferences the slot.
 */
#include "preferences/settings_bars.hpp"

#include <QBoxLayout>

#include <string>
#include <string_view>

#include "preferences/preference_page_view.hpp"
#include "preferences/preference_ports.hpp"
#include "preferences/settings_dialog_cells.hpp"
#include "quillmark/preference_pages/preference_bands.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "ui/style_binding.hpp"
#include "ui/view_builders.hpp"

namespace quillmark::app {

namespace {

using BarSlot = std::unique_ptr<SettingsBar> SettingsDialogCells::*;

// Object names follow the band: "custom-pairs" gives "custom_pairs_bar" and "custom_pairs_close".
QString object_name(std::string_view band, std::string_view suffix) {
    std::string name(band);
    for (char& c : name)
        if (c == '-') c = '_';
    return QString::fromStdString(name + "_" + std::string(suffix));
}

void bump(Signal<std::uint64_t>& revision) {
    revision.update([](std::uint64_t& n) { ++n; });
}

// The stored values into the fields, the message line emptied.
void load(AppState& state, SettingsBar& bar) {
    load_preference_drafts(state.handles.settings.settings, bar.drafts);
    bump(bar.drafts_revision);
}

// The drafts are left alone here; the next open_bar replaces them with the stored values.
void close_bar(AppState& state, SettingsBar& bar) {
    bar.open.set(false);
    refocus_active_editor(state);
}

// The bar in the main column, after the recovery bar and the bars built before it.
void build_bar(AppState& state, QBoxLayout& column, int& at, std::string_view band_name, int body_gap, BarSlot slot) {
    auto& owned = settings_dialog_cells(state).*slot;
    // The bar goes into its slot before the view is built, because the lambdas below keep a
    // reference to it; on the heap its address stays the same for as long as the slot owns it.
    owned = std::make_unique<SettingsBar>(state);
    SettingsBar& bar = *owned;
    auto* frame = new QWidget;
    frame->setObjectName(object_name(band_name, "bar"));
    auto* layout = new QVBoxLayout(frame);
    auto close = make_text_button([] { return QStringLiteral("\u00D7"); }, [&state, &bar] { close_bar(state, bar); });
    close->setObjectName(object_name(band_name, "close"));
    layout->addWidget(build_preference_bar_view(state, bar.engine, *find_preference_band(band_name),
                                                bar.drafts_revision, body_gap, close.release()));
    // Advancing the index puts the next bar below this one: with the recovery bar at 0, the pairs
    // bar lands at 1 and the search-engine bar at 2.
    column.insertWidget(at++, frame);
    bar.view = frame;
    bind_style(*frame, [&state, &bar] {
        (void)state.cells().settings_revision.get();
        // An open bar keeps its flag in distraction-free mode, so it reappears with its drafts
        // when that mode ends.
        const bool shown = bar.open.get() && state.cells().window_mode.get() != WindowMode::distraction_free;
        return style_settings_bar(make_ui_palette(state.handles.settings.settings.editor.theme), shown);
    });
}

void open_bar(AppState& state, BarSlot slot) {
    SettingsBar& bar = *(settings_dialog_cells(state).*slot);
    load(state, bar);
    bar.open.set(true);
}

}  // namespace

// The callback captures this, so a bar must stay at one address; its copy operations are deleted
// for that reason too.
SettingsBar::SettingsBar(AppState& state)
    : engine(state.handles.settings.settings, drafts, make_preference_ports(state, [this] { bump(drafts_revision); })) {
}

// If the main window has already deleted the frame, the QPointer is null and the delete does
// nothing.
SettingsBar::~SettingsBar() { delete view.data(); }

void build_settings_bars(AppState& state, QMainWindow& window) {
    auto* column = window.centralWidget() ? qobject_cast<QBoxLayout*>(window.centralWidget()->layout()) : nullptr;
    if (column == nullptr) return;
    int at = 0;
    if (QWidget* recovery = window.centralWidget()->findChild<QWidget*>(QStringLiteral("recovery_bar"))) {
        // A recovery bar that is not a direct item of this layout gives indexOf -1, so the bars
        // then start at 0.
        at = column->indexOf(recovery) + 1;
    }
    build_bar(state, *column, at, "custom-pairs", 14, &SettingsDialogCells::custom_pairs_bar);
    build_bar(state, *column, at, "search-engine", 10, &SettingsDialogCells::search_engine_bar);
}

void open_custom_pairs_dialog(AppState& state) {
    // The request may come from a button inside the Preferences window; its WA_DeleteOnClose
    // deletion waits for the event loop, so the click handler can finish first.
    if (QWidget* preferences = state.cells().preferences_window.peek().data()) preferences->close();
    open_bar(state, &SettingsDialogCells::custom_pairs_bar);
}

void open_search_engine_dialog(AppState& state) { open_bar(state, &SettingsDialogCells::search_engine_bar); }

}  // namespace quillmark::app
