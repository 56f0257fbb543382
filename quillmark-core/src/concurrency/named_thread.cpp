#include "quillmark/concurrency/named_thread.hpp"

#include <pthread.h>

#include <system_error>

namespace quillmark {

std::expected<std::thread, std::string> spawn_named_thread(std::string name, std::function<void()> body) {
    try {
        return std::thread([name = std::move(name), body = std::move(body)] {
            // Longer names are cut rather than refused: the thread matters more than its label.
            ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
            body();
        });
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().message());
    }
}

}  // namespace quillmark
