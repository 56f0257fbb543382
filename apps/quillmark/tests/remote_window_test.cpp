// Remote files in the main window against a real OpenSSH server on loopback: the Open Remote
// window's checks and its untrusted-host round trip, opening a file into a remote document, saving
// it back, and the saves that must not lose work (a refused upload, edits during a save, a result
// for a closed document, a Save All chain stopping at a failure).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <utime.h>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/close_commands.hpp"
#include "files/file_commands.hpp"
#include "fit_checks.hpp"
#include "plain_window_config.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/save_all.hpp"
#include "quillmark/settings/settings_files.hpp"
#include "remote/remote_dialog.hpp"
#include "remote/remote_files.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "ssh_server.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;
using quillmark::testing::SshTestServer;
using testing::ScriptedDialogs;

// Upper limit in milliseconds for one wait on a transfer. QTest::qWaitFor returns as soon as its
// condition holds, so a passing test does not pay for the full minute; a stuck transfer does.
constexpr int transfer_bound_ms = 60'000;

// Shared setup: a real main window whose dialogs are scripted, plus helpers that drive the Open
// Remote window through its widgets. The SSH server is not part of the setup; tests that need one
// call start_server first, since open_remote and change_on_server dereference `server`.
class RemoteWindowTest : public ::testing::Test {
protected:
    RemoteWindowTest() : window(plain_config(), LaunchState{}), state(window.state()) {
        // The scripted dialogs are handed over to file_commands, which owns them from here on. The
        // raw pointer kept in `dialogs` lets a test queue answers and read the messages shown, and
        // stays valid only as long as file_commands keeps this object.
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    void start_server() {
        auto started = SshTestServer::start();
        if (!started) GTEST_SKIP() << "no test SSH server: " << started.error();
        server = std::move(*started);
    }

    // Looked up afresh on each call because the window comes and goes: it is null before
    // open_remote_sftp_dialog and again after the window closes. message(), field() and click()
    // dereference it unchecked, so they need the window open.
    QWidget* dialog() { return remote_files(state).dialog.data(); }
    QString message() { return dialog()->findChild<QLabel*>(QStringLiteral("sftp_message"))->text(); }
    QLineEdit* field(const char* name) { return dialog()->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    void click(const char* label) {
        for (auto* button : dialog()->findChildren<QAbstractButton*>()) {
            if (button->text() == QString::fromUtf8(label)) {
                // Return straight after the click. The handler may change the dialog's buttons, as
                // Save profile does when it adds one for the new profile, so the list gathered
                // before the click must not be walked further.
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no button " << label;
    }
    // Fills the form's state rather than typing into the widgets. The file name is set after the
    // profile so that loading cannot overwrite it, and the refresh comes last so the widgets show
    // both.
    void fill_form(const SftpProfile& profile, const std::string& file) {
        RemoteFiles& remote = remote_files(state);
        load_sftp_profile_into_form(remote.form, &profile);
        remote.form.file_under_root = file;
        refresh_remote_dialog(remote);
    }
    std::string status() { return state.cells().status_text.peek(); }
    // Waiting runs the event loop, which is what lets a transfer's result reach the window. The
    // whole text must match, and a status that already equals `text` is accepted at once, without
    // waiting.
    bool wait_for_status(const std::string& text) {
        return QTest::qWaitFor([&] { return status() == text; }, transfer_bound_ms);
    }
    // Opens `file` with a trusted key profile and gives the new document's id.
    DocumentId open_remote(const std::string& file) {
        open_remote_sftp_dialog(state);
        fill_form(server->profile(SftpPrivateKeyLogin{server->key()}), file);
        click("Open");
        const std::string opened = "Opened sftp://127.0.0.1:" + std::to_string(server->port()) + "/" + file;
        EXPECT_TRUE(wait_for_status(opened)) << status() << " / " << message().toStdString();
        // Opening a file makes its document the active one, so the active id, read after the
        // status arrived, is that of the remote document.
        return *state.handles.document_store.active_id();
    }
    // Gives null once the document is closed, which the tests use to tell a closed document from
    // an open one. Look the entry up again after anything that may close it.
    DocumentEntry* entry(DocumentId id) { return state.handles.document_store.find_document_entry(id); }
    void type_into(DocumentId id, const char* text) {
        EditorView& view = *state.document_views().view(id, SplitPane::primary);
        // Inserts at position 0, so later text lands in front of earlier text: typing "first " and
        // then "second " into "base\n" gives "second first base\n". The expected file contents
        // below rely on this order.
        view.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, text);
        state.document_views().buffer(id)->end_edit_step();
    }
    // Another writer changes the file on the server: a different size and time.
    void change_on_server(const std::string& file, std::string_view bytes) {
        const auto path = server->write_remote(file, bytes);
        // A fixed access and modification time, in seconds since 1970. It differs from that of a
        // freshly written file even when both writes fall within the same second, and it lets a
        // test spell out the file's stamp by hand.
        const utimbuf times{1'000'000, 1'000'000};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }

    // The order of these members matters. `state` is a reference into `window`, so the window has
    // to be constructed first; `server` comes last and is therefore destroyed first, while the
    // window still exists.
    MainWindow window;
    AppState& state;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<SshTestServer> server;
};

// Runs without a server: bad input has to be refused with a message before a transfer starts. The
// host is under .invalid, a reserved domain that never resolves.
TEST_F(RemoteWindowTest, FormChecksComeBeforeAnyConnection) {
    open_remote_sftp_dialog(state);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Open Remote (SFTP)…"));
    // Opening again brings the same window forward.
    QWidget* first = dialog();
    open_remote_sftp_dialog(state);
    EXPECT_EQ(dialog(), first);
    EXPECT_EQ(field("sftp_port")->text(), QStringLiteral("22"));
    EXPECT_EQ(field("sftp_root")->text(), QStringLiteral("/"));
    EXPECT_EQ(field("sftp_secret")->echoMode(), QLineEdit::Password);

    // Clears the field first because key clicks add to what is already there. Typing key by key
    // sends the text through the widget's own input handling, as a user's would be.
    const auto type = [&](const char* name, const char* text) {
        field(name)->clear();
        QTest::keyClicks(field(name), QString::fromUtf8(text));
    };
    type("sftp_profile_name", "site");
    type("sftp_host", "example.invalid");
    type("sftp_username", "ada");
    type("sftp_port", "70000");
    click("Open");
    EXPECT_EQ(message(), QStringLiteral("Port must be a number from 1 to 65535"));
    // Port 0 is tried through Save profile, where the profile's own check answers with a different
    // message from the one Open gave for 70000. The list must still be empty afterwards.
    type("sftp_port", "0");
    click("Save profile");
    EXPECT_EQ(message(), QStringLiteral("invalid SFTP profile: host, port, and username are required"));
    EXPECT_TRUE(state.handles.settings.settings.remote_sftp_profiles.empty());
    type("sftp_port", "2222");
    // One absolute path and one with a parent step. `a/../b` would come down to `b`, yet it is
    // refused rather than tidied up, so a name has to be normalized already when it is typed.
    for (const char* name : {"/etc/hosts", "a/../b"}) {
        type("sftp_file", name);
        click("Open");
        EXPECT_EQ(message(), QStringLiteral("Remote file must be a normalized relative path such as notes/today.txt"));
    }
    EXPECT_EQ(remote_files(state).running_transfers(), 0u);

    // The file field still holds `a/../b` here and the save goes through: a profile is stored
    // without regard to the file name, which matters to Open alone.
    click("Save profile");
    EXPECT_EQ(message(), QStringLiteral("Saved profile 'site'"));
    ASSERT_EQ(state.handles.settings.settings.remote_sftp_profiles.size(), 1u);
    EXPECT_EQ(state.handles.settings.settings.remote_sftp_profiles[0].port, 2222);
    EXPECT_NE(dialog()->findChild<QAbstractButton*>(QStringLiteral("sftp_profile_0")), nullptr);
    // Closing empties the secret and forgets the window.
    QTest::keyClicks(field("sftp_secret"), QStringLiteral("hunter2"));
    dialog()->close();
    EXPECT_EQ(dialog(), nullptr);
}

// Save profile with a profile chosen stores over it under the name typed, and refuses the name of
// another profile instead of replacing that one; the settings file holds what the list holds.
// The form is a column of rows 9 apart: each row its label, 132 wide in 11 px, then 6 further on
// its input, at least 36 high in 10 px and reaching the row's end, all inside the window; Tab
// still walks the fields in the order they always had.
TEST_F(RemoteWindowTest, FormRowsSetEachLabelBeforeItsInput) {
    open_remote_sftp_dialog(state);
    // Lets pending layout and show events run, so the geometry measured below is the final one.
    QApplication::processEvents();
    auto* form = dialog()->findChild<QWidget*>(QStringLiteral("sftp_form"));
    ASSERT_NE(form, nullptr);
    const std::pair<const char*, const char*> rows[] = {{"Profile name", "sftp_profile_name"},
                                                        {"Host", "sftp_host"},
                                                        {"Port", "sftp_port"},
                                                        {"Username", "sftp_username"},
                                                        {"Remote root", "sftp_root"},
                                                        {"File under root", "sftp_file"},
                                                        {"Authentication", "sftp_authentication"},
                                                        {"Private key path", "sftp_key_path"},
                                                        {"Password/passphrase", "sftp_secret"},
                                                        {"Host key SHA-256", "sftp_host_key"}};
    const QWidget* previous = nullptr;
    for (const auto& [text, name] : rows) {
        auto* input = form->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(input, nullptr) << name;
        // Relies on each input being a direct child of its row, with the caption as the first item
        // of the row's layout. Wrapping an input in a further widget would break this lookup.
        const QWidget* row = input->parentWidget();
        auto* caption = qobject_cast<QLabel*>(row->layout()->itemAt(0)->widget());
        ASSERT_NE(caption, nullptr) << name;
        EXPECT_EQ(caption->text(), QString::fromUtf8(text));
        EXPECT_EQ(caption->width(), 132) << name;
        EXPECT_EQ(caption->font().pixelSize(), 11) << name;
        // QRect::right() is x + width - 1, hence the extra 1. A caption at x 0 and 132 wide has
        // its right edge at 131; an input at x 138 then gives 138 - 131 - 1 = 6.
        EXPECT_EQ(input->x() - caption->geometry().right() - 1, 6) << name;
        EXPECT_GE(input->height(), 36) << name;
        EXPECT_EQ(input->font().pixelSize(), 10) << name;
        EXPECT_EQ(input->geometry().right(), row->width() - 1) << name;
        EXPECT_EQ(row->width(), form->width()) << name;
        // The same correction applies downwards: a row at y 0 that is 36 high has its bottom at
        // 35, so the next row belongs at y 45, as 45 - 35 - 1 = 9.
        if (previous != nullptr) EXPECT_EQ(row->y() - previous->geometry().bottom() - 1, 9) << name;
        previous = row;
    }
    std::vector<std::string> order;
    QWidget* at = field("sftp_profile_name");
    // The focus chain is a ring, so the walk ends when it is back at its start; testing at the end
    // of the loop keeps it from stopping before the first step. Widgets that Tab skips, or whose
    // names lack the prefix, are passed over.
    do {
        if ((at->focusPolicy() & Qt::TabFocus) && at->objectName().startsWith(QStringLiteral("sftp_"))) {
            order.push_back(at->objectName().toStdString());
        }
        at = at->nextInFocusChain();
    } while (at != field("sftp_profile_name"));
    app::testing::expect_contents_fit(*dialog());
    EXPECT_EQ(order, (std::vector<std::string>{"sftp_profile_name", "sftp_host", "sftp_port", "sftp_username",
                                               "sftp_root", "sftp_file", "sftp_agent", "sftp_password",
                                               "sftp_private_key", "sftp_key_path", "sftp_secret", "sftp_host_key"}));
}

TEST_F(RemoteWindowTest, SaveProfileRenamesTheChosenProfileAndRefusesAnotherProfilesName) {
    const ScratchDir dir;
    // Points the settings at a scratch file before anything is saved, so that the file read back
    // below is the one this test wrote.
    state.handles.settings.path = dir.path() / "settings.json";
    const auto agent_profile = [](std::string name, std::string host) {
        return SftpProfile{std::move(name), std::move(host), 22, "ada", "/", std::nullopt, SftpAgentLogin{}};
    };
    state.handles.settings.settings.remote_sftp_profiles = {agent_profile("alpha", "a.invalid"),
                                                            agent_profile("beta", "b.invalid")};
    open_remote_sftp_dialog(state);
    const auto choose = [&](int index) {
        QTest::mouseClick(dialog()->findChild<QAbstractButton*>(QStringLiteral("sftp_profile_%1").arg(index)),
                          Qt::LeftButton);
    };
    const auto type = [&](const char* name, const char* text) {
        field(name)->clear();
        QTest::keyClicks(field(name), QString::fromUtf8(text));
    };
    // Reads the profiles back from disk instead of from memory, after waiting for pending writes.
    // The load is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value; a failed load yields an empty list, which then fails the comparison too.
    const auto stored = [&] {
        wait_for_settings_writes(state);
        const auto settings = load_settings(dir.path() / "settings.json");
        EXPECT_TRUE(settings);
        std::vector<std::pair<std::string, std::string>> names_and_hosts;
        if (settings) {
            for (const SftpProfile& profile : settings->remote_sftp_profiles) {
                names_and_hosts.emplace_back(profile.name, profile.host);
            }
        }
        return names_and_hosts;
    };
    using Stored = std::vector<std::pair<std::string, std::string>>;

    // Renaming the chosen profile replaces it in place: `gamma` takes the slot of `alpha`, ahead
    // of `beta`, and no third button appears.
    choose(0);
    EXPECT_EQ(field("sftp_profile_name")->text(), QStringLiteral("alpha"));
    type("sftp_profile_name", "gamma");
    type("sftp_host", "g.invalid");
    click("Save profile");
    EXPECT_EQ(message(), QStringLiteral("Saved profile 'gamma'"));
    EXPECT_EQ(stored(), (Stored{{"gamma", "g.invalid"}, {"beta", "b.invalid"}}));
    EXPECT_EQ(dialog()->findChild<QAbstractButton*>(QStringLiteral("sftp_profile_0"))->text(), QStringLiteral("gamma"));
    EXPECT_EQ(dialog()->findChild<QAbstractButton*>(QStringLiteral("sftp_profile_2")), nullptr);

    // The chosen profile given the other's name: nothing is saved, the other keeps its fields.
    type("sftp_profile_name", "beta");
    type("sftp_host", "x.invalid");
    click("Save profile");
    EXPECT_EQ(message(), QStringLiteral("Another profile is already named 'beta'; choose another name"));
    EXPECT_EQ(stored(), (Stored{{"gamma", "g.invalid"}, {"beta", "b.invalid"}}));
    const auto& saved = state.handles.settings.settings.remote_sftp_profiles;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "gamma");
    EXPECT_EQ(saved[1].host, "b.invalid");
}

TEST_F(RemoteWindowTest, APasswordDocumentWithoutItsPasswordAsksForTheProfileAgain) {
    const DocumentId id = *state.handles.document_store.active_id();
    // The origin is set by hand instead of through a transfer, so no password was ever kept for
    // this document. Saving must then reopen the Open Remote window, start no transfer and leave
    // the document modified.
    entry(id)->remote_origin = RemoteFileOrigin{
        {}, SftpProfile{"site", "example.invalid", 22, "ada", "/srv", std::nullopt, SftpPasswordLogin{}}, "a.txt"};
    type_into(id, "text");
    save_active_document(file_commands(state).host());
    EXPECT_EQ(status(), "Remote password is no longer in memory; reopen the SFTP profile to authenticate");
    EXPECT_NE(dialog(), nullptr);
    EXPECT_EQ(remote_files(state).running_transfers(), 0u);
    EXPECT_TRUE(entry(id)->dirty);
}

TEST_F(RemoteWindowTest, UntrustedHostRoundTripThenSaveWritesTheFileBack) {
    start_server();
    // Starts with a UTF-8 byte order mark and uses CRLF line ends. The editor text is expected
    // without either, and the saved file with both.
    server->write_remote("notes.txt", "\xEF\xBB\xBFone\r\ntwo\r\n");
    open_remote_sftp_dialog(state);
    // With `false` the profile does not trust the server's host key yet, so the first Open ends
    // with the fingerprint in the form and no document. The second Open then connects with that
    // fingerprint.
    fill_form(server->profile(SftpPrivateKeyLogin{server->passphrase_key()}, false), "notes.txt");
    QTest::keyClicks(field("sftp_secret"), QString::fromUtf8(SshTestServer::passphrase.data()));
    click("Open");
    EXPECT_TRUE(message().startsWith(QStringLiteral("Connecting to 127.0.0.1")));
    // The typed secret is taken out of the field while the transfer runs.
    EXPECT_TRUE(field("sftp_secret")->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return message().startsWith(QStringLiteral("Server fingerprint loaded")); },
                                transfer_bound_ms))
        << message().toStdString();
    EXPECT_EQ(field("sftp_host_key")->text().toStdString(), server->fingerprint_hex());
    // The secret taken out for the transfer is put back, so the second Open works without typing
    // it again.
    EXPECT_EQ(field("sftp_secret")->text().toStdString(), SshTestServer::passphrase);
    EXPECT_TRUE(state.handles.document_store.documents().size() <= 1);

