// The file I/O worker: every read of a file into a document goes through one long-lived coordinator
// thread ("quillmark-file-io") that runs one read at a time on a short-lived "quillmark-file-read"
// thread, waits for it in slices under an overall limit and sends exactly one reply per request. A
// read that hangs is abandoned and told to stop, never killed: reads of pipes and devices stop at
// once, a read held by the kernel ends when it returns; while too many abandoned reads still run,
// new requests are answered `busy`. Told to stop, the coordinator returns at once and leaves its
// unfinished reads to the program's lingering threads. Submission never blocks the window thread.
// Files the editor component cannot hold (2 GiB and more) are refused by their size before any byte
// is read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/file_stamp.hpp"
#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/files/sliced_wait.hpp"
#include "quillmark/files/take_once.hpp"
#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

// The editor component addresses text with 32-bit positions: files of this size and more are refused.
inline constexpr std::uint64_t editor_file_size_limit = std::uint64_t{1} << 31;

// Shared between the window thread (which sets it) and the coordinator (which reads it before a read
// starts and before every wait slice). Setting it never interrupts a read already running.
class CancelFlag {
public:
    CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool is_cancelled() const { return flag_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

struct FileReadRequest {
    std::filesystem::path path;
    CancelFlag cancel;
    std::uint64_t request_id = 0;
    std::uint8_t encoding = detect_encoding_value;  // a TextEncoding index, or 255 to detect
};

struct LoadedFile {
    // LF line breaks only. A read gives its text in `rope` and leaves this empty; a job that gives
    // a string leaves `rope` to `build_loaded_rope`.
    std::string text;
    std::filesystem::path path;
    EncodingDetectionReport detection_report;
    LineEnding line_ending = LineEnding::lf;
    TextEncoding encoding = TextEncoding::utf8;
    // The file's size and time as the read found them, taken here so that the window thread
    // never waits on the file system for them.
    std::optional<FileStamp> disk_stamp;
    // The document's text, built by the read thread so that the window thread only hands it to
    // the document.
    Rope rope;
    // Rescue copies beside the file that interrupted saves in place left (newest first): the
    // window asks about them before it shows the text.
    std::vector<RescueCopy> rescue_copies;
};

struct FileReadError {
    enum class Kind : std::uint8_t { cancelled, timed_out, busy, detection_inconclusive, invalid_for_encoding, other };
    Kind kind = Kind::other;
    // The detail (detection_inconclusive), the encoding name (invalid_for_encoding) or the whole
    // message (other); empty for the rest.
    std::string detail;

    [[nodiscard]] std::string message() const;

    [[nodiscard]] static FileReadError cancelled() { return {Kind::cancelled, {}}; }
    [[nodiscard]] static FileReadError timed_out() { return {Kind::timed_out, {}}; }
    [[nodiscard]] static FileReadError busy() { return {Kind::busy, {}}; }
    [[nodiscard]] static FileReadError other(std::string message) { return {Kind::other, std::move(message)}; }

    friend bool operator==(const FileReadError&, const FileReadError&) = default;
};

using FileReadResult = std::expected<LoadedFile, FileReadError>;

struct FileReadReply {
    std::filesystem::path path;
    FileReadResult result;
    std::uint64_t request_id = 0;
};

using FileReadReplyCell = std::shared_ptr<TakeOnce<FileReadReply>>;

struct FileIoWorkerConfig {
    std::size_t capacity = 128;  // of the request channel and of the reply channel
    std::size_t max_abandoned = 4;
    Duration timeout = std::chrono::seconds(30);  // without progress of the read
    Duration wait_slice = std::chrono::milliseconds(50);
};

// The read job: the whole file, decoded by the encoding byte; it gives up (cancelled) when its
// stop token asks, and advances the progress (when given) as it reads and decodes, so that the
// worker's time limit catches a read that stands still rather than one that is slow.
using FileReadJob =
    std::function<FileReadResult(const std::filesystem::path&, std::uint8_t, std::stop_token, JobProgress*)>;

// Moves a text given as a string into `loaded.rope` (nothing when `text` is empty).
void build_loaded_rope(LoadedFile& loaded);
// The document's rope of a loaded file: the one the read thread built, else one built now.
[[nodiscard]] Rope take_loaded_rope(LoadedFile& loaded);

[[nodiscard]] std::string file_read_error_text(const FileReadError& error);
[[nodiscard]] std::string document_io_error_text(const DocumentError& error);

// Reads the whole file and decodes it: 255 detects the encoding, any other index decodes strictly
// with that encoding, and looks for the rescue copies of interrupted saves beside the file.
// Refuses files of `editor_file_size_limit` and more before reading them, and
// FIFOs, sockets and devices ("not a regular file") without waiting in open() or reading them. A
// stop request ends the read between blocks (cancelled). `progress` advances after every block
// read and after the decoding.
// A file larger than one piece in UTF-8 (chosen or detected), UTF-16 or a single-byte code page
// goes through a buffer of one piece into the rope, so that the read never holds its whole
// bytes beside the text; the text is in `rope` either way.
[[nodiscard]] FileReadResult read_and_decode_file(const std::filesystem::path& path, std::uint8_t encoding,
                                                  std::stop_token stop = {}, JobProgress* progress = nullptr);
inline constexpr std::size_t file_read_piece_bytes = std::size_t{1} << 20;
// The same with pieces of `piece_bytes`; small pieces let tests cut characters and breaks anywhere.
[[nodiscard]] FileReadResult read_and_decode_file_in_pieces(const std::filesystem::path& path, std::uint8_t encoding,
                                                            std::stop_token stop, JobProgress* progress,
                                                            std::size_t piece_bytes);

// The window thread's end of the worker; copies share the request-id counter.
class FileIoWorkerHandle {
public:
    FileIoWorkerHandle() = default;
    FileIoWorkerHandle(Sender<FileReadRequest> requests, std::shared_ptr<std::atomic<std::uint64_t>> counter)
        : requests_(std::move(requests)), counter_(std::move(counter)) {}

    // Takes the next request id (used up even when the send fails) and queues the request without
    // waiting; `busy` when the queue is full or the coordinator has ended.
    [[nodiscard]] std::expected<std::uint64_t, FileReadError> submit_read_request(std::filesystem::path path,
                                                                                  std::uint8_t encoding,
                                                                                  CancelFlag cancel);
    // Whether the coordinator is gone (or there never was one): a full queue then never drains.
    [[nodiscard]] bool ended() const { return requests_.is_closed(); }

private:
    Sender<FileReadRequest> requests_;
    std::shared_ptr<std::atomic<std::uint64_t>> counter_;
};

// The pieces of one worker: the handle, the reply stream's receiving end and the coordinator's
// body, to be started on a thread named "quillmark-file-io" with a stop token; it also ends once
// every handle is gone. The clock must outlive the body.
struct FileIoWorkerParts {
    FileIoWorkerHandle handle;
    Receiver<FileReadReplyCell> replies;
    std::function<void(std::stop_token)> coordinator;
};

inline constexpr std::string_view file_io_thread_name = "quillmark-file-io";
inline constexpr std::string_view file_read_thread_name = "quillmark-file-read";

// Reads still running when the coordinator ends go to `lingering`.
[[nodiscard]] FileIoWorkerParts make_file_io_worker(const FileIoWorkerConfig& config, const Clock& clock,
                                                    std::shared_ptr<LingeringThreads> lingering,
                                                    FileReadJob job = read_and_decode_file);

}  // namespace quillmark
