/*
 * Fetches the release feed, reads it as JSON and picks the newest version that suits the running
 * program, its platform and its architecture. check_for_updates validates the settings and token,
 * makes the request and passes the body to choose_update, which turns each eligible release into a
 * candidate through release_from_api. Links taken from the feed go through link_under, so a
 * candidate holds just those on the configured host and below the repository path. Bad links on
 * assets drop the asset, while a bad release page or tag drops the whole release.
 */
#include "quillmark/updates/release_feed.hpp"

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_forms.hpp"

namespace quillmark::json {

// All three fields are required, because a link without a name or size could be neither scored nor
// turned into a ReleaseAssetLink.
template <>
struct RecordFields<ApiAsset> {
    static constexpr std::string_view name = "ApiAsset";
    static constexpr auto fields =
        std::make_tuple(field("name", &ApiAsset::name).make_required(),
                        field("browser_download_url", &ApiAsset::browser_download_url).make_required(),
                        field("size", &ApiAsset::size).make_required());
};

// draft and prerelease are required since choose_update filters on them. The fields left optional
// have a fallback in release_from_api or are passed on as they are: a missing name gives way to
// the tag, and a missing body to empty notes.
template <>
struct RecordFields<ApiRelease> {
    static constexpr std::string_view name = "ApiRelease";
    static constexpr auto fields = std::make_tuple(
        field("tag_name", &ApiRelease::tag_name).make_required(), field("name", &ApiRelease::name),
        field("html_url", &ApiRelease::html_url).make_required(), field("body", &ApiRelease::body),
        field("published_at", &ApiRelease::published_at), field("draft", &ApiRelease::draft).make_required(),
        field("prerelease", &ApiRelease::prerelease).make_required(), field("assets", &ApiRelease::assets));
};

}  // namespace quillmark::json

