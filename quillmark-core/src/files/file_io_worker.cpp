#include "quillmark/files/file_io_worker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "quillmark/base/io_error.hpp"
#include "quillmark/base/read_at_most.hpp"
#include "quillmark/files/sliced_wait.hpp"
#include "quillmark/text/document_text.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace quillmark {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

constexpr std::string_view not_a_regular_file_text = "not a regular file";

struct FileBytes {
    std::string bytes;
    std::optional<FileStamp> stamp;
};

// Opens the file for reading without ever blocking: O_NONBLOCK keeps the open of a FIFO from
// waiting for a writer, and whatever is not a regular file (FIFO, socket, device) is refused
// before a byte is read, so /dev/zero cannot fill memory and a pipe cannot hold the reader.
std::expected<std::pair<int, struct stat>, DocumentError> open_regular_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        struct stat info {};
        // A socket cannot be opened at all (ENXIO); say what it is rather than what open says.
        if (err == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
            return std::unexpected(DocumentError::io(std::string(not_a_regular_file_text)));
        }
        return std::unexpected(DocumentError::io(io_error_text(err)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(DocumentError::io(io_error_text(err)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(
            DocumentError::io(S_ISDIR(info.st_mode) ? io_error_text(EISDIR) : std::string(not_a_regular_file_text)));
    }
    // Reads of a regular file never wait anyway; the flag goes so nothing below depends on it.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::pair{fd, info};
}

// The whole file with its stamp, or the decoding error of a failed file system call. A stop
// request ends the read between blocks.
std::expected<FileBytes, DocumentError> read_whole_file(const std::filesystem::path& path, const std::stop_token& stop,
                                                        JobProgress* progress) {
    auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(opened.error());
    FileDescriptor fd(opened->first);
    const struct stat& info = opened->second;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size >= editor_file_size_limit) {
        return std::unexpected(DocumentError::io(
            fmt::format("the file is {} bytes; files of 2 GiB (2147483648 bytes) and more cannot be opened", size)));
    }
    const std::optional<FileStamp> stamp = file_stamp_from_metadata(info);
    try {
        // The size is only a hint: a file that grows past the limit while it is read is refused
        // the same way, and a stop request ends the read between blocks.
        auto bytes = read_at_most(fd.get(), editor_file_size_limit, static_cast<std::size_t>(size),
                                  [&stop, progress](std::size_t) {
                                      if (progress != nullptr) progress->advance();
                                      return !stop.stop_requested();
                                  });
        if (!bytes) {
            if (bytes.error() == ECANCELED && stop.stop_requested())
                return std::unexpected(DocumentError::io("the read was stopped"));
            return std::unexpected(DocumentError::io(io_error_text(bytes.error())));
        }
        if (bytes->size() >= editor_file_size_limit) {
            return std::unexpected(DocumentError::io(
                "the file grew to 2 GiB (2147483648 bytes) or more while it was read and cannot be opened"));
        }
        return FileBytes{std::move(*bytes), stamp};
    } catch (const std::bad_alloc&) {
        return std::unexpected(DocumentError::io("not enough memory to hold the file"));
    }
}

FileReadError file_read_error_from(const DocumentError& error) {
    switch (error.kind) {
        case DocumentError::Kind::invalid_bytes:
            return {FileReadError::Kind::invalid_for_encoding, error.detail};
        case DocumentError::Kind::detection_inconclusive:
            return {FileReadError::Kind::detection_inconclusive, error.detail};
        default:
            return FileReadError::other(error.message());
    }
}

std::string_view without_prefix(std::string_view bytes, std::string_view mark) {
    if (bytes.starts_with(mark)) bytes.remove_prefix(mark.size());
    return bytes;
}

struct ExplicitText {
    std::string text;
    LineEnding line_ending = LineEnding::lf;
};

// The text of the bytes in the chosen encoding with its breaks normalised; UTF-8 bytes become
// the text themselves.
std::expected<ExplicitText, DocumentError> decode_explicitly(std::string&& bytes, TextEncoding encoding) {
    std::expected<std::string, DocumentError> text;
    switch (encoding) {
        case TextEncoding::utf8:
        case TextEncoding::utf8_bom: {
            if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
            auto document = take_utf8_document_text(std::move(bytes));
            if (!document) return std::unexpected(DocumentError::invalid_bytes(TextEncoding::utf8));
            return ExplicitText{std::move(document->text), document->line_ending};
        }
        case TextEncoding::utf16_le:
        case TextEncoding::utf16_le_bomless:
            text = decode_utf16(without_prefix(bytes, "\xFF\xFE"), Endianness::little);
            break;
        case TextEncoding::utf16_be:
        case TextEncoding::utf16_be_bomless:
            text = decode_utf16(without_prefix(bytes, "\xFE\xFF"), Endianness::big);
            break;
        default:
            text = decode_with_encoding(bytes, encoding);
            break;
    }
    if (!text) return std::unexpected(text.error());
    bytes = std::string();  // the raw bytes are not needed beside the text
    const LineEnding line_ending = normalize_line_breaks_in_place(*text);
    return ExplicitText{std::move(*text), line_ending};
}

FileReadResult decode_file_bytes(const std::filesystem::path& path, std::string bytes, std::uint8_t encoding_byte) {
    if (encoding_byte == detect_encoding_value) {
        auto decoded = decode_owned_bytes_detecting_encoding(std::move(bytes));
        if (!decoded) return std::unexpected(file_read_error_from(decoded.error()));
        return LoadedFile{std::move(decoded->text), path, decoded->report, decoded->line_ending, decoded->encoding};
    }
    const auto encoding = text_encoding_from_index(encoding_byte);
    if (!encoding)
        return std::unexpected(FileReadError::other(fmt::format("unknown encoding index {}", encoding_byte)));
    const std::size_t sampled = std::min(bytes.size(), detection_sample_bytes);
    const auto non_ascii =
        static_cast<std::uint64_t>(std::count_if(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(sampled),
                                                 [](char c) { return (static_cast<unsigned char>(c) & 0x80U) != 0; }));
    auto text = decode_explicitly(std::move(bytes), *encoding);
    if (!text) return std::unexpected(file_read_error_from(text.error()));
    return LoadedFile{std::move(text->text), path, explicit_selection_report(sampled, non_ascii), text->line_ending,
                      *encoding};
}

// Reads `length` bytes at most into `piece` (from its start), retrying interrupted reads; the
// count read (short only at the end of the file), or an errno.
std::expected<std::size_t, int> read_piece(int fd, std::string& piece, std::size_t length) {
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got = ::read(fd, piece.data() + filled, length - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

// The read of a file larger than one piece, decoded piece by piece straight into the document's
// rope through one reused buffer: UTF-8 (chosen, or detected from the head) and the encodings the
// text stream takes. None when the file needs its whole bytes at once: another encoding, a
// detection that is not UTF-8 (met anywhere in the file), rescue copies to compare with the
// bytes, or any trouble the whole read reports in its own words.
std::optional<FileReadResult> read_in_pieces(const std::filesystem::path& path, std::uint8_t encoding_byte,
                                             const std::stop_token& stop, JobProgress* progress,
                                             std::size_t piece_bytes) {
    const bool detect = encoding_byte == detect_encoding_value;
    std::optional<TextEncoding> encoding = detect ? TextEncoding::utf8 : text_encoding_from_index(encoding_byte);
    if (!encoding || !DocumentTextStream::decodes_in_pieces(*encoding)) return std::nullopt;
    if (!interrupted_save_copies(path, std::nullopt).empty()) return std::nullopt;
    auto opened = open_regular_file(path);
    if (!opened) return std::nullopt;
    FileDescriptor fd(opened->first);
    const auto size = static_cast<std::uint64_t>(opened->second.st_size);
    if (size <= piece_bytes || size >= editor_file_size_limit) return std::nullopt;
    const std::optional<FileStamp> stamp = file_stamp_from_metadata(opened->second);

    // The head is the detection sample; it stays for the ISO-2022-JP question an ESC raises.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, detection_sample_bytes)), '\0');
    const auto head_read = read_piece(fd.get(), head, head.size());
    if (!head_read) return std::nullopt;
    head.resize(*head_read);
    EncodingDetectionReport report;
    if (detect) {
        const auto detected = utf8_detection_of_head(head, size);
        if (!detected) return std::nullopt;
        encoding = detected->encoding;
        report = detected->report;
    } else {
        report = explicit_selection_report(
            head.size(), static_cast<std::uint64_t>(std::count_if(head.begin(), head.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0x80U) != 0;
            })));
    }
    DocumentTextStream stream(*encoding);
    std::uint64_t total = head.size();
    // While a detected file is taken as UTF-8, a byte that is not UTF-8 past the head sends it to
    // the whole read; one in the head lets the sample decide, as detection over the whole bytes does.
    bool as_detected_utf8 = detect;
    std::optional<DocumentError> failure;
    const auto feed = [&](std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += piece_bytes) {
            if (auto fed = stream.feed(bytes.substr(at, piece_bytes)); !fed) {
                failure = fed.error();
                return false;
            }
        }
        return true;
    };
    const auto failed = [&]() -> std::optional<FileReadResult> {
        if (as_detected_utf8) return std::nullopt;
        return FileReadResult(std::unexpected(file_read_error_from(*failure)));
    };
    // Asked once: the guess over the sample does not change.
    std::optional<bool> escape_may_mean_iso2022;
    const auto escape_decides = [&] {
        if (!as_detected_utf8 || !stream.saw_escape() || *encoding != TextEncoding::utf8) return false;
        if (!escape_may_mean_iso2022) escape_may_mean_iso2022 = escape_may_be_iso2022(head);
        return *escape_may_mean_iso2022;
    };
    if (!feed(head)) {
        if (!as_detected_utf8) return failed();
        auto legacy = legacy_detection_of_head(head, size);
        if (!legacy) return std::nullopt;
        if (!*legacy) return FileReadResult(std::unexpected(file_read_error_from(legacy->error())));
        if (!DocumentTextStream::decodes_in_pieces((*legacy)->encoding)) return std::nullopt;
        encoding = (*legacy)->encoding;
        report = (*legacy)->report;
        stream = DocumentTextStream(*encoding);
        as_detected_utf8 = false;
        if (!feed(head)) return failed();
    }
    std::string piece;
    resize_unwritten(piece, piece_bytes);
    while (true) {
        if (stop.stop_requested()) return FileReadResult(std::unexpected(FileReadError::cancelled()));
        if (progress != nullptr) progress->advance();
        if (escape_decides()) return std::nullopt;
        const auto got = read_piece(fd.get(), piece, piece_bytes);
        if (!got) return std::nullopt;
        if (*got == 0) break;
        total += *got;
        // A file that grew to the limit while it was read is refused by the whole read.
        if (total >= editor_file_size_limit) return std::nullopt;
        if (!feed(std::string_view(piece).substr(0, *got))) return failed();
    }
    if (const auto ended = stream.finish(); !ended) {
        failure = ended.error();
        return failed();
    }
    if (escape_decides()) return std::nullopt;
    LoadedFile loaded;
    loaded.path = path;
    loaded.detection_report = report;
    loaded.rope = stream.take_rope();
    loaded.line_ending = stream.line_ending();
    loaded.encoding = *encoding;
    loaded.disk_stamp = stamp;
    return FileReadResult(std::move(loaded));
}

