// The release feed without the network: the strict reader, the token rule, tags, asset scores,
// the link and release-page checks (scheme, host, port and path) and the choice of candidate.
#include "quillmark/updates/release_feed.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmark {
namespace {

using Json = nlohmann::json;

// The expected host, port and repository path, kept apart so that each can be checked separately.
// A link without a port is held to 443.
const ReleaseLocation location{"releases.example", 443, "/owner/quillmark"};

// The tag in the path is "v1" whatever release the asset is put in. The link check looks at the
// repository's download path and does not compare the tag, so such links are accepted for
// quillmark-v1.2.0 too.
std::string download(const std::string& name) {
    return "https://releases.example/owner/quillmark/releases/download/v1/" + name;
}

// The name is null, so a candidate built from this takes its tag as title unless a test sets a
// name.
Json release_json(const std::string& tag, Json assets = Json::array(), bool prerelease = false, bool draft = false) {
    return Json{{"tag_name", tag},
                {"name", nullptr},
                {"html_url", "https://releases.example/owner/quillmark/releases/tag/" + tag},
                {"body", "notes"},
                {"draft", draft},
                {"prerelease", prerelease},
                {"assets", std::move(assets)}};
}

// No feed address or key is set: choose_update is handed the feed's text directly and needs
// neither here.
UpdateSettings example_settings(std::string running = "0.1.0") {
    UpdateSettings settings;
    settings.running_version = std::move(running);
    settings.release_host = "releases.example";
    settings.release_repository_path = "/owner/quillmark";
    return settings;
}

TEST(ReleaseFeed, TheReaderRefusesWhatIsNotAStrictFeed) {
    const struct {
        std::string text;
        std::string message_start;
    } cases[] = {
        {"not json", "invalid literal at line 1 column 2"},
        {R"({"tag_name":"v1"})", "invalid type: map, expected a sequence"},
        {R"([{"tag_name":"v1","tag_name":"v2","html_url":"h","draft":false,"prerelease":false}])",
         "duplicate field `tag_name`"},
        {R"([{"tag_name":"v1","html_url":"h","draft":false,"prerelease":false,"assets":[{"name":"a","browser_download_url":"u","size":2.0}]}])",
         "invalid type: floating point `2.0`, expected u64"},
        {R"([{"html_url":"h","draft":false,"prerelease":false}])", "missing field `tag_name`"},
        {R"([{"tag_name":"v1","html_url":"h","draft":"no","prerelease":false}])",
         "invalid type: string \"no\", expected a boolean"},
    };
    // Beginnings are compared because a message may go on after the part that matters, for example
    // with the position in the text.
    for (const auto& c : cases) {
        const auto feed = read_release_feed(c.text);
        ASSERT_FALSE(feed) << c.text;
        EXPECT_TRUE(feed.error().starts_with(c.message_start)) << c.text << " -> " << feed.error();
    }
    // Strictness covers syntax, duplicates, types and required fields. An unknown member is
    // ignored, a null name is accepted, and missing assets read as an empty list.
    const auto lenient = read_release_feed(
        R"([{"tag_name":"v1","html_url":"h","draft":false,"prerelease":false,"other":{"x":[1]},"name":null}])");
    ASSERT_TRUE(lenient) << lenient.error();
    EXPECT_TRUE((*lenient)[0].assets.empty());
}

TEST(ReleaseFeed, TheTokenIsTrimmedPrintableAndBounded) {
    // No token is a valid state and gives an empty optional, whereas a token that is present but
    // blank is refused below.
    EXPECT_EQ(*validate_update_token(std::nullopt), std::nullopt);
    // Blanks are removed at the ends only; the one inside "ghp_abc 1" is printable and stays.
    EXPECT_EQ(*validate_update_token(std::string("  ghp_abc 1  ")), std::optional<std::string>("ghp_abc 1"));
    // 2048 characters is the longest token accepted; the list below holds one of 2049.
    EXPECT_TRUE(validate_update_token(std::string(2048, 't')));
    // In turn: empty, blank once trimmed, one character too long, a control character, and bytes
    // outside ASCII.
    for (const std::string& bad : {std::string(""), std::string("   "), std::string(2049, 't'), std::string("a\x01b"),
                                   std::string("caf\xC3\xA9")}) {
        const auto token = validate_update_token(bad);
        ASSERT_FALSE(token);
        // Each refusal gives the same text, which does not repeat the token's value.
        EXPECT_EQ(update_error_text(token.error()), "QUILLMARK_UPDATE_TOKEN is not a valid HTTP authorization token");
    }
}

TEST(ReleaseFeed, TagsNameTheirVersion) {
    // Blanks around a tag are ignored, but the case of its prefix matters: "Quillmark-" is known
    // while "QUILLMARK-" and "V" are not. A doubled "vv" is refused as well.
    const struct {
        const char* tag;
        const char* version;  // null: not offered
    } cases[] = {
        {"quillmark-v0.2.0", "0.2.0"}, {"Quillmark-0.2.0", "0.2.0"}, {"  v0.2.0 ", "0.2.0"}, {"1.2.3", "1.2.3"},
        {"QUILLMARK-0.2.0", nullptr},  {"release-0.2.0", nullptr},   {"V1.2.3", nullptr},    {"vv1.2.3", nullptr}};
    for (const auto& c : cases) {
        const auto version = version_from_tag(c.tag);
        if (c.version == nullptr) {
            EXPECT_FALSE(version) << c.tag;
        } else {
            ASSERT_TRUE(version) << c.tag;
            EXPECT_EQ(version_text(*version), c.version);
        }
    }
}

TEST(ReleaseFeed, AssetsAreScoredForThePlatform) {
    // The score depends on the kind of file and on the architecture in its name. For
    // windows/x86_64 an MSI that names x64 gets 100 and one that names none gets 90, while one for
    // arm64 is not offered at all. A disk image gets 100 on macOS even without an architecture in
    // its name. Letter case does not matter.
    const struct {
        const char* platform;
        const char* architecture;
        const char* name;
        int score;  // -1: nothing
    } cases[] = {
        {"windows", "x86_64", "app-x64.msi", 100},
        {"windows", "x86_64", "app.msi", 90},
        {"windows", "x86_64", "app-setup.exe", 80},
        {"windows", "x86_64", "app-portable.zip", 60},
        {"windows", "x86_64", "app-arm64.msi", -1},
        {"windows", "x86_64", "APP-AMD64.MSI", 100},
        {"windows", "x86_64", "app-universal.zip", 70},
        {"windows", "x86_64", "app.dmg", -1},
        {"macos", "aarch64", "app-arm64.dmg", 100},
        {"macos", "aarch64", "app.pkg", 85},
        {"macos", "aarch64", "app-x64.pkg", -1},
        {"macos", "riscv", "app.dmg", 100},
        {"linux", "x86_64", "app.zip", -1},
    };
    for (const auto& c : cases) {
        // The link is a valid one built from the name, so a missing score is down to the name and
        // platform alone.
        const auto scored = score_release_asset(location, c.platform, c.architecture, {c.name, download(c.name), 5});
        if (c.score < 0) {
            EXPECT_FALSE(scored) << c.name;
        } else {
            ASSERT_TRUE(scored) << c.name;
            EXPECT_EQ(scored->score, c.score) << c.name;
        }
    }
    // By its name app.msi would score 90; it is the link that rules it out.
    EXPECT_FALSE(score_release_asset(location, "windows", "x86_64", {"app.msi", "http://releases.example/x", 5}));
}

TEST(ReleaseFeed, LinksStayOnTheReleaseHostPortAndRepository) {
    // A link is returned in normal form, not as it was given: the host becomes lower case, while
    // an explicit :443 stays. The path is compared with its case, so "Owner" is another
    // repository. A release page is no download, and a relative address is refused.
    const struct {
        const char* address;
        const char* normal;  // null: refused
    } cases[] = {
        {"https://releases.example/owner/quillmark/releases/download/v1/a.msi",
         "https://releases.example/owner/quillmark/releases/download/v1/a.msi"},
        {"https://RELEASES.example/owner/quillmark/releases/download/v1/a.msi",
         "https://releases.example/owner/quillmark/releases/download/v1/a.msi"},
        {"https://releases.example:443/owner/quillmark/releases/download/v1/a.msi",
         "https://releases.example:443/owner/quillmark/releases/download/v1/a.msi"},
        {"http://releases.example/owner/quillmark/releases/download/v1/a.msi", nullptr},
        {"https://evil.example/owner/quillmark/releases/download/v1/a.msi", nullptr},
        {"https://releases.example:8443/owner/quillmark/releases/download/v1/a.msi", nullptr},
        {"https://releases.example/other/quillmark/releases/download/v1/a.msi", nullptr},
        {"https://releases.example/Owner/quillmark/releases/download/v1/a.msi", nullptr},
        {"https://releases.example/owner/quillmark/releases/tag/v1", nullptr},
        {"/owner/quillmark/releases/download/v1/a.msi", nullptr},
    };
    for (const auto& c : cases) {
        const auto link = asset_download_link(location, c.address);
        if (c.normal == nullptr) {
            EXPECT_FALSE(link) << c.address;
        } else {
            ASSERT_TRUE(link) << c.address;
            EXPECT_EQ(*link, c.normal);
        }
    }
}

TEST(ReleaseFeed, AReleaseBecomesACandidate) {
    // The release goes through the reader, so the candidate is built from the same structure that
    // a real feed would give.
    auto feed = read_release_feed(
        Json::array(
            {release_json(
                "quillmark-v1.2.0",
                Json::array({Json{{"name", "quillmark-update-v1.json"},
                                  {"browser_download_url", download("quillmark-update-v1.json")},
                                  {"size", 10}},
                             Json{{"name", "quillmark-update-v1-windows-x86_64.json"},
                                  {"browser_download_url", download("m.json")},
                                  {"size", 11}},
                             Json{{"name", "app.msi"}, {"browser_download_url", download("app.msi")}, {"size", 1}},
                             Json{{"name", "app-x64.msi"},
                                  {"browser_download_url", "https://evil.example/x/app-x64.msi"},
                                  {"size", 2}},
                             Json{{"name", "app.exe"}, {"browser_download_url", download("app.exe")}, {"size", 3}}}))})
            .dump());
    ASSERT_TRUE(feed);
    const auto candidate = release_from_api(location, "windows", "x86_64", (*feed)[0]);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->title, "quillmark-v1.2.0");
    // The metadata named for this platform is preferred to the general one, although that comes
    // first in the list. It is recognised by the asset's name, since its link ends in m.json.
    EXPECT_EQ(candidate->metadata->name, "quillmark-update-v1-windows-x86_64.json");
    EXPECT_EQ(candidate->package->asset.name, "app.msi");  // the foreign x64 link is never the package
    // Five assets went in. The one with the foreign link is dropped from the list, and the release
    // itself is still offered.
    EXPECT_EQ(candidate->assets.size(), 4u);
    EXPECT_EQ(version_text(candidate->version), "1.2.0");

