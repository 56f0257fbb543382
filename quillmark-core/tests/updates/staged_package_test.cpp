// The checks after staging and at start-up and exit, over a staging made in the test: the
// re-check of the ready state, the package check with its fake verifier (exit codes, a verifier
// that never ends), the start-up walk of the staging root, and the hand-off to the fake guard.
#include "quillmark/updates/staged_package.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "environment_override.hpp"
#include "quillmark/updates/installer_handoff.hpp"
#include "quillmark/updates/staged_inspection.hpp"
#include "quillmark/updates/update_audit.hpp"
#include "update_fixture.hpp"

namespace quillmark {
namespace {

using namespace quillmark::testing;

// A release staged directly on disk (no network): the installer, and a ready state signed by
// the test key, in `root`/<version>-windows-x86_64.
class StagedFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, and the `settings` initialiser reads `signer` and
    // `programs`, so both must stay above it. `work` must likewise stay above `root`.
    TestSigner signer;
    FakeSystemPrograms programs;
    ScratchDir work;
    UpdateSettings settings = [this] {
        UpdateSettings s;
        s.running_version = "0.1.0-alpha.218";
        s.update_key_id = "test-key";
        s.update_public_key = signer.public_key_base64();
        s.system_programs_dir = programs.path();
        s.verify_timeout = std::chrono::seconds(20);
        return s;
    }();
    // Only the path is formed here. The folder first exists once a test stages something, which
    // lets a test inspect a staging root that is absent.
    std::filesystem::path root = work / "updates/staging";

