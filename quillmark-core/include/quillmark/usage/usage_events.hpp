// Anonymous usage events: two per run ("application started", "application closed" with a
// coarse duration), recorded only when the build or the environment names a project key and one
// of the service's two ingestion origins. The client queues events and sends them from one
// transport thread; shutting it down sends what is queued and never waits more than 2 s.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quillmark {

inline constexpr std::string_view usage_us_origin = "https://us.i.posthog.com";
inline constexpr std::string_view usage_eu_origin = "https://eu.i.posthog.com";
inline constexpr std::chrono::milliseconds usage_shutdown_limit{2000};

struct UsageConfig {
    std::string project_key;
    std::string host;
    bool enabled = false;
};

// From the environment's key and host when set, else the build's key and the US origin. Blank
// keys, hosts with a path or in another letter case turn the events off.
[[nodiscard]] UsageConfig usage_config(const std::optional<std::string>& key_env,
                                       const std::optional<std::string>& host_env, std::string_view built_in_key);
// QUILLMARK_POSTHOG_PROJECT_TOKEN, QUILLMARK_POSTHOG_HOST and the build's key.
[[nodiscard]] UsageConfig usage_config_from_environment();

[[nodiscard]] std::string_view usage_duration_bucket(std::uint64_t seconds);

// A version-7 UUID: the Unix time in milliseconds, then random bits, in the 8-4-4-4-12 form.
[[nodiscard]] std::string uuid_v7(std::chrono::system_clock::time_point now);

// "linux", and "x86_64" or "aarch64", from the build.
[[nodiscard]] std::string_view usage_platform();
[[nodiscard]] std::string_view usage_architecture();

struct UsageEvent {
    std::string name;
    std::string distinct_id;
    std::optional<std::string> duration_bucket;
};

// {"event":…,"distinct_id":…,"properties":{"$process_person_profile":false,"app_version":…,
// "platform":…,"architecture":…[,"duration_bucket":…]}}
[[nodiscard]] std::string usage_event_json(const UsageEvent& event);

// Where queued events go; the real one posts to the service, tests record.
class UsageTransport {
public:
    virtual ~UsageTransport() = default;
    // One batch body for `url`; failures are the transport's own business.
    virtual void send(const std::string& url, const std::string& body) = 0;
};

[[nodiscard]] std::unique_ptr<UsageTransport> make_https_usage_transport();

class UsageClient {
public:
    UsageClient(UsageConfig config, std::unique_ptr<UsageTransport> transport);
    ~UsageClient();
    UsageClient(const UsageClient&) = delete;
    UsageClient& operator=(const UsageClient&) = delete;

    [[nodiscard]] bool enabled() const { return config_.enabled; }
    void capture(UsageEvent event);
    // Sends what is queued and stops the thread, waiting at most `limit`; later calls do nothing.
    void shutdown(std::chrono::milliseconds limit = usage_shutdown_limit);

private:
    struct Shared;
    UsageConfig config_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool shut_down_ = false;
};

[[nodiscard]] std::unique_ptr<UsageClient> start_usage_analytics(
    UsageConfig config = usage_config_from_environment(),
    std::unique_ptr<UsageTransport> transport = make_https_usage_transport());
// Queues the event with a new id; nothing when the client is off.
void capture_usage_event(UsageClient& client, std::string_view name,
                         std::optional<std::string_view> duration_bucket = std::nullopt);
void shutdown_usage_analytics(UsageClient& client);

}  // namespace quillmark
