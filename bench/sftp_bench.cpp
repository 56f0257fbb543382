// Remote open and save of a 32 MiB file over a loopback OpenSSH server, measured against OpenSSH's
// own `sftp -b` get and put of the same file: `x_sftp_get` and `x_sftp_put` are our time over the
// tool's (both log in anew each time; the tool is timed with its process start). `login_ms` is what
// the connection and login of every open and save cost by themselves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "quillmark/remote/sftp_transfer.hpp"
#include "ssh_server.hpp"

namespace {

using namespace quillmark;
namespace fs = std::filesystem;
using testing::SshTestServer;

// Starts one loopback server on first use and lends it to the three benchmarks, which skip with an
// error when it is null. The open and save benchmarks put their file on the server, sum the time
// of their own calls, then run the sftp tool once on the same amount of text and report the ratio.
// The login benchmark times the connection alone.
SshTestServer* shared_server() {
    // The static pointer owns the server until the process exits. A failed start is remembered as
    // null too, so later benchmarks skip without trying again.
    static std::unique_ptr<SshTestServer> server = [] {
        auto started = SshTestServer::start();
        if (!started) {
            std::fprintf(stderr, "sftp_bench: no loopback SSH server: %s\n", started.error().c_str());
            return std::unique_ptr<SshTestServer>();
        }
        return std::move(*started);
    }();
    return server.get();
}

// Lines are 80 bytes with their line break. The loop may run past the limit, and the resize cuts
// back to it exactly: 32 MiB is 419,430 whole lines and 32 bytes of another.
std::string big_text() {
    std::string text;
    const std::string line = std::string(79, 'q') + "\n";
    text.reserve(max_remote_file_bytes);
    while (text.size() < max_remote_file_bytes) text += line;
    text.resize(max_remote_file_bytes);
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One `sftp -b` run of `command`, timed with the process start and the tool's own login.
double tool_seconds(SshTestServer& server, const std::string& command) {
    const fs::path batch = server.dir() / "batch.txt";
    // The temporary stream closes at the end of this statement, so the command is on disk before
    // sftp starts. Each run overwrites the batch file of the one before.
    std::ofstream(batch) << command << "\n";
    const auto start = std::chrono::steady_clock::now();
    // Batch mode keeps the tool from waiting at a prompt, and only the given key is offered. The
    // test server's host key is accepted without being recorded in the user's known hosts file.
    const int status = testing::run_program(
        {"sftp", "-q", "-b", batch.string(), "-i", server.key().string(), "-P", std::to_string(server.port()), "-o",
         "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o", "StrictHostKeyChecking=no", "-o",
         "UserKnownHostsFile=/dev/null", server.user() + "@127.0.0.1"},
        server.dir() / "sftp.log");
    const double seconds = seconds_since(start);
    // Zero stands for a failed run; the callers then report a ratio of 0 instead of dividing by
    // it.
    return status == 0 ? seconds : 0.0;
}

void open_32_mib(benchmark::State& state) {
    SshTestServer* server = shared_server();
    if (server == nullptr) return state.SkipWithError("no SSH server");
    server->write_remote("big.txt", big_text());
    const SftpProfile profile = server->profile(SftpPrivateKeyLogin{server->key()});
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto content = read_remote_file(profile, SecretText(), "big.txt");
        // Taken before the result is checked, so the sum holds the remote call alone.
        ours += seconds_since(start);
        if (!content) return state.SkipWithError(sftp_error_text(content.error()).c_str());
        benchmark::DoNotOptimize(content->text.text.data());
    }
    const double tool = tool_seconds(
        *server, "get " + (server->remote() / "big.txt").string() + " " + (server->dir() / "got.txt").string());
    // Mean time of one open over the tool's single run: 5 s over 5 passes against 0.8 s gives
    // 1.25.
    state.counters["x_sftp_get"] = tool > 0 ? (ours / static_cast<double>(state.iterations())) / tool : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * max_remote_file_bytes));
}
// The pass count is fixed because each pass moves the whole file.
BENCHMARK(open_32_mib)->Unit(benchmark::kMillisecond)->Iterations(5);

void save_32_mib(benchmark::State& state) {
    SshTestServer* server = shared_server();
    if (server == nullptr) return state.SkipWithError("no SSH server");
    const std::string text = big_text();
    const fs::path path = server->write_remote("saved.txt", text);
    const SftpProfile profile = server->profile(SftpPrivateKeyLogin{server->key()});
    auto opened = read_remote_file(profile, SecretText(), "saved.txt");
    if (!opened) return state.SkipWithError(sftp_error_text(opened.error()).c_str());
    // Each save passes the stamp returned by the save before it, and the first passes the one from
    // the open, so the stamp keeps up with the file as the loop rewrites it.
    RemoteFileStamp stamp = opened->stamp;
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto saved = write_remote_file(profile, SecretText(), "saved.txt", text, stamp);
        ours += seconds_since(start);
        if (!saved) return state.SkipWithError(sftp_error_text(saved.error()).c_str());
        stamp = *saved;
    }
    // The tool uploads the same text from a local copy, to a remote name of its own, so saved.txt
    // is left alone.
    const fs::path local = server->dir() / "put.txt";
    std::ofstream(local, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    const double tool = tool_seconds(*server, "put " + local.string() + " " + (server->remote() / "put.txt").string());
    state.counters["x_sftp_put"] = tool > 0 ? (ours / static_cast<double>(state.iterations())) / tool : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * max_remote_file_bytes));
}
BENCHMARK(save_32_mib)->Unit(benchmark::kMillisecond)->Iterations(5);

void login_only(benchmark::State& state) {
    SshTestServer* server = shared_server();
    if (server == nullptr) return state.SkipWithError("no SSH server");
    const SftpProfile profile = server->profile(SftpPrivateKeyLogin{server->key()});
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The connection lives for one pass, so the next pass logs in afresh. It is destroyed
        // after the time is taken, which keeps closing it out of login_ms.
        const auto connection = connect_sftp_session(profile, SecretText());
        ours += seconds_since(start);
        if (!connection) return state.SkipWithError(sftp_error_text(connection.error()).c_str());
    }
    // Seconds to milliseconds per login: 0.5 s over 10 passes gives 50.
    state.counters["login_ms"] = 1000 * ours / static_cast<double>(state.iterations());
}
BENCHMARK(login_only)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
