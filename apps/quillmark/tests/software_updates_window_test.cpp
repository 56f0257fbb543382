// The Software Updates window against a release served over loopback HTTPS: the check from the
// "?" menu, the policy button and the staging it starts, a refused metadata signature, the
// start-up inspection, and the installer hand-off at exit with fake system programs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <sys/utsname.h>

#include "commands/menu_items.hpp"
#include "files/file_commands.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "update_fixture.hpp"
#include "updates/software_updates_window.hpp"
#include "updates/update_commands.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

using namespace quillmark::testing;
using testing::ScriptedDialogs;

// An upper limit and not a delay: the waits return as soon as their condition holds.
constexpr int bound_ms = 30'000;

class SoftwareUpdatesTest : public ServedReleaseTest {
protected:
    SoftwareUpdatesTest() {
        // One byte short of 1 MiB, so the size stays in KiB: 1,048,575 / 1024 is 1023.999, which
        // rounds to 1024.0 at one decimal.
        release.installer = std::string(1'048'575, 'i');  // shown as 1024.0 KiB
    }

    std::filesystem::path profile = work / "profile";
    // Built from `profile`, so it has to be declared after it.
    std::filesystem::path settings_path = profile / "settings.json";
    // Held by pointer so that start_window can replace it and a test can play several runs over
    // one profile folder.
    std::unique_ptr<MainWindow> window;
    // Owned by the window's file commands, so it is valid until the next start_window replaces
    // that window.
    ScriptedDialogs* dialogs = nullptr;
    std::vector<std::string> opened_addresses;

    AppState& state() { return window->state(); }
    std::string status() { return state().cells().status_text.peek(); }
    const UpdateViewState& shown() { return update_view_state(state()).peek(); }

    // Starts a run over the same profile folder, so files left by an earlier run in the test are
    // found again. `feed_url` replaces the served feed address; an empty string stands for a build
    // without one.
    void start_window(UpdatePolicy policy, std::optional<std::string> feed_url = std::nullopt) {
        // The old window goes before the new one is built, so two runs do not share the profile at
        // the same time.
        window.reset();
        std::filesystem::create_directories(profile);
        LaunchState launch;
        launch.profile.profile.settings.update_policy = policy;
        launch.profile.profile.settings_path = settings_path;
        launch.update_settings = test_settings(service, signer, programs.path());
        if (feed_url) launch.update_settings->release_feed_url = *feed_url;
        window = std::make_unique<MainWindow>(
            main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light), std::move(launch));
        auto scripted = std::make_unique<ScriptedDialogs>();
        // The plain pointer is taken before the move below, which empties `scripted`.
        dialogs = scripted.get();
        state().file_commands->dialogs = std::move(scripted);
        // Release pages are recorded instead of opened, and the empty result reports success.
        state().updates->open_address = [this](const std::string& address) -> std::expected<void, std::string> {
            opened_addresses.push_back(address);
            return {};
        };
        window->show();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void choose_check_for_updates() {
        QMenu* help = menu_titled(window->root_view().menus, "?");
        ASSERT_NE(help, nullptr);
        // The menu does not pop up in the test, so the signal that opening it would send is sent
        // by hand before its actions are read.
        emit help->aboutToShow();
        for (QAction* action : help->actions()) {
            if (action->text() == QString::fromUtf8("Check for Updates…")) {
                action->trigger();
                return;
            }
        }
        // Reached when no action has the expected text, since a match returns from inside the
        // loop.
        FAIL() << "no Check for Updates item";
    }

