/*
 * Watches folders through inotify and delivers their changes in batches. Callers queue folders
 * under a mutex and wake the watcher thread through an eventfd; that thread registers the watches,
 * reads the events and sends messages into a first channel. A forwarder thread gathers what
 * arrives there and passes it on through a second channel. Shutdown follows the same path: the
 * watcher thread is joined, its sender goes away, and the forwarder flushes what it holds and
 * ends.
 */
#include "quillmark/files/file_watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "quillmark/base/io_error.hpp"
#include "quillmark/concurrency/named_thread.hpp"

namespace quillmark {

namespace {

// Reads (access, open, close without writing) never reach the mask; they are filtered anyway.
constexpr std::uint32_t watch_mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// The first matching bit decides, so a mask with several bits gives one kind: IN_CREATE with
// IN_ISDIR is create. The self events and bits not listed here end as other.
WatchEventKind event_kind(std::uint32_t mask) {
    if (mask & IN_CREATE) return WatchEventKind::create;
    if (mask & IN_MODIFY) return WatchEventKind::modify;
    if (mask & IN_CLOSE_WRITE) return WatchEventKind::close_write;
    if (mask & IN_MOVED_FROM) return WatchEventKind::moved_from;
    if (mask & IN_MOVED_TO) return WatchEventKind::moved_to;
    if (mask & IN_DELETE) return WatchEventKind::remove;
    if (mask & IN_ATTRIB) return WatchEventKind::attributes;
    if (mask & IN_ACCESS) return WatchEventKind::access;
    if (mask & IN_OPEN) return WatchEventKind::open;
    if (mask & IN_CLOSE_NOWRITE) return WatchEventKind::close_no_write;
    return WatchEventKind::other;
}

// ENOSPC gets its own text because the usual one speaks of a full disk, while inotify uses it for
// the limit on watches.
std::string refusal_text(int error) {
    if (error == ENOSPC) {
        return "the system's limit of watched folders is reached (fs.inotify.max_user_watches)";
    }
    return io_error_text(error);
}

// One batch of the forwarder.
struct Batch {
    // Sets, so that a path reported many times within a batch goes out once.
    std::set<std::filesystem::path> paths;
    std::set<std::filesystem::path> folders;
    std::optional<std::string> error;

    // False for a refusal, which is not batched and goes on at once.
    bool merge(WatchMessage message, Sender<WatchMessage>& output) {
        if (auto* changed = std::get_if<ChangedPaths>(&message)) {
            for (auto& path : changed->paths) paths.insert(std::move(path));
        } else if (auto* changed_folders = std::get_if<ChangedFolders>(&message)) {
            for (auto& folder : changed_folders->folders) folders.insert(std::move(folder));
        } else if (auto* error_message = std::get_if<WatchError>(&message)) {
            // Only the latest error of a batch is kept; an earlier one is overwritten.
            error = std::move(error_message->text);
        } else {
            (void)output.send(std::move(message));
            return false;
        }
        return true;
    }

