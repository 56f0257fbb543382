// The model service's HTTPS transport: one blocking POST to "{base}/v1/responses" with the
// bearer key, HTTPS only, TLS always verified, no redirect followed (a 302 is an error), a
// whole-exchange time-out and a body read that stops one byte past its limit. The key is
// placed in the Authorization header and nowhere else.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "quillmark/plugins/model_request.hpp"

namespace quillmark {

struct HttpsModelTransportOptions {
    std::string base_url;  // scheme and host, e.g. "https://api.openai.com"
    std::string api_key;
    std::optional<std::filesystem::path> ca_file;  // only tests pass one
    std::chrono::seconds timeout{60};
};

// The service the build names (QUILLMARK_MODEL_SERVICE_URL).
[[nodiscard]] std::string_view default_model_service_url();

[[nodiscard]] std::shared_ptr<const ModelTransport> make_https_model_transport(HttpsModelTransportOptions options);

// The command host's factory for real runs: the build's service, the system's trust store.
[[nodiscard]] AgentModelClientFactory https_model_client_factory(std::string base_url = {},
                                                                 std::optional<std::filesystem::path> ca_file = {});

}  // namespace quillmark
