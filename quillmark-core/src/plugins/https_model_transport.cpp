/*
 * Posts JSON to a model service over HTTPS and hands back the reply body, cut off one byte past
 * the size limit. The client factory fixes the address and CA file first and takes the key and
 * model later, building a new transport and client on each call. Failures are returned as text.
 */
#include "quillmark/plugins/https_model_transport.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quillmark/net/https_client.hpp"

#ifndef QUILLMARK_MODEL_SERVICE_URL
#define QUILLMARK_MODEL_SERVICE_URL "https://api.openai.com"
#endif

namespace quillmark {

namespace {

class HttpsModelTransport final : public ModelTransport {
public:
    explicit HttpsModelTransport(HttpsModelTransportOptions options)
        : options_(std::move(options)),
          client_(HttpsClientOptions{.timeout = options_.timeout,
                                     .max_redirects = 0,  // a redirect is an error status
                                     .user_agent = {},
                                     .ca_file = options_.ca_file,
                                     .stop = nullptr}) {}

    std::expected<std::string, std::string> post_json(const std::string& body) const override {
        HttpsRequest request;
        request.url = options_.base_url + "/v1/responses";
        request.headers = {{"Content-Type", "application/json"}};
        request.authorization = "Bearer " + options_.api_key;
        request.post_body = body;
        // Keep one byte past the limit so the reader can tell the body was cut, then stop.
        std::string bytes;
        bool over_limit = false;
        HttpsBodySink sink;
        sink.data = [&](std::string_view piece) -> std::expected<void, std::string> {
            // With a limit of 10 and 8 bytes held, room is 3: a piece of 2 bytes fits, while a
            // piece of 3 brings the total to 11 and stops the transfer.
            const std::size_t room = model_response_byte_limit + 1 - bytes.size();
            bytes.append(piece.substr(0, std::min(piece.size(), room)));
            if (piece.size() >= room) {
                over_limit = true;
                return std::unexpected(std::string("response body is too large"));
            }
            return {};
        };
        const auto sent = client_.stream(request, sink);
        // Tested before sent, so that a stop asked for by the sink is not reported as a failed
        // transfer.
        if (over_limit) return bytes;  // the caller refuses it as too large
        if (!sent) {
            // A redirect is reported by its status number instead of the client's message.
            if (sent.error().kind == HttpsError::Kind::redirect)
                return std::unexpected(fmt::format("http status: {}", sent.error().status));
            return std::unexpected(sent.error().message);
        }
        return bytes;
    }

private:
    // Must stay declared before client_: members are initialised in declaration order, and client_
    // is built from the timeout and CA file held here.
    HttpsModelTransportOptions options_;
    HttpsClient client_;
};

}  // namespace

std::string_view default_model_service_url() { return QUILLMARK_MODEL_SERVICE_URL; }

std::shared_ptr<const ModelTransport> make_https_model_transport(HttpsModelTransportOptions options) {
    return std::make_shared<HttpsModelTransport>(std::move(options));
}

AgentModelClientFactory https_model_client_factory(std::string base_url, std::optional<std::filesystem::path> ca_file) {
    // An empty address selects the built-in service; the lambda then keeps its own copies, so it
    // can outlive this call.
    if (base_url.empty()) base_url = std::string(default_model_service_url());
    return [base_url, ca_file](std::string api_key, std::string model) -> std::shared_ptr<const AgentModelClient> {
        auto transport = make_https_model_transport({base_url, std::move(api_key), ca_file});
        return std::make_shared<OpenAiModelClient>(std::move(model), std::move(transport));
    };
}

}  // namespace quillmark
