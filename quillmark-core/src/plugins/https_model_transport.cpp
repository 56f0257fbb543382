#include "quillmark/plugins/https_model_transport.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <mutex>

#ifndef QUILLMARK_MODEL_SERVICE_URL
#define QUILLMARK_MODEL_SERVICE_URL "https://api.openai.com"
#endif

namespace quillmark {

namespace {

struct BodySink {
    std::string bytes;
    bool over_limit = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t length = size * count;
    // Keep one byte past the limit so the reader can tell the body was cut, then stop.
    const std::size_t room = model_response_byte_limit + 1 - sink->bytes.size();
    sink->bytes.append(data, std::min(length, room));
    if (length >= room) {
        sink->over_limit = true;
        return 0;  // aborts the transfer
    }
    return length;
}

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class HttpsModelTransport final : public ModelTransport {
public:
    explicit HttpsModelTransport(HttpsModelTransportOptions options) : options_(std::move(options)) {}

    std::expected<std::string, std::string> post_json(const std::string& body) const override {
        global_init_once();
        CURL* curl = curl_easy_init();
        if (curl == nullptr) return std::unexpected(std::string("could not create the HTTP client"));
        struct Cleanup {
            CURL* curl;
            curl_slist* headers = nullptr;
            ~Cleanup() {
                curl_slist_free_all(headers);
                curl_easy_cleanup(curl);
            }
        } cleanup{curl};
        const std::string url = options_.base_url + "/v1/responses";
        const std::string authorization = "Authorization: Bearer " + options_.api_key;
        cleanup.headers = curl_slist_append(cleanup.headers, authorization.c_str());
        cleanup.headers = curl_slist_append(cleanup.headers, "Content-Type: application/json");
        cleanup.headers = curl_slist_append(cleanup.headers, "Expect:");
        BodySink sink;
        char error_text[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (options_.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file->c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count() * 1000));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cleanup.headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
        const CURLcode code = curl_easy_perform(curl);
        if (sink.over_limit) return std::move(sink.bytes);  // the caller refuses it as too large
        if (code != CURLE_OK)
            return std::unexpected(std::string(error_text[0] ? error_text : curl_easy_strerror(code)));
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return std::unexpected(fmt::format("http status: {}", status));
        return std::move(sink.bytes);
    }

private:
    HttpsModelTransportOptions options_;
};

}  // namespace

std::string_view default_model_service_url() { return QUILLMARK_MODEL_SERVICE_URL; }

std::shared_ptr<const ModelTransport> make_https_model_transport(HttpsModelTransportOptions options) {
    return std::make_shared<HttpsModelTransport>(std::move(options));
}

AgentModelClientFactory https_model_client_factory(std::string base_url, std::optional<std::filesystem::path> ca_file) {
    if (base_url.empty()) base_url = std::string(default_model_service_url());
    return [base_url, ca_file](std::string api_key, std::string model) -> std::shared_ptr<const AgentModelClient> {
        auto transport = make_https_model_transport({base_url, std::move(api_key), ca_file});
        return std::make_shared<OpenAiModelClient>(std::move(model), std::move(transport));
    };
}

}  // namespace quillmark
