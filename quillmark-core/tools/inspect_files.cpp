// qm-inspect watch-folder DIR [--seconds N] [--workspace]: registers DIR with the real watcher
// and forwarder (the document watcher's single folder and timing, or with --workspace the
// workspace watcher's recursive registration and timing), runs them for N seconds (5 by default)
// and prints each flushed batch as one line: {"changed":[absolute paths sorted by bytes]} or
// {"error":TEXT}.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/files/file_watch.hpp"

namespace quillmark::inspect {

namespace {

constexpr const char* watch_usage = "usage: qm-inspect watch-folder DIR [--seconds N] [--workspace]\n";

void print_batch(const WatchMessage& message) {
    nlohmann::ordered_json line;
    std::vector<std::string> paths;
    if (const auto* changed = std::get_if<ChangedPaths>(&message)) {
        for (const auto& path : changed->paths) paths.push_back(path.string());
    } else if (const auto* folders = std::get_if<ChangedFolders>(&message)) {
        for (const auto& folder : folders->folders) paths.push_back(folder.string());
    } else if (const auto* error = std::get_if<WatchError>(&message)) {
        line["error"] = error->text;
    } else {
        const auto& refusal = std::get<WatchRefusal>(message);
        line["error"] = "Could not monitor file: " + refusal.text;
    }
    if (line.empty()) {
        std::sort(paths.begin(), paths.end());
        line["changed"] = paths;
    }
    std::puts(line.dump().c_str());
    std::fflush(stdout);
}

int watch_folder(std::span<const std::string> arguments) {
    std::optional<std::string> folder;
    long seconds = 5;
    bool workspace = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--seconds" && i + 1 < arguments.size()) {
            const std::string& text = arguments[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (error != std::errc() || end != text.data() + text.size() || seconds < 0) {
                std::fputs(watch_usage, stderr);
                return 2;
            }
        } else if (arguments[i] == "--workspace") {
            workspace = true;
        } else if (!folder) {
            folder = arguments[i];
        } else {
            std::fputs(watch_usage, stderr);
            return 2;
        }
    }
    if (!folder) {
        std::fputs(watch_usage, stderr);
        return 2;
    }
    const Clock& clock = system_clock();
    auto started = start_folder_watch(clock, workspace ? workspace_watch_timing : document_watch_timing);
    if (!started) {
        print_batch(WatchError{started.error()});
        return 0;
    }
    std::optional<FolderWatch> watch(std::move(started->watch));
    Receiver<WatchMessage> batches = std::move(started->batches);
    watch->watch_folder(std::filesystem::absolute(*folder),
                        workspace ? WatchDepth::recursive : WatchDepth::folder_only);
    const Instant end = clock.now() + std::chrono::seconds(seconds);
    while (true) {
        auto batch = batches.recv_until(clock, end);
        if (!batch) break;
        print_batch(*batch);
    }
    // Ending the watcher flushes what the forwarder still holds.
    watch.reset();
    while (auto batch = batches.recv()) print_batch(*batch);
    return 0;
}

const bool registered = register_subcommand("watch-folder", "DIR [--seconds N] [--workspace]", watch_folder);

}  // namespace

}  // namespace quillmark::inspect
