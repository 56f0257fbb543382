// A process that got a profile's instance socket without its token: it answers the hello as told
// (a bad proof, not JSON, or nothing) and keeps whatever the client sends after it.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "quillmark/instance/instance_transport.hpp"

namespace quillmark::testing {

class InstanceSquatter {
public:
    // With `hold_lock`, it also holds the profile's lock, as a running instance would.
    InstanceSquatter(const InstanceEndpoint& endpoint, std::string answer, std::chrono::seconds receive_bound,
                     bool hold_lock);
    ~InstanceSquatter();
    InstanceSquatter(const InstanceSquatter&) = delete;
    InstanceSquatter& operator=(const InstanceSquatter&) = delete;

    // The client's first line and what it sent after it; only once the client has gone.
    std::pair<std::string, std::string> hello_and_rest();

private:
    int lock_fd_ = -1;
    int fd_ = -1;
    std::thread thread_;
    std::string hello_;
    std::string received_;
};

}  // namespace quillmark::testing