    // Null while the window is closed, which the Escape test checks; button() and card_lines()
    // need it open.
    QWidget* updates_window() { return update_commands(state()).software_updates_window.peek(); }
    QPushButton* button(const char* name) {
        return updates_window()->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // The texts of the card's labels in the order findChildren gives them, or an empty list when
    // there is no card. Comparing the whole list also catches an extra or missing label.
    std::vector<std::string> card_lines() {
        std::vector<std::string> lines;
        if (auto* card = updates_window()->findChild<QWidget*>(QStringLiteral("update_state_card")))
            for (auto* label : card->findChildren<QLabel*>()) lines.push_back(label->text().toStdString());
        return lines;
    }
    template <class Shown>
    bool wait_for_state() {
        // Waits for the kind of state only; the callers check what it contains afterwards. A wait
        // that ends in another state, such as UpdateFailed, runs to the limit, so the tests print
        // the status when it fails.
        return QTest::qWaitFor([&] { return std::holds_alternative<Shown>(shown()); }, bound_ms);
    }
    // The audit log's records as event/outcome pairs.
    std::vector<std::string> audit_rows() {
        std::vector<std::string> rows;
        // A log that does not exist yet cannot be opened, so the loop ends at once and the result
        // is empty. Otherwise each line is one JSON record.
        std::ifstream log(profile / "updates" / "update-audit.jsonl");
        for (std::string line; std::getline(log, line);) {
            const Json record = Json::parse(line);
            rows.push_back(record["event"].get<std::string>() + " " + record["outcome"].get<std::string>());
        }
        return rows;
    }
};

TEST_F(SoftwareUpdatesTest, CheckPolicyCycleStagingAndHandOffAtExit) {
    start_window(UpdatePolicy::notify_only);
    EXPECT_EQ(shown(), UpdateViewState{UpdateIdle{}});
    choose_check_for_updates();
    ASSERT_NE(updates_window(), nullptr);
    EXPECT_EQ(updates_window()->windowTitle(), QStringLiteral("Quillmark Software Updates"));
    EXPECT_EQ(updates_window()->size(), QSize(640, 470));
    // The check runs in the background, so right after the click the window already exists and
    // shows the checking state.
    EXPECT_TRUE(std::holds_alternative<UpdateChecking>(shown()));
    EXPECT_EQ(status(), "Checking for Quillmark updates…");
    EXPECT_EQ(card_lines().front(), "Checking for updates…");

    ASSERT_TRUE(wait_for_state<UpdateAvailable>()) << status();
    EXPECT_EQ(status(), "Quillmark 1.4.0 is available");
    EXPECT_EQ(card_lines(),
              (std::vector<std::string>{"UPDATE AVAILABLE", "Quillmark 1.4.0", "Version 1.4.0",
                                        "Recommended package: quillmark-setup-x64.msi · 1024.0 KiB", "Notes"}));
    EXPECT_EQ(button("update_policy_button")->text(), QStringLiteral("Policy: Notify only"));
    // The menu item again only brings the window forward.
    QWidget* first = updates_window();
    choose_check_for_updates();
    EXPECT_EQ(updates_window(), first);
    // A second check would have put the state back to UpdateChecking.
    EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(shown()));

    // Switching to Install on exit starts the staging of the release shown.
    button("update_policy_button")->click();
    EXPECT_EQ(button("update_policy_button")->text(), QStringLiteral("Policy: Install on exit"));
    // The click itself starts the staging; no new check comes first, as the log below confirms.
    EXPECT_TRUE(std::holds_alternative<UpdateStaging>(shown()));
    EXPECT_EQ(status(), "Downloading and verifying Quillmark 1.4.0…");
    ASSERT_TRUE(wait_for_state<UpdateVerified>()) << status();
    EXPECT_EQ(status(), "Quillmark 1.4.0 is verified and will install on exit");
    ASSERT_TRUE(update_commands(state()).staged_update);
    // A copy, because the slot is emptied by the hand-off while the last check still needs the
    // staged paths.
    const StagedUpdate staged = *update_commands(state()).staged_update;
    EXPECT_EQ(card_lines().at(0), "VERIFIED · INSTALL ON EXIT");
    EXPECT_EQ(card_lines().at(1), "Quillmark 1.4.0");
    wait_for_settings_writes(state());  // the file is renamed into place off the window thread
    EXPECT_EQ(read_file_bytes(settings_path).find("\"install_on_exit\"") != std::string::npos, true);
    // The policy change is logged between the check and the staging it starts, so the order of
    // these records is part of the test.
    EXPECT_EQ(audit_rows(),
              (std::vector<std::string>{"check_started started", "check_completed available", "policy_changed saved",
                                        "staging_started started", "staging_completed verified"}));

