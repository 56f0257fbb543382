// The HTTPS transport and the whole model request against a loopback HTTPS service with a test
// CA made at test time: headers, statuses, redirects refused, the body limit, TLS verified.
#include "quillmark/plugins/https_model_transport.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "test_paths.hpp"

extern char** environ;

namespace quillmark {
namespace {

using Json = nlohmann::json;
using testing::ScratchDir;

// The stand-in service for one test: scripted replies in, recorded requests out.
class FakeModelService {
public:
    explicit FakeModelService(const Json& replies) {
        dir_.write("replies.json", replies.dump());
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        const std::string script = QUILLMARK_FAKE_MODEL_SERVICE;
        const std::string workdir = dir_.path().string();
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                        const_cast<char*>(workdir.c_str()), nullptr};
        const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        if (spawned != 0) throw std::runtime_error("cannot start the fake model service");
        // Blocks until the service listens or exits (end of file): no fixed wait.
        std::string line;
        char c = 0;
        while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(pipe_ends[0]);
        if (!line.starts_with("PORT ")) throw std::runtime_error("fake model service did not start: " + line);
        url_ = "https://127.0.0.1:" + line.substr(5);
    }
    ~FakeModelService() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& url() const { return url_; }
    std::filesystem::path ca_file() const { return dir_ / "ca.pem"; }
    std::vector<Json> requests() const {
        std::vector<Json> recorded;
        std::ifstream in(dir_ / "requests.jsonl");
        for (std::string line; std::getline(in, line);) recorded.push_back(Json::parse(line));
        return recorded;
    }

private:
    ScratchDir dir_;
    pid_t pid_ = 0;
    std::string url_;
};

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
    plain.replace(0, 5, "http");
    EXPECT_FALSE(make_https_model_transport({plain, "k", service.ca_file()})->post_json("{}"));
    EXPECT_TRUE(service.requests().empty());
}

TEST(HttpsModelTransport, TheToolLoopOverTheWire) {
    const Json call = {
        {"type", "function_call"}, {"call_id", "c1"}, {"name", "create_document"}, {"arguments", R"({"text":"new"})"}};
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
    EXPECT_EQ(second["input"].size(), 3u);
    EXPECT_EQ(second["input"][2]["output"], R"({"ok":true,"result":{"queued":true}})");
    // A body one byte over 10 MiB is cut at the limit and refused.
    const auto big = client.request_agent_response("instr", "in", false, std::nullopt);
    ASSERT_FALSE(big);
    EXPECT_TRUE(big.error().starts_with("OpenAI returned invalid JSON: ")) << big.error();
}

}  // namespace
}  // namespace quillmark
