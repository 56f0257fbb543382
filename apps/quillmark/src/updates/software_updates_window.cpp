/*
 * Builds the software updates window and keeps it in step with the update state.
 * open_software_updates_window raises the window already open, or creates one, stores it in the
 * shared slot and starts a check if the state is still idle. The view has a fixed header and
 * button row around a card that is thrown away and rebuilt when the state changes. The command
 * buttons act on the application state, and what they change there comes back to the screen
 * through the card and the policy caption.
 */
#include "updates/software_updates_window.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "quillmark/ui/dialog_form_styles.hpp"
#include "quillmark/updates/update_policy.hpp"
#include "quillmark/updates/update_texts.hpp"
#include "updates/update_commands.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

// The revision's value is discarded: reading it ties a style binding or effect that calls this to
// the settings, so the palette is worked out again after a change of theme.
UiPalette updates_palette(SettingsAccess settings) {
    (void)settings.cells.settings_revision.get();
    return make_ui_palette(settings.cell.settings.editor.theme);
}

// The card needs its layout before this is called, as the label is appended to it; lines therefore
// appear in call order. Plain text matters because titles and notes come from release data and are
// not to be read as markup. Sizes are pixels, not points.
QLabel* card_text(QWidget& card, std::string_view text, int pixel_size, bool bold, bool wraps = false) {
    auto* label = new QLabel(&card);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    QFont font = label->font();
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(wraps);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card.layout()->addWidget(label);
    return label;
}

// Badges, titles and text sizes of the card lines; the badge is drawn in the accent.
QLabel* badge(QWidget& card, std::string_view text, const UiPalette& palette) {
    QLabel* label = card_text(card, text, 10, true);
    label->setObjectName(QStringLiteral("update_badge"));
    apply_style(*label, style_update_badge(palette));
    return label;
}
QLabel* heading(QWidget& card, std::string_view text) { return card_text(card, text, 18, true); }
QLabel* large_heading(QWidget& card, std::string_view text) { return card_text(card, text, 20, true); }
QLabel* description(QWidget& card, std::string_view text) {
    QLabel* label = card_text(card, text, 12, false, true);
    apply_style(*label, style_update_text());
    return label;
}

// A candidate can exist without a package, and then the line says so instead of reading the
// missing asset.
std::string package_line(const UpdateCandidate& candidate) {
    if (!candidate.package) return "No package matching this platform is attached yet.";
    return "Recommended package: " + candidate.package->asset.name + " · " +
           update_package_size_text(candidate.package->asset.size);
}

class SoftwareUpdatesWindow final : public QWidget {
public:
    explicit SoftwareUpdatesWindow(AppState& state) : QWidget(state.main_window, Qt::Tool), state_(state) {
        // Each opening builds a new window, so a closed one is not kept, and pointers to it end
        // with the close.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("software_updates_window"));
        setWindowTitle(QStringLiteral("Quillmark Software Updates"));
        resize(640, 470);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(build_software_updates_view(state, *this));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only plain Escape closes; with a modifier the key goes on to the base class.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // The object is deleted after the close, so the slot that open_software_updates_window
        // filled is handed over while this pointer is still valid.
        on_tool_window_closed(state_, &update_commands(state_).software_updates_window, this);
    }

private:
    AppState& state_;
};

QPushButton* add_button(QHBoxLayout& row, QWidget& parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, &parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    row.addWidget(button);
    return button;
}

}  // namespace

// Turns one state into a fresh card with no parent, so the caller has to take ownership. It works
// from its arguments and binds nothing: a later state needs a new card.
QWidget* build_update_state_view(const UpdateViewState& shown, const UpdateSettings& settings,
                                 const UiPalette& palette) {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("update_state_card"));
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(6);
    std::visit(
        [&](const auto& state) {
            using Shown = std::decay_t<decltype(state)>;
            // The alternatives are told apart at compile time, so each branch may use members that
            // only its own state has. decay_t has removed the const reference, with which no
            // comparison would match.
            if constexpr (std::is_same_v<Shown, UpdateIdle>) {
                heading(*card, "Ready to check");
                description(*card, "Quillmark checks its official GitHub release feed only when you request it.");
            } else if constexpr (std::is_same_v<Shown, UpdateChecking>) {
                heading(*card, "Checking for updates…");
                description(*card,
                            "Contacting the official Quillmark release feed over HTTPS. This usually takes only a "
                            "moment.");
            } else if constexpr (std::is_same_v<Shown, UpdateAvailable>) {
                badge(*card, "UPDATE AVAILABLE", palette);
                large_heading(*card, state.candidate.title);
                card_text(*card, "Version " + version_text(state.candidate.version), 13, true);
                card_text(*card, package_line(state.candidate), 12, false, true);
                description(*card, update_notes_excerpt(state.candidate.notes));
            } else if constexpr (std::is_same_v<Shown, UpdateStaging>) {
                badge(*card, "VERIFYING UPDATE", palette);
                large_heading(*card, "Quillmark " + version_text(state.candidate.version));
                description(*card,
                            "Downloading within the signed size limit, checking the Ed25519 metadata and artifact "
                            "signatures, SHA-256, and the operating-system package signature. The current "
                            "installation is unchanged.");
            } else if constexpr (std::is_same_v<Shown, UpdateVerified>) {
                badge(*card, "VERIFIED · INSTALL ON EXIT", palette);
                large_heading(*card, "Quillmark " + state.staged.version);
                description(*card, state.staged.file_name +
                                       " is staged atomically. Its hash and platform signature are checked again "
                                       "before the installer is launched.");
            } else if constexpr (std::is_same_v<Shown, UpdateUpToDate>) {
                badge(*card, "YOU’RE UP TO DATE", palette);
                large_heading(*card, "Quillmark " + settings.running_version);
                // newest may be unset, and then the line reports an empty channel instead of a
                // version.
                card_text(*card,
                          state.newest ? "Latest published version: " + version_text(state.newest->version)
                                       : std::string("No published releases were found on this channel."),
                          12, false, true);
            } else {
                // The remaining state is the failure, shown with its own text. A new alternative
                // added to the variant lands here too, and compiles only if it has a text member
                // that fits description().
                heading(*card, "Unable to check for updates");
                description(*card, state.text);
                description(*card,
                            "Your editor was not changed. Check the network connection or open the releases page "
                            "manually.");
            }
        },
        shown);
    layout->addStretch(1);
    return card;
}