    // Changing a copy of a release that was just accepted leaves the page address as the sole
    // reason for a refusal.
    ApiRelease release = (*feed)[0];
    release.html_url = "https://releases.example:444/owner/quillmark/releases/tag/v1";
    EXPECT_FALSE(release_from_api(location, "windows", "x86_64", release));
    // Host and port are right here, but the path is not that of a release page.
    release.html_url = "https://releases.example/owner/quillmark/tags";
    EXPECT_FALSE(release_from_api(location, "windows", "x86_64", release));
}

TEST(ReleaseFeed, AssetLimitNotesAndTitle) {
    // With no package and no metadata among its assets, a release can still become a candidate.
    ApiRelease release{
        "v2.0.0", "  ", "https://releases.example/owner/quillmark/releases/tag/v2", std::nullopt, std::nullopt, false,
        false,    {}};
    // 128 assets are the most a release may list. With one more the whole release is refused; the
    // list is not cut short.
    release.assets.assign(128, ApiAsset{"x.txt", download("x.txt"), 1});
    EXPECT_TRUE(release_from_api(location, "windows", "x86_64", release));
    release.assets.emplace_back(ApiAsset{"x.txt", download("x.txt"), 1});
    EXPECT_FALSE(release_from_api(location, "windows", "x86_64", release));
    // The list is emptied so that the asset limit does not refuse the releases checked below.
    release.assets.clear();

    // The last character takes two bytes in UTF-8, so this is 4000 characters in 4001 bytes. It
    // passes uncut, which shows that the limit counts characters and not bytes.
    const std::string four_thousand = std::string(3'999, 'n') + "\u00e9";
    // The blanks around the notes are trimmed before the length is measured, so they do not use up
    // the limit.
    release.body = "\n  " + four_thousand + "  \n";
    auto candidate = release_from_api(location, "windows", "x86_64", release);
    EXPECT_EQ(candidate->notes, four_thousand);
    EXPECT_EQ(candidate->title, "v2.0.0");  // a blank name counts as absent
    // At 4001 characters the notes are cut to the first 4000 and an ellipsis is added, which makes
    // the result one character longer than the limit.
    release.body = four_thousand + "x";
    candidate = release_from_api(location, "windows", "x86_64", release);
    EXPECT_EQ(candidate->notes, four_thousand + "\u2026");
    // Blanks decide only whether a name counts as present; a name that does is kept with its
    // spaces.
    release.name = " Named ";
    EXPECT_EQ(release_from_api(location, "windows", "x86_64", release)->title, " Named ");
}

TEST(ReleaseFeed, TheHighestOfferedVersionIsChosen) {
    // The running version goes in twice, as text in the settings and in parsed form, and the two
    // must agree.
    const auto choose = [](const std::string& running, const Json& feed) {
        const auto settings = example_settings(running);
        return choose_update(settings, *parse_semantic_version(running), feed.dump());
    };
    // An empty feed is valid and means up to date, with no candidate to show.
    auto outcome = choose("0.1.0", Json::array());
    EXPECT_TRUE(outcome->up_to_date);
    EXPECT_FALSE(outcome->candidate);

    // A newer pre-release is offered only to a pre-release build.
    const Json pre = Json::array({release_json("v0.2.0-beta.1", Json::array(), true), release_json("v0.1.0")});
    outcome = choose("0.1.0", pre);
    EXPECT_TRUE(outcome->up_to_date);
    // The best release is reported even when it is no newer than the running version, so a
    // candidate alone does not mean that there is an update; up_to_date decides.
    EXPECT_EQ(outcome->candidate->tag, "v0.1.0");
    outcome = choose("0.1.0-alpha.218", pre);
    EXPECT_FALSE(outcome->up_to_date);
    EXPECT_EQ(outcome->candidate->tag, "v0.2.0-beta.1");

    // Drafts and unreadable tags are skipped; of equal versions the later one wins.
    Json same = Json::array({release_json("v0.3.0"), release_json("quillmark-v0.3.0"),
                             release_json("v9.0.0", Json::array(), false, true), release_json("release-9.0.0"),
                             release_json("v0.2.5")});
    // The first two tags name the same version, and the title tells which was chosen. If the draft
    // or the unreadable tag were counted, 9.0.0 would win instead.
    same[1]["name"] = "later";
    outcome = choose("0.1.0", same);
    EXPECT_FALSE(outcome->up_to_date);
    EXPECT_EQ(outcome->candidate->title, "later");

    // An object in place of the list makes the reader fail, and its message is passed on behind a
    // fixed beginning.
    const auto invalid = choose("0.1.0", Json::object());
    ASSERT_FALSE(invalid);
    EXPECT_TRUE(update_error_text(invalid.error()).starts_with("the release service returned invalid data: "));
}

}  // namespace
}  // namespace quillmark