    click("Open");
    const std::string address = "sftp://127.0.0.1:" + std::to_string(server->port()) + "/notes.txt";
    ASSERT_TRUE(wait_for_status("Opened " + address)) << status() << " / " << message().toStdString();
    EXPECT_EQ(dialog(), nullptr);
    const DocumentId id = *state.handles.document_store.active_id();
    ASSERT_TRUE(entry(id)->remote_origin);
    EXPECT_EQ(entry(id)->remote_origin->relative_name, "notes.txt");
    EXPECT_FALSE(entry(id)->path);
    EXPECT_EQ(entry(id)->text.to_string(), "one\ntwo\n");
    EXPECT_TRUE(remote_files(state).remote_credentials.contains(id));
    // A remote document has no path: the title names it by its display name.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.windowTitle() == QStringLiteral("notes.txt \u2014 Quillmark"); }, 5'000))
        << window.windowTitle().toStdString();

    type_into(id, "zero\n");
    ASSERT_TRUE(entry(id)->dirty);
    save_active_document(file_commands(state).host());
    ASSERT_TRUE(wait_for_status("Remote file saved")) << status();
    EXPECT_FALSE(entry(id)->dirty);
    // The mark and the line ending go back as they came.
    EXPECT_EQ(read_file_bytes(server->remote() / "notes.txt"), "\xEF\xBB\xBFzero\r\none\r\ntwo\r\n");
    // A second save carries the renewed stamp, so the server's change check lets it through.
    type_into(id, "again\n");
    save_active_document(file_commands(state).host());
    ASSERT_TRUE(wait_for_status("Remote file saved")) << status();
    // The literal is split after the mark because a hex escape takes in as many hex digits as
    // follow. The `a` of "again" is one, so written together it would become part of the last
    // escape.
    EXPECT_EQ(read_file_bytes(server->remote() / "notes.txt"),
              "\xEF\xBB\xBF"
              "again\r\nzero\r\none\r\ntwo\r\n");
}

