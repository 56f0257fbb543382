// The one HTTPS client of the program: blocking requests over a fresh libcurl handle each, HTTPS
// only, TLS always verified, redirects followed by this unit (never by libcurl) up to the
// request's limit and only to https addresses, the Authorization header never carried to a
// redirect target, one time limit for the whole exchange (redirects and body included), error
// statuses kept as "http status: N", and a body that is either collected up to a limit or
// streamed to the caller piece by piece. A stop flag aborts a transfer at libcurl's next
// progress call. Thread-safe: every request owns its handle.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {

struct HttpsClientOptions {
    std::chrono::milliseconds timeout{15'000};  // the whole exchange, every redirect and the body
    unsigned max_redirects = 0;                 // a redirect beyond it is an error
    std::string user_agent;
    std::optional<std::filesystem::path> ca_file;  // none: the system's trust store
    const std::atomic<bool>* stop = nullptr;       // set: the transfer is aborted
};

struct HttpsRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent to the first address only; a redirect target never sees it.
    std::optional<std::string> authorization;
    std::optional<std::string> post_body;  // a POST with this body, else a GET
};

// The description of a host that cannot be found or reached while no network interface is up.
inline constexpr std::string_view offline_error_text = "this computer is offline (no network connection)";

struct HttpsError {
    enum class Phase : std::uint8_t {
        request,  // nothing of a successful reply had arrived: connection, TLS, status, redirect
        body,     // the reply's status was a success and its body failed
    };
    enum class Kind : std::uint8_t { transfer, status, redirect, too_large, cancelled, sink };
    Phase phase = Phase::request;
    Kind kind = Kind::transfer;
    long status = 0;      // the reply's status for `status`
    std::string message;  // the client's own description, e.g. "http status: 404"
};

// Where a streamed body goes. `reply` runs once the final successful reply's headers arrived,
// before any body byte; `data` once per piece. An error text from either aborts the transfer
// with Kind::sink and that text.
struct HttpsBodySink {
    std::function<std::expected<void, std::string>()> reply;
    std::function<std::expected<void, std::string>(std::string_view piece)> data;
};

class HttpsClient {
public:
    explicit HttpsClient(HttpsClientOptions options) : options_(std::move(options)) {}

    // The body of a successful reply, refused with Kind::too_large once it passes `byte_limit`.
    [[nodiscard]] std::expected<std::string, HttpsError> fetch(const HttpsRequest& request,
                                                               std::size_t byte_limit) const;

    // Streams the body of a successful reply to `sink`.
    [[nodiscard]] std::expected<void, HttpsError> stream(const HttpsRequest& request, const HttpsBodySink& sink) const;

    [[nodiscard]] const HttpsClientOptions& options() const { return options_; }

private:
    HttpsClientOptions options_;
};

// Parses an absolute address; its scheme, host (lower case), port (the scheme's default when
// absent), path and the whole address in normal form.
struct ParsedUrl {
    std::string scheme;
    std::string host;
    unsigned port = 0;
    std::string path;
    std::string normal;
};
[[nodiscard]] std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

}  // namespace quillmark
