/*
 * Listens on an instance's Unix socket and plays one scripted exchange on a background thread: it
 * accepts one client, keeps its first line, sends the given answer, then gathers bytes until the
 * client closes or a receive fails or times out. The constructor binds and listens before the
 * thread starts, so a client may connect as soon as it returns. The two recorded strings belong to
 * the thread until it is joined, so they are read only after the join.
 */
#include "instance_squatter.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quillmark::testing {

InstanceSquatter::InstanceSquatter(const InstanceEndpoint& endpoint, std::string answer,
                                   std::chrono::seconds receive_bound, bool hold_lock) {
    if (hold_lock) {
        lock_fd_ = ::open(endpoint.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(lock_fd_, LOCK_EX | LOCK_NB), 0);
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, endpoint.socket.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    thread_ = std::thread([this, answer = std::move(answer), receive_bound] {
        // The receive bound covers only the accepted socket; the wait for a client has none, so a
        // join before any client connects blocks here.
        const int peer = ::accept(fd_, nullptr, nullptr);
        if (peer < 0) return;
        timeval bound{static_cast<time_t>(receive_bound.count()), 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
        char c = 0;
        while (::recv(peer, &c, 1, 0) == 1 && c != '\n') hello_.push_back(c);
        if (!answer.empty()) (void)::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::recv(peer, buffer, sizeof(buffer), 0)) > 0) received_.append(buffer, got);
        ::close(peer);
    });
}

InstanceSquatter::~InstanceSquatter() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    // Closing the descriptor also releases the flock.
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::pair<std::string, std::string> InstanceSquatter::hello_and_rest() {
    if (thread_.joinable()) thread_.join();
    return {hello_, received_};
}

}  // namespace quillmark::testing
