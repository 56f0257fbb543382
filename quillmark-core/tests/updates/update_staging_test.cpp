// The check and the staging over loopback HTTPS: headers and token rules of the feed, the feed's
// limits, a verified staging that writes the ready state, and every download that must leave no
// installer behind (too long, too short, tampered, trickling, oversized or missing metadata).
#include "quillmark/updates/update_staging.hpp"

#include <gtest/gtest.h>

#include "quillmark/updates/staged_package.hpp"
#include "quillmark/updates/update_workers.hpp"
#include "update_fixture.hpp"

namespace quillmark {
namespace {

using namespace quillmark::testing;

// Drives the update check, the staging and the worker functions against a local service that
// serves a signed release. The fixture derives its settings from that service, so tests change
// behavior by editing routes and handing them over with set_routes, or by editing settings. A
// check yields a candidate, staging downloads the metadata and then the installer, and success
// leaves an installer and a ready state in a folder named after version and platform. Tests then
// look at the returned text, the requests the service saw and the files left on disk.
class UpdateOverTheWire : public ServedReleaseTest {
protected:
    UpdateSettings settings = test_settings(service, signer, programs.path());
    std::filesystem::path staging_root = work / "profile/updates/staging";

    std::string feed_path() const { return "/repos/owner/quillmark/releases?per_page=20"; }
    std::string installer_path() const { return download_path(release.tag, "quillmark-setup-x64.msi"); }
    std::string metadata_path() const { return download_path(release.tag, "quillmark-update-v1-windows-x86_64.json"); }
    // Runs a real check without a token, so a call adds one feed request to the service's record;
    // tests that count requests include it. It uses EXPECT because ASSERT can only be used in
    // functions that return void. The result is a copy that a test may alter.
    UpdateCandidate candidate() const {
        const auto outcome = check_for_updates(settings, std::nullopt);
        EXPECT_TRUE(outcome) << update_error_text(outcome.error());
        return *outcome->candidate;
    }
    // Runs a fresh check and then the staging, and folds both outcomes into one string, so a table
    // can compare texts and an unexpected success shows up as "staged".
    std::string staging_error(const std::optional<std::string>& token = std::nullopt) {
        const auto staged = stage_update(candidate(), staging_root, token, settings);
        return staged ? std::string("staged") : staged.error();
    }
    // No installer and no temporary file is left in the release folder.
    void expect_nothing_staged() const {
        const auto folder = staging_root / "1.4.0-windows-x86_64";
        // A folder that was never created passes as well as an empty one, because a download may
        // fail before or after the folder is made.
        if (!std::filesystem::exists(folder)) return;
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
    }
};

TEST_F(UpdateOverTheWire, TheCheckAsksTheFeedWithItsHeaders) {
    // The spaces around the token must be gone in the header, which is expected as "Bearer tok-1".
    const auto outcome = check_for_updates(settings, std::string("  tok-1  "));
    ASSERT_TRUE(outcome) << update_error_text(outcome.error());
    EXPECT_FALSE(outcome->up_to_date);
    EXPECT_EQ(outcome->candidate->tag, "v1.4.0");
    EXPECT_EQ(outcome->candidate->package->score, 100);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], feed_path());
    EXPECT_EQ(requests[0]["authorization"], "Bearer tok-1");
    EXPECT_EQ(requests[0]["accept"], "application/vnd.github+json");
    EXPECT_EQ(requests[0]["api_version"], "2022-11-28");
    // The check names the running version here, while the downloads made during staging name the
    // version being staged.
    EXPECT_EQ(requests[0]["user_agent"], "Quillmark/0.1.0-alpha.218");
}

