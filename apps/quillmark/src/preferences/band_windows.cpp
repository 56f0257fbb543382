/*
 * Opens small top-level windows that edit one band of settings as drafts. A window owns its
 * drafts, the engine working on them and a revision counter; loading the stored values, or a
 * handler rewriting the drafts, bumps the counter so that the rows follow. The open window is
 * remembered in a QPointer slot of the settings dialog cells, chosen by a pointer to member, and a
 * second request reuses it. Closing empties that slot before the window object is destroyed.
 */
#include "preferences/band_windows.hpp"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <string>
#include <string_view>

#include "preferences/preference_page_view.hpp"
#include "preferences/preference_ports.hpp"
#include "preferences/settings_dialog_cells.hpp"
#include "quillmark/preference_pages/preference_bands.hpp"
#include "quillmark/preference_pages/preference_styles.hpp"
#include "ui/style_binding.hpp"
#include "ui/view_builders.hpp"
#include "ui/window_theme.hpp"

namespace quillmark::app {

namespace {

using WindowSlot = QPointer<QWidget> SettingsDialogCells::*;

// Object names follow the band: "custom-pairs" gives "custom_pairs_window" and "custom_pairs_close".
QString object_name(std::string_view band, std::string_view suffix) {
    std::string name(band);
    for (char& c : name)
        if (c == '-') c = '_';
    return QString::fromStdString(name + "_" + std::string(suffix));
}

class BandWindow final : public QWidget {
public:
    BandWindow(AppState& state, std::string_view band_name, WindowSlot slot)
        : QWidget(state.main_window, Qt::Window),
          state_(state),
          slot_(slot),
          engine_(state.handles.settings.settings, drafts_,
                  make_preference_ports(state, [this] { drafts_revision_.update([](std::uint64_t& n) { ++n; }); })) {
        // The lookup result is dereferenced at once, so band_name must name an existing band.
        const PreferencePage& band = *find_preference_band(band_name);
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(object_name(band_name, "window"));
        setWindowTitle(QString::fromStdString(band.title));
        apply_theme_to_window(*this, state.handles.settings.settings.editor.theme);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(7);
        column->addWidget(build_preference_band_view(state, engine_, band, drafts_revision_));
        auto close_button = make_text_button([] { return QStringLiteral("\u00D7"); }, [this] { close(); });
        close_button->setObjectName(object_name(band_name, "close"));
        column->addWidget(close_button.release(), 0, Qt::AlignRight);
        bind_style(*this, [this] {
            (void)state_.cells().settings_revision.get();
            return style_preferences_root(make_ui_palette(state_.handles.settings.settings.editor.theme));
        });
        // Loading comes last, when the rows exist to follow the revision bump.
        load();
    }

    // Members are destroyed before the QWidget base deletes its children, so leaving the rows to
    // the base would let them outlive the engine and the drafts.
    ~BandWindow() override {
        // The rows' effects read the engine and the drafts: they go first.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    }

    // The stored values into the fields; the message line emptied.
    void load() {
        load_preference_drafts(state_.handles.settings.settings, drafts_);
        drafts_revision_.update([](std::uint64_t& n) { ++n; });
    }

protected:
    // WA_DeleteOnClose deletes the window later, from the event loop. Until then the QPointer
    // would still hold it, and a quick reopen would show a window about to vanish, so the slot is
    // cleared here, and only if it still points to this window.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        QPointer<QWidget>& open = settings_dialog_cells(state_).*slot_;
        if (open == this) open = nullptr;
        refocus_active_editor(state_);
    }

private:
    AppState& state_;
    WindowSlot slot_;
    PreferenceDrafts drafts_;
    Signal<std::uint64_t> drafts_revision_;
    PreferenceEngine engine_;
};

void open_band_window(AppState& state, std::string_view band_name, WindowSlot slot) {
    QPointer<QWidget>& open = settings_dialog_cells(state).*slot;
    // The cast holds because this function stores nothing but a BandWindow in the slot.
    auto* window = static_cast<BandWindow*>(open.data());
    if (window == nullptr) {
        window = new BandWindow(state, band_name, slot);
        open = window;
    } else {
        window->load();
    }
    // show() alone leaves a minimised window minimised.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void open_custom_pairs_dialog(AppState& state) {
    if (QWidget* preferences = state.cells().preferences_window.peek().data()) preferences->close();
    open_band_window(state, "custom-pairs", &SettingsDialogCells::custom_pairs_window);
}

void open_search_engine_dialog(AppState& state) {
    open_band_window(state, "search-engine", &SettingsDialogCells::search_engine_window);
}

}  // namespace quillmark::app
