// Usage events: when they are on, their records and buckets, and the client with a recording
// transport (no test ever sets a real key or reaches the service).
#include "quillmark/usage/usage_events.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <regex>

#include "environment_override.hpp"
#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// Covers usage events from the decision to record them, through the event's JSON, to a client that
// hands batches to a transport. The configuration trims key and host, and a key that is set but
// blank turns usage off even when a built-in key exists. The host must equal one of two known
// origins once trailing slashes are removed; another scheme, letter case, path or name disables
// recording but is still reported as given. The client tests swap in a transport that writes to a
// shared record, which stays readable after the client is gone.
TEST(UsageConfig, KeyAndHostRules) {
    struct Case {
        std::optional<std::string> key;
        std::optional<std::string> host;
        std::string_view built_in;
        bool enabled;
        std::string_view expected_host;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", false, usage_us_origin},  // the default build records nothing
        {std::nullopt, std::nullopt, "built-in", true, usage_us_origin},
        {"", std::nullopt, "built-in", false, usage_us_origin},
        {"  \t", std::nullopt, "built-in", false, usage_us_origin},
        {" k ", " https://eu.i.posthog.com// ", "", true, usage_eu_origin},
        {"k", "https://eu.i.posthog.com/", "", true, usage_eu_origin},
        {"k", "https://eu.i.posthog.com/capture", "", false, "https://eu.i.posthog.com/capture"},
        {"k", "https://EU.i.posthog.com", "", false, "https://EU.i.posthog.com"},
        {"k", "http://us.i.posthog.com", "", false, "http://us.i.posthog.com"},
        {"k", "https://example.com", "", false, "https://example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.value_or("(unset)"));
        const UsageConfig config = usage_config(c.key, c.host, c.built_in);
        EXPECT_EQ(config.enabled, c.enabled);
        EXPECT_EQ(config.host, c.expected_host);
    }
    EXPECT_EQ(usage_config(" k ", std::nullopt, "").project_key, "k");
}

// Lower bounds belong to the bucket they open: 59 seconds is under a minute, while 60 already
// falls in 1_to_5_minutes. The other seams are tested the same way, one second apart.
TEST(UsageEvents, DurationBuckets) {
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "under_1_minute"},     {59, "under_1_minute"},     {60, "1_to_5_minutes"},
        {299, "1_to_5_minutes"},   {300, "5_to_15_minutes"},   {899, "5_to_15_minutes"},
        {900, "15_to_60_minutes"}, {3599, "15_to_60_minutes"}, {3600, "over_1_hour"},
    };
    for (const auto& [seconds, bucket] : cases) EXPECT_EQ(usage_duration_bucket(seconds), bucket) << seconds;
}

TEST(UsageEvents, IdsAreVersion7AndTimeOrdered) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const auto earlier = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000));
    const std::string a = uuid_v7(earlier);
    const std::string b = uuid_v7(earlier + 1ms);
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    // Comparing text works as comparing time because the timestamp comes first in fixed-width hex:
    // one millisecond turns 018bcfe56800 into 018bcfe56801.
    EXPECT_LT(a, b);
    EXPECT_EQ(a.substr(0, 8), "018bcfe5");
    // With the same millisecond the timestamps are equal, so the remaining bits must make the ids
    // differ.
    EXPECT_NE(uuid_v7(earlier), uuid_v7(earlier));
}

TEST(UsageEvents, RecordNamesTheBuildsPlatform) {
    // Both records share this tail. Without a duration the object closes right after it; with one,
    // duration_bucket follows as the last property and no null is ever written.
    const std::string expected_tail =
        std::string(",\"platform\":\"linux\",\"architecture\":\"") + std::string(usage_architecture()) + "\"";
    EXPECT_EQ(usage_event_json({"application started", "id", std::nullopt}),
              "{\"event\":\"application started\",\"distinct_id\":\"id\",\"properties\":{\"$process_person_profile\":"
              "false,\"app_version\":\"" QUILLMARK_VERSION "\"" +
                  expected_tail + "}}");
    EXPECT_TRUE(usage_event_json({"application closed", "id", "over_1_hour"})
                    .ends_with(expected_tail + ",\"duration_bucket\":\"over_1_hour\"}}"));
}

// Held by both the test and the transport, so it outlives the client. The mutex guards sends
// because a send can still run while the test reads.
struct Recorded {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> sends;
};