    // The folder is named after `version`, while the record and its signature use `record_version`
    // when it is given. Passing two different versions gives a correctly signed record in the
    // wrong folder.
    StagedUpdate stage_on_disk(const std::string& version, const std::string& installer = std::string(5000, 'm'),
                               std::optional<std::string> record_version = std::nullopt) {
        const auto semantic = *parse_semantic_version(record_version.value_or(version));
        const auto descriptor = windows_descriptor(installer, semantic, signer);
        const auto folder = root / (version + "-windows-x86_64");
        std::filesystem::create_directories(folder);
        // The folder has to exist before `canonical` can resolve it. The recorded path must be
        // canonical because the package check refuses one that goes through a link.
        const auto canonical = std::filesystem::canonical(folder);
        // The values are positional and begin with schema 1. The installer's name on disk is its
        // SHA-256, a dash and the signed file name, so the path can be checked against the signed
        // fields.
        StagedUpdate staged{1,
                            version_text(semantic),
                            "test-key",
                            "windows",
                            "x86_64",
                            ArtifactKind::windows_msi,
                            PlatformTrust::authenticode,
                            descriptor.platform_signer,
                            descriptor.file_name,
                            (canonical / (descriptor.sha256 + "-" + descriptor.file_name)).string(),
                            descriptor.size,
                            descriptor.sha256,
                            descriptor.signature};
        // `ScratchDir::write` is given a path below the scratch folder, so the absolute artifact
        // path is turned back into a relative one first.
        work.write(std::filesystem::relative(staged.artifact_path, work.path()).string(), installer);
        write_ready(folder, staged);
        return staged;
    }
    // Replaces any earlier ready state in the folder. The temporary stream closes at the end of
    // the statement, so the bytes are on disk before the caller inspects them.
    void write_ready(const std::filesystem::path& folder, const StagedUpdate& staged) {
        std::ofstream(folder / "ready-v1.json", std::ios::binary | std::ios::trunc) << *ready_state_text(staged);
    }
    // Flattens the three possible outcomes into one string that a test can compare. `settings` is
    // read at each call, so a test may change it between two inspections.
    std::string inspect_text() {
        const auto outcome = inspect_staged_updates(root, settings);
        if (std::holds_alternative<NothingStaged>(outcome)) return "nothing staged";
        if (const auto* error = std::get_if<std::string>(&outcome)) return *error;
        return "staged " + std::get<StagedUpdate>(outcome).version;
    }
};

// Each record case starts from a fresh copy of the verified record and changes one field, so the
// error can come from that field alone. The second half keeps the record and changes the file
// instead.
TEST_F(StagedFixture, TheReadyStateIsCheckedAgainstItsInstaller) {
    const StagedUpdate staged = stage_on_disk("1.4.0");
    const auto key = *load_pinned_update_key(settings);
    ASSERT_TRUE(verify_staged_update(staged, key));
    const std::string failed = "the update staging operation failed: ";
    const auto error = [&](const StagedUpdate& record) {
        const auto result = verify_staged_update(record, key);
        return result ? std::string("verified") : update_error_text(result.error());
    };
    StagedUpdate changed = staged;
    changed.schema = 2;
    EXPECT_EQ(error(changed), failed + "unsupported ready-state schema 2");
    changed = staged;
    changed.key_id = "old";
    EXPECT_EQ(error(changed), "signed update metadata is invalid: unknown signing key id old");
    changed = staged;
    // The size is part of what was signed, so 5001 instead of 5000 breaks the signature. The
    // signature error, not the size error seen below, shows that the signature is checked before
    // the file.
    changed.size += 1;
    EXPECT_EQ(error(changed), "update artifact signature verification failed");
    changed = staged;
    // No `other.msi` exists, yet the error is about the path and not a missing file: the name is
    // compared with the signed metadata before the disk is consulted.
    changed.artifact_path = std::filesystem::path(staged.artifact_path).replace_filename("other.msi").string();
    EXPECT_EQ(error(changed), failed + "staged artifact path does not match signed metadata");

    const std::filesystem::path installer(staged.artifact_path);
    // One byte short of the signed 5000. The size is compared before the hash, so this gives the
    // size error and not the hash error.
    std::filesystem::resize_file(installer, 4999);
    EXPECT_EQ(error(staged), failed + "staged artifact type or size changed after verification");
    std::filesystem::remove(installer);
    EXPECT_EQ(error(staged), failed + "No such file or directory");
    // The link dangles until the next line writes its target. That target has the right size and
    // content, so following the link would pass; the refusal rests on the file being a link.
    std::filesystem::create_symlink(work / "elsewhere.msi", installer);
    work.write("elsewhere.msi", std::string(5000, 'm'));
    EXPECT_EQ(error(staged), failed + "staged artifact type or size changed after verification");
    std::filesystem::remove(installer);
    // Still 5000 bytes, with only the last one changed from `m` to `M`. Type and size pass, and
    // the hash is what catches it.
    work.write(std::filesystem::relative(installer, work.path()).string(), std::string(4999, 'm') + "M");
    EXPECT_EQ(error(staged), "the update artifact hash did not match signed metadata");
}

// The fake PowerShell saves the environment it was started with, and the test searches that record
// for what the parent process had set.
TEST_F(StagedFixture, ThePackageCheckRunsTheVerifierWithoutSecrets) {
    const StagedUpdate staged = stage_on_disk("1.4.0");
    const EnvironmentOverride secrets({{"QUILLMARK_UPDATE_TOKEN", "tok-secret"},
                                       {"OPENAI_API_KEY", "sk-secret"},
                                       {"WINDOWS_CODESIGN_PASSWORD", "pw"},
                                       {"SECRETIVE_PASSPHRASE", "pp"},
                                       {"QUILLMARK_KEEP_ME", "kept"}});
    ASSERT_TRUE(verify_staged_package(staged, settings));
    const std::string environment = read_file_bytes(programs.record("powershell.env"));
    // The first two are searched by value and the last two by name, because values as short as
    // `pw` and `pp` could turn up inside an unrelated variable.
    for (const char* secret : {"tok-secret", "sk-secret", "WINDOWS_CODESIGN_PASSWORD", "SECRETIVE_PASSPHRASE"})
        EXPECT_EQ(environment.find(secret), std::string::npos) << secret;
    // Shows that the environment is filtered and not emptied. With an empty one, the searches
    // above would pass without proving anything.
    EXPECT_NE(environment.find("QUILLMARK_KEEP_ME=kept"), std::string::npos);

    const struct {
        const char* mode;
        std::string text;
    } codes[] = {{"exit 17", "Authenticode verification failed with status exit code: 17"},
                 {"exit 18", "Authenticode verification failed with status exit code: 18"},
                 {"exit 1", "Authenticode verification failed with status exit code: 1"}};
    for (const auto& c : codes) {
        // The script reads the mode file each time it starts, so the new mode applies to the next
        // check. For `exit 17` it strips the word and exits with 17.
        programs.set_mode(c.mode);
        EXPECT_EQ(verify_staged_package(staged, settings).error(), c.text);
    }
    // A shell script cannot exit with a code above 255, so the formatter is called directly:
    // 3221225477 is written in hexadecimal as 0xc0000005, while 17 stays decimal.
    EXPECT_EQ(verifier_exit_code_text(3'221'225'477u), "exit code: 0xc0000005");
    EXPECT_EQ(verifier_exit_code_text(17), "exit code: 17");
}

// In `hang` mode the script starts a `sleep 1000` in the background and waits for it, so there is
// a child process besides the shell. Without the deadline the call would block for that long.
TEST_F(StagedFixture, AVerifierPastItsDeadlineIsEndedWithItsGroup) {
    const StagedUpdate staged = stage_on_disk("1.4.0");
    programs.set_mode("hang");
    // Replaces the fixture's 20 seconds to keep the test short. The value also appears in the
    // error text, in the singular for 1.
    settings.verify_timeout = std::chrono::seconds(1);
    EXPECT_EQ(verify_staged_package(staged, settings).error(),
              "could not verify Authenticode signature: the verifier did not finish within 1 second");
}

// Every case changes one thing in the settings or the record and leaves the rest valid, so each
// error text can be tied to a single rule.
TEST_F(StagedFixture, ThePackageRulesAndTheSystemFolder) {
    StagedUpdate staged = stage_on_disk("1.4.0");
    const auto error = [&](const StagedUpdate& record, const UpdateSettings& with) {
        const auto result = verify_staged_package(record, with);
        return result ? std::string("verified") : result.error();
    };
    UpdateSettings newer = settings;
    // Equal versions are refused: a staged release has to be strictly newer than the running one.
    newer.running_version = "1.4.0";
    EXPECT_EQ(error(staged, newer), "staged version 1.4.0 is not newer than installed version 1.4.0");
    newer.running_version = "x";
    EXPECT_EQ(error(staged, newer),
              "installed version is invalid: unexpected character 'x' while parsing major version number");
    UpdateSettings no_system = settings;
    // An empty folder setting gets its own message, before any program path is built from it.
    no_system.system_programs_dir.clear();
    EXPECT_EQ(error(staged, no_system), "Windows system directory is unavailable");
    // Here the folder is set but missing, so resolving the program fails. Only the start of the
    // message is compared, because the system's own reason follows it.
    no_system.system_programs_dir = work / "no-system";
    EXPECT_TRUE(error(staged, no_system)
                    .starts_with("could not resolve " + (work / "no-system").string() +
                                 "/WindowsPowerShell/v1.0/powershell.exe: "));
    // A directory stands where the program should be. The path resolves, so the previous error
    // does not occur, and the check of what was found refuses it.
    std::filesystem::create_directories(work / "dir-system/WindowsPowerShell/v1.0/powershell.exe");
    no_system.system_programs_dir = work / "dir-system";
    EXPECT_TRUE(error(staged, no_system).starts_with("Windows system program is unavailable: "));
    UpdateSettings no_key = settings;
    // Clearing the id alone is enough to count as having no key, although the public key is still
    // set.
    no_key.update_key_id.clear();
    EXPECT_EQ(error(staged, no_key),
              "this build has no pinned update verification key; automatic installation is unavailable");

    StagedUpdate linked = staged;
    // The link leads to the genuine installer, so its content would verify. It is refused because
    // the recorded path differs from the resolved one.
    linked.artifact_path = (work / "link.msi").string();
    std::filesystem::create_symlink(staged.artifact_path, work / "link.msi");
    EXPECT_EQ(error(linked, settings), "staged artifact path is not canonical");
    // A missing file fails while the path is being resolved, before the canonical comparison can
    // be made.
    linked.artifact_path = (work / "absent.msi").string();
    EXPECT_EQ(error(linked, settings), "could not resolve staged artifact: No such file or directory");
}

// Two real candidates stand among entries that must be passed over. Several of those carry higher
// version numbers, so reading one by mistake would change the result.
TEST_F(StagedFixture, StartUpFindsTheHighestNewerStagedRelease) {
    EXPECT_EQ(inspect_text(), "nothing staged");  // no staging root
    stage_on_disk("1.2.0");
    // 1.10.0 must beat 1.2.0, which holds only when the parts are compared as numbers; as text,
    // 1.2.0 would sort higher.
    stage_on_disk("1.10.0");
    // The same version as the running one, so it is not an update.
    stage_on_disk("0.1.0-alpha.218");
    std::filesystem::create_directories(root / "9.9.9-windows-aarch64");
    // The folder is for another architecture. Its `{}` is not a usable ready state, so reading it
    // would give an error instead of 1.10.0.
    work.write("updates/staging/9.9.9-windows-aarch64/ready-v1.json", "{}");
    std::filesystem::create_directories(root / "notes");
    std::filesystem::create_directories(root / "8.0.0-windows-x86_64/ready-v1.json");  // a folder: skipped
    // A linked folder is skipped as well. Followed, it would present the 1.10.0 record under the
    // name 9.0.0.
    std::filesystem::create_directory_symlink(root / "1.10.0-windows-x86_64", root / "9.0.0-windows-x86_64");
    EXPECT_EQ(inspect_text(), "staged 1.10.0");

    settings.update_key_id.clear();
    EXPECT_EQ(inspect_text(),
              "this build has no pinned update verification key; automatic installation is unavailable");
}

// Damage in a ready state that is read is reported as an error and does not count as nothing
// staged. The cases are made by altering the bytes of one valid state.
TEST_F(StagedFixture, StartUpRefusesBrokenReadyStates) {
    const StagedUpdate staged = stage_on_disk("1.2.0");
    const auto folder = root / "1.2.0-windows-x86_64";
    const std::string failed = "the update staging operation failed: ";
    const auto ready = folder / "ready-v1.json";
    const std::string good = read_file_bytes(ready);
    const auto write = [&](const std::string& bytes) {
        // The old entry is removed first because it may be a link, and opening a link for writing
        // would change its target and leave the link in place.
        std::filesystem::remove_all(ready);
        std::ofstream(ready, std::ios::binary) << bytes;
    };

    // A ready state that is a link is never followed: the release is not staged.
    work.write("linked-ready.json", good);
    std::filesystem::remove(ready);
    std::filesystem::create_symlink(work / "linked-ready.json", ready);
    EXPECT_EQ(inspect_text(), "nothing staged");

    // Trailing spaces are valid JSON, so only the length varies: 65,536 bytes in total is
    // accepted, and one more is refused.
    write(good + std::string(65'536 - good.size(), ' '));
    EXPECT_EQ(inspect_text(), "staged 1.2.0");
    write(good + std::string(65'537 - good.size(), ' '));
    EXPECT_EQ(inspect_text(), failed + "ready state is oversized");
    Json extra = Json::parse(good);
    extra["extra"] = 1;
    write(extra.dump());
    EXPECT_TRUE(inspect_text().starts_with(failed + "invalid ready state: unknown field `extra`")) << inspect_text();
    Json schema = Json::parse(good);
    schema["schema"] = 2;
    write(schema.dump());
    EXPECT_EQ(inspect_text(), failed + "unsupported ready-state schema 2");

    StagedUpdate elsewhere = stage_on_disk("1.1.0");
    StagedUpdate pointing = staged;
    // Both releases use the same installer bytes and file name, so the two artifact names are
    // equal and only the folder differs. That isolates the rule that the path must stay in its own
    // folder.
    pointing.artifact_path = elsewhere.artifact_path;
    write(*ready_state_text(pointing));
    EXPECT_EQ(inspect_text(), failed + "ready state points outside its staging directory");

    std::filesystem::remove_all(root);
    // The record is validly signed as 1.3.0 but lies in the 1.2.0 folder, so the mismatch with the
    // folder name is the fault found.
    stage_on_disk("1.2.0", std::string(5000, 'm'), "1.3.0");
    EXPECT_EQ(inspect_text(), "ready state version does not match its staging directory");

    std::filesystem::remove_all(root);
    // The limit counts every entry, whatever its name. With `n0` to `n127` there are exactly 128,
    // which is allowed; the valid release staged next is the 129th and makes the whole inspection
    // fail.
    for (int i = 0; i < 128; ++i) std::filesystem::create_directories(root / ("n" + std::to_string(i)));
    EXPECT_EQ(inspect_text(), "nothing staged");
    stage_on_disk("1.2.0");
    EXPECT_EQ(inspect_text(), "staging directory contains more than 128 entries");
}

TEST_F(StagedFixture, TheHandOffStartsTheGuardWithItsFiveVariables) {
    const StagedUpdate staged = stage_on_disk("1.4.0");
    // Both values contain the word `secret`, which `expect_installer_started` looks for in the
    // record of the fake msiexec.
    const EnvironmentOverride secrets({{"QUILLMARK_UPDATE_TOKEN", "tok-secret"}, {"OPENAI_API_KEY", "sk-secret"}});
    ASSERT_TRUE(hand_off_staged_update(staged, settings));
    expect_installer_started(programs, staged);

    std::filesystem::remove(staged.artifact_path);
    EXPECT_TRUE(hand_off_staged_update(staged, settings).error().starts_with("could not resolve staged artifact: "));
    std::filesystem::remove(programs.path() / "msiexec.exe");
    // The installer of 1.4.0 was deleted above, so a new release is staged to make the missing
    // msiexec the only thing wrong.
    const StagedUpdate again = stage_on_disk("1.5.0");
    EXPECT_TRUE(hand_off_staged_update(again, settings).error().starts_with("could not resolve "));
}

TEST_F(StagedFixture, TheExitStepHandsOffOnlyUnderInstallOnExit) {
    const StagedUpdate staged = stage_on_disk("1.4.0");
    const auto settings_path = work / "profile/settings.json";
    const auto audit = work / "profile/updates/update-audit.jsonl";
    using Kind = EffectiveUpdatePolicy::Kind;
    using Outcome = InstallerHandoff::Outcome;
    // The release is valid and staged, so the policy alone decides that nothing happens.
    for (const auto policy : {UpdatePolicy::notify_only, UpdatePolicy::disabled})
        EXPECT_EQ(installer_handoff_at_exit({Kind::User, policy, ""}, staged, settings, settings_path).outcome,
                  Outcome::none);
    const EffectiveUpdatePolicy install{Kind::User, UpdatePolicy::install_on_exit, ""};
    EXPECT_EQ(installer_handoff_at_exit(install, std::nullopt, settings, settings_path).outcome, Outcome::none);
    // An exit with nothing to hand off writes no audit record; not even the log file is created.
    EXPECT_FALSE(std::filesystem::exists(audit));

    // Moved and not deleted, so that the same installer can be put back for the second attempt.
    std::filesystem::rename(staged.artifact_path, work / "moved.msi");
    const auto failed = installer_handoff_at_exit(install, staged, settings, settings_path);
    EXPECT_EQ(failed.outcome, Outcome::failed);
    EXPECT_TRUE(failed.error.starts_with("could not resolve staged artifact: "));
    EXPECT_TRUE(handoff_failure_text(failed.error)
                    .ends_with("\n\nQuillmark will remain open. The current installation was not changed."));
    // A second exit tries again, and succeeds once the installer is back.
    std::filesystem::rename(work / "moved.msi", staged.artifact_path);
    EXPECT_EQ(installer_handoff_at_exit(install, staged, settings, settings_path).outcome, Outcome::launched);
    // The guard may still be running when the hand-off returns. Waiting for the record shows that
    // msiexec was really started.
    ASSERT_TRUE(wait_for_folder(programs.record("msiexec.log").parent_path(),
                                [&] { return std::filesystem::exists(programs.record("msiexec.log")); }));
    const std::string lines = read_file_bytes(audit);
    // The pattern stops inside the message because the system's reason follows. Finding this
    // record next to the later success shows that the second attempt appended to the log.
    EXPECT_NE(lines.find(R"("event":"installer_handoff","message":"could not resolve staged artifact: )"),
              std::string::npos);
    EXPECT_NE(
        lines.find(
            R"("event":"installer_handoff","message":"Verified package was handed to the operating-system installer","outcome":"launched","schema":1,)"),
        std::string::npos);
    // The timestamp stands between `schema` and `version` and varies from run to run, so the line
    // is compared in pieces around it.
    EXPECT_NE(lines.find(R"("version":"1.4.0"})"), std::string::npos);
}

}  // namespace
}  // namespace quillmark