    // A removed installer keeps the window open and says why; the slot stays filled.
    const auto moved_away = work / "moved.msi";
    std::filesystem::rename(staged.artifact_path, moved_away);
    // The hand-off takes place inside close(), and its failure refuses the close.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(status(), "Verified update launch failed");
    ASSERT_EQ(dialogs->messages, std::vector<std::string>{"Could not launch the verified update"});
    // Only the start and the end are compared, as the system's own error text stands between them.
    EXPECT_TRUE(dialogs->message_texts.front().starts_with("could not resolve staged artifact: "));
    EXPECT_TRUE(dialogs->message_texts.front().ends_with(
        "\n\nQuillmark will remain open. The current installation was not changed."));
    EXPECT_TRUE(update_commands(state()).staged_update);
    EXPECT_EQ(audit_rows().back(), "installer_handoff error");

    // The next exit tries again and hands the installer to the guard without the secrets.
    std::filesystem::rename(moved_away, staged.artifact_path);
    // Set before the close and kept until the test ends, so the variables are in the program's
    // environment when the installer is started.
    const EnvironmentOverride secrets({{"QUILLMARK_UPDATE_TOKEN", "tok-secret"},
                                       {"OPENAI_API_KEY", "sk-secret"},
                                       {"SECRETIVE_PASSWORD", "pw-secret"}});
    EXPECT_TRUE(window->close());
    // A hand-off that succeeds empties the slot, while the failed one above left it filled for
    // another try.
    EXPECT_FALSE(update_commands(state()).staged_update);
    EXPECT_EQ(audit_rows().back(), "installer_handoff launched");
    expect_installer_started(programs, staged);
}

