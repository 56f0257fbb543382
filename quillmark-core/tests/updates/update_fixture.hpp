// What the update tests share: an Ed25519 publisher key made with the openssl tool, a signed
// release (installer, metadata, feed) served by the loopback HTTPS service, and fake PowerShell
// and msiexec programs in a stand-in system folder that record how they were started.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "environment_override.hpp"
#include "folder_wait.hpp"
#include "loopback_https.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/updates/signed_metadata.hpp"
#include "quillmark/updates/staged_inspection.hpp"
#include "test_paths.hpp"

namespace quillmark::testing {

using Json = nlohmann::json;

// Returns the command's exit code, or -1 when it did not exit normally. `std::system` gives a wait
// status and not the code itself, so an exit with 3 has to be unpacked by `WEXITSTATUS`.
inline int run_shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The publisher's key, made at test time.
class TestSigner {
public:
    // Each signer makes a fresh key pair, so signatures from two signers never match each other's
    // public key. The second command runs only if the first succeeded, and a failure of either
    // throws.
    TestSigner() {
        const auto key = dir_ / "key.pem";
        if (run_shell("openssl genpkey -algorithm ed25519 -out " + key.string() + " && openssl pkey -in " +
                      key.string() + " -pubout -outform DER -out " + (dir_ / "pub.der").string()) != 0)
            throw std::runtime_error("openssl could not make a key");
        const std::string der = read_file_bytes(dir_ / "pub.der");
        // The DER form of an Ed25519 public key is a short header followed by the 32 raw key
        // bytes, so the tail is the key itself.
        public_key_ = der.substr(der.size() - 32);
    }
    [[nodiscard]] std::string public_key_base64() const { return encode_base64(public_key_); }
    // Standard base64 of the Ed25519 signature of `message`.
    [[nodiscard]] std::string sign(std::string_view message) const {
        // Every call reuses the same message and signature files, so one signer must not sign from
        // two threads at once.
        dir_.write("message.bin", message);
        // `-rawin` hands openssl the message itself and not a digest of it, which is what Ed25519
        // signs.
        if (run_shell("openssl pkeyutl -sign -rawin -inkey " + (dir_ / "key.pem").string() + " -in " +
                      (dir_ / "message.bin").string() + " -out " + (dir_ / "signature.bin").string()) != 0)
            throw std::runtime_error("openssl could not sign");
        return encode_base64(read_file_bytes(dir_ / "signature.bin"));
    }

private:
    // Holds the private key file that `sign` reads, so it has to live as long as the signer.
    ScratchDir dir_;
    std::string public_key_;
};

// A fixed value of 40 hexadecimal digits, carried as the platform signer from the descriptor to
// the guard's `QUILLMARK_EXPECTED_SIGNER`. The fake programs do not compare it with anything.
inline constexpr std::string_view test_signer_thumbprint = "0123456789ABCDEF0123456789ABCDEF01234567";
inline constexpr std::string_view test_repository_path = "/owner/quillmark";

// Size and hash are taken from the installer bytes given, so the descriptor matches exactly that
// content. A test that wants a mismatch changes a field or the file afterwards.
inline SignedArtifactDescriptor windows_descriptor(const std::string& installer, const SemanticVersion& version,
                                                   const TestSigner& signer,
                                                   std::string file_name = "quillmark-setup-x64.msi") {
    SignedArtifactDescriptor descriptor{"windows",
                                        "x86_64",
                                        ArtifactKind::windows_msi,
                                        PlatformTrust::authenticode,
                                        std::string(test_signer_thumbprint),
                                        std::move(file_name),
                                        installer.size(),
                                        sha256_hex(installer),
                                        ""};
    // Signed last, because the signing message is built from the version and the filled-in
    // descriptor. Changing a signed field after this line leaves a signature that no longer fits.
    descriptor.signature = signer.sign(*artifact_signing_message(version, descriptor));
    return descriptor;
}

inline Json descriptor_json(const SignedArtifactDescriptor& d) {
    return Json{{"operating_system", d.operating_system},
                {"architecture", d.architecture},
                {"kind", std::string(json::enum_name(d.kind))},
                {"platform_trust", std::string(json::enum_name(d.platform_trust))},
                {"platform_signer", d.platform_signer},
                {"file_name", d.file_name},
                {"size", d.size},
                {"sha256", d.sha256},
                {"signature", d.signature}};
}

// An envelope over the payload bytes, signed by `signer`.
inline std::string signed_envelope(const std::string& payload, const TestSigner& signer,
                                   const std::string& key_id = "test-key") {
    // The signature covers the payload bytes themselves, not their base64 text, so a reader has to
    // decode the payload before checking it.
    return Json{
        {"schema", 1}, {"key_id", key_id}, {"payload", encode_base64(payload)}, {"signature", signer.sign(payload)}}
        .dump();
}

// Returns text and not a JSON value because the envelope signs exact bytes; serialising the
// payload a second time elsewhere could change them.
inline std::string payload_text(const std::string& version, const Json& artifacts) {
    return Json{{"schema", 1}, {"version", version}, {"artifacts", artifacts}}.dump();
}

// Writes the fake system programs: PowerShell records its arguments and environment, obeys
// `powershell.mode` ("exit N" or "hang") and, as the guard, runs msiexec; msiexec records its
// arguments and the QUILLMARK_ variables it was given.
class FakeSystemPrograms {
public:
    // The record folder is made first, since both scripts redirect their output into it and a
    // shell redirection does not create folders.
    FakeSystemPrograms() {
        const auto record = dir_.path() / "record";
        std::filesystem::create_directories(record);
        // One script plays both the verifier and the guard. It records its environment before
        // obeying the mode, so a failing run leaves a record too. Only when
        // `QUILLMARK_MSIEXEC_PATH` is set does it go on to msiexec, replacing itself through
        // `exec`. The record is written under a temporary name and then renamed, so a waiting test
        // never reads half of it.
        write_program("WindowsPowerShell/v1.0/powershell.exe",
                      "#!/bin/sh\n"
                      "env > '" +
                          (record / "powershell.env.tmp").string() +
                          "'\n"
                          "mv '" +
                          (record / "powershell.env.tmp").string() + "' '" + (record / "powershell.env").string() +
                          "'\n"
                          "mode=$(cat '" +
                          (record / "powershell.mode").string() +
                          "' 2>/dev/null)\n"
                          "case \"$mode\" in hang) sleep 1000 & wait ;; exit*) exit ${mode#exit } ;; esac\n"
                          "if [ -n \"$QUILLMARK_MSIEXEC_PATH\" ]; then exec \"$QUILLMARK_MSIEXEC_PATH\" /i "
                          "\"$QUILLMARK_INSTALLER_PATH\" /passive /norestart /log \"$QUILLMARK_INSTALL_LOG\"; fi\n"
                          "exit 0\n");
        // The `grep` also lets through the prefixes of the secrets that tests set, so a leaked one
        // shows up in the record. Here too the final name appears only once the content is
        // complete.
        write_program("msiexec.exe",
                      "#!/bin/sh\n"
                      "{ printf 'args:'; printf ' %s' \"$@\"; printf '\\n'; env | grep -E "
                      "'^(QUILLMARK_|OPENAI_|WINDOWS_|SECRETIVE_)' | sort; } > '" +
                          (record / "msiexec.tmp").string() + "'\n" + "mv '" + (record / "msiexec.tmp").string() +
                          "' '" + (record / "msiexec.log").string() + "'\n");
    }
    [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }
    // The mode stays in force for every later start until it is set again. With no mode file the
    // script reads an empty mode and neither hangs nor fails.
    void set_mode(std::string_view mode) const { dir_.write("record/powershell.mode", mode); }
    [[nodiscard]] std::filesystem::path record(std::string_view name) const { return dir_ / "record" / name; }

private:
    void write_program(std::string_view relative, const std::string& text) const {
        const auto path = dir_.write(relative, text);
        // The scripts are started as programs, so the owner needs the execute bit and not only
        // read and write.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ScratchDir dir_;
};

// Waits for the fake msiexec that the guard started and checks its record: the installer
// arguments, the five variables of the hand-off and no secret of the starting environment.
inline void expect_installer_started(const FakeSystemPrograms& programs, const StagedUpdate& staged) {
    const auto log = programs.record("msiexec.log");
    // A failed `ASSERT` leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    ASSERT_TRUE(wait_for_folder(log.parent_path(), [&] { return std::filesystem::exists(log); }));
    const std::string recorded = read_file_bytes(log);
    // The install log lies beside the installer: `<hash>-quillmark-setup-x64.msi` becomes
    // `<hash>-quillmark-setup-x64.install.log`, with only the last extension replaced.
    const std::string install_log =
        std::filesystem::path(staged.artifact_path).replace_extension("install.log").string();
    EXPECT_TRUE(
        recorded.starts_with("args: /i " + staged.artifact_path + " /passive /norestart /log " + install_log + "\n"))
        << recorded;
    EXPECT_TRUE(install_log.ends_with("-quillmark-setup-x64.install.log"));
    for (const std::string& variable :
         {"QUILLMARK_INSTALLER_PATH=" + staged.artifact_path, "QUILLMARK_EXPECTED_HASH=" + staged.sha256,
          "QUILLMARK_EXPECTED_SIGNER=" + staged.platform_signer,
          "QUILLMARK_MSIEXEC_PATH=" + std::filesystem::canonical(programs.path() / "msiexec.exe").string(),
          "QUILLMARK_INSTALL_LOG=" + install_log})
        EXPECT_NE(recorded.find(variable + "\n"), std::string::npos) << variable;
    // Relies on the tests giving their secrets values that contain this word. The variable names
    // the guard is given do not contain it.
    EXPECT_EQ(recorded.find("secret"), std::string::npos) << recorded;
}

// One release of version `version` on the loopback service: its installer, metadata and feed.
struct TestRelease {
    // The version and the tag are independent fields, so a test that changes one must change the
    // other to match, as in `1.4.0` and `v1.4.0`.
    std::string version = "1.4.0";
    std::string installer = std::string(200'000, 'i');
    std::string tag = "v1.4.0";
};

// Settings that point at the service, with the signer's key and the fake system folder.
inline UpdateSettings test_settings(const LoopbackHttpsService& service, const TestSigner& signer,
                                    const std::filesystem::path& system_dir) {
    UpdateSettings settings;
    // A pre-release of 0.1.0, lower than the default release 1.4.0, so the served release counts
    // as newer.
    settings.running_version = "0.1.0-alpha.218";
    // Host and port without a scheme, unlike the feed address below. The port comes from the
    // running service, so the service must exist before the settings are made.
    settings.release_host = "127.0.0.1:" + std::to_string(service.port());
    settings.release_repository_path = std::string(test_repository_path);
    // The path and query are also the key of the feed's route in `release_routes`, so the two
    // strings must be changed together.
    settings.release_feed_url = service.url() + "/repos/owner/quillmark/releases?per_page=20";
    settings.update_key_id = "test-key";
    settings.update_public_key = signer.public_key_base64();
    settings.system_programs_dir = system_dir;
    // The loopback service uses its own certificate authority, which the HTTPS client has to be
    // told about.
    settings.ca_file = service.ca_file();
    settings.check_timeout = std::chrono::seconds(15);
    settings.download_timeout = std::chrono::seconds(15);
    settings.verify_timeout = std::chrono::seconds(20);
    return settings;
}

// Used both for the addresses in the feed and for the keys of the routes, so the two cannot drift
// apart. The metadata of v1.4.0 lies under `/owner/quillmark/releases/download/v1.4.0/`.
inline std::string download_path(const std::string& tag, const std::string& name) {
    return std::string(test_repository_path) + "/releases/download/" + tag + "/" + name;
}

// Serves the release (feed, metadata, installer); `routes` may then be changed by the test.
inline Json release_routes(const LoopbackHttpsService& service, const TestSigner& signer, const TestRelease& release,
                           const std::string& installer_file) {
    // The release is built from the inside out: the signed descriptor goes into the payload, the
    // payload into the signed envelope, and the feed comes last because it lists the envelope's
    // size.
    const auto version = *parse_semantic_version(release.version);
    const auto descriptor = windows_descriptor(release.installer, version, signer);
    const std::string metadata =
        signed_envelope(payload_text(release.version, Json::array({descriptor_json(descriptor)})), signer);
    const std::string metadata_name = "quillmark-update-v1-windows-x86_64.json";
    const Json feed = Json::array({Json{
        {"tag_name", release.tag},
        {"name", "Quillmark " + release.version},
        {"html_url", service.url() + std::string(test_repository_path) + "/releases/tag/" + release.tag},
        {"body", "Notes"},
        {"draft", false},
        {"prerelease", false},
        {"assets",
         Json::array({Json{{"name", descriptor.file_name},
                           {"browser_download_url", service.url() + download_path(release.tag, descriptor.file_name)},
                           {"size", release.installer.size()}},
                      Json{{"name", metadata_name},
                           {"browser_download_url", service.url() + download_path(release.tag, metadata_name)},
                           {"size", metadata.size()}}})}}});
    // The installer is served from a file and the other two as inline bodies. That file must hold
    // the same bytes as `release.installer`, or its hash will not match the descriptor.
    return Json{{"/repos/owner/quillmark/releases?per_page=20", Json{{"status", 200}, {"body", feed.dump()}}},
                {download_path(release.tag, metadata_name), Json{{"status", 200}, {"body", metadata}}},
                {download_path(release.tag, descriptor.file_name), Json{{"status", 200}, {"file", installer_file}}}};
}

// A test with the release served and no update token in the environment.
class ServedReleaseTest : public ::testing::Test {
protected:
    LoopbackHttpsService service;
    TestSigner signer;
    FakeSystemPrograms programs;
    ScratchDir work;
    TestRelease release;
    // Kept as a member so that a test can alter single routes and hand them to the service again.
    Json routes;
    EnvironmentOverride no_token{"QUILLMARK_UPDATE_TOKEN", std::nullopt};

    // The routes are built from `release` as it stands before the test body runs. A test that
    // changes `release` later has to build and set the routes again.
    void SetUp() override {
        const auto installer_file = work.write("served/installer.msi", release.installer);
        routes = release_routes(service, signer, release, installer_file.string());
        service.set_routes(routes);
    }
};

}  // namespace quillmark::testing
