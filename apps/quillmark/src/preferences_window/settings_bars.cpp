/*
 * Builds the four edit-then-Apply bars into the main window's column and opens or closes them.
 * Each opener goes through open_bar, which refills or keeps the shared drafts, bumps their
 * revision and sets the bar's open flag; a style binding on that flag then shows or hides the
 * frame. build_settings_bars has to run before an opener, because open_bar dereferences the bar it
 * created.
 */
#include "preferences_window/settings_bars.hpp"

#include <QBoxLayout>

#include <string>
#include <string_view>

#include "preferences_window/preference_page_view.hpp"
#include "preferences_window/settings_dialog_cells.hpp"
#include "quillmark/preference_pages/preference_bands.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/view_builders.hpp"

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

void close_bar(EditorFocus focus, SettingsBar& bar) {
    bar.open.set(false);
    refocus_active_editor(focus);
}

// The bar in the main column, after the recovery bar and the bars built before it.
void build_bar(AppState& state, QBoxLayout& column, int& at, std::string_view band_name, int body_gap, BarSlot slot) {
    SettingsDialogCells& cells = settings_dialog_cells(state);
    auto& owned = cells.*slot;
    // Created before its widgets, since the close button and the style binding below capture the
    // bar by reference.
    owned = std::make_unique<SettingsBar>();
    SettingsBar& bar = *owned;
    PreferenceDraftCells& drafts = cells.preference_drafts;
    auto* frame = new QWidget;
    frame->setObjectName(object_name(band_name, "bar"));
    auto* layout = new QVBoxLayout(frame);
    auto close = make_text_button([] { return QStringLiteral("\u00D7"); }, [&state, &bar] { close_bar(state, bar); });
    close->setObjectName(object_name(band_name, "close"));
    layout->addWidget(build_preference_bar_view(state, drafts.engine, *find_preference_band(band_name), drafts.revision,
                                                body_gap, close.release()));
    // The position moves on with each insertion, so the bars keep their build order. With the
    // recovery bar at index 2, at starts as 3 and the four bars land at 3, 4, 5 and 6.
    column.insertWidget(at++, frame);
    bar.view = frame;
    // Visibility is part of the style: the open flag, the window mode and the settings revision
    // are read inside the binding, so a change to one of them restyles the frame. The revision's
    // value is unused; it is read because the theme comes from plain settings that cannot announce
    // a change.
    bind_style(*frame, [&state, &bar] {
        (void)state.cells().settings_revision.get();
        const bool shown = bar.open.get() && state.cells().window_mode.get() != WindowMode::distraction_free;
        return style_settings_bar(make_ui_palette(state.handles.settings.settings.editor.theme), shown);
    });
}

// Opens the bar after `load` refilled its drafts (or left them as they are).
template <class Load>
void open_bar(SettingsBarAccess bars, BarSlot slot, Load load) {
    SettingsDialogCells& cells = bars.dialogs;
    // The order matters: the drafts are filled first, then the revision tells the views to reread
    // them, and only then does the bar show, so it does not appear with the previous texts.
    load(cells.preference_drafts.drafts, bars.settings.cell.settings);
    cells.preference_drafts.revision.update([](std::uint64_t& n) { ++n; });
    (cells.*slot)->open.set(true);
}

// A bar opened from its Preferences page shows in the main window, which that window would hide.
void close_preferences_window(const AppSignals& cells) {
    // The pointer is null when no Preferences window is open, and then nothing happens.
    if (QWidget* preferences = cells.preferences_window.peek().data()) preferences->close();
}

void keep_drafts(PreferenceDrafts&, const Settings&) {}

}  // namespace

void build_settings_bars(AppState& state, QMainWindow& window) {
    // Stays null without a central widget or when its layout is not a box layout; no bar is built
    // then.
    auto* column = window.centralWidget() ? qobject_cast<QBoxLayout*>(window.centralWidget()->layout()) : nullptr;
    if (column == nullptr) return;
    int at = 0;
    if (QWidget* recovery = window.centralWidget()->findChild<QWidget*>(QStringLiteral("recovery_bar"))) {
        // indexOf gives -1 for a widget that is not directly in this column, which makes the
        // position 0, the top.
        at = column->indexOf(recovery) + 1;
    }
    build_bar(state, *column, at, "custom-pairs", 14, &SettingsDialogCells::custom_pairs_bar);
    build_bar(state, *column, at, "date-time", 12, &SettingsDialogCells::date_time_bar);
    build_bar(state, *column, at, "link-schemes", 10, &SettingsDialogCells::link_schemes_bar);
    build_bar(state, *column, at, "search-engine", 10, &SettingsDialogCells::search_engine_bar);
}

void open_custom_pairs_dialog(SettingsBarAccess bars) {
    close_preferences_window(bars.settings.cells);
    // Reloading discards pair edits that were typed but not applied, along with the message of the
    // last attempt.
    open_bar(bars, &SettingsDialogCells::custom_pairs_bar, [](PreferenceDrafts& drafts, const Settings& settings) {
        load_custom_pair_drafts(settings, drafts);
        drafts.custom_pairs_message.clear();
    });
}

void open_date_time_dialog(SettingsBarAccess bars) {
    close_preferences_window(bars.settings.cells);
    open_bar(bars, &SettingsDialogCells::date_time_bar, keep_drafts);
}

void open_link_schemes_dialog(SettingsBarAccess bars) {
    close_preferences_window(bars.settings.cells);
    open_bar(bars, &SettingsDialogCells::link_schemes_bar, keep_drafts);
}

void open_search_engine_dialog(SettingsBarAccess bars) {
    // Unlike the other three openers, this one leaves an open Preferences window alone.
    open_bar(bars, &SettingsDialogCells::search_engine_bar, [](PreferenceDrafts& drafts, const Settings& settings) {
        const std::string& stored = settings.selection_actions.search_url_template;
        drafts.search_engine_text = stored;
        // A stored template that matches no preset counts as custom. The text field receives the
        // stored template in both cases.
        drafts.search_engine_custom = !is_search_engine_preset(stored);
        drafts.search_engine_message.clear();
    });
}

}  // namespace quillmark::app