    // Sends up to three messages, changes before the error, and none for an empty part. The error
    // is moved out, so a batch is flushed once and then dropped.
    void flush(Sender<WatchMessage>& output) {
        if (!paths.empty()) (void)output.send(ChangedPaths{{paths.begin(), paths.end()}});
        if (!folders.empty()) (void)output.send(ChangedFolders{{folders.begin(), folders.end()}});
        if (error) (void)output.send(WatchError{std::move(*error)});
    }
};

}  // namespace

// Reads and unknown kinds give no message, and neither does a notification without paths. Every
// other kind becomes the same ChangedPaths; the kind itself is not passed on.
std::optional<WatchMessage> watch_callback_message(const WatchNotification& notification) {
    switch (notification.kind) {
        case WatchEventKind::access:
        case WatchEventKind::open:
        case WatchEventKind::close_no_write:
        case WatchEventKind::other:
            return std::nullopt;
        default:
            break;
    }
    if (notification.paths.empty()) return std::nullopt;
    return ChangedPaths{notification.paths};
}

// A batch ends at whichever comes first: no message for quiet_wait, or batch_window after its
// first message. Suppose the window were 500 ms and the quiet wait 100 ms: a lone message would be
// flushed after 100 ms, while messages arriving every 80 ms would be flushed at 500 ms.
void run_watch_forwarder(Receiver<WatchMessage> input, Sender<WatchMessage> output, const Clock& clock,
                         WatchTiming timing) {
    while (std::optional<WatchMessage> first = input.recv()) {
        Batch batch;
        // A refusal has already been sent on, so it opens no window and the next message starts
        // afresh.
        if (!batch.merge(std::move(*first), output)) continue;
        // Fixed once per batch and not moved by later messages; otherwise a steady stream of
        // changes would hold the batch back without end.
        const Instant window_end = clock.now() + timing.batch_window;
        bool closed = false;
        for (;;) {
            const Instant now = clock.now();
            if (now >= window_end) break;
            // The quiet wait restarts with each message, but is cut at the window's end: at 480 ms
            // of a 500 ms window only 20 ms are left to wait.
            auto next = input.recv_until(clock, std::min(window_end, now + timing.quiet_wait));
            if (next) {
                (void)batch.merge(std::move(*next), output);
                continue;
            }
            // A timeout and a closed channel both end the batch. Only the closed one also ends the
            // loop, and that after the flush, so the last changes still go out.
            closed = next.error() == RecvError::closed;
            break;
        }
        batch.flush(output);
        if (closed) return;
    }
}

void document_watch_forwarder_thread(Receiver<WatchMessage> input, Sender<WatchMessage> output, const Clock& clock) {
    run_watch_forwarder(std::move(input), std::move(output), clock, document_watch_timing);
}

void workspace_watch_forwarder_thread(Receiver<WatchMessage> input, Sender<WatchMessage> output, const Clock& clock) {
    run_watch_forwarder(std::move(input), std::move(output), clock, workspace_watch_timing);
}

// State shared between the watcher thread and the FileWatcher that owns it. Callers touch only
// requests, stopping, handled and the wake descriptor; the two maps need no lock because the
// watcher thread alone uses them.
struct FileWatcher::Impl {
    struct Watch {
        std::filesystem::path folder;
        WatchDepth depth = WatchDepth::folder_only;
    };
    struct Request {
        std::filesystem::path folder;
        WatchDepth depth;
    };

    int inotify = -1;
    int wake = -1;
    Sender<WatchMessage> sink;
    std::mutex mutex;
    std::deque<Request> requests;  // guarded by mutex
    std::atomic<bool> stopping{false};
    // Requests finished, refused ones included.
    std::atomic<std::uint64_t> handled{0};
    std::thread thread;

    // Watcher thread only.
    std::map<int, Watch> watches;
    // The reverse of watches, from folder to descriptor. An entry can go earlier than its
    // counterpart: a folder that was deleted or moved leaves this map at once, while watches keeps
    // the descriptor until IN_IGNORED arrives.
    std::map<std::filesystem::path, int> registered;

    // The thread must have been joined before this runs, since it polls and reads both
    // descriptors.
    ~Impl() {
        if (inotify >= 0) ::close(inotify);
        if (wake >= 0) ::close(wake);
    }

    void send(WatchMessage message) { (void)sink.send(std::move(message)); }

    // Waits without a timeout on both descriptors, so stopping is noticed only when something
    // wakes the poll. A failure other than an interrupted or empty read sends one WatchError and
    // ends the thread.
    void run() {
        std::array<pollfd, 2> fds{pollfd{inotify, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
        // Aligned for inotify_event; holds many events per read.
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        while (!stopping.load()) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                send(WatchError{io_error_text(errno)});
                return;
            }
            if (fds[1].revents & POLLIN) {
                // The eventfd is drained before the queue is taken. A request pushed after the
                // swap then leaves it readable again; in the reverse order its wake could be
                // swallowed and the request would wait for the next one. Several writes may
                // collapse into one wake, which is why the whole queue is taken.
                std::uint64_t count = 0;
                (void)!::read(wake, &count, sizeof count);
                take_requests();
            }
            if (fds[0].revents & POLLIN) {
                const ssize_t got = ::read(inotify, buffer.data(), buffer.size());
                if (got < 0) {
                    if (errno == EINTR || errno == EAGAIN) continue;
                    send(WatchError{io_error_text(errno)});
                    return;
                }
                handle_events(buffer.data(), static_cast<std::size_t>(got));
            }
        }
    }