// A 404 has two texts: without a token it points to the variable that supplies one, and with a
// token it is reported as a plain status. The oversized reply is 1,048,577 bytes, one more than
// the limit.
TEST_F(UpdateOverTheWire, FeedFailuresHaveTheirTexts) {
    const std::string feed = feed_path();
    const struct {
        Json reply;
        std::optional<std::string> token;
        std::string text;
    } cases[] = {
        {Json{{"status", 404}, {"body", "{}"}}, std::nullopt,
         "the release service request failed: the private release feed requires QUILLMARK_UPDATE_TOKEN"},
        {Json{{"status", 404}, {"body", "{}"}}, "tok", "the release service request failed: http status: 404"},
        {Json{{"status", 500}, {"body", "{}"}}, std::nullopt, "the release service request failed: http status: 500"},
        {Json{{"status", 200}, {"repeat", " "}, {"times", 1'048'577}}, std::nullopt,
         "the release service returned invalid data: response body exceeds 1048576 bytes"},
        {Json{{"status", 200}, {"body", "<html>"}}, std::nullopt,
         "the release service returned invalid data: invalid literal at line 1 column 1"},
    };
    for (const auto& c : cases) {
        routes[feed] = c.reply;
        // Changing the local routes has no effect on the service until they are handed over again.
        service.set_routes(routes);
        const auto outcome = check_for_updates(settings, c.token);
        ASSERT_FALSE(outcome) << c.text;
        EXPECT_TRUE(update_error_text(outcome.error()).starts_with(c.text)) << update_error_text(outcome.error());
    }
    // 1,048,574 spaces and the two brackets make exactly 1,048,576 bytes, which is still accepted.
    // The body is an empty release list, and that counts as up to date, not as a failure.
    routes[feed] = Json{{"status", 200}, {"body", std::string(1'048'576 - 2, ' ') + "[]"}};
    service.set_routes(routes);
    EXPECT_TRUE(check_for_updates(settings, std::nullopt)->up_to_date);
    // A blank token is an error and is not treated as absent. The feed serves a good reply at this
    // point, so the failure can only come from the token.
    EXPECT_EQ(update_error_text(check_for_updates(settings, std::string(" ")).error()),
              "QUILLMARK_UPDATE_TOKEN is not a valid HTTP authorization token");
    // "1.0" lacks its third number, so the installed version is refused although the feed is still
    // good.
    settings.running_version = "1.0";
    EXPECT_EQ(update_error_text(check_for_updates(settings, std::nullopt).error()),
              "the installed version is invalid: unexpected end of input while parsing minor version number");
}

TEST_F(UpdateOverTheWire, StagingVerifiesAndWritesTheReadyState) {
    const auto staged = stage_update(candidate(), staging_root, std::string("tok-2"), settings);
    ASSERT_TRUE(staged) << staged.error();
    // canonical needs an existing path, so it can run only after staging has created the folder.
    // The staged path is compared in this resolved form.
    const auto folder = std::filesystem::canonical(staging_root / "1.4.0-windows-x86_64");
    const std::string digest = sha256_hex(release.installer);
    EXPECT_EQ(staged->artifact_path, (folder / (digest + "-quillmark-setup-x64.msi")).string());
    EXPECT_EQ(read_file_bytes(staged->artifact_path), release.installer);
    const std::string ready = read_file_bytes(folder / "ready-v1.json");
    // Reading the file back must give the same value that staging returned, so a later start can
    // rely on the file alone.
    EXPECT_EQ(read_ready_state(ready), *staged);
    // The text itself is pinned too: two-space indent, this field order, and no newline after the
    // closing brace.
    EXPECT_TRUE(ready.starts_with("{\n  \"schema\": 1,\n  \"version\": \"1.4.0\",\n  \"key_id\": \"test-key\",\n"));
    EXPECT_TRUE(ready.ends_with("\"\n}"));
    // Two entries are the installer and the ready state; a leftover temporary file would make
    // three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
    // Both downloads asked for octet streams with the token and the staged release's version.
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Request 0 is the feed request made by candidate(), so the downloads are 1 and 2.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(requests[i]["accept"], "application/octet-stream");
        EXPECT_EQ(requests[i]["authorization"], "Bearer tok-2");
        EXPECT_EQ(requests[i]["user_agent"], "Quillmark/1.4.0");
    }
    // The verifier saw the installer and signer through its environment, and no secret.
    const std::string environment = read_file_bytes(programs.record("powershell.env"));
    // The newline closes the value, so a longer path that merely begins with the staged one does
    // not match.
    EXPECT_NE(environment.find("QUILLMARK_VERIFY_PATH=" + staged->artifact_path + "\n"), std::string::npos);
    EXPECT_NE(environment.find("QUILLMARK_EXPECTED_SIGNER=" + std::string(test_signer_thumbprint)), std::string::npos);

    // A second staging of the same release replaces the installer and the ready state.
    EXPECT_EQ(staging_error(), "staged");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

// The three altered bodies miss by the least possible amount: one byte more, one byte less, and
// one flipped bit at the same length. The last passes both size checks, so only the hash can catch
// it. The metadata route stays valid, so the failures come from the installer download.
TEST_F(UpdateOverTheWire, BadDownloadsLeaveNoInstaller) {
    const std::string stage_failed = "the update staging operation failed: ";
    const std::size_t size = release.installer.size();
    std::string tampered = release.installer;
    tampered[size / 2] ^= 1;
    const struct {
        std::string name;
        Json reply;
        std::string text;
    } cases[] = {
        {"too long", Json{{"status", 200}, {"body", release.installer + "x"}},
         stage_failed + "artifact exceeded its signed size while downloading"},
        {"too short", Json{{"status", 200}, {"body", release.installer.substr(1)}},
         stage_failed + "artifact ended at " + std::to_string(size - 1) + " bytes; signed metadata requires " +
             std::to_string(size)},
        {"tampered", Json{{"status", 200}, {"body", tampered}},
         "the update artifact hash did not match signed metadata"},
        {"refused", Json{{"status", 403}, {"body", ""}}, "the release service request failed: http status: 403"},
    };
    for (const auto& c : cases) {
        routes[installer_path()] = c.reply;
        service.set_routes(routes);
        EXPECT_EQ(staging_error(), c.text) << c.name;
        expect_nothing_staged();
    }
}

