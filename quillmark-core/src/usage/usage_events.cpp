/*
 * Collects usage events and posts them in JSON batches from one background thread. Configuration
 * is worked out from environment text and a built-in key, and decides whether a client does
 * anything at all. capture_usage_event builds an event with a fresh id and queues it; the worker
 * takes the whole queue, turns it into one body and hands it to the transport without holding the
 * lock. Shutdown asks the worker to drain the queue and waits for a limited time. Client and
 * worker communicate through a Shared block that both own.
 */
#include "quillmark/usage/usage_events.hpp"

#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "quillmark/base/hash.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_writer.hpp"
#include "quillmark/net/https_client.hpp"

#ifndef QUILLMARK_USAGE_PROJECT_KEY
// A build may define the key itself; this definition only keeps the code compiling when it does
// not.
#define QUILLMARK_USAGE_PROJECT_KEY ""
#endif

namespace quillmark {

namespace {

// Strips ASCII blanks from both ends. The result is a view into the argument, so it must not
// outlive that text.
std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and one that is not valid UTF-8 both count as absent, so the default
    // applies. A variable set to nothing comes back as an empty string and replaces the default.
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// Joins ready-made JSON pieces by hand: two events give {"api_key":"k","batch":[e1,e2]}. The key
// goes through the writer so that quotes and backslashes in it are escaped.
std::string batch_body(const std::string& key, const std::deque<UsageEvent>& events) {
    std::string body = "{\"api_key\":";
    json::JsonWriter key_writer(json::Layout::compact);
    key_writer.string(key);
    body += key_writer.text();
    body += ",\"batch\":[";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) body += ',';
        body += usage_event_json(events[i]);
    }
    return body + "]}";
}

class HttpsUsageTransport final : public UsageTransport {
public:
    void send(const std::string& url, const std::string& body) override {
        HttpsClientOptions options;
        // Bounds how long one request can hold the worker, and with it a shutdown waiting for that
        // worker.
        options.timeout = usage_shutdown_limit;
        options.user_agent = std::string("Quillmark/") + QUILLMARK_VERSION;
        const HttpsClient client(options);
        HttpsRequest request;
        request.url = url;
        request.headers.emplace_back("Content-Type", "application/json");
        request.post_body = body;
        // Sending errors are not retried or reported.
        (void)client.fetch(request, 64 * 1024);
    }
};

}  // namespace

UsageConfig usage_config(const std::optional<std::string>& key_env, const std::optional<std::string>& host_env,
                         std::string_view built_in_key) {
    UsageConfig config;
    // A key from the environment wins even when it is blank, which leaves the key empty and turns
    // usage off.
    config.project_key = std::string(trim(key_env ? std::string_view(*key_env) : built_in_key));
    std::string_view host = trim(host_env ? std::string_view(*host_env) : usage_us_origin);
    while (host.ends_with('/')) host.remove_suffix(1);
    config.host = std::string(host);
    // Hosts are compared as exact text once blanks and trailing slashes are gone, so one of the
    // two origins written with "//" at its end still matches. Any other host disables sending.
    config.enabled = !config.project_key.empty() && (host == usage_us_origin || host == usage_eu_origin);
    return config;
}

UsageConfig usage_config_from_environment() {
    return usage_config(environment_text("QUILLMARK_POSTHOG_PROJECT_TOKEN"), environment_text("QUILLMARK_POSTHOG_HOST"),
                        QUILLMARK_USAGE_PROJECT_KEY);
}

// Upper bounds are exclusive: 59 seconds is under_1_minute, 60 is 1_to_5_minutes and 3600 is
// over_1_hour.
std::string_view usage_duration_bucket(std::uint64_t seconds) {
    if (seconds < 60) return "under_1_minute";
    if (seconds < 300) return "1_to_5_minutes";
    if (seconds < 900) return "5_to_15_minutes";
    if (seconds < 3600) return "15_to_60_minutes";
    return "over_1_hour";
}

// Lays out a version 7 UUID: 48 bits of Unix milliseconds first, then random bits around the fixed
// version and variant fields. All 16 bytes are filled before the time and the fixed bits overwrite
// their places, so that order must stay.
std::string uuid_v7(std::chrono::system_clock::time_point now) {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // Without randomness the ids still differ by time; they only become guessable.
        static std::atomic<std::uint64_t> counter{0};
        const std::uint64_t next = ++counter;
        for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(next >> (8 * i));
    }
    const auto millis = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    // Stores the time with its highest byte first, so ids sort by creation time as text. For
    // 0x0123456789AB, byte 0 is 0x01 and byte 5 is 0xAB.
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<unsigned char>(millis >> (8 * (5 - i)));
    // The high four bits hold version 7 and the low four stay as filled: 0xAB becomes 0x7B.
    bytes[6] = static_cast<unsigned char>(0x70 | (bytes[6] & 0x0F));
    // The top two bits are set to the variant 10: 0xFF becomes 0xBF.
    bytes[8] = static_cast<unsigned char>(0x80 | (bytes[8] & 0x3F));
    const std::string hex = hex_lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

