// The HTTPS transport and the whole model request against a loopback HTTPS service with a test
// CA made at test time: headers, statuses, redirects refused, the body limit, TLS verified.
#include "quillmark/plugins/https_model_transport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "loopback_https.hpp"

namespace quillmark {
namespace {

using Json = nlohmann::json;

using FakeModelService = testing::LoopbackHttpsService;

// Posts through the real HTTPS transport to a loopback service, which answers with scripted
// replies in order and records what it received. The tests first check the transport alone, for
// its headers, statuses and TLS, and then put OpenAiModelClient on top of it for a whole tool
// loop. Each script has to list the replies in the order the posts will use them up.
Json reply(int status, std::string body, Json headers = Json::object()) {
    return Json{{"status", status}, {"body", std::move(body)}, {"headers", std::move(headers)}};
}

TEST(HttpsModelTransport, PostsWithTheKeyAndRefusesWhatIsNotASuccess) {
    FakeModelService service(Json::array({reply(200, R"({"ok":1})"), reply(302, "", {{"Location", "/elsewhere"}}),
                                          reply(401, R"({"error":{"message":"bad key"}})")}));
    const auto transport = make_https_model_transport({service.url(), "sk-test", service.ca_file()});
    const auto ok = transport->post_json(R"({"a":1})");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, R"({"ok":1})");
    // The redirect comes back as an error and is not followed: three posts leave three recorded
    // requests, where a visit to /elsewhere would have added a fourth.
    EXPECT_EQ(transport->post_json("{}").error(), "http status: 302");
    EXPECT_EQ(transport->post_json("{}").error(), "http status: 401");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["path"], "/v1/responses");
    EXPECT_EQ(requests[0]["authorization"], "Bearer sk-test");
    EXPECT_EQ(requests[0]["content_type"], "application/json");
    EXPECT_EQ(requests[0]["body"], R"({"a":1})");
}

TEST(HttpsModelTransport, VerifiesTlsAndAllowsOnlyHttps) {
    FakeModelService service(Json::array({reply(200, "{}")}));
    // The system's trust store does not know the test CA.
    EXPECT_FALSE(make_https_model_transport({service.url(), "k", std::nullopt})->post_json("{}"));
    std::string plain = service.url();
    // The first five characters, "https", become "http" while host and port stay. The CA file is
    // passed here so that the scheme is the only thing wrong.
    plain.replace(0, 5, "http");
    EXPECT_FALSE(make_https_model_transport({plain, "k", service.ca_file()})->post_json("{}"));
    // Neither attempt was recorded, so the scripted 200 was not used.
    EXPECT_TRUE(service.requests().empty());
}

TEST(HttpsModelTransport, TheToolLoopOverTheWire) {
    const Json call = {
        {"type", "function_call"}, {"call_id", "c1"}, {"name", "create_document"}, {"arguments", R"({"text":"new"})"}};
    // The first two replies serve the first client call, a tool call and then the final text; the
    // third, of 10 * 1024 * 1024 + 1 bytes, is left for the second client call.
    FakeModelService service(
        Json::array({reply(200, Json{{"output", Json::array({call})}}.dump()), reply(200, R"({"output_text":"final"})"),
                     Json{{"status", 200}, {"repeat", "x"}, {"times", 10'485'761}}}));
    const OpenAiModelClient client("gpt-test", make_https_model_transport({service.url(), "sk-1", service.ca_file()}));
    const std::vector<AgentDocument> snapshot = {{0, "s", std::nullopt, "C", "t", true, true, false}};
    const auto response = client.request_agent_response("instr", "in", false, snapshot);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->text, "final");
    ASSERT_EQ(response->actions.size(), 1u);
    EXPECT_EQ(response->actions[0].text, "new");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json second = Json::parse(requests[1]["body"].get<std::string>());
    EXPECT_EQ(second["model"], "gpt-test");
    // The second request repeats the conversation so far: the user's message, the model's call,
    // and the output that answers it.
    EXPECT_EQ(second["input"].size(), 3u);
    EXPECT_EQ(second["input"][2]["output"], R"({"ok":true,"result":{"queued":true}})");
    // A body one byte over 10 MiB is cut at the limit and refused.
    const auto big = client.request_agent_response("instr", "in", false, std::nullopt);
    ASSERT_FALSE(big);
    EXPECT_TRUE(big.error().starts_with("OpenAI returned invalid JSON: ")) << big.error();
}

}  // namespace
}  // namespace quillmark