    void take_requests() {
        std::deque<Request> taken;
        {
            // The lock covers only the swap, so callers of watch_folder do not wait while folders
            // are walked and registered.
            std::lock_guard lock(mutex);
            taken.swap(requests);
        }
        for (Request& request : taken) {
            // A grown map shows that the request added a watch; asking again for a registered
            // folder sends no ChangedFolders.
            const std::size_t known = registered.size();
            if (auto refusal = register_folder(request.folder, request.depth)) {
                send(std::move(*refusal));
            } else if (request.depth == WatchDepth::folder_only && registered.size() > known) {
                // A file of the folder read before its watch existed may have changed unseen
                // meanwhile (a log appended to at once): its readers compare it again.
                send(ChangedFolders{{canonical_or_requested(request.folder)}});
            }
            // Counted after the messages are sent, so whoever sees the count rise knows that the
            // answer to that request is already in the sink.
            handled.fetch_add(1);
        }
    }

    // Resolving links and dots gives one key per folder in registered. A folder that cannot be
    // resolved keeps its requested path, and adding the watch then decides.
    static std::filesystem::path canonical_or_requested(const std::filesystem::path& requested) {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::canonical(requested, error);
        return error ? requested : folder;
    }

    // Registers the folder (and, recursively, its subfolders); the first refusal, if any.
    std::optional<WatchRefusal> register_folder(const std::filesystem::path& requested, WatchDepth depth) {
        const std::filesystem::path folder = canonical_or_requested(requested);
        std::optional<WatchRefusal> refusal;
        if (!registered.contains(folder)) {
            const int wd = ::inotify_add_watch(inotify, folder.c_str(), watch_mask);
            // Without a watch on the folder itself its subfolders are not tried.
            if (wd < 0) return WatchRefusal{folder, refusal_text(errno)};
            watches[wd] = Watch{folder, depth};
            registered[folder] = wd;
        }
        if (depth == WatchDepth::recursive) {
            // Listed after the watch was added: a subfolder created earlier is in the listing, and
            // one created later arrives as an event. One seen both ways is found in registered and
            // not added twice.
            for (const auto& sub : subfolders(folder)) {
                auto sub_refusal = register_folder(sub, depth);
                // A refused subfolder does not stop its siblings; the walk goes on and only the
                // first refusal is returned.
                if (!refusal) refusal = std::move(sub_refusal);
            }
        }
        return refusal;
    }

    // Direct subfolders, not through symbolic links (a link back up would never end).
    static std::vector<std::filesystem::path> subfolders(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        std::filesystem::directory_iterator it(folder, error);
        // An error ends the listing, and the subfolders found until then are still returned; an
        // unreadable folder gives an empty list.
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            std::error_code kind_error;
            // is_directory() follows links, so the link test is needed besides it.
            if (it->is_directory(kind_error) && !it->is_symlink(kind_error)) found.push_back(it->path());
        }
        return found;
    }

    // The files of a subfolder that appeared under a recursive registration: changes made in it
    // before its watch existed are not lost.
    void report_new_subtree(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> paths;
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(folder, error);
        // Folders are listed as well as files. An error ends the walk, but the paths gathered so
        // far are still sent.
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            paths.push_back(it->path());
        }
        if (!paths.empty()) send(ChangedPaths{std::move(paths)});
    }

    // The descriptor is compared before the folder is unregistered. If a folder watched as 3 was
    // deleted and registered again as 7, the late IN_IGNORED for 3 must leave the entry for 7
    // alone.
    void forget(int wd) {
        const auto found = watches.find(wd);
        if (found == watches.end()) return;
        const auto reg = registered.find(found->second.folder);
        if (reg != registered.end() && reg->second == wd) registered.erase(reg);
        watches.erase(found);
    }

    void handle_events(const char* data, std::size_t size) {
        for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(data + at);
            // Records vary in length: with a 16-byte header and a 16-byte name field, the next one
            // starts 32 bytes on. Advancing here lets every continue below move to the next
            // record.
            at += sizeof(inotify_event) + event->len;
            // Tested before the lookup, because an overflow event carries the descriptor -1 and
            // would be skipped as unknown.
            if (event->mask & IN_Q_OVERFLOW) {
                // Changes were lost: every registered folder is compared again.
                send(WatchError{"too many changes at once; every watched folder is checked again"});
                std::vector<std::filesystem::path> folders;
                for (const auto& [folder, wd] : registered) folders.push_back(folder);
                send(ChangedFolders{std::move(folders)});
                continue;
            }
            const auto found = watches.find(event->wd);
            if (found == watches.end()) continue;
            const Watch watch = found->second;
            // The kernel sends this last, once a watch is removed by a call or because its folder
            // is gone, so the descriptor can be dropped here.
            if (event->mask & IN_IGNORED) {
                forget(event->wd);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // The folder is gone from its place: its files may be too, and a new folder
                // there needs a new registration.
                send(ChangedFolders{{watch.folder}});
                const auto reg = registered.find(watch.folder);
                if (reg != registered.end() && reg->second == event->wd) registered.erase(reg);
                // A watch follows a moved folder to its new place and would go on reporting under
                // the old path. For a deleted folder the kernel removes the watch itself.
                if (event->mask & IN_MOVE_SELF) (void)::inotify_rm_watch(inotify, event->wd);
                continue;
            }
            // Events about the folder itself carry no name, such as a change of its attributes.
            const std::filesystem::path path = event->len > 0 ? watch.folder / event->name : watch.folder;
            if (watch.depth == WatchDepth::recursive && (event->mask & IN_ISDIR) &&
                (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                // Registered first and walked afterwards, so a file created in between is seen by
                // the watch, the walk or both, never by neither. The walk is done even after a
                // refusal.
                if (auto refusal = register_folder(path, WatchDepth::recursive)) send(std::move(*refusal));
                report_new_subtree(path);
            }
            if (auto message = watch_callback_message({event_kind(event->mask), {path}})) send(std::move(*message));
        }
    }
};