std::string_view usage_platform() { return "linux"; }

std::string_view usage_architecture() {
#if defined(__aarch64__)
    return "aarch64";
#else
    return "x86_64";
#endif
}

std::string usage_event_json(const UsageEvent& event) {
    json::JsonWriter writer(json::Layout::compact);
    writer.begin_object();
    writer.key("event");
    writer.string(event.name);
    writer.key("distinct_id");
    writer.string(event.distinct_id);
    writer.key("properties");
    writer.begin_object();
    // Tells PostHog not to build a person profile from the event.
    writer.key("$process_person_profile");
    writer.boolean(false);
    writer.key("app_version");
    writer.string(QUILLMARK_VERSION);
    writer.key("platform");
    writer.string(usage_platform());
    writer.key("architecture");
    writer.string(usage_architecture());
    // Without a duration the key is left out altogether rather than written as null.
    if (event.duration_bucket) {
        writer.key("duration_bucket");
        writer.string(*event.duration_bucket);
    }
    writer.end_object();
    writer.end_object();
    return writer.take_text();
}

std::unique_ptr<UsageTransport> make_https_usage_transport() { return std::make_unique<HttpsUsageTransport>(); }

// State shared by the client and its worker. The mutex guards the queue and both flags; the
// transport is set before the thread starts and then used by the worker without the lock.
struct UsageClient::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<UsageEvent> queue;
    bool stopping = false;
    bool finished = false;
    std::unique_ptr<UsageTransport> transport;
};

UsageClient::UsageClient(UsageConfig config, std::unique_ptr<UsageTransport> transport)
    : config_(std::move(config)), shared_(std::make_shared<Shared>()) {
    shared_->transport = std::move(transport);
    // No thread is started here, and shutdown later recognises this by thread_ not being joinable.
    if (!config_.enabled || !shared_->transport) return;
    // The lambda captures its own url, key and share of the state, and never this, so it can
    // outlive the client.
    thread_ = std::thread([shared = shared_, url = config_.host + "/batch/", key = config_.project_key] {
        std::unique_lock lock(shared->mutex);
        while (true) {
            shared->changed.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
            if (!shared->queue.empty()) {
                std::deque<UsageEvent> batch;
                // Taking the whole queue at once lets the lock go during the network call, so
                // capture is not held up by a slow send.
                batch.swap(shared->queue);
                lock.unlock();
                shared->transport->send(url, batch_body(key, batch));
                lock.lock();
                continue;
            }
            // Tested only when the queue is empty, so events queued before shutdown are still
            // sent.
            if (shared->stopping) break;
        }
        shared->finished = true;
        shared->changed.notify_all();
    });
}

UsageClient::~UsageClient() { shutdown(); }

void UsageClient::capture(UsageEvent event) {
    if (!config_.enabled || shut_down_) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(event));
    }
    shared_->changed.notify_all();
}

void UsageClient::shutdown(std::chrono::milliseconds limit) {
    // Makes a second call harmless, such as the destructor's after an explicit shutdown.
    if (shut_down_) return;
    shut_down_ = true;
    if (!thread_.joinable()) return;
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->changed.notify_all();
    // The predicate is checked before waiting, so a worker that has already finished is not
    // missed. The wait releases the mutex, which the worker needs to see stopping and set
    // finished.
    const bool finished = shared_->changed.wait_for(lock, limit, [&] { return shared_->finished; });
    lock.unlock();
    // A send still held by the network is left to end with the process.
    if (finished) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

std::unique_ptr<UsageClient> start_usage_analytics(UsageConfig config, std::unique_ptr<UsageTransport> transport) {
    return std::make_unique<UsageClient>(std::move(config), std::move(transport));
}

void capture_usage_event(UsageClient& client, std::string_view name, std::optional<std::string_view> duration_bucket) {
    if (!client.enabled()) return;
    // The id is new for each event, so events cannot be tied to one another through it.
    UsageEvent event{std::string(name), uuid_v7(std::chrono::system_clock::now()), std::nullopt};
    if (duration_bucket) event.duration_bucket = std::string(*duration_bucket);
    client.capture(std::move(event));
}

void shutdown_usage_analytics(UsageClient& client) { client.shutdown(); }

}  // namespace quillmark