TEST_F(RemoteWindowTest, ARefusedUploadKeepsTheDocumentModifiedAndSaysWhy) {
    start_server();
    server->write_remote("a.txt", "original\n");
    const DocumentId id = open_remote("a.txt");
    // Changed after opening, so the stamp the document remembers no longer matches the file and
    // the upload has to be refused.
    change_on_server("a.txt", "someone else's newer text\n");
    type_into(id, "mine ");
    save_active_document(file_commands(state).host());
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().starts_with("Remote save failed: "); }, transfer_bound_ms))
        << status();
    EXPECT_TRUE(entry(id)->dirty);
    EXPECT_EQ(entry(id)->text.to_string(), "mine original\n");
    ASSERT_EQ(dialogs->messages, std::vector<std::string>{"Could not save remote file"});
    // The message box and the status line must give the same reason; the status only puts its
    // prefix in front.
    EXPECT_EQ("Remote save failed: " + dialogs->message_texts[0], status());
    // The other writer's file is untouched.
    EXPECT_EQ(read_file_bytes(server->remote() / "a.txt"), "someone else's newer text\n");
}

TEST_F(RemoteWindowTest, EditsDuringASaveStayUnsavedAndAClosedDocumentsResultIsStale) {
    start_server();
    server->write_remote("b.txt", "base\n");
    const DocumentId id = open_remote("b.txt");
    type_into(id, "first ");
    save_active_document(file_commands(state).host());
    // The result can only be applied once this handler returns, so this edit is newer than the save.
    type_into(id, "second ");
    ASSERT_TRUE(wait_for_status("Remote file saved; newer editor changes remain unsaved")) << status();
    EXPECT_TRUE(entry(id)->dirty);
    // The server receives the text as it was when the save began, so "second " is missing even
    // though it was typed before the result came back.
    EXPECT_EQ(read_file_bytes(server->remote() / "b.txt"), "first base\n");

    // Saved from the close prompt: the save goes through but the newer edit keeps it open.
    dialogs->answers = {QuestionAnswer::yes};
    type_into(id, "third ");
    // Answering yes starts a save and the document stays open until the result is in. "fourth ",
    // typed meanwhile, is newer than that save, so the close does not go through.
    close_document_with_prompt(state, id);
    EXPECT_NE(entry(id), nullptr);
    type_into(id, "fourth ");
    ASSERT_TRUE(wait_for_status("Remote file saved; newer editor changes remain unsaved")) << status();
    EXPECT_NE(entry(id), nullptr);

    // A save whose document is closed before its result arrives changes nothing.
    save_active_document(file_commands(state).host());
    dialogs->answers = {QuestionAnswer::no};
    close_document_with_prompt(state, id);
    ASSERT_EQ(entry(id), nullptr);
    ASSERT_TRUE(wait_for_status("Ignored a stale remote save result")) << status();
    // Closing the document also drops the credentials kept for its id, and the late result must
    // not bring them back.
    EXPECT_TRUE(remote_files(state).remote_credentials.empty());
}

