/*
 * Shows the SFTP connection form and keeps it in step with the RemoteFiles state, which outlives
 * the window. User edits go straight into that state's form, and refresh() copies form, message
 * and saved profiles back to the widgets. Code that changes the state therefore has to call
 * refresh() afterwards. The secret takes another path: it lives only in its input field until
 * open() hands it on, and is never part of the form. The free functions at the end find the open
 * dialog through RemoteFiles and do nothing when there is none.
 */
#include "remote/remote_dialog.hpp"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "quillmark/ui/dialog_form_styles.hpp"
#include "remote/remote_files.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/tool_window.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

// A tool window over the main window that deletes itself when closed. It keeps only widget
// pointers, which Qt's parent ownership frees; the form, the message and the selected profile live
// in RemoteFiles.
class RemoteDialog final : public QWidget {
public:
    explicit RemoteDialog(AppState& state) : QWidget(state.main_window, Qt::Tool), state_(state) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("remote_sftp_dialog"));
        setWindowTitle(QStringLiteral("Open Remote (SFTP)…"));
        resize(700, 610);
        auto* layout = new QVBoxLayout(this);
        auto* heading = new QLabel(QStringLiteral("Open Remote (SFTP)"), this);
        QFont heading_font = heading->font();
        heading_font.setPixelSize(20);
        heading_font.setBold(true);
        heading->setFont(heading_font);
        auto* intro = new QLabel(QStringLiteral("Profiles store connection details and host-key fingerprints. "
                                                "Passwords/passphrases stay only in memory for the open document."),
                                 this);
        intro->setWordWrap(true);
        layout->addWidget(heading);
        layout->addWidget(intro);
        profiles_ = new QHBoxLayout;
        layout->addLayout(profiles_);

        // The form: one row per field, each its label then its input.
        auto* form = new QWidget(this);
        form->setObjectName(QStringLiteral("sftp_form"));
        auto* fields = new QVBoxLayout(form);
        apply_style(*form, style_form_column());
        const auto add_row = [&](const char* label, QWidget* input) {
            auto* line = new QWidget(form);
            auto* parts = new QHBoxLayout(line);
            auto* caption = new PlainLabel(QString::fromUtf8(label), line);
            // Ties the label to its input, so a click on a caption's shortcut or a screen reader
            // finds the right field.
            caption->setBuddy(input);
            parts->addWidget(caption);
            parts->addWidget(input);
            apply_style(*caption, style_form_label());
            apply_style(*input, style_form_input());
            apply_style(*line, style_form_row());
            fields->addWidget(line);
        };
        // Binds one line edit to one string of the form through a member pointer: typing writes
        // that member, and the pair in edits_ lets refresh() read it back.
        const auto field = [&](const char* label, const char* name, std::string SftpProfileForm::*member) {
            auto* edit = new QLineEdit(form);
            edit->setObjectName(QString::fromUtf8(name));
            // textEdited fires for user edits but not for setText(), so refresh() does not write
            // back into the form.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, member](const QString& text) { remote().form.*member = text.toStdString(); });
            add_row(label, edit);
            edits_.emplace_back(edit, member);
        };
        field("Profile name", "sftp_profile_name", &SftpProfileForm::profile_name);
        field("Host", "sftp_host", &SftpProfileForm::host);
        field("Port", "sftp_port", &SftpProfileForm::port);
        field("Username", "sftp_username", &SftpProfileForm::username);
        field("Remote root", "sftp_root", &SftpProfileForm::root);
        field("File under root", "sftp_file", &SftpProfileForm::file_under_root);
        auto* choice_box = new QWidget(form);
        choice_box->setObjectName(QStringLiteral("sftp_authentication"));
        auto* choices = new QHBoxLayout(choice_box);
        choices->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(this);
        // Stores the variant's index next to the button, so refresh() can find the matching button
        // without knowing the login types. clicked, unlike toggled, is not emitted by
        // setChecked().
        const auto choice = [&](const char* label, const char* name, SftpAuthentication value) {
            auto* button = new QRadioButton(QString::fromUtf8(label), choice_box);
            button->setObjectName(QString::fromUtf8(name));
            group->addButton(button);
            choices->addWidget(button);
            connect(button, &QRadioButton::clicked, this, [this, value] { remote().form.authentication = value; });
            choices_.emplace_back(button, value.index());
        };
        choice("SSH agent", "sftp_agent", SftpAgentLogin{});
        choice("Password", "sftp_password", SftpPasswordLogin{});
        choice("Private key", "sftp_private_key", SftpPrivateKeyLogin{});
        choices->addStretch(1);
        add_row("Authentication", choice_box);
        field("Private key path", "sftp_key_path", &SftpProfileForm::key_path);
        // Built without field(), so typing here does not reach the form and refresh() leaves the
        // text alone.
        secret_ = new QLineEdit(form);
        secret_->setObjectName(QStringLiteral("sftp_secret"));
        secret_->setEchoMode(QLineEdit::Password);
        add_row("Password/passphrase", secret_);
        field("Host key SHA-256", "sftp_host_key", &SftpProfileForm::host_key);
        layout->addWidget(form);

        message_ = new QLabel(this);
        message_->setObjectName(QStringLiteral("sftp_message"));
        // Messages can contain host names, profile names and error texts; plain text keeps any
        // markup in them from being rendered.
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        layout->addWidget(message_);
        layout->addStretch(1);

        auto* buttons = new QHBoxLayout;
        const auto button = [&](const char* name, const char* label, auto run) {
            auto* push = new QPushButton(QString::fromUtf8(label), this);
            push->setObjectName(QString::fromUtf8(name));
            push->setAutoDefault(false);
            connect(push, &QPushButton::clicked, this, run);
            buttons->addWidget(push);
        };
        button("remote_new_profile", "New profile", [this] { new_profile(); });
        button("remote_save_profile", "Save profile", [this] { save_profile(); });
        buttons->addStretch(1);
        button("remote_cancel", "Cancel", [this] { close(); });
        button("remote_open", "Open", [this] { open(); });
        layout->addLayout(buttons);
        // Fills the widgets from the form, which the caller has to load before creating the
        // dialog.
        refresh();
    }

    // Copies the state into the widgets, one way only, and rebuilds the profile buttons. The
    // secret field is not touched.
    void refresh() {
        RemoteFiles& files = remote();
        for (auto& [edit, member] : edits_) {
            const QString text = qt_text(files.form.*member);
            // setText() moves the cursor to the end and drops the selection, so a field that
            // already matches is left as it is.
            if (edit->text() != text) edit->setText(text);
        }
        for (auto& [radio, index] : choices_) radio->setChecked(files.form.authentication.index() == index);
        message_->setText(qt_text(files.message));
        rebuild_profile_buttons();
    }

    // Puts a secret back into the field that open() emptied. The length is passed along because a
    // view need not end in a null character.
    void restore_secret(SecretText secret) {
        secret_->setText(QString::fromUtf8(secret.view().data(), static_cast<qsizetype>(secret.view().size())));
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        secret_->clear();
        RemoteFiles& files = remote();
        // The window is deleted some time after this event. Dropping the pointer now keeps the
        // next open request from raising a window that is about to go.
        if (files.dialog == this) files.dialog = nullptr;
        QWidget::closeEvent(event);
        on_tool_window_closed(state_, nullptr, this);
    }