namespace quillmark {

namespace {

// An absolute https address on the release host (port included) whose path starts with `prefix`.
std::optional<std::string> link_under(const ReleaseLocation& location, std::string_view address,
                                      std::string_view suffix) {
    // Comparing parsed parts rather than text keeps out look-alikes such as a host that merely
    // begins with the right name.
    const auto parsed = parse_absolute_url(address);
    if (!parsed || parsed->scheme != "https" || parsed->host != location.host || parsed->port != location.port)
        return std::nullopt;
    // The suffixes passed in end with a slash, so a sibling such as /releases/download-old/ does
    // not match /releases/download/.
    const std::string prefix = location.repository_path + std::string(suffix);
    if (!parsed->path.starts_with(prefix)) return std::nullopt;
    // Callers get the normalised address that was checked, not the text from the feed.
    return parsed->normal;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (const auto word : words)
        if (text.find(word) != std::string_view::npos) return true;
    return false;
}

}  // namespace

ReleaseLocation release_location(const UpdateSettings& settings) {
    ReleaseLocation location;
    location.repository_path = settings.release_repository_path;
    // The host setting goes through the same parser as the links, so both sides of the comparison
    // in link_under have the same form, and the setting may carry a port. If it does not parse,
    // host and port keep their initial values.
    if (const auto parsed = parse_absolute_url("https://" + settings.release_host + "/")) {
        location.host = parsed->host;
        location.port = parsed->port;
    }
    return location;
}

std::expected<std::optional<std::string>, UpdateError> validate_update_token(const std::optional<std::string>& value) {
    // No token is a valid case and gives an empty optional inside a successful result. A token
    // that is present but blank is an error instead.
    if (!value) return std::optional<std::string>();
    const std::string_view trimmed = trim_unicode(*value);
    // The limit is in bytes and applies after trimming, so surrounding white space does not count
    // against it.
    if (trimmed.empty() || trimmed.size() > update_token_byte_limit)
        return std::unexpected(update_error(UpdateError::Kind::InvalidUpdateToken));
    for (const char c : trimmed) {
        const auto byte = static_cast<unsigned char>(c);
        // Just printable ASCII passes, which keeps line breaks and other control characters out of
        // the Authorization header built from this value.
        if (byte < 32 || byte > 126) return std::unexpected(update_error(UpdateError::Kind::InvalidUpdateToken));
    }
    return std::optional<std::string>(std::string(trimmed));
}

std::expected<std::vector<ApiRelease>, std::string> read_release_feed(std::string_view text) {
    return json::read_json_text<std::vector<ApiRelease>>(text);
}

std::optional<std::string> asset_download_link(const ReleaseLocation& location, std::string_view address) {
    return link_under(location, address, "/releases/download/");
}

std::vector<ReleaseAssetLink> accepted_release_assets(const ReleaseLocation& location,
                                                      const std::vector<ApiAsset>& assets) {
    std::vector<ReleaseAssetLink> links;
    for (const auto& asset : assets) {
        // An asset with a refused link is left out, and the rest keep their feed order.
        if (auto link = asset_download_link(location, asset.browser_download_url))
            links.push_back({asset.name, std::move(*link), asset.size});
    }
    return links;
}

std::optional<ScoredReleaseAsset> score_release_asset(const ReleaseLocation& location, std::string_view platform,
                                                      std::string_view architecture, const ApiAsset& asset) {
    // Names are matched in lower case, so Setup.MSI counts as an .msi file.
    const std::string name = ascii_lower(asset.name);
    std::uint16_t score = 0;
    if (platform == "windows") {
        // The file type sets the base score and a matching architecture adds 10. For windows on
        // x86_64, app-x64.msi scores 100, app.msi 90, app-x64.exe also 90 and app-x64.zip 70,
        // while app-arm64.msi is refused.
        score = name.ends_with(".msi") ? 90 : name.ends_with(".exe") ? 80 : name.ends_with(".zip") ? 60 : 0;
    } else if (platform == "macos") {
        score = name.ends_with(".dmg") ? 90 : name.ends_with(".pkg") ? 85 : name.ends_with(".zip") ? 60 : 0;
    }
    // Unsuitable file types end here, and so does every asset on a platform other than windows or
    // macos.
    if (score == 0) return std::nullopt;
    // Tells a name that states some architecture from one that states none. A name without any
    // stays usable but gets no bonus.
    const bool any_architecture = contains_any(name, {"x64", "x86_64", "amd64", "arm64", "aarch64"});
    if (architecture == "x86_64") {
        // The wanted words are tested before the refusal, so a name that lists both architectures
        // is accepted on either.
        if (contains_any(name, {"x64", "x86_64", "amd64", "universal"}))
            score += 10;
        else if (any_architecture)
            return std::nullopt;
    } else if (architecture == "aarch64") {
        if (contains_any(name, {"arm64", "aarch64", "universal"}))
            score += 10;
        else if (any_architecture)
            return std::nullopt;
    } else {
        // For any other architecture the name is not checked, and all packages get the same bonus.
        score += 10;
    }
    auto link = asset_download_link(location, asset.browser_download_url);
    if (!link) return std::nullopt;
    return ScoredReleaseAsset{{asset.name, std::move(*link), asset.size}, score};
}

std::optional<SemanticVersion> version_from_tag(std::string_view tag) {
    // Accepts forms such as quillmark-v1.2.3, Quillmark-1.2.3 and v1.2.3, all read as 1.2.3. One
    // product prefix of 10 characters and one lower-case v are removed, in that order; V1.2.3 is
    // refused by the parser.
    tag = trim_unicode(tag);
    if (tag.starts_with("quillmark-"))
        tag.remove_prefix(10);
    else if (tag.starts_with("Quillmark-"))
        tag.remove_prefix(10);
    if (tag.starts_with("v")) tag.remove_prefix(1);
    auto version = parse_semantic_version(tag);
    if (!version) return std::nullopt;
    return *version;
}

std::optional<UpdateCandidate> release_from_api(const ReleaseLocation& location, std::string_view platform,
                                                std::string_view architecture, const ApiRelease& release) {
    // A release with too many assets is refused whole, which bounds the loops below.
    if (release.assets.size() > release_asset_limit) return std::nullopt;
    auto version = version_from_tag(release.tag_name);
    if (!version) return std::nullopt;
    UpdateCandidate candidate;
    candidate.version = std::move(*version);
    // The metadata file for this platform and architecture is preferred, and the general one is
    // looked for just when no asset has the specific name. Names must match exactly, including
    // case.
    const std::string specific = fmt::format("quillmark-update-v1-{}-{}.json", platform, architecture);
    const ApiAsset* metadata = nullptr;
    for (const auto& asset : release.assets)
        if (asset.name == specific) {
            metadata = &asset;
            break;
        }
    if (metadata == nullptr)
        for (const auto& asset : release.assets)
            if (asset.name == "quillmark-update-v1.json") {
                metadata = &asset;
                break;
            }
    if (metadata != nullptr) {
        // Metadata is optional: when its link is refused the candidate goes on without it.
        if (auto link = asset_download_link(location, metadata->browser_download_url))
            candidate.metadata = ReleaseAssetLink{metadata->name, std::move(*link), metadata->size};
    }
    for (const auto& asset : release.assets) {
        auto scored = score_release_asset(location, platform, architecture, asset);
        // With >= the later of two equally scored assets wins. A release with no fitting package
        // still becomes a candidate, with package left empty.
        if (scored && (!candidate.package || scored->score >= candidate.package->score))
            candidate.package = std::move(scored);
    }
    candidate.assets = accepted_release_assets(location, release.assets);
    candidate.tag = release.tag_name;
    // A name made of white space counts as missing, so the title falls back to the tag.
    candidate.title = release.name && !trim_unicode(*release.name).empty() ? *release.name : release.tag_name;
    // notes is a view into this string, so body must stay alive until the notes have been copied
    // into the candidate.
    const std::string body = release.body.value_or("");
    const std::string_view notes = trim_unicode(body);
    // The limit counts Unicode scalars, not bytes, so the cut cannot fall inside a UTF-8 sequence.
    // The ellipsis is added after the cut.
    if (utf8_scalar_count(notes) > release_notes_limit)
        candidate.notes = std::string(cut_to_scalars(notes, release_notes_limit)) + "\u2026";
    else
        candidate.notes = std::string(notes);
    auto page = link_under(location, release.html_url, "/releases/");
    if (!page) return std::nullopt;
    candidate.release_page = std::move(*page);
    candidate.published_at = release.published_at;
    candidate.prerelease = release.prerelease;
    return candidate;
}

std::expected<UpdateCheckOutcome, UpdateError> choose_update(const UpdateSettings& settings,
                                                             const SemanticVersion& running,
                                                             std::string_view feed_body) {
    auto releases = read_release_feed(feed_body);
    if (!releases) return std::unexpected(update_error(UpdateError::Kind::InvalidReleaseData, releases.error()));
    const ReleaseLocation location = release_location(settings);
    std::optional<UpdateCandidate> best;
    for (const auto& release : *releases) {
        if (release.draft) continue;
        // A running final version skips releases marked as prerelease. A running pre-release such
        // as 1.3.0-beta.1 considers both kinds.
        if (running.pre.empty() && release.prerelease) continue;
        auto candidate = release_from_api(location, update_platform_word, update_architecture_word, release);
        if (!candidate) continue;
        // The highest version wins whatever the feed order; of two equal versions the later entry
        // is kept.
        if (!best || !(candidate->version < best->version)) best = std::move(candidate);
    }
    UpdateCheckOutcome outcome;
    if (best) {
        // The candidate is returned even when it is not newer, so callers have to look at
        // up_to_date before offering it. With no candidate the outcome keeps its default values.
        outcome.up_to_date = best->version <= running;
        outcome.candidate = std::move(best);
    }
    return outcome;
}

std::string http_error_text(const HttpsError& error) { return error.message; }

HttpsClient update_http_client(const UpdateSettings& settings, std::chrono::milliseconds timeout,
                               std::string_view version, const std::atomic<bool>* stop) {
    HttpsClientOptions options;
    options.timeout = timeout;
    options.max_redirects = 3;
    options.user_agent = "Quillmark/" + std::string(version);
    options.ca_file = settings.ca_file;
    // The flag is passed on as a pointer, so it must outlive the client's use of it.
    options.stop = stop;
    return HttpsClient(std::move(options));
}

std::expected<UpdateCheckOutcome, UpdateError> check_for_updates(const UpdateSettings& settings,
                                                                 const std::optional<std::string>& token,
                                                                 const std::atomic<bool>* stop) {
    // The version, token and feed address are checked before any request is made, so a bad setting
    // is reported without network traffic.
    auto running = parse_semantic_version(settings.running_version);
    if (!running) return std::unexpected(update_error(UpdateError::Kind::InvalidInstalledVersion, running.error()));
    auto valid_token = validate_update_token(token);
    if (!valid_token) return std::unexpected(valid_token.error());
    if (settings.release_feed_url.empty())
        return std::unexpected(
            update_error(UpdateError::Kind::ReleaseRequestFailed, "this build has no release feed address"));
    const HttpsClient client = update_http_client(settings, settings.check_timeout, version_text(*running), stop);
    HttpsRequest request;
    request.url = settings.release_feed_url;
    request.headers = {{"Accept", "application/vnd.github+json"}, {"X-GitHub-Api-Version", "2022-11-28"}};
    // valid_token holds an optional within an expected: one * reaches the optional, the second the
    // token text. Without a token no authorization is set.
    if (*valid_token) request.authorization = "Bearer " + **valid_token;
    auto body = client.fetch(request, release_feed_byte_limit);
    if (!body) {
        const HttpsError& error = body.error();
        // A failure while reading the body is reported as bad release data; failures in other
        // phases count as a failed request.
        if (error.phase == HttpsError::Phase::body)
            return std::unexpected(update_error(UpdateError::Kind::InvalidReleaseData, http_error_text(error)));
        // GitHub answers 404 instead of 401 or 403 for a private repository it will not reveal, so
        // without a token this status gets a message that names the missing variable.
        if (!*valid_token && error.kind == HttpsError::Kind::status && error.status == 404)
            return std::unexpected(update_error(UpdateError::Kind::ReleaseRequestFailed,
                                                "the private release feed requires QUILLMARK_UPDATE_TOKEN"));
        return std::unexpected(update_error(UpdateError::Kind::ReleaseRequestFailed, http_error_text(error)));
    }
    // Checked before the JSON is read, so text taken from the feed is valid UTF-8 when notes are
    // counted and cut by scalars.
    if (!is_valid_utf8(*body))
        return std::unexpected(update_error(UpdateError::Kind::InvalidReleaseData, "response body is not valid UTF-8"));
    return choose_update(settings, *running, *body);
}

}  // namespace quillmark