// The served body is the correct installer, so without the time limit this staging would succeed.
// The limit is cut to 1.5 seconds to keep the test short.
TEST_F(UpdateOverTheWire, ATricklingDownloadEndsAtTheTimeLimit) {
    settings.download_timeout = std::chrono::milliseconds(1500);
    routes[installer_path()] = Json{{"status", 200}, {"body", release.installer}, {"trickle", true}};
    service.set_routes(routes);
    const std::string text = staging_error();
    EXPECT_TRUE(text.starts_with("the update staging operation failed: ")) << text;
    expect_nothing_staged();
}

// Calls fetch_verified_update directly so that altered candidates can be passed in; staging_error
// would fetch a fresh one. The steps go from faults visible in the candidate, to a bad metadata
// reply, to assets that do not fit the signed metadata.
TEST_F(UpdateOverTheWire, MetadataIsCheckedBeforeTheInstallerIsFetched) {
    const auto key = *load_pinned_update_key(settings);
    auto offered = candidate();
    auto without = offered;
    without.metadata.reset();
    EXPECT_EQ(
        update_error_text(fetch_verified_update(without, staging_root, key, std::nullopt, settings).error()),
        "the signed update artifact is not eligible for installation: release is missing quillmark-update-v1.json");
    auto oversized = offered;
    // One byte over 65,536. The size stated in the feed is enough for a refusal, before a download
    // starts.
    oversized.metadata->size = 65'537;
    EXPECT_EQ(update_error_text(fetch_verified_update(oversized, staging_root, key, std::nullopt, settings).error()),
              "signed update metadata is invalid: release metadata asset is oversized");
    EXPECT_EQ(service.requests().size(), 1u);  // only the feed was asked

    // Here the stated size is fine but the reply is too long, so the limit must also hold for the
    // bytes that arrive.
    routes[metadata_path()] = Json{{"status", 200}, {"repeat", " "}, {"times", 65'537}};
    service.set_routes(routes);
    EXPECT_EQ(update_error_text(fetch_verified_update(offered, staging_root, key, std::nullopt, settings).error()),
              "the release service returned invalid data: response body exceeds 65536 bytes");
    // Two assets of the signed name and size.
    auto twice = offered;
    for (const auto& asset : offered.assets)
        if (asset.name == "quillmark-setup-x64.msi") twice.assets.push_back(asset);
    // Puts the valid metadata route back; otherwise the duplicate asset would never be reached.
    service.set_routes(release_routes(service, signer, release, (work / "served/installer.msi").string()));
    EXPECT_EQ(update_error_text(fetch_verified_update(twice, staging_root, key, std::nullopt, settings).error()),
              "the signed update artifact is not eligible for installation: release must contain exactly one asset "
              "matching the signed name and size");
    for (const auto& request : service.requests()) EXPECT_NE(request["path"], installer_path());
    EXPECT_FALSE(std::filesystem::exists(staging_root));

    // The check still works without a key id, so the error comes from staging.
    settings.update_key_id.clear();
    EXPECT_EQ(staging_error(),
              "this build has no pinned update verification key; automatic installation is unavailable");
}

// The worker functions are called directly on the test's thread, so their message must be waiting
// when they return and try_recv can fetch it without blocking. A second message from one of them
// would turn up at the next receive, where std::get throws on the wrong type, or at the final
// check.
TEST_F(UpdateOverTheWire, EachThreadSendsExactlyOneMessage) {
    auto [sender, receiver] = make_channel<UpdateWorkerMessage>(0);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    update_check_thread(sender, settings, stop);
    auto checked = receiver.try_recv();
    ASSERT_TRUE(checked);
    // This refers into checked, which must stay alive until the candidate has been copied out for
    // staging.
    const auto& outcome = std::get<CheckFinished>(*checked).result;
    ASSERT_TRUE(outcome);
    update_staging_thread(sender, *outcome->candidate, staging_root, settings, stop);
    auto staging = receiver.try_recv();
    ASSERT_TRUE(staging);
    const auto& staged = std::get<StagingFinished>(*staging);
    ASSERT_TRUE(staged.result) << staged.result.error();
    EXPECT_EQ(staged.candidate.tag, "v1.4.0");
    // The last user of the channel takes the sender itself. Inspection must run after staging,
    // because it finds the update through what staging left under staging_root.
    staged_update_inspection_thread(std::move(sender), staging_root, settings);
    auto inspected = receiver.try_recv();
    ASSERT_TRUE(inspected);
    EXPECT_EQ(std::get<StagedUpdate>(std::get<InspectionFinished>(*inspected).outcome), *staged.result);
    EXPECT_FALSE(receiver.try_recv());
}

}  // namespace
}  // namespace quillmark
