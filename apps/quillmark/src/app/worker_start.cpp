#include "app/worker_start.hpp"

#include <cstdio>
#include <cstdlib>

#include "quillmark/concurrency/named_thread.hpp"

namespace quillmark::app {

std::thread start_worker_or_exit(std::string thread_name, std::string_view what, std::function<void()> body) {
    auto thread = spawn_named_thread(std::move(thread_name), std::move(body));
    if (!thread) {
        const std::string message = "failed to start " + std::string(what) + ": " + thread.error();
        std::fprintf(stderr, "Quillmark: %s\n", message.c_str());
        std::exit(1);
    }
    return std::move(*thread);
}

}  // namespace quillmark::app
