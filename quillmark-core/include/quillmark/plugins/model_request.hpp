// The language-model request of a command plugin: the Responses tool loop (at most five
// requests and sixteen function calls), the six document tools over a private copy of the
// agent snapshot, and the final-text rules. The HTTPS exchange sits behind `ModelTransport` so
// the loop is the same against the service and against a test's scripted replies.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/plugins/plugin_command_host.hpp"

namespace quillmark {

inline constexpr std::size_t model_request_limit = 5;
inline constexpr std::size_t model_function_call_limit = 16;
inline constexpr std::size_t model_response_byte_limit = 10'485'760;

// One POST of a JSON body to "/v1/responses"; the reply body, or the client's error text
// ("http status: 302" for a status that is not a success).
class ModelTransport {
public:
    virtual ~ModelTransport() = default;
    [[nodiscard]] virtual std::expected<std::string, std::string> post_json(const std::string& body) const = 0;
};

[[nodiscard]] std::expected<AgentResponse, std::string> request_agent_response(
    const ModelTransport& transport, std::string_view model, std::string_view instructions, std::string_view input,
    bool web_search, const std::optional<std::vector<AgentDocument>>& snapshot);

// The client a command holds: the model id and a transport that carries the key.
class OpenAiModelClient final : public AgentModelClient {
public:
    OpenAiModelClient(std::string model, std::shared_ptr<const ModelTransport> transport)
        : model_(std::move(model)), transport_(std::move(transport)) {}
    [[nodiscard]] std::expected<AgentResponse, std::string> request_agent_response(
        std::string_view instructions, std::string_view input, bool web_search,
        const std::optional<std::vector<AgentDocument>>& snapshot) const override;

private:
    std::string model_;
    std::shared_ptr<const ModelTransport> transport_;
};

}  // namespace quillmark
