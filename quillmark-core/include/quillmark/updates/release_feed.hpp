// The update check: the release feed read strictly (at most 1 MiB, 128 assets a release), each
// offered release turned into an `UpdateCandidate` for this platform, the highest version kept,
// and whether the running build is up to date. Links that leave the release host, its port or
// the product's repository path are never offered. Pure functions plus one blocking request;
// safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/net/https_client.hpp"
#include "quillmark/updates/semantic_version.hpp"
#include "quillmark/updates/update_error.hpp"
#include "quillmark/updates/update_settings.hpp"

namespace quillmark {

inline constexpr std::size_t release_feed_byte_limit = 1'048'576;
inline constexpr std::size_t release_asset_limit = 128;
inline constexpr std::size_t release_notes_limit = 4'000;
inline constexpr std::size_t update_token_byte_limit = 2'048;

struct ApiAsset {
    std::string name;
    std::string browser_download_url;
    std::uint64_t size = 0;
};

struct ApiRelease {
    std::string tag_name;
    std::optional<std::string> name;
    std::string html_url;
    std::optional<std::string> body;
    std::optional<std::string> published_at;
    bool draft = false;
    bool prerelease = false;
    std::vector<ApiAsset> assets;
};

struct ReleaseAssetLink {
    std::string name;
    std::string download_url;  // normal form
    std::uint64_t size = 0;
    friend bool operator==(const ReleaseAssetLink&, const ReleaseAssetLink&) = default;
};

struct ScoredReleaseAsset {
    ReleaseAssetLink asset;
    std::uint16_t score = 0;
    friend bool operator==(const ScoredReleaseAsset&, const ScoredReleaseAsset&) = default;
};

struct UpdateCandidate {
    std::string tag;
    std::string title;
    std::string release_page;
    std::string notes;
    std::vector<ReleaseAssetLink> assets;
    std::optional<std::string> published_at;
    std::optional<ScoredReleaseAsset> package;
    std::optional<ReleaseAssetLink> metadata;
    SemanticVersion version;
    bool prerelease = false;
    friend bool operator==(const UpdateCandidate&, const UpdateCandidate&) = default;
};

struct UpdateCheckOutcome {
    bool up_to_date = true;
    std::optional<UpdateCandidate> candidate;
};

// Where a release's links must point: host (with its port) and repository path.
struct ReleaseLocation {
    std::string host;
    unsigned port = 443;
    std::string repository_path;
};
[[nodiscard]] ReleaseLocation release_location(const UpdateSettings& settings);

// No token, a token (trimmed), or InvalidUpdateToken.
[[nodiscard]] std::expected<std::optional<std::string>, UpdateError> validate_update_token(
    const std::optional<std::string>& value);

// The feed's JSON array, strictly (duplicates, wrong types and widths refused); the reader's message.
[[nodiscard]] std::expected<std::vector<ApiRelease>, std::string> read_release_feed(std::string_view text);

[[nodiscard]] std::optional<std::string> asset_download_link(const ReleaseLocation& location, std::string_view address);
[[nodiscard]] std::vector<ReleaseAssetLink> accepted_release_assets(const ReleaseLocation& location,
                                                                    const std::vector<ApiAsset>& assets);
[[nodiscard]] std::optional<ScoredReleaseAsset> score_release_asset(const ReleaseLocation& location,
                                                                    std::string_view platform,
                                                                    std::string_view architecture,
                                                                    const ApiAsset& asset);
// The version a tag names: "quillmark-" or "Quillmark-", then "v", are dropped first.
[[nodiscard]] std::optional<SemanticVersion> version_from_tag(std::string_view tag);
[[nodiscard]] std::optional<UpdateCandidate> release_from_api(const ReleaseLocation& location,
                                                              std::string_view platform, std::string_view architecture,
                                                              const ApiRelease& release);

// Steps after the body was read: parse, filter, choose; `running` is the running version.
[[nodiscard]] std::expected<UpdateCheckOutcome, UpdateError> choose_update(const UpdateSettings& settings,
                                                                           const SemanticVersion& running,
                                                                           std::string_view feed_body);

// The whole check; `token` is the environment's value, not yet validated. `stop` aborts the request.
[[nodiscard]] std::expected<UpdateCheckOutcome, UpdateError> check_for_updates(const UpdateSettings& settings,
                                                                               const std::optional<std::string>& token,
                                                                               const std::atomic<bool>* stop = nullptr);

// The client's own description of a failed request.
[[nodiscard]] std::string http_error_text(const HttpsError& error);

// The client every update request uses: https only, ≤ 3 redirects, User-Agent "Quillmark/" + version.
[[nodiscard]] HttpsClient update_http_client(const UpdateSettings& settings, std::chrono::milliseconds timeout,
                                             std::string_view version, const std::atomic<bool>* stop);

}  // namespace quillmark