// Builds everything under a root widget whose parent is the window, so all of it goes with the
// window. The handlers and bindings capture state by reference, so it has to outlive them. The
// caller still places root in a layout.
QWidget* build_software_updates_view(AppState& state, QWidget& window) {
    auto* root = new QWidget(&window);
    auto* column = new QVBoxLayout(root);

    auto* header = new QHBoxLayout;
    auto* mark = new QLabel(QStringLiteral("↻"), root);
    mark->setObjectName(QStringLiteral("update_mark"));
    mark->setAlignment(Qt::AlignCenter);
    // Bound rather than applied once, because its colours come from the palette and have to follow
    // the theme; the title styles beside it take no palette.
    bind_style(*mark, [&state] { return style_update_mark(updates_palette(state)); });
    auto* titles = new QWidget(root);
    titles->setObjectName(QStringLiteral("update_titles"));
    auto* title_column = new QVBoxLayout(titles);
    title_column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Software Updates"), titles);
    title->setObjectName(QStringLiteral("update_title"));
    apply_style(*title, style_update_title());
    const UpdateSettings& settings = update_commands(state).settings;
    auto* installed = new QLabel(titles);
    installed->setTextFormat(Qt::PlainText);
    installed->setObjectName(QStringLiteral("update_installed"));
    installed->setText(QString::fromStdString("Installed: " + settings.running_version + " · " +
                                              std::string(running_system_name) + " " +
                                              std::string(running_architecture_name)));
    apply_style(*installed, style_update_text());
    title_column->addWidget(title);
    title_column->addWidget(installed);
    apply_style(*titles, std::move(style_update_titles().apply(style_update_title_gap())));
    header->addWidget(mark);
    header->addWidget(titles, 1);
    column->addLayout(header);

    auto* card_slot = new QVBoxLayout;
    column->addLayout(card_slot, 1);
    auto* buttons = new QHBoxLayout;
    auto* policy = add_button(*buttons, *root, "update_policy_button", {});
    auto* check = add_button(*buttons, *root, "update_check_again", QStringLiteral("Check Again"));
    auto* release_page = add_button(*buttons, *root, "update_open_release_page", QStringLiteral("Open Release Page"));
    buttons->addStretch(1);
    auto* close = add_button(*buttons, *root, "update_close", QStringLiteral("Close"));
    column->addLayout(buttons);

    // root is the context object, so these connections end when the view is destroyed.
    QObject::connect(policy, &QPushButton::clicked, root, [&state] { cycle_update_policy(state, state); });
    QObject::connect(check, &QPushButton::clicked, root, [&state] { start_update_check(state); });
    QObject::connect(release_page, &QPushButton::clicked, root,
                     [&state] { open_release_page(update_commands(state), state); });
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);

    // The card follows the state; the policy caption follows the settings (and is read afresh
    // with every state, since managed sources may change between steps).
    bind_effect(*root, [&state, root, card_slot, card = std::make_shared<QPointer<QWidget>>()] {
        const UpdateViewState shown = update_view_state(state).get();
        const UiPalette palette = updates_palette(state);
        // The old card goes first, so two never share the slot. On the first run the pointer is
        // null and deleting it does nothing; QPointer also turns null if the card was destroyed
        // along with root. The shared_ptr gives copies of this lambda one common pointer.
        delete card->data();
        *card = build_update_state_view(shown, update_commands(state).settings, palette);
        (*card)->setParent(root);
        card_slot->addWidget(*card);
    });
    bind_effect(*policy, [&state, policy] {
        (void)state.cells().settings_revision.get();
        (void)update_view_state(state).get();
        policy->setText(QStringLiteral("Policy: ") +
                        QString::fromUtf8(std::string(
                            update_policy_label(current_update_policy(state.handles.settings.settings).policy))));
    });
    return root;
}

void open_software_updates_window(AppState& state) {
    // One window at a time: an open one is restored and brought forward, without starting a new
    // check.
    if (QWidget* open = update_commands(state).software_updates_window.peek()) {
        if (open->isMinimized()) open->showNormal();
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new SoftwareUpdatesWindow(state);
    // Stored before show(), so that an opening request from then on finds this window instead of
    // building a second.
    update_commands(state).software_updates_window.set(window);
    window->show();
    window->activateWindow();
    // A result, a running check or a staged update from an earlier opening is shown as it stands,
    // since the state outlives the window.
    if (std::holds_alternative<UpdateIdle>(update_view_state(state).peek())) start_update_check(state);
}

}  // namespace quillmark::app