// The header's mark is a 58 x 58 accent square with the on-accent glyph and the state badge is in
// the accent; both follow a theme switch while the window is open.
TEST_F(SoftwareUpdatesTest, TheMarkAndTheBadgeAreInTheAccentOfTheTheme) {
    start_window(UpdatePolicy::notify_only);
    choose_check_for_updates();
    ASSERT_NE(updates_window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(updates_window()));
    ASSERT_TRUE(wait_for_state<UpdateAvailable>()) << status();
    // Run once for each theme. The widgets are looked up again every time, so the check also holds
    // if a theme change rebuilds them.
    const auto check = [this](Theme theme) {
        const UiPalette palette = make_ui_palette(theme);
        auto* mark = updates_window()->findChild<QLabel*>(QStringLiteral("update_mark"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->size(), QSize(58, 58));
        EXPECT_EQ(mark->font().pixelSize(), 28);
        EXPECT_TRUE(mark->font().bold());
        const QImage image = mark->grab().toImage();
        // Inside the square, clear of the glyph: the accent.
        EXPECT_EQ(image.pixelColor(29, 3).rgb(), to_qcolor(palette.accent).rgb());
        EXPECT_EQ(image.pixelColor(3, 29).rgb(), to_qcolor(palette.accent).rgb());
        EXPECT_EQ(mark->palette().color(mark->foregroundRole()).rgb(), to_qcolor(palette.on_accent).rgb());
        auto* badge = updates_window()->findChild<QLabel*>(QStringLiteral("update_badge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), QStringLiteral("UPDATE AVAILABLE"));
        // Style sheet fonts and colours are applied when a widget is polished, so this comes
        // before the palette and the font are read.
        badge->ensurePolished();
        EXPECT_EQ(badge->palette().color(badge->foregroundRole()).rgb(), to_qcolor(palette.accent).rgb());
        EXPECT_EQ(badge->font().pixelSize(), 10);
        EXPECT_TRUE(badge->font().bold());
        auto* title = updates_window()->findChild<QLabel*>(QStringLiteral("update_title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->font().pixelSize(), 24);
        EXPECT_TRUE(title->font().bold());
    };
    check(Theme::light);
    // Changing the setting alone tells the open window nothing; raising the revision below makes
    // it take up the new theme.
    state().handles.settings.settings.editor.theme = Theme::dark;
    state().cells().settings_revision.update([](std::uint64_t& n) { ++n; });
    check(Theme::dark);
}

TEST_F(SoftwareUpdatesTest, ARefusedMetadataSignatureFailsTheStaging) {
    // The metadata is signed by another key than the build's.
    TestSigner stranger;
    const std::string metadata_route = download_path(release.tag, "quillmark-update-v1-windows-x86_64.json");
    Json envelope = Json::parse(routes[metadata_route]["body"].get<std::string>());
    // The signature is made over the decoded payload bytes and not over their base64 text. It is a
    // valid signature by the wrong key, so the key alone is the reason for the refusal.
    envelope["signature"] = stranger.sign(decode_base64_strict(envelope["payload"].get<std::string>()).value());
    routes[metadata_route]["body"] = envelope.dump();
    // The service gets the changed routes before the window starts, so the run sees no other
    // metadata.
    service.set_routes(routes);

    // Under this policy a check that finds a release goes straight on to staging, without the
    // policy button.
    start_window(UpdatePolicy::install_on_exit);
    choose_check_for_updates();
    ASSERT_TRUE(wait_for_state<UpdateFailed>()) << status();
    EXPECT_EQ(std::get<UpdateFailed>(shown()).text, "update metadata signature verification failed");
    EXPECT_EQ(status(), "Update staging failed");
    EXPECT_EQ(card_lines(),
              (std::vector<std::string>{"Unable to check for updates", "update metadata signature verification failed",
                                        "Your editor was not changed. Check the network connection "
                                        "or open the releases page manually."}));
    EXPECT_FALSE(update_commands(state()).staged_update);
    // The check still completes with "available"; the signature is judged during staging, which is
    // where the error is logged.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"check_started started", "check_completed available",
                                                      "staging_started started", "staging_completed error"}));
    EXPECT_FALSE(std::filesystem::exists(profile / "updates/staging/1.4.0-windows-x86_64/ready-v1.json"));
    // The installer must not have been requested: the metadata is refused before the download
    // begins.
    for (const auto& request : service.requests())
        EXPECT_NE(request["path"], download_path(release.tag, "quillmark-setup-x64.msi"));
    // Nothing staged: the exit goes on without a hand-off.
    EXPECT_TRUE(window->close());
}

// The header names the system the program runs on, as uname does; a check that cannot be sent
// says what failed, without a dangling colon.
TEST_F(SoftwareUpdatesTest, TheHeaderNamesThisSystemAndAFailedCheckSaysWhatFailed) {
    start_window(UpdatePolicy::notify_only, "");
    choose_check_for_updates();
    ASSERT_NE(updates_window(), nullptr);
    utsname system{};
    ASSERT_EQ(::uname(&system), 0);
    // The system name is lowered and the machine name kept as it is: "Linux" and "x86_64" give
    // "linux x86_64".
    const QString expected =
        QStringLiteral("Installed: 0.1.0-alpha.218 · %1 %2")
            .arg(QString::fromLatin1(system.sysname).toLower(), QString::fromLatin1(system.machine));
    EXPECT_EQ(updates_window()->findChild<QLabel*>(QStringLiteral("update_installed"))->text(), expected);
    ASSERT_TRUE(wait_for_state<UpdateFailed>()) << status();
    EXPECT_EQ(card_lines(),
              (std::vector<std::string>{"Unable to check for updates",
                                        "the release service request failed: this build has no release feed address",
                                        "Your editor was not changed. Check the network connection "
                                        "or open the releases page manually."}));
}

TEST_F(SoftwareUpdatesTest, TheStartUpInspectionFillsTheSlotUnderInstallOnExit) {
    start_window(UpdatePolicy::install_on_exit);
    choose_check_for_updates();
    ASSERT_TRUE(wait_for_state<UpdateVerified>()) << status();
    // A copy, since the next start_window destroys the state that holds the slot.
    const StagedUpdate staged = *update_commands(state()).staged_update;

    // The next run finds what this one staged, checks it again and keeps it for the exit.
    start_window(UpdatePolicy::install_on_exit);
    // The inspection runs after start-up in the background, so the slot fills some time after the
    // window is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return update_commands(state()).staged_update.has_value(); }, bound_ms));
    EXPECT_EQ(*update_commands(state()).staged_update, staged);
    // The inspection fills the slot but leaves the view alone: the window reports no update until
    // a check is made.
    EXPECT_EQ(shown(), UpdateViewState{UpdateIdle{}});
    EXPECT_EQ(audit_rows().back(), "ready_state_restored verified");

    // Under Notify only nothing is inspected and the exit hands nothing off.
    start_window(UpdatePolicy::notify_only);
    // What was staged is still in the profile folder; the policy alone keeps the slot empty.
    EXPECT_FALSE(update_commands(state()).staged_update);
    const std::size_t rows = audit_rows().size();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(audit_rows().size(), rows);
}

TEST_F(SoftwareUpdatesTest, PoliciesThatRefuseOrOverrideTheUser) {
    struct Case {
        const char* managed;  // QUILLMARK_MANAGED_UPDATE_POLICY, or none
        UpdatePolicy user;
        const char* description;
    };
    for (const Case& c : {Case{nullptr, UpdatePolicy::disabled, "User policy: Disabled"},
                          Case{"disabled", UpdatePolicy::notify_only, "Managed policy: Disabled"}}) {
        SCOPED_TRACE(c.description);
        // Each case starts with a fresh profile, so the log holds its own records and no earlier
        // ones.
        std::filesystem::remove_all(profile);
        // Lives for one pass of the loop, so the managed policy is gone again when the loop ends.
        const EnvironmentOverride managed("QUILLMARK_MANAGED_UPDATE_POLICY",
                                          c.managed ? std::optional<std::string>(c.managed) : std::nullopt);
        start_window(c.user);
        choose_check_for_updates();
        // No wait is needed: a disabled policy fails the check at once, with the policy's
        // description as the reason.
        EXPECT_EQ(shown(), UpdateViewState{UpdateFailed{c.description}});
        EXPECT_EQ(status(), c.description);
        EXPECT_EQ(audit_rows(), std::vector<std::string>{"check_suppressed disabled"});
        EXPECT_TRUE(service.requests().empty());
        // The button shows the policy in force and not the user's own: in the second case the user
        // chose Notify only.
        EXPECT_EQ(button("update_policy_button")->text(), QStringLiteral("Policy: Disabled"));
    }

    // Under a managed policy the button only explains; the setting and the log stay as they were.
    const EnvironmentOverride managed("QUILLMARK_MANAGED_UPDATE_POLICY", "notify_only");
    button("update_policy_button")->click();
    EXPECT_EQ(status(), "Managed policy: Notify only");
    EXPECT_EQ(state().handles.settings.settings.update_policy, UpdatePolicy::notify_only);
    EXPECT_EQ(audit_rows().size(), 1u);

    // Check Again while the policy lets it; Open Release Page follows the state; Escape closes.
    button("update_check_again")->click();
    EXPECT_TRUE(std::holds_alternative<UpdateChecking>(shown()));
    button("update_check_again")->click();  // ignored while checking
    ASSERT_TRUE(wait_for_state<UpdateAvailable>()) << status();
    // One record from the suppressed check plus two from this one. Had the second click started a
    // check too, there would be more.
    EXPECT_EQ(audit_rows().size(), 3u);
    button("update_open_release_page")->click();
    EXPECT_EQ(opened_addresses, std::vector<std::string>{service.url() + "/owner/quillmark/releases/tag/v1.4.0"});
    EXPECT_EQ(status(), "Opened Quillmark releases");
    // Escape with Shift held must not close the window, so the pointer is checked again before the
    // plain key is sent.
    QKeyEvent shifted_escape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QApplication::sendEvent(updates_window(), &shifted_escape);
    ASSERT_NE(updates_window(), nullptr);
    QTest::keyClick(updates_window(), Qt::Key_Escape);
    EXPECT_EQ(updates_window(), nullptr);
    // Opened again, the window shows the last state without a new check.
    choose_check_for_updates();
    // The view state belongs to the application state and not to the window, so it outlives the
    // close.
    EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(shown()));
    EXPECT_EQ(audit_rows().size(), 3u);
}

}  // namespace
}  // namespace quillmark::app