private:
    RemoteFiles& remote() { return remote_files(state_); }

    void rebuild_profile_buttons() {
        while (QLayoutItem* item = profiles_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto& saved = state_.handles.settings.settings.remote_sftp_profiles;
        // Each button remembers its position in the list, which is valid only until the list
        // changes; refresh() builds the buttons anew after a save.
        for (std::size_t i = 0; i < saved.size(); ++i) {
            auto* push = new QPushButton(literal_text(qt_text(saved[i].name)), this);
            push->setObjectName(QStringLiteral("sftp_profile_%1").arg(i));
            push->setAutoDefault(false);
            connect(push, &QPushButton::clicked, this, [this, i] { select_profile(i); });
            profiles_->addWidget(push);
        }
        profiles_->addStretch(1);
    }

    // Loads the saved profile over the form, so unsaved edits are lost. The secret is cleared
    // because it was typed for the previous choice.
    void select_profile(std::size_t index) {
        RemoteFiles& files = remote();
        files.selected_profile = index;
        const auto& saved = state_.handles.settings.settings.remote_sftp_profiles;
        load_sftp_profile_into_form(files.form, index < saved.size() ? &saved[index] : nullptr);
        // An index past the end of the list must not stay selected, or a later save would pass it
        // on.
        if (index >= saved.size()) files.selected_profile.reset();
        secret_->clear();
        files.message.clear();
        refresh();
    }

    // With no profile selected, the next save passes an empty selection to store_sftp_profile.
    void new_profile() {
        RemoteFiles& files = remote();
        files.selected_profile.reset();
        clear_sftp_profile_form(files.form);
        secret_->clear();
        refresh();
    }

    // The form's profile, or none with the first failing check on the message line.
    std::optional<SftpProfile> checked_profile() {
        auto profile = read_sftp_profile_form(remote().form);
        if (profile) return std::move(*profile);
        remote().message = profile.error();
        refresh();
        return std::nullopt;
    }

    // Checks the form, stores the profile in the settings in memory, then persists and publishes
    // them. A failed check or store returns before anything is persisted.
    void save_profile() {
        RemoteFiles& files = remote();
        auto profile = checked_profile();
        if (!profile) return;
        // Copied now because the profile is moved away before the message needs its name.
        const std::string name = profile->name;
        const auto stored = store_sftp_profile(state_.handles.settings.settings.remote_sftp_profiles,
                                               files.selected_profile, std::move(*profile));
        if (!stored) {
            files.message = stored.error();
            refresh();
            return;
        }
        // The returned index becomes the selection, so saving again refers to the same entry.
        files.selected_profile = *stored;
        if (persist_settings(state_)) files.message = "Saved profile '" + name + "'";
        publish_settings_change(state_);
        refresh();
    }

    // Validates the profile first and the file name second, showing only the first failure, then
    // starts the connection. The window stays open meanwhile with "Connecting to" and the host on
    // its message line.
    void open() {
        RemoteFiles& files = remote();
        auto profile = checked_profile();
        if (!profile) return;
        auto name = read_remote_file_field(files.form.file_under_root);
        if (!name) {
            files.message = std::string(remote_file_name_message);
            refresh();
            return;
        }
        // Read only after both checks have passed, so a rejected form leaves the typed secret in
        // its field for the next try.
        std::string typed = secret_->text().toStdString();
        SecretText secret(typed);
        wipe_text(typed);
        secret_->clear();
        // Has to come before the call below, which moves the profile and its host name away.
        files.message = "Connecting to " + profile->host + "…";
        refresh();
        start_remote_open(state_, std::move(*profile), std::move(secret), std::move(*name));
    }

    AppState& state_;
    QHBoxLayout* profiles_ = nullptr;
    QLineEdit* secret_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<std::pair<QLineEdit*, std::string SftpProfileForm::*>> edits_;
    std::vector<std::pair<QRadioButton*, std::size_t>> choices_;
};

