/*
 * Runs a Python HTTPS service as a child process and talks to it through files in a scratch folder
 * and one line on its standard output. The constructor writes the replies before the spawn, then
 * reads the port from a pipe. After that, routes go in through a renamed file and requests come
 * back from a file with one JSON value per line. The destructor ends the child with SIGTERM and
 * reaps it.
 */
#include "loopback_https.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

extern char** environ;

namespace quillmark::testing {

LoopbackHttpsService::LoopbackHttpsService(const nlohmann::json& replies) {
    dir_.write("replies.json", replies.dump());
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    const std::string script = QUILLMARK_LOOPBACK_HTTPS_SERVICE;
    const std::string workdir = dir_.path().string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(workdir.c_str()),
                    nullptr};
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        throw std::runtime_error("cannot start the loopback HTTPS service");
    }
    // Blocks until the service listens or exits (end of file): no fixed wait.
    std::string line;
    // The parent's copy of the write end is closed by now, so a child that exits early gives end
    // of file here; with that copy open the read would block for good.
    char c = 0;
    while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipe_ends[0]);
    if (!line.starts_with("PORT ")) throw std::runtime_error("loopback HTTPS service did not start: " + line);
    // The text after the five characters of "PORT " is the number: "PORT 8443" gives 8443.
    port_ = static_cast<unsigned>(std::stoul(line.substr(5)));
    url_ = "https://127.0.0.1:" + line.substr(5);
}

LoopbackHttpsService::~LoopbackHttpsService() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

void LoopbackHttpsService::set_routes(const nlohmann::json& routes) const {
    // Written beside and renamed, so the service never reads half a file.
    dir_.write("routes.json.new", routes.dump());
    std::filesystem::rename(dir_ / "routes.json.new", dir_ / "routes.json");
}

std::vector<nlohmann::json> LoopbackHttpsService::requests() const {
    std::vector<nlohmann::json> recorded;
    std::ifstream in(dir_ / "requests.jsonl");
    // A line that is not complete JSON makes parse throw.
    for (std::string line; std::getline(in, line);) recorded.push_back(nlohmann::json::parse(line));
    return recorded;
}

}  // namespace quillmark::testing