FileReadResult outcome_result(std::expected<JobOutcome<FileReadResult>, std::string> outcome) {
    if (!outcome) {
        return std::unexpected(FileReadError::other("could not start file reader: " + outcome.error()));
    }
    if (auto* done = std::get_if<FileReadResult>(&*outcome)) return std::move(*done);
    switch (std::get<SlicedWaitEnd>(*outcome)) {
        case SlicedWaitEnd::stopped:
            return std::unexpected(FileReadError::cancelled());
        case SlicedWaitEnd::timed_out:
            return std::unexpected(FileReadError::timed_out());
        case SlicedWaitEnd::vanished:
            break;
    }
    return std::unexpected(FileReadError::other("file reader stopped without returning a result"));
}

// The reply to one read request: cancelled before it starts, busy while too many abandoned reads
// still run, else the read's own result or why its wait ended.
FileReadReply answer_read_request(FileReadRequest request, const FileIoWorkerConfig& config, const Clock& clock,
                                  const std::shared_ptr<const FileReadJob>& job, const std::stop_token& stop,
                                  LingeringThreads& abandoned) {
    FileReadResult result = std::unexpected(FileReadError::cancelled());
    const CancelFlag cancel = request.cancel;
    if (cancel.is_cancelled()) {
        result = std::unexpected(FileReadError::cancelled());
    } else if (abandoned.size() >= config.max_abandoned) {
        result = std::unexpected(FileReadError::busy());
    } else {
        // The time limit counts from the read's last progress: a large file on a busy machine is
        // slow but moves; a path that never answers does not.
        auto progress = std::make_shared<JobProgress>();
        std::function<FileReadResult(std::stop_token)> read = [job, path = request.path, encoding = request.encoding,
                                                               progress](std::stop_token token) {
            try {
                return (*job)(path, encoding, std::move(token), progress.get());
            } catch (const std::bad_alloc&) {
                return FileReadResult(std::unexpected(
                    FileReadError::other(DocumentError::io("not enough memory to hold the file").message())));
            }
        };
        result = outcome_result(run_job_in_slices<FileReadResult>(
            std::string(file_read_thread_name), std::move(read), clock, config.timeout, config.wait_slice, stop,
            [&cancel] { return cancel.is_cancelled(); }, abandoned, progress));
    }
    return FileReadReply{std::move(request.path), std::move(result), request.request_id};
}

}  // namespace