// The thread gets a plain pointer to Impl, which stays valid because moving the unique_ptr does
// not move the object. Descriptors and sink are set before the thread starts; on an early return,
// Impl's destructor closes what was opened.
std::expected<std::unique_ptr<FileWatcher>, std::string> FileWatcher::create(Sender<WatchMessage> sink) {
    auto impl = std::make_unique<Impl>();
    impl->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->inotify < 0) return std::unexpected(refusal_text(errno));
    impl->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl->wake < 0) return std::unexpected(io_error_text(errno));
    impl->sink = std::move(sink);
    Impl* raw = impl.get();
    auto thread = spawn_named_thread("quillmark-watch", [raw] { raw->run(); });
    if (!thread) return std::unexpected(thread.error());
    impl->thread = std::move(*thread);
    return std::unique_ptr<FileWatcher>(new FileWatcher(std::move(impl)));
}

FileWatcher::FileWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FileWatcher::~FileWatcher() {
    // Set before the write, so that the woken thread finds it true at its next loop test. Without
    // the write it could stay in poll and the join would not return.
    impl_->stopping.store(true);
    const std::uint64_t one = 1;
    (void)!::write(impl_->wake, &one, sizeof one);
    if (impl_->thread.joinable()) impl_->thread.join();
}

// Returns before the folder is registered. A refusal arrives later as a message in the sink, and
// requests_handled tells how far the queue has come.
void FileWatcher::watch_folder(std::filesystem::path folder, WatchDepth depth) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->requests.push_back({std::move(folder), depth});
    }
    const std::uint64_t one = 1;
    (void)!::write(impl_->wake, &one, sizeof one);
}

std::uint64_t FileWatcher::requests_handled() const { return impl_->handled.load(); }

// The order matters: joining the forwarder first would wait for an input that the living watcher
// still holds open.
FolderWatch::~FolderWatch() {
    watcher_.reset();  // closes the forwarder's input
    if (forwarder_.joinable()) forwarder_.join();
}

// The clock is kept by reference in the forwarder thread, so it must outlive the returned
// FolderWatch. If the forwarder cannot be started, the watcher created before it is stopped and
// joined on return.
std::expected<FolderWatchParts, std::string> start_folder_watch(const Clock& clock, WatchTiming timing) {
    auto [raw_sender, raw_receiver] = make_channel<WatchMessage>(unbounded);
    auto [batch_sender, batch_receiver] = make_channel<WatchMessage>(unbounded);
    auto watcher = FileWatcher::create(std::move(raw_sender));
    if (!watcher) return std::unexpected(watcher.error());
    // The thread body must be copyable; the channel ends are not.
    auto ends = std::make_shared<std::pair<Receiver<WatchMessage>, Sender<WatchMessage>>>(std::move(raw_receiver),
                                                                                          std::move(batch_sender));
    auto forwarder = spawn_named_thread("quillmark-batch", [ends, &clock, timing] {
        // Moving the ends out makes them parameters of the call, so both are closed when it
        // returns, even if a copy of the thread body still holds the shared pair.
        run_watch_forwarder(std::move(ends->first), std::move(ends->second), clock, timing);
    });
    if (!forwarder) return std::unexpected(forwarder.error());
    return FolderWatchParts{FolderWatch(std::move(*watcher), std::move(*forwarder)), std::move(batch_receiver)};
}

}  // namespace quillmark
