// A model client for tests whose request returns only once the watched stop token is asked to
// stop, so that a run is known to be waiting in its request when the stop comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "quillmark/plugins/plugin_command_host.hpp"

namespace quillmark::testing {

class ModelAnsweringAtStop final : public AgentModelClient {
public:
    std::expected<AgentResponse, std::string> request_agent_response(
        std::string_view, std::string_view, bool, const std::optional<std::vector<AgentDocument>>&) const override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, stop_, [] { return false; });
        return AgentResponse{"ab", {}};
    }
    // Set before the request can come.
    void watch(std::stop_token stop) {
        const std::scoped_lock lock(mutex_);
        stop_ = std::move(stop);
    }
    [[nodiscard]] bool wait_entered() const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return entered_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::stop_token stop_;
    mutable bool entered_ = false;
};

}  // namespace quillmark::testing