std::string FileReadError::message() const {
    switch (kind) {
        case Kind::cancelled:
            return "file read was cancelled";
        case Kind::timed_out:
            return "file read timed out";
        case Kind::busy:
            return "file reader is busy with unavailable paths";
        case Kind::detection_inconclusive:
            return "automatic encoding detection was inconclusive: " + detail + "; choose an encoding explicitly";
        case Kind::invalid_for_encoding:
            return "the file contains byte sequences that are invalid as " + detail;
        case Kind::other:
            break;
    }
    return detail;
}

std::string file_read_error_text(const FileReadError& error) { return error.message(); }

void build_loaded_rope(LoadedFile& loaded) {
    if (loaded.text.empty()) return;
    loaded.rope = Rope(loaded.text);
    loaded.text = std::string();
}

Rope take_loaded_rope(LoadedFile& loaded) {
    build_loaded_rope(loaded);
    return std::exchange(loaded.rope, Rope());
}

std::string document_io_error_text(const DocumentError& error) { return error.message(); }

FileReadResult read_and_decode_file(const std::filesystem::path& path, std::uint8_t encoding, std::stop_token stop,
                                    JobProgress* progress) {
    return read_and_decode_file_in_pieces(path, encoding, stop, progress, file_read_piece_bytes);
}