class RecordingTransport final : public UsageTransport {
public:
    RecordingTransport(std::shared_ptr<Recorded> recorded, std::latch* release = nullptr)
        : recorded_(std::move(recorded)), release_(release) {}
    // Waits before taking the mutex. If it held the lock while waiting, the test could not look at
    // the record before opening the latch, and both would hang.
    void send(const std::string& url, const std::string& body) override {
        if (release_) release_->wait();
        std::lock_guard lock(recorded_->mutex);
        recorded_->sends.emplace_back(url, body);
    }

private:
    std::shared_ptr<Recorded> recorded_;
    // Not owned: the test must keep the latch alive until the held send has passed it.
    std::latch* release_;
};

TEST(UsageClient, QueuedEventsAreSentByShutdownAndNothingWhenOff) {
    auto recorded = std::make_shared<Recorded>();
    {
        auto client = start_usage_analytics(usage_config("key", std::nullopt, ""),
                                            std::make_unique<RecordingTransport>(recorded));
        capture_usage_event(*client, "application started");
        capture_usage_event(*client, "application closed", "under_1_minute");
        shutdown_usage_analytics(*client);
        // A second shutdown must do no harm, and an event captured afterwards is dropped.
        shutdown_usage_analytics(*client);
        capture_usage_event(*client, "after shutdown");
    }
    // The bodies are joined because the client may put the two events in one batch or in two.
    std::string all;
    for (const auto& [url, body] : recorded->sends) {
        EXPECT_EQ(url, std::string(usage_us_origin) + "/batch/");
        EXPECT_TRUE(body.starts_with("{\"api_key\":\"key\",\"batch\":[")) << body;
        all += body;
    }
    EXPECT_NE(all.find("\"application started\""), std::string::npos);
    EXPECT_NE(all.find("\"duration_bucket\":\"under_1_minute\""), std::string::npos);
    EXPECT_EQ(all.find("after shutdown"), std::string::npos);

    auto off = std::make_shared<Recorded>();
    {
        auto client =
            start_usage_analytics(usage_config(" ", std::nullopt, ""), std::make_unique<RecordingTransport>(off));
        EXPECT_FALSE(client->enabled());
        capture_usage_event(*client, "application started");
    }
    EXPECT_TRUE(off->sends.empty());
}

TEST(UsageClient, ShutdownDoesNotWaitForAStuckSend) {
    auto recorded = std::make_shared<Recorded>();
    auto release = std::make_shared<std::latch>(1);
    {
        auto client = start_usage_analytics(usage_config("key", std::nullopt, ""),
                                            std::make_unique<RecordingTransport>(recorded, release.get()));
        capture_usage_event(*client, "application started");
        // The send cannot finish before count_down, so this returns only because the 50 ms limit
        // is kept. The client is then destroyed with the send still held.
        client->shutdown(50ms);  // returns although the send is held
    }
    {
        // The inner scope frees the mutex before the latch opens, since the send needs it to
        // record.
        std::lock_guard lock(recorded->mutex);
        EXPECT_TRUE(recorded->sends.empty());
    }
    release->count_down();
    // The send left behind ends on its own; its transport lives on in the client's shared state.
    const auto bound = std::chrono::steady_clock::now() + 10s;
    bool sent = false;
    while (!sent && std::chrono::steady_clock::now() < bound) {
        std::this_thread::yield();
        // Taken anew in each round and released at its end, which gives the sending thread a
        // chance to take the mutex.
        std::lock_guard lock(recorded->mutex);
        sent = recorded->sends.size() == 1;
    }
    EXPECT_TRUE(sent);
}

// Clears both variables so that the tester's own settings cannot turn usage on. The event is
// printed even though the configuration is off. Its id changes between runs, so only the start and
// end are compared; 60 seconds is the lower edge of its bucket.
TEST(InspectUsage, ConfigAndEventAsAReviewerRunsThem) {
    testing::ScratchDir dir;
    const testing::EnvironmentOverride unset(
        {{"QUILLMARK_POSTHOG_PROJECT_TOKEN", std::nullopt}, {"QUILLMARK_POSTHOG_HOST", std::nullopt}});
    const auto config = testing::run_inspect(QM_INSPECT_BINARY, dir, {"usage", "config"});
    EXPECT_EQ(config.out, "{\"enabled\":false}\n");
    const auto event = testing::run_inspect(QM_INSPECT_BINARY, dir, {"usage", "event", "x", "--seconds", "60"});
    EXPECT_EQ(event.status, 0);
    EXPECT_TRUE(event.out.starts_with("{\"event\":\"x\",\"distinct_id\":\"")) << event.out;
    EXPECT_TRUE(event.out.ends_with(",\"duration_bucket\":\"1_to_5_minutes\"}}\n")) << event.out;
}

}  // namespace
}  // namespace quillmark
