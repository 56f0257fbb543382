/*
 * Performs HTTPS requests through a libcurl that is loaded at run time, either collecting the body
 * in a string or passing it piece by piece to a sink. Both ways go through perform, which follows
 * redirects itself: each hop gets a new transfer handle, while the address handle and the deadline
 * carry over. During a hop libcurl calls back into a Transfer, which decides when a successful
 * reply has begun and records failures of its own. load_libcurl must have succeeded before
 * anything else here touches the library.
 */
#include "quillmark/net/https_client.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace quillmark {

namespace {

// libcurl, and the TLS, Kerberos, LDAP and other libraries it brings, are loaded on the first
// request instead of at start-up: linked, they made up a large part of the loading time of every
// start of the program, the editor's and each command-line run, for a client few runs use.
struct CurlFunctions {
    // decltype only takes the types from curl's header; it does not use the functions, so no link
    // to the library arises.
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_header) easy_header = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
};

// The library's functions, loaded and initialised once; none when it cannot be loaded.
const CurlFunctions* load_libcurl() {
    // The static is initialised once, even if several threads arrive together. A failure is
    // remembered as well, so later calls do not try again.
    static const std::optional<CurlFunctions> loaded = []() -> std::optional<CurlFunctions> {
        // The soname of libcurl's stable interface; the handle is kept for the whole run.
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return std::nullopt;
        CurlFunctions functions;
        bool complete = true;
        // Stores the symbol under the member's own function type. One missing symbol makes the
        // whole library count as unavailable, so callers need not test single pointers.
        const auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            complete = complete && function != nullptr;
        };
        bind(functions.easy_cleanup, "curl_easy_cleanup");
        bind(functions.easy_getinfo, "curl_easy_getinfo");
        bind(functions.easy_header, "curl_easy_header");
        bind(functions.easy_init, "curl_easy_init");
        bind(functions.easy_perform, "curl_easy_perform");
        bind(functions.easy_setopt, "curl_easy_setopt");
        bind(functions.easy_strerror, "curl_easy_strerror");
        bind(functions.free, "curl_free");
        bind(functions.global_init, "curl_global_init");
        bind(functions.slist_append, "curl_slist_append");
        bind(functions.slist_free_all, "curl_slist_free_all");
        bind(functions.url, "curl_url");
        bind(functions.url_cleanup, "curl_url_cleanup");
        bind(functions.url_get, "curl_url_get");
        bind(functions.url_set, "curl_url_set");
        // Global initialisation has to come before any other libcurl call; doing it inside the
        // static's initialiser ensures that and runs it once.
        if (!complete || functions.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
        return functions;
    }();
    // The pointer leads into the static and so stays valid between calls.
    return loaded ? &*loaded : nullptr;
}

// Only called once load_libcurl has given the functions.
const CurlFunctions& libcurl() { return *load_libcurl(); }

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { libcurl().url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// libcurl allocates the text, so it is copied and then released with curl_free, not with delete or
// free. An absent part and an error both give nothing.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (libcurl().url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string copy(text);
    libcurl().free(text);
    return copy;
}