FileReadResult read_and_decode_file_in_pieces(const std::filesystem::path& path, std::uint8_t encoding,
                                              std::stop_token stop, JobProgress* progress, std::size_t piece_bytes) {
    try {
        if (auto streamed = read_in_pieces(path, encoding, stop, progress, std::max<std::size_t>(piece_bytes, 1))) {
            return std::move(*streamed);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(FileReadError::other(DocumentError::io("not enough memory to hold the file").message()));
    }
    auto file = read_whole_file(path, stop, progress);
    if (stop.stop_requested()) return std::unexpected(FileReadError::cancelled());
    if (!file) return std::unexpected(FileReadError::other(file.error().message()));
    try {
        // Compared with the bytes as read, so that a copy of exactly what the file holds goes quietly.
        std::vector<RescueCopy> rescue_copies = interrupted_save_copies(path, file->bytes);
        FileReadResult result = decode_file_bytes(path, std::move(file->bytes), encoding);
        if (progress != nullptr) progress->advance();
        if (result) {
            result->disk_stamp = file->stamp;
            result->rescue_copies = std::move(rescue_copies);
            // Built here, off the window thread, which then only hands it to the document.
            build_loaded_rope(*result);
            if (progress != nullptr) progress->advance();
        }
        return result;
    } catch (const std::bad_alloc&) {
        return std::unexpected(FileReadError::other(DocumentError::io("not enough memory to hold the file").message()));
    }
}

std::expected<std::uint64_t, FileReadError> FileIoWorkerHandle::submit_read_request(std::filesystem::path path,
                                                                                    std::uint8_t encoding,
                                                                                    CancelFlag cancel) {
    if (!counter_) return std::unexpected(FileReadError::busy());
    const std::uint64_t id = counter_->fetch_add(1, std::memory_order_relaxed) + 1;
    if (requests_.try_send(FileReadRequest{std::move(path), std::move(cancel), id, encoding}) != TrySend::ok) {
        return std::unexpected(FileReadError::busy());
    }
    return id;
}

FileIoWorkerParts make_file_io_worker(const FileIoWorkerConfig& config, const Clock& clock,
                                      std::shared_ptr<LingeringThreads> lingering, FileReadJob job) {
    auto shared_job = std::make_shared<const FileReadJob>(std::move(job));
    auto coordinator = make_sliced_coordinator<FileReadRequest, FileReadReply>(
        config.capacity, std::move(lingering),
        [config, &clock, shared_job](FileReadRequest request, const std::stop_token& stop,
                                     LingeringThreads& abandoned) {
            return answer_read_request(std::move(request), config, clock, shared_job, stop, abandoned);
        });
    return FileIoWorkerParts{
        FileIoWorkerHandle(std::move(coordinator.requests), std::make_shared<std::atomic<std::uint64_t>>(0)),
        std::move(coordinator.replies), std::move(coordinator.body)};
}

}  // namespace quillmark
