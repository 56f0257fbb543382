// qm-inspect's update subcommands, as a reviewer runs them: the fixed JSON lines of check, stage,
// inspect, metadata, policy and audit against the loopback release service.
#include <gtest/gtest.h>

#include "inspect_run.hpp"
#include "update_fixture.hpp"

namespace quillmark {
namespace {

using namespace quillmark::testing;

// The base fixture supplies the loopback service, the signer and the directories that the options
// and tests below refer to.
class InspectUpdates : public ServedReleaseTest {
protected:
    // Names and values alternate in one flat list, and tests replace a value by its index: 1 is
    // the feed address and 9 the key id. A new option belongs at the end, or those indexes must
    // change with it.
    std::vector<std::string> setting_options() const {
        return {"--feed-url",        service.url() + "/repos/owner/quillmark/releases?per_page=20",
                "--release-host",    "127.0.0.1:" + std::to_string(service.port()),
                "--repo-path",       "/owner/quillmark",
                "--ca-file",         service.ca_file().string(),
                "--key-id",          "test-key",
                "--public-key",      signer.public_key_base64(),
                "--running-version", "0.1.0-alpha.218",
                "--system-dir",      programs.path().string(),
                "--verify-timeout",  "30"};
    }
    // The settings follow the subcommand's own arguments. Pass false when a test brings its own
    // edited settings or when the subcommand is run without them, as policy and audit are here.
    InspectOutput run(std::vector<std::string> arguments, bool with_settings = true) const {
        if (with_settings) {
            const auto options = setting_options();
            arguments.insert(arguments.end(), options.begin(), options.end());
        }
        return run_inspect(QM_INSPECT_BINARY, work, arguments);
    }
};

TEST_F(InspectUpdates, CheckStageAndInspect) {
    const std::string base = service.url() + "/owner/quillmark/releases/";
    const auto check = run({"update", "check"});
    // The whole line is compared, so the order of the members, the absence of spaces and the final
    // newline are all part of what is checked. The port changes from run to run, hence the spliced
    // base address.
    EXPECT_EQ(check.out,
              R"({"up_to_date":false,"candidate":{"tag":"v1.4.0","version":"1.4.0","title":"Quillmark 1.4.0",)"
              R"("release_page":")" +
                  base +
                  R"(tag/v1.4.0","notes":"Notes","prerelease":false,"assets":2,)"
                  R"("package":{"name":"quillmark-setup-x64.msi","size":200000,"score":100},)"
                  R"("metadata":{"name":"quillmark-update-v1-windows-x86_64.json","url":")" +
                  base + "download/v1.4.0/quillmark-update-v1-windows-x86_64.json\"}}}\n")
        << check.err;

    const auto root = work / "staging";
    // Inspecting before anything has been staged gives a normal outcome line, not an error.
    EXPECT_EQ(run({"update", "inspect", "--staging-root", root.string()}).out, "{\"outcome\":\"nothing_staged\"}\n");
    const auto staged = run({"update", "stage", "--staging-root", root.string()});
    ASSERT_EQ(staged.status, 0) << staged.out << staged.err;
    // ordered_json keeps the members as they were written. The plain nlohmann::json type would
    // sort them by name and hide a change of order.
    const auto record = nlohmann::ordered_json::parse(staged.out)["staged"];
    std::vector<std::string> members;
    for (const auto& [name, value] : record.items()) members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"schema", "version", "key_id", "operating_system", "architecture",
                                                 "kind", "platform_trust", "platform_signer", "file_name",
                                                 "artifact_path", "size", "sha256", "artifact_signature"}));
    const auto inspected = run({"update", "inspect", "--staging-root", root.string()});
    // What inspect reads back from the staging root must print exactly as stage printed it.
    EXPECT_EQ(inspected.out, staged.out);

    // run() appends its own --key-id after this one, which makes the option a duplicate.
    const auto no_key = run({"update", "inspect", "--staging-root", root.string(), "--key-id", ""});
    EXPECT_EQ(no_key.status, 2);  // an option given twice is a usage error
    auto options = setting_options();
    // Index 9 holds the key id. A blank value counts as no key at all, and inspect then answers
    // with an error even though an update is staged.
    options[9] = " ";
    std::vector<std::string> arguments{"update", "inspect", "--staging-root", root.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    EXPECT_EQ(
        run(arguments, false).out,
        "{\"error\":\"this build has no pinned update verification key; automatic installation is unavailable\"}\n");
}