// The cast is valid because open_remote_sftp_dialog, which stores the pointer, puts only a
// RemoteDialog there. Null when the remote state is unset or no dialog is open.
RemoteDialog* open_dialog(AppState& state) {
    if (!state.remote_files) return nullptr;
    return static_cast<RemoteDialog*>(state.remote_files->dialog.data());
}

}  // namespace

void open_remote_sftp_dialog(AppState& state) {
    RemoteFiles& files = remote_files(state);
    // An open dialog is only brought forward; its form is not reloaded, so edits in progress stay.
    if (RemoteDialog* dialog = open_dialog(state)) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    const auto& saved = state.handles.settings.settings.remote_sftp_profiles;
    // The selection may be older than the list: with 2 saved profiles an index of 2 is out of
    // range and is reset. A valid one reloads the stored profile over whatever the form still
    // held.
    if (files.selected_profile && *files.selected_profile < saved.size()) {
        load_sftp_profile_into_form(files.form, &saved[*files.selected_profile]);
        files.message.clear();
    } else {
        files.selected_profile.reset();
        load_sftp_profile_into_form(files.form, nullptr);
    }
    // Created after the form is loaded, since the constructor ends by copying the form into the
    // fields.
    auto* dialog = new RemoteDialog(state);
    files.dialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void refresh_remote_dialog(AppState& state) {
    if (RemoteDialog* dialog = open_dialog(state)) dialog->refresh();
}

void restore_remote_dialog_secret(AppState& state, SecretText secret) {
    if (RemoteDialog* dialog = open_dialog(state)) dialog->restore_secret(std::move(secret));
}

// Closing goes through closeEvent, which clears the secret field and forgets the window.
void close_remote_dialog(AppState& state) {
    if (RemoteDialog* dialog = open_dialog(state)) dialog->close();
}

}  // namespace quillmark::app
