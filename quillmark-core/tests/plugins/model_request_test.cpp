// The model tool loop against scripted replies: requests are recorded, replies popped in order.
#include "quillmark/plugins/model_request.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <deque>

namespace quillmark {
namespace {

using Json = nlohmann::json;
using Kind = PluginAgentAction::Kind;

// Runs request_agent_response over a transport that stays in the process: each post parses and
// records the body, then hands back the next scripted reply. The helpers build replies with
// function calls and a snapshot of documents for the tools to work on. The program's answers to
// one reply are found in the input of the request after it, which is where tool_outputs reads
// them. A script therefore needs one reply for each request the loop is expected to make.
class ScriptedService final : public ModelTransport {
public:
    // Both members are mutable because post_json is const in the interface and still has to use up
    // replies and record requests.
    mutable std::deque<std::expected<std::string, std::string>> replies;
    mutable std::vector<Json> requests;

    std::expected<std::string, std::string> post_json(const std::string& body) const override {
        requests.push_back(Json::parse(body));
        // Calling front() on an empty deque is undefined, so a script that is too short gives an
        // error that names the cause.
        if (replies.empty()) return std::unexpected(std::string("no scripted reply"));
        auto reply = replies.front();
        replies.pop_front();
        return reply;
    }
};

// The arguments are dumped to text first and then stored as a string, so they end up as JSON
// inside a JSON string. An object in that place is refused, as LimitsAndFailures checks.
std::string call(std::string_view id, std::string_view name, const Json& arguments) {
    return Json{{"type", "function_call"}, {"call_id", id}, {"name", name}, {"arguments", arguments.dump()}}.dump();
}
// The doubled braces are fmt's escapes for single ones. At least one call is needed, since an
// empty list would leave a comma before the closing bracket and make the reply invalid JSON.
std::string calls_reply(const std::vector<std::string>& calls) {
    std::string items;
    for (const auto& c : calls) items += (items.empty() ? "" : ",") + c;
    return fmt::format(R"({{"output":[{{"type":"reasoning","id":"r"}},{}]}})", items);
}
const std::string final_reply = R"({"output_text":"done"})";

// The fields are index, name, path, language, text, active, source and read-only. Each document
// meets a different rule: 0 is the source, 1 can be replaced, 2 is read-only and 3 has no text.
std::vector<AgentDocument> snapshot() {
    return {{0, "source.txt", "/s.txt", "Plain text", "source", true, true, false},
            {1, "notes.md", std::nullopt, "Markdown", "ab\ncéneedle x\nneedle", false, false, false},
            {2, "locked", std::nullopt, "C", "locked", false, false, true},
            {3, "huge", std::nullopt, "C", std::nullopt, false, false, false}};
}

// The outputs the program answered, in order, parsed.
std::vector<Json> tool_outputs(const Json& request) {
    std::vector<Json> outputs;
    for (const auto& item : request["input"]) {
        // The user's message carries no type, so value() with a default is used to pass over it.
        if (item.value("type", "") == "function_call_output")
            outputs.push_back(Json::parse(item["output"].get<std::string>()));
    }
    return outputs;
}

TEST(ModelRequest, RequestBodyAndToolList) {
    ScriptedService service;
    service.replies = {final_reply, final_reply, final_reply};
    ASSERT_TRUE(request_agent_response(service, "m", "do it", "in", false, std::nullopt));
    ASSERT_TRUE(request_agent_response(service, "m", "do it", "in", true, std::nullopt));
    ASSERT_TRUE(request_agent_response(service, "m", "do it", "in", true, snapshot()));
    const Json& first = service.requests[0];
    // nlohmann's default object keeps its keys sorted, so the dump can be compared as text. With
    // web search off and no snapshot the body has no tools key at all.
    EXPECT_EQ(first.dump(), R"({"input":[{"content":"in","role":"user"}],"instructions":"do it",)"
                            R"("max_output_tokens":4096,"model":"m","store":false})");
    EXPECT_EQ(service.requests[1]["tools"].dump(), R"([{"type":"web_search"}])");
    const Json& tools = service.requests[2]["tools"];
    // The web search flag alone gave one tool in the request before; the snapshot adds six more,
    // from index 1 to 6.
    ASSERT_EQ(tools.size(), 7u);
    EXPECT_EQ(tools[1]["name"], "list_open_documents");
    EXPECT_EQ(tools[3]["parameters"].dump(),
              R"({"additionalProperties":false,"properties":{"query":{"maxLength":256,"minLength":1,"type":"string"}},)"
              R"("required":["query"],"type":"object"})");
    EXPECT_EQ(tools[6]["name"], "activate_open_document");
}

TEST(ModelRequest, DocumentToolsAndTheirFailures) {
    ScriptedService service;
    // The first round is mostly failures, yet the loop goes on, because a failed tool is answered
    // with an error the model can read. The second round builds on the replacement queued by c8,
    // and c15 carries the broken arguments "{". The third reply ends the loop: its empty
    // output_text is passed over, and the output_text pieces "Hel" and "lo" are joined without the
    // refusal between them.
    service.replies = {
        calls_reply({call("c1", "read_open_document", {{"document_index", 3}}),
                     call("c2", "read_open_document", {{"document_index", 9}}),
                     call("c3", "read_open_document", {{"document_index", -1}}),
                     call("c4", "search_open_documents", {{"query", "needle"}}),
                     call("c5", "search_open_documents", {{"query", ""}}),
                     call("c6", "replace_open_document", {{"document_index", 0}, {"text", "x"}}),
                     call("c7", "replace_open_document", {{"document_index", 2}, {"text", "x"}}),
                     call("c8", "replace_open_document", {{"document_index", 1}, {"text", "first"}})}),
        calls_reply({call("c9", "replace_open_document", {{"document_index", 1}, {"text", "second"}}),
                     call("c10", "read_open_document", {{"document_index", 1}}),
                     call("c11", "activate_open_document", {{"document_index", 1}}),
                     call("c12", "activate_open_document", {{"document_index", 2}}),
                     call("c13", "create_document", {{"text", "new"}}), call("c14", "no_such_tool", Json::object()),
                     R"({"type":"function_call","call_id":"c15","name":"create_document","arguments":"{"})",
                     call("c16", "list_open_documents", Json::object())}),
        R"({"output_text":"","output":[{"type":"message","content":[{"type":"output_text","text":"Hel"},)"
        R"({"type":"refusal","text":"no"},{"type":"output_text","text":"lo"}]}]})",
    };
    const auto response = request_agent_response(service, "m", "i", "in", false, snapshot());
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->text, "Hello");
    // A later action of the same kind on a document takes the place of the earlier one. c8 and c9
    // leave one replacement, with the text "second", and c11 and c12 leave one activation, of
    // document 2, which still stands before the creation that came after it.
    const std::vector<PluginAgentAction> expected = {
        {Kind::replace_document, 1, "second"}, {Kind::activate_document, 2, ""}, {Kind::create_document, 0, "new"}};
    EXPECT_EQ(response->actions, expected);

    ASSERT_EQ(service.requests.size(), 3u);
    const auto first = tool_outputs(service.requests[1]);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[0]["error"], "document 3 is too large for the agent snapshot");
    EXPECT_EQ(first[1]["error"], "document index 9 is unavailable");
    EXPECT_EQ(first[2]["error"], "document_index must be a non-negative integer");
    // Columns count characters from 1, not bytes: in "céneedle x" the match is at column 3,
    // although é takes two bytes in UTF-8.
    EXPECT_EQ(first[3]["result"].dump(),
              R"({"matches":[{"column":3,"document_index":1,"line":2,"name":"notes.md","preview":"céneedle x"},)"
              R"({"column":1,"document_index":1,"line":3,"name":"notes.md","preview":"needle"}],"truncated":false})");
    EXPECT_EQ(first[4]["error"], "query must contain 1 to 256 UTF-8 bytes");
    EXPECT_EQ(first[5]["error"], "the source document is changed only through the plugin's final output");
    EXPECT_EQ(first[6]["error"], "document index 2 is read-only");
    EXPECT_EQ(first[7]["result"].dump(), R"({"document_index":1,"queued":true})");
    const auto second = tool_outputs(service.requests[2]);
    // The whole conversation is sent again each round, so the eight answers of the first round
    // come before the eight of the second: c9 is at index 8 and c16 at 15.
    ASSERT_EQ(second.size(), 16u);
    EXPECT_EQ(second[9]["result"]["text"], "second");  // a read after a replacement sees it
    EXPECT_EQ(second[13]["error"], "unknown Quillmark tool: no_such_tool");
    EXPECT_TRUE(second[14]["error"].get<std::string>().starts_with("invalid JSON arguments: "));
    // A document without text is still listed, marked as having none.
    EXPECT_EQ(second[15]["result"][3]["text_available"], false);
    // The conversation carries the model's own items, reasoning included, before the answers.
    EXPECT_EQ(service.requests[1]["input"][1]["type"], "reasoning");
}

TEST(ModelRequest, LimitsAndFailures) {
    // Folds a run into one string, either "ok: " with the text or the error. Each call has its own
    // service, so no reply is left over for the next one.
    const auto run = [](std::deque<std::expected<std::string, std::string>> replies,
                        std::optional<std::vector<AgentDocument>> documents = snapshot()) {
        ScriptedService service;
        service.replies = std::move(replies);
        auto result = request_agent_response(service, "m", "i", "in", false, documents);
        return result ? "ok: " + result->text : result.error();
    };
    const std::string list = call("c", "list_open_documents", Json::object());
    // Four rounds of tool calls may come before the final text. In the next check the fifth reply
    // asks for tools again and is refused at once; a sixth request would have reported "no
    // scripted reply" instead.
    EXPECT_EQ(run({calls_reply({list}), calls_reply({list}), calls_reply({list}), calls_reply({list}), final_reply}),
              "ok: done");
    EXPECT_EQ(
        run({calls_reply({list}), calls_reply({list}), calls_reply({list}), calls_reply({list}), calls_reply({list})}),
        "OpenAI agent exceeded the tool-round limit");
    const std::vector<std::string> eight(8, list);
    std::vector<std::string> nine(9, list);
    // 8 + 8 = 16 calls pass, while 8 + 9 = 17 are refused.
    EXPECT_EQ(run({calls_reply(eight), calls_reply(eight), final_reply}), "ok: done");
    EXPECT_EQ(run({calls_reply(eight), calls_reply(nine), final_reply}), "OpenAI agent exceeded the tool-call limit");
    EXPECT_EQ(run({calls_reply({list})}, std::nullopt),
              "OpenAI requested a Quillmark tool without control-editor access");
    EXPECT_EQ(run({R"({"output":[{"type":"function_call","name":"x","arguments":"{}"}]})"}),
              "OpenAI returned a function call without call_id");
    EXPECT_EQ(run({R"({"output":[{"type":"function_call","call_id":"c","arguments":"{}"}]})"}),
              "OpenAI returned a function call without a name");
    EXPECT_EQ(run({R"({"output":[{"type":"function_call","call_id":"c","name":"x","arguments":{}}]})"}),
              "OpenAI returned a function call without arguments");
    EXPECT_EQ(run({std::unexpected(std::string("http status: 302"))}), "OpenAI request failed: http status: 302");
    EXPECT_TRUE(run({"not json"}).starts_with("OpenAI returned invalid JSON: "));
    // These 200 nested arrays are well-formed JSON, so it is their depth that is refused.
    EXPECT_TRUE(run({std::string(200, '[') + std::string(200, ']')}).starts_with("OpenAI returned invalid JSON: "));
    EXPECT_EQ(run({R"({"output":[],"error":{"message":"quota"}})"}), "OpenAI request failed: quota");
    EXPECT_EQ(run({R"({"output":[]})"}), "OpenAI response did not contain text output");
    // An output that is not an array does no harm when output_text holds the answer.
    EXPECT_EQ(run({R"({"output":"web","output_text":"t"})"}), "ok: t");
}

TEST(ModelRequest, SearchStopsAtOneHundredMatches) {
    // Exactly 100 matches are reported as truncated as well: the flag says that the limit was
    // reached, not that a further match was seen.
    for (const int occurrences : {100, 150}) {
        ScriptedService service;
        service.replies = {calls_reply({call("c", "search_open_documents", {{"query", "ab"}})}), final_reply};
        std::vector<AgentDocument> documents = {{0, "s", std::nullopt, "C", "", true, true, false}};
        std::string text;
        for (int i = 0; i < occurrences; ++i) text += "ab\n";
        documents.push_back({1, "t", std::nullopt, "C", text, false, false, false});
        ASSERT_TRUE(request_agent_response(service, "m", "i", "in", false, documents));
        const auto result = tool_outputs(service.requests[1])[0]["result"];
        EXPECT_EQ(result["matches"].size(), 100u);
        EXPECT_EQ(result["truncated"], true);
        EXPECT_EQ(result["matches"][99]["line"], 100);
    }
}

}  // namespace
}  // namespace quillmark