// Also changes the handle it is given: the lower-case host is written back, so a transfer that
// uses the handle afterwards sees it too.
std::optional<ParsedUrl> parse_parts(CURLU* url) {
    ParsedUrl parsed;
    auto scheme = url_part(url, CURLUPART_SCHEME);
    auto host = url_part(url, CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    // Host names compare, and are written out, in lower case.
    for (char& c : *scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (char& c : *host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // Must come before CURLUPART_URL is read below, or the normal form would still hold the host
    // as it was written.
    if (libcurl().url_set(url, CURLUPART_HOST, host->c_str(), 0) != CURLUE_OK) return std::nullopt;
    // With this flag an https address that names no port yields 443 instead of an error.
    auto port = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto path = url_part(url, CURLUPART_PATH);
    auto normal = url_part(url, CURLUPART_URL);
    if (!port || !path || !normal) return std::nullopt;
    parsed.scheme = std::move(*scheme);
    parsed.host = std::move(*host);
    // std::stoul reports unusable text by throwing, which becomes an empty result here.
    try {
        parsed.port = static_cast<unsigned>(std::stoul(*port));
    } catch (...) {
        return std::nullopt;
    }
    parsed.path = std::move(*path);
    parsed.normal = std::move(*normal);
    return parsed;
}

// What one hop of a request shares with libcurl's callbacks.
struct Transfer {
    // Borrowed, like the pointers below; perform owns the handle and outlasts the callbacks.
    CURL* curl = nullptr;
    // Of sink and collected just one is set: stream gives the sink, fetch the string. The limit
    // applies only to the string.
    const HttpsBodySink* sink = nullptr;
    std::string* collected = nullptr;
    std::size_t limit = 0;
    // May be set from another thread; it is read at each progress call.
    const std::atomic<bool>* stop = nullptr;
    bool reply_started = false;  // the final successful reply's headers arrived
    // Set by a callback just before it aborts, because libcurl's own code would say only that
    // writing failed.
    std::optional<HttpsError> failure;
};

// Stays 0 as long as no reply has arrived.
long current_status(CURL* curl) {
    long status = 0;
    libcurl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// libcurl passes one header line per call, and the blank line closes a block of headers. Only
// there is the status judged, so interim 1xx replies and redirects pass without marking the reply
// as started. Returning anything but the full length aborts the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n") return length;
    const long status = current_status(transfer->curl);
    // The last condition makes the sink's reply function run at most once per hop, even if another
    // blank line follows.
    if (status < 200 || status > 299 || transfer->reply_started) return length;
    transfer->reply_started = true;
    if (transfer->sink != nullptr && transfer->sink->reply) {
        if (auto ready = transfer->sink->reply(); !ready) {
            transfer->failure = HttpsError{HttpsError::Phase::body, HttpsError::Kind::sink, status, ready.error()};
            return 0;
        }
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // The body of a redirect or an error status is not wanted: its status is the answer.
    if (!transfer->reply_started) return 0;
    const std::string_view piece(data, length);
    if (transfer->collected != nullptr) {
        // Tested before appending, so the string never grows past the limit. With a limit of 100
        // and 90 bytes held, a piece of 10 is accepted and one of 11 ends the transfer.
        if (transfer->collected->size() + length > transfer->limit) {
            transfer->failure = HttpsError{HttpsError::Phase::body, HttpsError::Kind::too_large, 0,
                                           fmt::format("response body exceeds {} bytes", transfer->limit)};
            return 0;
        }
        transfer->collected->append(piece);
        return length;
    }
    if (transfer->sink != nullptr && transfer->sink->data) {
        // The piece points into libcurl's buffer and is valid only during this call, so a sink
        // that needs it longer has to copy it.
        if (auto written = transfer->sink->data(piece); !written) {
            transfer->failure = HttpsError{HttpsError::Phase::body, HttpsError::Kind::sink, 0, written.error()};
            return 0;
        }
    }
    return length;
}

// A result other than 0 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which perform reports
// as cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(user);
    return transfer->stop != nullptr && transfer->stop->load() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { libcurl().easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { libcurl().slist_free_all(list); }
};

// Whether some interface other than loopback is up with an address: without one, a host that
// cannot be found or reached means that the computer is offline.
bool has_network_connection() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return true;  // unknown: say nothing about it
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // The address is tested for null first, because getifaddrs also lists interfaces that have
        // none. IFF_UP alone is not enough: an interface can be enabled without a working link,
        // and then lacks IFF_RUNNING.
        found = entry->ifa_addr != nullptr &&
                (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6) &&
                (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
    }
    ::freeifaddrs(list);
    return found;
}

// Prefers the offline message, then the detailed text libcurl wrote to the error buffer, then its
// general text for the code. The network is examined only for failures to find or reach a host.
std::string transfer_error_text(CURLcode code, const char* error_text) {
    const bool unreachable =
        code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT;
    if (unreachable && !has_network_connection()) return std::string(offline_error_text);
    return error_text[0] != '\0' ? error_text : libcurl().easy_strerror(code);
}

HttpsError request_error(HttpsError::Kind kind, std::string message, long status = 0) {
    return HttpsError{HttpsError::Phase::request, kind, status, std::move(message)};
}

// Each pass of the loop is one request. It ends with a 2xx reply, an error, or a redirect that
// changes the address and goes round again. Sink or string receive data only from the successful
// reply, so bodies of redirects never mix with it.
std::expected<void, HttpsError> perform(const HttpsClientOptions& options, const HttpsRequest& request,
                                        const HttpsBodySink* sink, std::string* collected, std::size_t limit) {
    if (load_libcurl() == nullptr)
        return std::unexpected(request_error(HttpsError::Kind::transfer, "could not load libcurl"));
    const CurlFunctions& lib = libcurl();
    // Fixed once for all hops: with a timeout of 30 seconds and 12 spent on the first hop, the
    // second gets 18.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    CurlUrl address(lib.url());
    if (!address || lib.url_set(address.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK)
        return std::unexpected(request_error(HttpsError::Kind::transfer, request.url.empty()
                                                                             ? std::string("no address was given")
                                                                             : "invalid address: " + request.url));
    for (unsigned hop = 0;; ++hop) {
        const auto parsed = parse_parts(address.get());
        if (!parsed) return std::unexpected(request_error(HttpsError::Kind::transfer, "invalid address"));
        // Stands inside the loop so that a redirect to another scheme is refused as well.
        // parse_parts has already made the scheme lower case.
        if (parsed->scheme != "https")
            return std::unexpected(
                request_error(HttpsError::Kind::transfer, fmt::format("unsupported scheme: {}", parsed->scheme)));
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps 0 from reaching CURLOPT_TIMEOUT_MS, where it would mean no time limit at all.
        if (remaining.count() <= 0)
            return std::unexpected(request_error(HttpsError::Kind::transfer, "operation timed out"));

        std::unique_ptr<CURL, CurlDeleter> curl(lib.easy_init());
        if (!curl)
            return std::unexpected(request_error(HttpsError::Kind::transfer, "could not create the HTTP client"));
        curl_slist* raw_headers = nullptr;
        // curl_slist_append copies the text, so the temporary string may go at once. These headers
        // accompany every hop.
        for (const auto& [name, value] : request.headers)
            raw_headers = lib.slist_append(raw_headers, fmt::format("{}: {}", name, value).c_str());
        // Only the address first asked for gets the credentials; a redirect may lead to another
        // host.
        if (hop == 0 && request.authorization)
            raw_headers = lib.slist_append(raw_headers, ("Authorization: " + *request.authorization).c_str());
        // A header name with nothing after the colon removes the one libcurl would add itself.
        // Without this, a larger body could wait for a "100 Continue" reply before being sent.
        if (request.post_body) raw_headers = lib.slist_append(raw_headers, "Expect:");
        // CURLOPT_HTTPHEADER keeps the pointer without copying the list, so this owner has to live
        // until the transfer is over.
        std::unique_ptr<curl_slist, HeaderListDeleter> headers(raw_headers);

        Transfer transfer;
        transfer.curl = curl.get();
        transfer.sink = sink;
        transfer.collected = collected;
        transfer.limit = limit;
        transfer.stop = options.stop;
        // Starts out empty because transfer_error_text takes an empty first character to mean that
        // libcurl gave no detail.
        char error_text[CURL_ERROR_SIZE] = {};
        CURL* handle = curl.get();
        // The transfer uses the address handle itself, not a copy, so it must stay alive and
        // unchanged until easy_perform returns.
        lib.easy_setopt(handle, CURLOPT_CURLU, address.get());
        lib.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
        lib.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Redirects are left to the loop, which checks scheme, count and remaining time and
        // withholds the authorization.
        lib.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        // Requires a certificate chain that leads to a trusted authority; the value 2 below also
        // requires the certificate to match the host name.
        lib.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        lib.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        if (options.ca_file) lib.easy_setopt(handle, CURLOPT_CAINFO, options.ca_file->c_str());
        lib.easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        // Keeps libcurl from using signals for its timeouts, which would disturb a program with
        // several threads.
        lib.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        if (!options.user_agent.empty()) lib.easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
        lib.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        if (request.post_body && hop == 0) {
            lib.easy_setopt(handle, CURLOPT_POST, 1L);
            // Not copied by libcurl, so the request must outlive the transfer. The size is given
            // separately, which lets the body contain null bytes.
            lib.easy_setopt(handle, CURLOPT_POSTFIELDS, request.post_body->data());
            lib.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
        }
        lib.easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
        lib.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        lib.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
        lib.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        // Progress calls are off by default; without this line on_progress would never run and a
        // stop request would go unnoticed.
        lib.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        lib.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
        lib.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        lib.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
        const CURLcode code = lib.easy_perform(handle);
        // Comes before the check of the code, since a callback's own failure is more exact than
        // the write error libcurl makes of it.
        if (transfer.failure) return std::unexpected(std::move(*transfer.failure));
        const long status = current_status(handle);
        // Phase body tells the caller that a successful reply had begun, so the sink may already
        // have received data.
        const auto phase = transfer.reply_started ? HttpsError::Phase::body : HttpsError::Phase::request;
        if (code == CURLE_ABORTED_BY_CALLBACK)
            return std::unexpected(HttpsError{phase, HttpsError::Kind::cancelled, 0, "the transfer was cancelled"});
        // Our write callback refuses the body of a redirect or an error status; that is no failure.
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && !transfer.reply_started))
            return std::unexpected(
                HttpsError{phase, HttpsError::Kind::transfer, 0, transfer_error_text(code, error_text)});
        if (status >= 200 && status <= 299) return {};
        if (status >= 300 && status <= 399) {
            curl_header* location = nullptr;
            // Asks for the first Location header of the last reply. A 3xx status without one, such
            // as 304, is reported as a plain status error.
            if (lib.easy_header(handle, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK)
                return std::unexpected(
                    request_error(HttpsError::Kind::status, fmt::format("http status: {}", status), status));
            // hop equals the number of redirects already followed. With a limit of 5, hops 0 to 5
            // may be requested and a sixth redirect fails; with 0 even the first does.
            if (hop >= options.max_redirects)
                return std::unexpected(request_error(
                    HttpsError::Kind::redirect, fmt::format("too many redirects ({})", options.max_redirects), status));
            // The target is resolved against the address that answered; scheme and host are
            // checked again at the top of the next hop.
            if (lib.url_set(address.get(), CURLUPART_URL, location->value, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
                return std::unexpected(request_error(HttpsError::Kind::redirect, "invalid redirect address"));
            continue;
        }
        return std::unexpected(request_error(HttpsError::Kind::status, fmt::format("http status: {}", status), status));
    }
}

}  // namespace

// A body of exactly byte_limit bytes is still accepted. On failure the part collected so far is
// discarded.
std::expected<std::string, HttpsError> HttpsClient::fetch(const HttpsRequest& request, std::size_t byte_limit) const {
    std::string body;
    if (auto done = perform(options_, request, nullptr, &body, byte_limit); !done)
        return std::unexpected(std::move(done.error()));
    return body;
}

// The 0 passed as limit has no effect, because on_body checks the limit only when collecting into
// a string. After an error the sink may have seen part of the body.
std::expected<void, HttpsError> HttpsClient::stream(const HttpsRequest& request, const HttpsBodySink& sink) const {
    return perform(options_, request, &sink, nullptr, 0);
}

// Accepts other schemes than https, but the text must name one: "example.org/a" gives nothing. The
// result is also empty if libcurl cannot be loaded.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
    if (load_libcurl() == nullptr) return std::nullopt;
    CurlUrl url(libcurl().url());
    if (!url) return std::nullopt;
    // libcurl needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    if (libcurl().url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return parse_parts(url.get());
}

}  // namespace quillmark
