/*
 * Keeps at most one pairs window, whose controls work on the window's own drafts rather than on
 * the stored settings. Opening closes Preferences first, then creates the window or reloads the
 * one already open, so unapplied typing is replaced by the stored pairs either way. A revision
 * signal is handed to the controls along with the drafts; both a load and the engine's ports raise
 * it. The pointer to the open window sits in the settings dialog cells, filled on opening and
 * emptied on closing.
 */
#include "styles/custom_pairs_window.hpp"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "preferences/preference_page_view.hpp"
#include "preferences/preference_ports.hpp"
#include "quillmark/preference_pages/preference_bands.hpp"
#include "quillmark/preference_pages/preference_styles.hpp"
#include "styles/settings_dialog_cells.hpp"
#include "ui/style_binding.hpp"
#include "ui/view_builders.hpp"
#include "ui/window_theme.hpp"

namespace quillmark::app {

namespace {

class CustomPairsWindow final : public QWidget {
public:
    explicit CustomPairsWindow(AppState& state)
        : QWidget(state.main_window, Qt::Window),
          state_(state),
          engine_(state.handles.settings.settings, drafts_,
                  make_preference_ports(state, [this] { drafts_revision_.update([](std::uint64_t& n) { ++n; }); })) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("custom_pairs_window"));
        setWindowTitle(QStringLiteral("Custom matched pairs"));
        apply_theme_to_window(*this, state.handles.settings.settings.editor.theme);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(7);
        column->addWidget(
            build_preference_band_view(state, engine_, *find_preference_band("custom-pairs"), drafts_revision_));
        auto close_button = make_text_button([] { return QStringLiteral("\u00D7"); }, [this] { close(); });
        close_button->setObjectName(QStringLiteral("custom_pairs_close"));
        // release() gives up the unique pointer because adding the button to the layout makes this
        // window its parent and owner.
        column->addWidget(close_button.release(), 0, Qt::AlignRight);
        // The revision is read only so that the style is computed again when the settings change,
        // for instance to another theme.
        bind_style(*this, [this] {
            (void)state_.cells().settings_revision.get();
            return style_preferences_root(make_ui_palette(state_.handles.settings.settings.editor.theme));
        });
        load();
    }

    ~CustomPairsWindow() override {
        // The rows' effects read the engine and the drafts: they go first.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    }

    // The stored pairs into the fields; the message line emptied.
    void load() {
        load_custom_pair_drafts(state_.handles.settings.settings, drafts_);
        drafts_.custom_pairs_message.clear();
        drafts_revision_.update([](std::uint64_t& n) { ++n; });
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        QPointer<QWidget>& open = settings_dialog_cells(state_).custom_pairs_window;
        // Deletion on close is deferred to the event loop, so the QPointer would still be set for
        // a while. Emptying it here makes a reopening in that gap build a new window instead of
        // reloading one about to go.
        if (open == this) open = nullptr;
        refocus_active_editor(state_);
    }

private:
    // Members are built in this order: the engine takes the drafts, and its ports raise the
    // revision, so it stays last.
    AppState& state_;
    PreferenceDrafts drafts_;
    Signal<std::uint64_t> drafts_revision_;
    PreferenceEngine engine_;
};

}  // namespace

void open_custom_pairs_dialog(AppState& state) {
    AppSignals& cells = state.cells();
    if (QWidget* preferences = cells.preferences_window.peek().data()) preferences->close();
    QPointer<QWidget>& open = settings_dialog_cells(state).custom_pairs_window;
    // The cast is unchecked: nothing but a CustomPairsWindow may be stored in this cell.
    auto* window = static_cast<CustomPairsWindow*>(open.data());
    if (window == nullptr) {
        window = new CustomPairsWindow(state);
        open = window;
    } else {
        window->load();
    }
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace quillmark::app
