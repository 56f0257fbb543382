// The one HTTPS client against the loopback service: redirects followed by hand (https only,
// within the limit, no Authorization to any target), statuses kept, the body limit, trust,
// the whole-exchange time-out and the stop flag.
#include "quillmark/net/https_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "update_fixture.hpp"

namespace quillmark {
namespace {

using testing::Json;
using testing::LoopbackHttpsService;

// The location goes out as given, so a route can answer with a bare path such as "/b", which the
// client must resolve against the address it just asked, or with a full address.
Json redirect(const std::string& location) {
    return Json{{"status", 302}, {"body", "moved"}, {"headers", {{"Location", location}}}};
}

class HttpsClientTest : public ::testing::Test {
protected:
    LoopbackHttpsService service;
    // The service's own CA file is passed each time because its certificate is not accepted under
    // the system's trust alone. A null stop pointer means the exchange has no stop flag.
    HttpsClient client(unsigned redirects = 3, std::chrono::milliseconds timeout = std::chrono::seconds(15),
                       const std::atomic<bool>* stop = nullptr) {
        return HttpsClient({timeout, redirects, "Quillmark/9.9.9", service.ca_file(), stop});
    }
    HttpsRequest get(const std::string& path, std::optional<std::string> authorization = std::nullopt) {
        return HttpsRequest{service.url() + path, {{"Accept", "text/plain"}}, std::move(authorization), std::nullopt};
    }
};

TEST_F(HttpsClientTest, FollowsRedirectsWithoutTheAuthorization) {
    // Another host name on the same port makes the hop from /b to /c a change of host, while the
    // one service still records all three requests.
    const std::string other_host = "https://localhost:" + std::to_string(service.port());
    service.set_routes({{"/a", redirect("/b")},
                        {"/b", redirect(other_host + "/c")},
                        {"/c", Json{{"status", 200}, {"body", "done"}}},
                        {"/loop", redirect("/loop")},
                        {"/plain", redirect("http://127.0.0.1:1/x")},
                        {"/missing", Json{{"status", 404}, {"body", "gone"}}},
                        {"/big", Json{{"status", 200}, {"repeat", "b"}, {"times", 1001}}}});
    const auto body = client().fetch(get("/a", "Bearer secret"), 100);
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(*body, "done");
    const auto requests = service.requests();
    // The requests stand in the order they were made: /a with the token, then /b and /c without
    // it.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["authorization"], "Bearer secret");
    EXPECT_EQ(requests[1]["authorization"], nullptr);  // same host: still not carried
    EXPECT_EQ(requests[2]["authorization"], nullptr);
    EXPECT_EQ(requests[2]["host"], "localhost:" + std::to_string(service.port()));
    EXPECT_EQ(requests[2]["user_agent"], "Quillmark/9.9.9");
    EXPECT_EQ(requests[2]["accept"], "text/plain");

    // The limit counts redirects followed, not requests made. /a needs two hops, so with a limit
    // of 1 the second is refused, while the default of 3 above let it through.
    const struct {
        const char* path;
        unsigned redirects;
        HttpsError::Kind kind;
        const char* message;
    } failures[] = {
        {"/a", 1, HttpsError::Kind::redirect, "too many redirects (1)"},
        {"/loop", 3, HttpsError::Kind::redirect, "too many redirects (3)"},
        {"/plain", 3, HttpsError::Kind::transfer, "unsupported scheme: http"},
        {"/missing", 3, HttpsError::Kind::status, "http status: 404"},
    };
    for (const auto& f : failures) {
        const auto failed = client(f.redirects).fetch(get(f.path), 100);
        ASSERT_FALSE(failed) << f.path;
        EXPECT_EQ(failed.error().kind, f.kind) << f.path;
        EXPECT_EQ(failed.error().phase, HttpsError::Phase::request) << f.path;
        EXPECT_EQ(failed.error().message, f.message) << f.path;
    }
    const auto big = client().fetch(get("/big"), 1000);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().phase, HttpsError::Phase::body);
    EXPECT_EQ(big.error().message, "response body exceeds 1000 bytes");
    // The limit is inclusive: 1001 bytes pass a limit of 1001 and fail one of 1000.
    EXPECT_EQ(*client().fetch(get("/big"), 1001), std::string(1001, 'b'));
}

TEST_F(HttpsClientTest, RefusesUntrustedServersAndPlainAddresses) {
    service.set_routes({{"/ok", Json{{"status", 200}, {"body", "ok"}}}});
    // Without a CA file the client falls back on the system's trust, which does not know the
    // loopback service's certificate.
    const HttpsClient system_trust({std::chrono::seconds(15), 0, "", std::nullopt, nullptr});
    const auto untrusted = system_trust.fetch(get("/ok"), 10);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().phase, HttpsError::Phase::request);
    std::string plain = service.url() + "/ok";
    // Five characters, "https", give way to "http", so host, port and path still point at the
    // running service and the scheme alone differs.
    plain.replace(0, 5, "http");
    EXPECT_FALSE(client().fetch({plain, {}, std::nullopt, std::nullopt}, 10));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(HttpsClientTest, TheWholeExchangeIsBoundedAndCanBeStopped) {
    // The trickled body is meant to outlast 1500 ms. Its 100 bytes stay far below the limit of
    // 1000, so the size limit cannot be what ends the transfer.
    service.set_routes({{"/slow", Json{{"status", 200}, {"repeat", "s"}, {"times", 100}, {"trickle", true}}}});
    const auto timed_out = client(3, std::chrono::milliseconds(1500)).fetch(get("/slow"), 1000);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().phase, HttpsError::Phase::body);
    EXPECT_EQ(timed_out.error().kind, HttpsError::Kind::transfer);

    std::atomic<bool> stop = false;
    std::size_t received = 0;
    HttpsBodySink sink;
    // The sink reports success even while it sets the flag, so the cancelled result comes from the
    // flag and not from a sink error.
    sink.data = [&](std::string_view piece) -> std::expected<void, std::string> {
        received += piece.size();
        stop = true;  // the first piece asks the transfer to end
        return {};
    };
    // A minute's time-out keeps the clock from ending the transfer first, and fewer than 100 bytes
    // received proves that it stopped early.
    const auto stopped = client(3, std::chrono::seconds(60), &stop).stream(get("/slow"), sink);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, HttpsError::Kind::cancelled);
    EXPECT_LT(received, 100u);
}

}  // namespace
}  // namespace quillmark
