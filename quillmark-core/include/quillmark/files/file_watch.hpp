// Noticing changes made to files outside the editor. `FileWatcher` is our own inotify watcher: it
// registers folders (canonicalised on its own thread, so a dead mount never blocks the caller),
// reports one message per notification of a direct entry, and follows new subfolders of a
// recursive registration. A forwarder merges each burst of messages into one batch of distinct
// paths, timed on an injectable `Clock`: the batch goes out once the watcher has been quiet for
// the quiet wait, at the latest when the batch window after its first message ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"

namespace quillmark {

// Paths that changed, in the order the watcher saw them (a batch: distinct, in no fixed order).
struct ChangedPaths {
    std::vector<std::filesystem::path> paths;
    friend bool operator==(const ChangedPaths&, const ChangedPaths&) = default;
};
// Folders whose every direct entry may have changed unseen: the queue overflowed, or the folder
// itself was moved, deleted or unmounted.
struct ChangedFolders {
    std::vector<std::filesystem::path> folders;
    friend bool operator==(const ChangedFolders&, const ChangedFolders&) = default;
};
// The watcher's error as text.
struct WatchError {
    std::string text;
    friend bool operator==(const WatchError&, const WatchError&) = default;
};
// The message a status line shows for the watcher's error.
[[nodiscard]] inline const std::string& watch_error_text(const WatchError& error) { return error.text; }
// A folder the watcher could not register, with the reason; a later request tries again.
struct WatchRefusal {
    std::filesystem::path folder;
    std::string text;
    friend bool operator==(const WatchRefusal&, const WatchRefusal&) = default;
};

using WatchMessage = std::variant<ChangedPaths, ChangedFolders, WatchError, WatchRefusal>;

enum class WatchEventKind : std::uint8_t {
    access,
    open,
    close_no_write,
    create,
    modify,
    close_write,
    moved_from,
    moved_to,
    remove,
    attributes,
    other,
};

// One notification of the operating system's change service.
struct WatchNotification {
    WatchEventKind kind = WatchEventKind::other;
    std::vector<std::filesystem::path> paths;
};

// The watcher callback's filter: reads (access, open, close without writing), other kinds and
// notifications without a path are dropped; the rest become `ChangedPaths` in reported order.
[[nodiscard]] std::optional<WatchMessage> watch_callback_message(const WatchNotification& notification);

struct WatchTiming {
    Duration batch_window;
    Duration quiet_wait;
};

inline constexpr WatchTiming document_watch_timing{std::chrono::seconds(1), std::chrono::milliseconds(300)};
inline constexpr WatchTiming workspace_watch_timing{std::chrono::seconds(2), std::chrono::milliseconds(500)};

// The forwarder: merges bursts from `input` and sends each batch to `output` (changed paths,
// then changed folders, then the last error of the burst); refusals go on at once. Returns when
// `input` is closed, after flushing what it holds.
void run_watch_forwarder(Receiver<WatchMessage> input, Sender<WatchMessage> output, const Clock& clock,
                         WatchTiming timing);
void document_watch_forwarder_thread(Receiver<WatchMessage> input, Sender<WatchMessage> output, const Clock& clock);
void workspace_watch_forwarder_thread(Receiver<WatchMessage> input, Sender<WatchMessage> output, const Clock& clock);

enum class WatchDepth : std::uint8_t { folder_only, recursive };

// The inotify watcher. Its thread reads the notifications, registers folders and sends messages
// to the sink; destroying the watcher stops and joins that thread, and then the sink is closed.
class FileWatcher {
public:
    // "the system's limit of watched folders is reached …" and the like are reported as refusals.
    [[nodiscard]] static std::expected<std::unique_ptr<FileWatcher>, std::string> create(Sender<WatchMessage> sink);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Registers the folder (once; a folder already registered is left as it is). Never blocks on
    // the file system: canonicalising and registering run on the watcher's thread. A folder newly
    // registered on its own is reported as `ChangedFolders` once its watch exists: what changed in
    // it between a read and the registration is not lost.
    void watch_folder(std::filesystem::path folder, WatchDepth depth);
    // How many `watch_folder` requests the watcher's thread has handled (registered or refused).
    [[nodiscard]] std::uint64_t requests_handled() const;

    struct Impl;

private:
    explicit FileWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A watcher with its forwarder: batches arrive on `batches`. Destroying it ends the watcher and
// then joins the forwarder.
class FolderWatch {
public:
    FolderWatch(std::unique_ptr<FileWatcher> watcher, std::thread forwarder)
        : watcher_(std::move(watcher)), forwarder_(std::move(forwarder)) {}
    FolderWatch(FolderWatch&&) noexcept = default;
    FolderWatch& operator=(FolderWatch&&) = delete;
    ~FolderWatch();

    void watch_folder(std::filesystem::path folder, WatchDepth depth) {
        watcher_->watch_folder(std::move(folder), depth);
    }
    [[nodiscard]] std::uint64_t requests_handled() const { return watcher_->requests_handled(); }

private:
    std::unique_ptr<FileWatcher> watcher_;
    std::thread forwarder_;
};

struct FolderWatchParts {
    FolderWatch watch;
    Receiver<WatchMessage> batches;
};

// Creates the watcher and starts its forwarder with the timing; the system's refusal as text.
[[nodiscard]] std::expected<FolderWatchParts, std::string> start_folder_watch(const Clock& clock, WatchTiming timing);

}  // namespace quillmark
