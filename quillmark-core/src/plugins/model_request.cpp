/*
 * Runs a conversation with a language model that may call tools on a snapshot of the open
 * documents. Each round sends the whole conversation, parses the reply and either returns its text
 * or runs the requested tools and appends their results for the next round. The tools edit only a
 * working copy and queue actions, which are handed back together with the final text, so a run
 * that fails returns no actions. Rounds, tool calls, reply size and JSON nesting are all bounded.
 * Mistakes in a tool's arguments go back to the model, while malformed replies end the run.
 */
#include "quillmark/plugins/model_request.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// nlohmann's objects keep their members sorted by name, which is the order this request writes.
using Json = nlohmann::json;
using ActionKind = PluginAgentAction::Kind;

constexpr std::size_t json_depth_limit = 128;
// Counted in bytes, and applied to the text of one replacement or one new document, not to their
// sum.
constexpr std::size_t agent_text_limit = 1'048'576;
constexpr std::size_t search_match_limit = 100;
constexpr std::size_t preview_characters = 300;

// Whether containers nest deeper than the limit anywhere in the text (strings skipped).
bool nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so the quote in \" does not end the string. A
                // backslash at the very end moves i past the size and the loop simply stops.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 128, the 128th open container passes and the 129th returns true.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter.
            // Bracket kinds are not matched here; the parser reports malformed text.
            --depth;
        }
    }
    return false;
}

