// A loopback HTTPS service for one test (tests/support/loopback_https_service.py): a test CA and
// certificate made at start, scripted POST replies, GET routes that may be rewritten while it
// runs, and every request recorded. Started and ended by the owning object; the start blocks
// until the service listens, with no fixed wait.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_paths.hpp"

namespace quillmark::testing {

class LoopbackHttpsService {
public:
    explicit LoopbackHttpsService(const nlohmann::json& replies = nlohmann::json::array());
    ~LoopbackHttpsService();
    LoopbackHttpsService(const LoopbackHttpsService&) = delete;
    LoopbackHttpsService& operator=(const LoopbackHttpsService&) = delete;

    // "https://127.0.0.1:PORT"
    [[nodiscard]] const std::string& url() const { return url_; }
    [[nodiscard]] unsigned port() const { return port_; }
    [[nodiscard]] std::filesystem::path ca_file() const { return dir_ / "ca.pem"; }
    // Replaces the GET routes ({path: reply}); read by the service at each request.
    void set_routes(const nlohmann::json& routes) const;
    [[nodiscard]] std::vector<nlohmann::json> requests() const;
    [[nodiscard]] const ScratchDir& dir() const { return dir_; }

private:
    ScratchDir dir_;
    pid_t pid_ = 0;
    unsigned port_ = 0;
    std::string url_;
};

}  // namespace quillmark::testing