TEST_F(RemoteWindowTest, SaveAllStopsAtTheFirstFailingRemoteDocument) {
    start_server();
    server->write_remote("1.txt", "one\n");
    server->write_remote("2.txt", "two\n");
    const DocumentId first = open_remote("1.txt");
    const DocumentId second = open_remote("2.txt");
    type_into(first, "x");
    type_into(second, "y");
    // Makes the first document of the chain fail. The second could be saved without trouble, so
    // finding it still modified shows that the chain stopped.
    change_on_server("1.txt", "changed elsewhere\n");
    dialogs->answers = {QuestionAnswer::yes};  // "Save all 2 modified documents?"
    save_all_command(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().starts_with("Remote save failed: "); }, transfer_bound_ms))
        << status();
    EXPECT_TRUE(entry(first)->dirty);
    EXPECT_TRUE(entry(second)->dirty);
    // The failed transfer's thread may still be closing its session after it reported; once every
    // transfer has ended, a second save would already have written 2.txt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote_files(state).running_transfers() == 0; }, transfer_bound_ms));
    EXPECT_EQ(read_file_bytes(server->remote() / "2.txt"), "two\n");

    // Without the failure the chain saves both and reports the count.
    change_on_server("1.txt", "one\n");
    // Renews the remembered stamp by hand so that the change check passes: 1'000'000 is the time
    // change_on_server gives the file, and 4 is the size of "one\n". Both documents still hold
    // their unsaved edits from the failed round, hence "xone\n" and "ytwo\n" below.
    state.handles.document_store.find_document_entry(first)->remote_origin->stamp = RemoteFileStamp{1'000'000, 4};
    dialogs->answers = {QuestionAnswer::yes};
    save_all_command(state);
    ASSERT_TRUE(wait_for_status("Saved 2 documents")) << status();
    EXPECT_EQ(read_file_bytes(server->remote() / "1.txt"), "xone\n");
    EXPECT_EQ(read_file_bytes(server->remote() / "2.txt"), "ytwo\n");
}

}  // namespace
}  // namespace quillmark::app