// A failed check names what failed: a build without a feed address, and a computer without a
// network (a network namespace of its own, with only loopback, which is down).
TEST_F(InspectUpdates, AFailedCheckSaysWhatFailed) {
    // The edited list is passed with settings switched off, since otherwise run() would add each
    // option a second time.
    auto options = setting_options();
    options[1] = "";
    std::vector<std::string> arguments{"update", "check"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    EXPECT_EQ(run(arguments, false).out,
              "{\"error\":\"the release service request failed: this build has no release feed address\"}\n");

    // Creating a network namespace may need rights that the test user lacks, so a harmless command
    // tries it first. A skip here still leaves the empty-address case above checked.
    if (std::system("unshare -n true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no network namespace here";
    options[1] = "https://release.test/repos/owner/quillmark/releases";
    // unshare becomes the program that is started, and qm-inspect with its arguments follows as
    // the command to run inside the new namespace.
    arguments = {"-n", QM_INSPECT_BINARY, "update", "check"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto offline = run_inspect("unshare", work, arguments);
    EXPECT_EQ(offline.out,
              "{\"error\":\"the release service request failed: this computer is offline (no network "
              "connection)\"}\n")
        << offline.err;
}

TEST_F(InspectUpdates, MetadataPolicyAndAudit) {
    const auto version = *parse_semantic_version("2.0.0");
    // The descriptor is made from ten bytes of content, which is where the size of 10 in the
    // expected line comes from.
    const auto descriptor = windows_descriptor(std::string(10, 'x'), version, signer);
    const auto file = work.write(
        "metadata.json", signed_envelope(payload_text("2.0.0", Json::array({descriptor_json(descriptor)})), signer));
    EXPECT_EQ(run({"update", "metadata", file.string(), "--version", "2.0.0"}).out,
              R"({"version":"2.0.0","artifact":{"file_name":"quillmark-setup-x64.msi","size":10,"sha256":")" +
                  descriptor.sha256 + "\"}}\n");
    // The file and its signatures are unchanged; asking for 2.0.1 is enough to have the 2.0.0
    // metadata refused.
    EXPECT_EQ(run({"update", "metadata", file.string(), "--version", "2.0.1"}).out,
              R"({"error":"signed update metadata is invalid: metadata version 2.0.0 does not match release 2.0.1"})"
              "\n");

    // Policy settings of the machine running the tests must not decide the results, so these
    // variables are overridden and the configuration directory is one inside the work directory.
    // The object has to live until the policy runs are over.
    const EnvironmentOverride environment({{"QUILLMARK_DISABLE_UPDATES", std::nullopt},
                                           {"QUILLMARK_MANAGED_UPDATE_POLICY", std::nullopt},
                                           {"QUILLMARK_MANAGED_UPDATE_POLICY_FILE", std::nullopt},
                                           {"QUILLMARK_PACKAGE_MANAGER", std::nullopt},
                                           {"XDG_CONFIG_DIRS", (work / "machine").string()}});
    // No managed policy file has been written yet, so the user's choice stands.
    EXPECT_EQ(
        run({"update", "policy", "--user-policy", "install_on_exit", "--exe-dir", work.path().string()}, false).out,
        R"({"kind":"User","policy":"install_on_exit","description":"User policy: Install on exit"})"
        "\n");
    // This must come after the user policy run, because from here on the managed file is found
    // through XDG_CONFIG_DIRS and decides the policy.
    work.write("machine/Quillmark/update-policy.json", R"({"schema":1,"policy":"notify_only"})");
    EXPECT_EQ(run({"update", "policy", "--exe-dir", work.path().string()}, false).out,
              R"({"kind":"Managed","policy":"notify_only","description":"Managed policy: Notify only"})"
              "\n");

    // The log's place follows from the settings path: p/settings.json leads to
    // p/updates/update-audit.jsonl. The "-" stands for no version and is recorded as null.
    EXPECT_EQ(run({"update", "audit", (work / "p/settings.json").string(), "check_completed", "error", "-",
                   "failed token=abc"},
                  false)
                  .status,
              0);
    // Parsing the whole file as one JSON value works because a single audit event has been
    // written; a second line would make the parse fail.
    const auto line = Json::parse(read_file_bytes(work / "p/updates/update-audit.jsonl"));
    EXPECT_EQ(line["message"], "failed token=[REDACTED]");
    EXPECT_EQ(line["version"], nullptr);
}

}  // namespace
}  // namespace quillmark