std::expected<Json, std::string> parse_bounded(std::string_view text) {
    // Depth is checked on the raw text first, so the parser never builds a value nested deeper
    // than the limit. It serves both the service's replies and the arguments of each tool call.
    if (nests_deeper_than(text, json_depth_limit)) return std::unexpected(std::string("recursion limit exceeded"));
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// Takes the properties as a JSON object and the required names as a JSON array. Unlisted
// properties are refused by the schema, and the tools here list each property as required, in
// keeping with the strict flag set by function_tool.
Json object_schema(Json properties, Json required) {
    return Json{{"type", "object"},
                {"properties", std::move(properties)},
                {"required", std::move(required)},
                {"additionalProperties", false}};
}

Json function_tool(std::string_view name, std::string_view description, Json parameters) {
    return Json{{"type", "function"},
                {"name", name},
                {"description", description},
                {"parameters", std::move(parameters)},
                {"strict", true}};
}

Json tool_list(bool web_search, bool documents) {
    Json tools = Json::array();
    if (web_search) tools.push_back(Json{{"type", "web_search"}});
    // Web search needs no snapshot, but the document tools are offered only when there is one.
    // With both flags false the list is empty.
    if (!documents) return tools;
    const Json index = {{"type", "integer"}, {"minimum", 0}};
    const Json text = {{"type", "string"}};
    tools.push_back(function_tool("list_open_documents",
                                  "List Quillmark's open documents and their stable indices for this run.",
                                  object_schema(Json::object(), Json::array())));
    // In these braces a list of name and value pairs becomes a JSON object and a list of plain
    // strings becomes an array, which gives the properties first and the required names second.
    tools.push_back(function_tool("read_open_document", "Read the complete snapshotted text of one open document.",
                                  object_schema({{"document_index", index}}, {"document_index"})));
    // The schema's maxLength counts characters while run_tool counts bytes, so for text beyond
    // ASCII the check in run_tool is the tighter one.
    tools.push_back(function_tool(
        "search_open_documents", "Search all readable open documents for an exact, case-sensitive text query.",
        object_schema({{"query", {{"type", "string"}, {"minLength", 1}, {"maxLength", 256}}}}, {"query"})));
    tools.push_back(function_tool(
        "replace_open_document", "Queue replacement of a non-source open document. The user must approve the plan.",
        object_schema({{"document_index", index}, {"text", text}}, {"document_index", "text"})));
    tools.push_back(function_tool("create_document",
                                  "Queue creation of a new unsaved Quillmark document. The user must approve the plan.",
                                  object_schema({{"text", text}}, {"text"})));
    tools.push_back(function_tool("activate_open_document", "Queue activation of an existing Quillmark document tab.",
                                  object_schema({{"document_index", index}}, {"document_index"})));
    return tools;
}

// The working state of one run. Replacements change the text in documents, so later reads and
// searches see them, and each queued change is also recorded in actions for the caller.
struct AgentToolState {
    std::vector<AgentDocument> documents;
    std::vector<PluginAgentAction> actions;
};

using ToolResult = std::expected<Json, std::string>;

std::expected<std::uint64_t, std::string> document_index_argument(const Json& arguments) {
    const auto found = arguments.find("document_index");
    // The parser stores a non-negative integer as unsigned, so 3 passes, while -1, 3.0 and the
    // string "3" are refused.
    if (found == arguments.end() || !found->is_number_unsigned())
        return std::unexpected(std::string("document_index must be a non-negative integer"));
    return found->get<std::uint64_t>();
}

// Matches on the document's own index field, not its position in the vector; the first match wins.
// The pointer refers into state.documents and stays good because the tools never add or remove
// entries there.
std::expected<AgentDocument*, std::string> find_document(AgentToolState& state, std::uint64_t index) {
    for (auto& document : state.documents) {
        if (document.index == index) return &document;
    }
    return std::unexpected(fmt::format("document index {} is unavailable", index));
}

std::expected<std::string, std::string> text_argument(const Json& arguments) {
    const auto found = arguments.find("text");
    if (found == arguments.end() || !found->is_string()) return std::unexpected(std::string("text must be a string"));
    return found->get<std::string>();
}

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Scans the working copies in order and stops at the match limit. The query must not be empty: the
// scan moves on by the query's length, so an empty one would find the same place again until the
// limit. run_tool checks this first.
Json search(const AgentToolState& state, const std::string& query) {
    Json matches = Json::array();
    for (const auto& document : state.documents) {
        if (!document.text) continue;
        const std::string& text = *document.text;
        // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, not at 1.
        for (std::size_t at = text.find(query); at != std::string::npos; at = text.find(query, at + query.size())) {
            if (matches.size() == search_match_limit) return Json{{"matches", matches}, {"truncated", true}};
            const std::size_t line_start = text.rfind('\n', at == 0 ? 0 : at - 1);
            const std::size_t begin = (line_start == std::string::npos || (at == 0)) ? 0 : line_start + 1;
            const std::size_t line_end = text.find('\n', at);
            const std::string_view line = std::string_view(text).substr(
                begin, line_end == std::string::npos ? std::string::npos : line_end - begin);
            const std::size_t line_number =
                1 + static_cast<std::size_t>(
                        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            // The column counts Unicode scalars from the start of the line, not bytes, and both
            // line and column start at 1.
            matches.push_back(Json{{"document_index", document.index},
                                   {"name", document.name},
                                   {"line", line_number},
                                   {"column", 1 + utf8_scalar_count(std::string_view(text).substr(begin, at - begin))},
                                   {"preview", std::string(cut_to_scalars(line, preview_characters))}});
        }
        // Reaching the limit is enough to skip the remaining documents, so truncated means that
        // the limit was reached.
        if (matches.size() == search_match_limit) return Json{{"matches", matches}, {"truncated", true}};
    }
    return Json{{"matches", matches}, {"truncated", false}};
}

// Dispatches on the tool's name. An error returned here does not end the run: the caller sends it
// to the model as the tool's output, so the model can correct its call.
ToolResult run_tool(AgentToolState& state, const std::string& name, const Json& arguments) {
    if (name == "list_open_documents") {
        Json list = Json::array();
        for (const auto& d : state.documents) {
            list.push_back(Json{{"index", d.index},
                                {"name", d.name},
                                {"path", optional_json(d.path)},
                                {"language", d.language},
                                {"active", d.active},
                                {"source", d.source},
                                {"read_only", d.read_only},
                                {"text_available", d.text.has_value()}});
        }
        return list;
    }
    if (name == "read_open_document") {
        const auto index = document_index_argument(arguments);
        if (!index) return std::unexpected(index.error());
        const auto document = find_document(state, *index);
        if (!document) return std::unexpected(document.error());
        // A document without text is still listed, with text_available false, but it cannot be
        // read or replaced, and searches pass over it.
        if (!(*document)->text)
            return std::unexpected(fmt::format("document {} is too large for the agent snapshot", *index));
        // Returns the working text, so a replacement queued earlier in the run is what the model
        // reads back.
        return Json{{"document_index", *index}, {"name", (*document)->name}, {"text", *(*document)->text}};
    }
    if (name == "search_open_documents") {
        const auto found = arguments.find("query");
        // The type test must come before get_ref, which throws when the value is not a string.
        if (found == arguments.end() || !found->is_string() || found->get_ref<const std::string&>().empty() ||
            found->get_ref<const std::string&>().size() > 256)
            return std::unexpected(std::string("query must contain 1 to 256 UTF-8 bytes"));
        return search(state, found->get<std::string>());
    }
    if (name == "replace_open_document") {
        // All checks come before the first change, so a refused replacement leaves both the
        // working text and the queue as they were.
        const auto index = document_index_argument(arguments);
        if (!index) return std::unexpected(index.error());
        auto text = text_argument(arguments);
        if (!text) return std::unexpected(text.error());
        if (text->size() > agent_text_limit)
            return std::unexpected(fmt::format("replacement exceeds the {}-byte agent limit", agent_text_limit));
        const auto document = find_document(state, *index);
        if (!document) return std::unexpected(document.error());
        if ((*document)->source)
            return std::unexpected(
                std::string("the source document is changed only through the plugin's final output"));
        if ((*document)->read_only) return std::unexpected(fmt::format("document index {} is read-only", *index));
        if (!(*document)->text)
            return std::unexpected(fmt::format("document index {} is too large for safe replacement", *index));
        (*document)->text = *text;
        // Keeps at most one replacement for each document, the latest. Replacing 2, creating a
        // document and replacing 2 again leaves the creation first and the second replacement
        // after it.
        std::erase_if(state.actions, [&](const PluginAgentAction& a) {
            return a.kind == ActionKind::replace_document && a.document_index == *index;
        });
        state.actions.push_back({ActionKind::replace_document, *index, std::move(*text)});
        return Json{{"queued", true}, {"document_index", *index}};
    }
    if (name == "create_document") {
        auto text = text_argument(arguments);
        if (!text) return std::unexpected(text.error());
        if (text->size() > agent_text_limit)
            return std::unexpected(fmt::format("new document exceeds the {}-byte agent limit", agent_text_limit));
        // The index 0 only fills the field, since a new document has none yet. The document is not
        // added to state.documents, so the other tools cannot list, read or change it during this
        // run.
        state.actions.push_back({ActionKind::create_document, 0, std::move(*text)});
        return Json{{"queued", true}};
    }
    if (name == "activate_open_document") {
        const auto index = document_index_argument(arguments);
        if (!index) return std::unexpected(index.error());
        const auto document = find_document(state, *index);
        if (!document) return std::unexpected(document.error());
        // Only the last activation is kept, whichever document the earlier one named.
        std::erase_if(state.actions,
                      [](const PluginAgentAction& a) { return a.kind == ActionKind::activate_document; });
        state.actions.push_back({ActionKind::activate_document, *index, {}});
        return Json{{"queued", true}, {"document_index", *index}};
    }
    return std::unexpected("unknown Quillmark tool: " + name);
}

// Prefers a non-empty top-level output_text, then joins the text parts of all output items in
// order. The service's error message is looked at only when neither gives any text.
std::expected<std::string, std::string> final_text(const Json& response, const Json& output) {
    if (const auto found = response.find("output_text");
        found != response.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
        return found->get<std::string>();
    std::string text;
    for (const auto& item : output) {
        if (!item.is_object()) continue;
        const auto content = item.find("content");
        if (content == item.end() || !content->is_array()) continue;
        for (const auto& part : *content) {
            // The null default makes a missing type compare unequal instead of throwing, and
            // asking for a Json value accepts a type member that is not a string.
            if (part.is_object() && part.value("type", Json()) == "output_text" && part.contains("text") &&
                part["text"].is_string())
                text += part["text"].get<std::string>();
        }
    }
    if (!text.empty()) return text;
    const Json::json_pointer pointer("/error/message");
    if (response.contains(pointer) && response[pointer].is_string())
        return std::unexpected("OpenAI request failed: " + response[pointer].get<std::string>());
    return std::unexpected(std::string("OpenAI response did not contain text output"));
}

std::expected<std::string, std::string> string_member(const Json& item, const char* name, const char* failure) {
    const auto found = item.find(name);
    if (found == item.end() || !found->is_string()) return std::unexpected(std::string(failure));
    return found->get<std::string>();
}

}  // namespace

std::expected<AgentResponse, std::string> request_agent_response(
    const ModelTransport& transport, std::string_view model, std::string_view instructions, std::string_view input,
    bool web_search, const std::optional<std::vector<AgentDocument>>& snapshot) {
    const Json tools = tool_list(web_search, snapshot.has_value());
    std::optional<AgentToolState> state;
    // The tools get their own copy of the documents, so the caller's snapshot is never changed.
    if (snapshot) state = AgentToolState{*snapshot, {}};
    Json conversation = Json::array({Json{{"role", "user"}, {"content", input}}});
    std::size_t calls = 0;
    for (std::size_t request = 0; request < model_request_limit; ++request) {
        // The reply is not to be stored by the service, so the conversation is sent in full each
        // time.
        Json body = {{"model", model},
                     {"instructions", instructions},
                     {"input", conversation},
                     {"store", false},
                     {"max_output_tokens", 4096}};
        if (!tools.empty()) body["tools"] = tools;
        // Bytes that are not valid UTF-8 are replaced in the output; the default handler would
        // throw instead.
        const auto reply = transport.post_json(body.dump(-1, ' ', false, Json::error_handler_t::replace));
        if (!reply) return std::unexpected("OpenAI request failed: " + reply.error());
        // The transport cuts an oversized body at one byte past the limit, so this test must come
        // before parsing, where the cut would look like broken JSON.
        if (reply->size() > model_response_byte_limit)
            return std::unexpected(
                fmt::format("OpenAI returned invalid JSON: response exceeds {} bytes", model_response_byte_limit));
        auto response = parse_bounded(*reply);
        if (!response) return std::unexpected("OpenAI returned invalid JSON: " + response.error());
        // Stays an empty array when the reply is not an object or has no output array. Such a
        // reply has no calls and goes straight to final_text.
        Json output = Json::array();
        if (response->is_object()) {
            if (const auto found = response->find("output"); found != response->end() && found->is_array())
                output = *found;
        }
        // These point into output, which must not change until the calls below have run.
        std::vector<const Json*> function_calls;
        for (const auto& item : output) {
            if (item.is_object() && item.value("type", Json()) == "function_call") function_calls.push_back(&item);
        }
        if (function_calls.empty()) {
            auto text = final_text(response->is_object() ? *response : Json::object(), output);
            if (!text) return std::unexpected(text.error());
            return AgentResponse{std::move(*text),
                                 state ? std::move(state->actions) : std::vector<PluginAgentAction>{}};
        }
        // Tool calls in the last permitted reply are refused before they run, since no request is
        // left to carry their results. With a limit of 4, at most three replies can have their
        // tools run.
        if (request + 1 == model_request_limit)
            return std::unexpected(std::string("OpenAI agent exceeded the tool-round limit"));
        if (!state)
            return std::unexpected(std::string("OpenAI requested a Quillmark tool without control-editor access"));
        // The reply's items go in whole, not just its calls, and before the results, so that each
        // result follows the call its call_id names.
        for (const auto& item : output) conversation.push_back(item);
        for (const Json* call : function_calls) {
            // Counts over the whole run, not for each reply. Going over ends the run and drops the
            // actions queued so far.
            if (++calls > model_function_call_limit)
                return std::unexpected(std::string("OpenAI agent exceeded the tool-call limit"));
            // A call without its call_id, name or arguments cannot be answered properly, so it
            // ends the run, unlike bad contents in the arguments.
            const auto call_id = string_member(*call, "call_id", "OpenAI returned a function call without call_id");
            if (!call_id) return std::unexpected(call_id.error());
            const auto name = string_member(*call, "name", "OpenAI returned a function call without a name");
            if (!name) return std::unexpected(name.error());
            const auto arguments =
                string_member(*call, "arguments", "OpenAI returned a function call without arguments");
            if (!arguments) return std::unexpected(arguments.error());
            Json tool_output;
            if (auto parsed = parse_bounded(*arguments); !parsed) {
                tool_output = {{"ok", false}, {"error", "invalid JSON arguments: " + parsed.error()}};
            } else if (auto result = run_tool(*state, *name, parsed->is_object() ? *parsed : Json::object()); result) {
                tool_output = {{"ok", true}, {"result", std::move(*result)}};
            } else {
                tool_output = {{"ok", false}, {"error", result.error()}};
            }
            // The output member is a string that holds JSON text, hence the separate dump.
            conversation.push_back(Json{{"type", "function_call_output"},
                                        {"call_id", *call_id},
                                        {"output", tool_output.dump(-1, ' ', false, Json::error_handler_t::replace)}});
        }
    }
    return std::unexpected(std::string("OpenAI agent exceeded the tool-round limit"));
}

std::expected<AgentResponse, std::string> OpenAiModelClient::request_agent_response(
    std::string_view instructions, std::string_view input, bool web_search,
    const std::optional<std::vector<AgentDocument>>& snapshot) const {
    // The qualified name selects the free function; unqualified, the name would find this member.
    return quillmark::request_agent_response(*transport_, model_, instructions, input, web_search, snapshot);
}

}  // namespace quillmark
