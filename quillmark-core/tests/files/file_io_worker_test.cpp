#include "quillmark/files/file_io_worker.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "quillmark/base/read_at_most.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/save_encoding.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "quillmark/text/text_codecs.hpp"
#include "test_paths.hpp"
#include "worker_test_support.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;
using namespace std::chrono_literals;

using Gate = testing::OperationGate;

// Lets a read move on one step at a time: each step advances its progress while the test waits
// for it, so the test knows the step is done before it moves the clock.
struct Stepper {
    std::mutex mutex;
    std::condition_variable changed;
    int allowed = 0;
    int done = 0;
    bool released = false;

    bool take(JobProgress* progress) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released || allowed > done; });
        if (allowed <= done) return false;
        if (progress != nullptr) progress->advance();
        ++done;
        changed.notify_all();
        return true;
    }
    void allow_one_and_wait() {
        std::unique_lock lock(mutex);
        const int target = ++allowed;
        changed.notify_all();
        changed.wait(lock, [&] { return done >= target; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

constexpr int slow_read_steps = 3;

class FileIoWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gate_ = std::make_shared<Gate>();
        stepper_ = std::make_shared<Stepper>();
        auto gate = gate_;
        auto stepper = stepper_;
        // Reads of "hang…" paths ignore their stop token, as a read held by the kernel would;
        // reads of "slow…" paths move on step by step as the test allows.
        FileIoWorkerParts parts =
            make_file_io_worker(FileIoWorkerConfig{}, clock_, lingering_,
                                [gate, stepper](const std::filesystem::path& path, std::uint8_t enc,
                                                std::stop_token stop, JobProgress* progress) {
                                    if (path.filename().string().starts_with("hang")) gate->wait();
                                    if (path.filename().string().starts_with("slow")) {
                                        for (int step = 0; step < slow_read_steps && stepper->take(progress); ++step) {
                                        }
                                    }
                                    return read_and_decode_file(path, enc, std::move(stop), progress);
                                });
        handle_ = std::move(parts.handle);
        replies_ = std::move(parts.replies);
        auto thread = spawn_named_worker(std::string(file_io_thread_name), std::move(parts.coordinator));
        ASSERT_TRUE(thread.has_value());
        coordinator_ = std::move(*thread);
    }
    void TearDown() override {
        gate_->release();
        stepper_->release();
        handle_ = {};
        replies_ = {};
        if (coordinator_.joinable()) coordinator_.join();
    }

    FileReadReply next_reply(std::optional<Duration> step = std::nullopt) {
        return testing::next_worker_reply(replies_, clock_, step);
    }

    std::uint64_t submit(const std::filesystem::path& path, CancelFlag cancel = {},
                         std::uint8_t encoding = detect_encoding_value) {
        auto id = handle_.submit_read_request(path, encoding, std::move(cancel));
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    ManualClock clock_;
    std::shared_ptr<Gate> gate_;
    std::shared_ptr<Stepper> stepper_;
    std::shared_ptr<LingeringThreads> lingering_ = std::make_shared<LingeringThreads>();
    FileIoWorkerHandle handle_;
    Receiver<FileReadReplyCell> replies_;
    std::jthread coordinator_;
    ScratchDir dir_;
};

TEST_F(FileIoWorkerTest, EveryRequestGetsExactlyOneReplyInOrder) {
    const auto good = dir_.write("good.txt", "one\r\ntwo\r\n");
    const auto missing = dir_ / "missing.txt";
    CancelFlag cancelled;
    cancelled.cancel();
    std::map<std::uint64_t, std::filesystem::path> sent;
    sent[submit(good)] = good;
    sent[submit(missing)] = missing;
    sent[submit(good, cancelled)] = good;
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent.begin()->first, 1U) << "request ids start at 1";

    std::set<std::uint64_t> answered;
    for (int i = 0; i < 3; ++i) {
        FileReadReply reply = next_reply();
        EXPECT_EQ(reply.path, sent.at(reply.request_id));
        EXPECT_TRUE(answered.insert(reply.request_id).second);
        switch (reply.request_id) {
            case 1:
                ASSERT_TRUE(reply.result.has_value());
                EXPECT_EQ(reply.result->rope.to_string(), "one\ntwo\n");
                EXPECT_EQ(reply.result->line_ending, LineEnding::cr_lf);
                break;
            case 2:
                ASSERT_FALSE(reply.result.has_value());
                EXPECT_EQ(reply.result.error().kind, FileReadError::Kind::other);
                EXPECT_TRUE(reply.result.error().message().starts_with("could not read or write the file: "));
                break;
            default:
                EXPECT_EQ(reply.result.error(), FileReadError::cancelled());
        }
    }
    EXPECT_FALSE(replies_.try_recv().has_value());
}

TEST_F(FileIoWorkerTest, ReadOutlivingItsSlicesTimesOutAfterThirtySecondsAndFourHangingReadsMakeItBusy) {
    for (int i = 1; i <= 4; ++i) {
        submit(dir_.write("hang" + std::to_string(i), "x"));
        gate_->wait_for_waiting(i);
        clock_.advance(29s);
        // Thirty seconds have not passed since the read started: the read is still waited for.
        EXPECT_FALSE(replies_.try_recv().has_value());
        const FileReadReply reply = next_reply(1000ms);
        EXPECT_EQ(reply.result.error(), FileReadError::timed_out());
    }
    const auto ordinary = dir_.write("plain.txt", "hello");
    submit(ordinary);
    EXPECT_EQ(next_reply().result.error(), FileReadError::busy());

    // One hanging read ends: the next ordinary read works again.
    gate_->release();
    for (;;) {
        submit(ordinary);
        const FileReadReply reply = next_reply();
        if (reply.result) {
            EXPECT_EQ(reply.result->rope.to_string(), "hello");
            break;
        }
        EXPECT_EQ(reply.result.error(), FileReadError::busy());
        std::this_thread::yield();
    }
}

// The limit catches a read that stands still, not one that is slow: a read that moves on every
// 29 seconds is waited for well past 30 seconds, and times out 30 seconds after it stops moving.
TEST_F(FileIoWorkerTest, TheTimeLimitCountsFromTheReadsLastProgress) {
    submit(dir_.write("slow.txt", "slow but moving"));
    for (int step = 0; step < slow_read_steps; ++step) {
        clock_.advance(29s);
        stepper_->allow_one_and_wait();
    }
    const FileReadReply moving = next_reply();
    ASSERT_TRUE(moving.result.has_value()) << moving.result.error().message();
    EXPECT_EQ(moving.result->rope.to_string(), "slow but moving");

    submit(dir_.write("slow-then-stuck.txt", "x"));
    clock_.advance(20s);
    stepper_->allow_one_and_wait();
    const Instant last_progress = clock_.now();
    const FileReadReply stuck = next_reply(1000ms);
    EXPECT_EQ(stuck.result.error(), FileReadError::timed_out());
    EXPECT_GE(clock_.now() - last_progress, 30s);
}

TEST_F(FileIoWorkerTest, CancelAbandonsARunningReadAtTheNextSlice) {
    CancelFlag cancel;
    submit(dir_.write("hang-cancel", "x"), cancel);
    gate_->wait_for_waiting(1);
    cancel.cancel();
    EXPECT_EQ(next_reply(50ms).result.error(), FileReadError::cancelled());
    // The abandoned read goes on; its late result never becomes a reply.
    gate_->release();
    const auto plain = dir_.write("plain.txt", "after");
    submit(plain);
    const FileReadReply reply = next_reply();
    ASSERT_TRUE(reply.result.has_value());
    EXPECT_EQ(reply.result->rope.to_string(), "after");
    EXPECT_FALSE(replies_.try_recv().has_value());
}

// Shutdown never waits for a read: told to stop, the coordinator leaves its wait at once (the
// clock never moves here) and returns; the hanging read is kept, joinable, until it ends.
TEST_F(FileIoWorkerTest, StopEndsTheCoordinatorAtOnceAndKeepsAHangingReadUntilItEnds) {
    submit(dir_.write("hang-at-exit", "x"));
    gate_->wait_for_waiting(1);
    coordinator_.request_stop();
    coordinator_.join();
    EXPECT_EQ(lingering_->size(), 1U);
    EXPECT_FALSE(replies_.try_recv().has_value()) << "nobody waits for a reply any more";
    EXPECT_EQ(handle_.submit_read_request(dir_ / "late", 255, {}).error(), FileReadError::busy());

    gate_->release();
    const auto limit = std::chrono::steady_clock::now() + 60s;  // a bound, not a pause
    while (!lingering_->join_ended() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(lingering_->size(), 0U);
}

TEST(FileIoSubmission, FullQueueAnswersBusyAndUsesUpTheId) {
    ManualClock clock;
    FileIoWorkerConfig config;
    config.capacity = 2;
    FileIoWorkerParts parts =
        make_file_io_worker(config, clock, std::make_shared<LingeringThreads>());  // coordinator never started
    EXPECT_EQ(parts.handle.submit_read_request("a", 255, {}).value(), 1U);
    EXPECT_EQ(parts.handle.submit_read_request("b", 255, {}).value(), 2U);
    EXPECT_EQ(parts.handle.submit_read_request("c", 255, {}).error(), FileReadError::busy());
    parts.replies = {};
    parts.coordinator = {};  // the coordinator is gone: its queue is closed
    EXPECT_EQ(parts.handle.submit_read_request("d", 255, {}).error().message(),
              "file reader is busy with unavailable paths");
}

struct ExplicitCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string text;  // empty with an error
    std::string error;
};

TEST(ReadAndDecodeFile, ExplicitEncodings) {
    const ExplicitCase cases[] = {
        {"utf8 drops a mark", "\xEF\xBB\xBFhi", TextEncoding::utf8, "hi", ""},
        {"utf8_bom without a mark", "hi", TextEncoding::utf8_bom, "hi", ""},
        {"invalid utf8", "a\xFF", TextEncoding::utf8, "", "the file contains byte sequences that are invalid as UTF-8"},
        {"odd utf16", std::string("a\0b", 3), TextEncoding::utf16_le, "", "the file contains invalid UTF-16 data"},
        {"utf16 le with mark", std::string("\xFF\xFEh\0i\0", 6), TextEncoding::utf16_le, "hi", ""},
        {"utf16 be bomless", std::string("\0h\0i", 4), TextEncoding::utf16_be_bomless, "hi", ""},
        {"cp1252 crlf", "caf\xE9\r\nx", TextEncoding::windows1252, "caf\xC3\xA9\nx", ""},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.write("f.txt", c.bytes);
        const FileReadResult result = read_and_decode_file(path, static_cast<std::uint8_t>(c.encoding));
        if (c.error.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error().message();
            // The read thread builds the document's rope, so the window thread does not, and
            // keeps no string of the text beside it.
            EXPECT_TRUE(result->text.empty());
            EXPECT_EQ(result->rope.to_string(), c.text);
            EXPECT_EQ(result->encoding, c.encoding);
            EXPECT_EQ(result->detection_report.evidence, DetectionEvidence::explicit_selection);
            EXPECT_EQ(result->path, path);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(), c.error);
        }
    }
    const auto crlf = dir.write("crlf.txt", "a\r\nb");
    EXPECT_EQ(read_and_decode_file(crlf, 6)->line_ending, LineEnding::cr_lf);
}

TEST(ReadAndDecodeFile, ExplicitReadSamplesAtMost256KiB) {
    ScratchDir dir;
    std::string bytes(1 << 20, 'a');
    bytes[10] = '\xE9';
    bytes[300'000] = '\xE9';  // beyond the sample: not counted
    const auto result = read_and_decode_file(dir.write("big.txt", bytes), 6);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->detection_report.sampled_bytes, 262'144U);
    EXPECT_EQ(result->detection_report.non_ascii_bytes, 1U);
}

// A file of exactly the smallest large-file threshold (1 MiB) keeps every byte, so the threshold
// test sees it at the threshold; a CR LF pair cut by the reader's block edge is one break, in
// detected and chosen encodings alike.
TEST(ReadAndDecodeFile, KeepsEveryByteOfLargeFilesAndJoinsBreaksAcrossReadBlocks) {
    ScratchDir dir;
    std::string threshold(std::size_t{1} << 20, 'x');
    for (std::size_t i = 99; i < threshold.size(); i += 100) threshold[i] = '\n';
    const auto exact = read_and_decode_file(dir.write("threshold.txt", threshold), detect_encoding_value);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->rope.size(), std::size_t{1} << 20);
    EXPECT_TRUE(exact->rope.to_string() == threshold);
    EXPECT_EQ(exact->encoding, TextEncoding::utf8);

    std::string bytes(read_block_bytes + 1000, 'y');
    bytes[read_block_bytes - 1] = '\r';
    bytes[read_block_bytes] = '\n';
    bytes[10] = '\r';
    bytes[11] = '\n';
    std::string expected = bytes;
    expected.erase(read_block_bytes - 1, 1);
    expected.erase(10, 1);
    const auto path = dir.write("crlf.txt", bytes);
    for (const std::uint8_t encoding : {detect_encoding_value, static_cast<std::uint8_t>(TextEncoding::utf8),
                                        static_cast<std::uint8_t>(TextEncoding::windows1252)}) {
        const auto loaded = read_and_decode_file(path, encoding);
        ASSERT_TRUE(loaded.has_value()) << int{encoding};
        EXPECT_EQ(loaded->line_ending, LineEnding::cr_lf) << int{encoding};
        EXPECT_EQ(loaded->rope.size(), expected.size()) << int{encoding};
        EXPECT_TRUE(loaded->rope.to_string() == expected) << int{encoding};
    }
}

struct PiecesCase {
    const char* name;
    std::string bytes;
    std::uint8_t encoding;
    bool saves_back;  // a save in the encoding read writes the same bytes
    std::optional<TextEncoding> taken_as = std::nullopt;
};

std::string file_bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A read in pieces cut at every small size (inside marks, characters, surrogate pairs and CR LF)
// gives what the read of the whole bytes gives, detection included (a file that is not UTF-8
// past the first piece is read again whole); an edit and its undo then save the file's own bytes.
TEST(ReadAndDecodeFile, ReadsInPiecesGiveWhatTheWholeBytesGive) {
    const auto line = [](std::string_view text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const std::string utf8_lines = line("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n", 6);
    const auto utf16 = [](std::string_view text, TextEncoding encoding) {
        return *encode_with_encoding(text, encoding);
    };
    const auto index = [](TextEncoding encoding) { return static_cast<std::uint8_t>(encoding); };
    const PiecesCase cases[] = {
        {"detected utf8 with a mark", "\xEF\xBB\xBF" + utf8_lines, detect_encoding_value, true},
        {"detected utf8, lone CR and NUL", line(std::string("a\rb\0\xC3\xA9\r", 7), 8), detect_encoding_value, true},
        {"detected utf8 with ESC", line("\x1B[31mred\x1B[0m\n", 8), detect_encoding_value, true},
        {"detected cp1252 past the first piece",
         line("plain ascii line\n", 4) + line("na\xEFve caf\xE9 cr\xE8me\n", 40), detect_encoding_value, false},
        {"detected iso-2022-jp, read again whole",
         *encode_with_encoding(
             line("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99\n",
                  12),
             TextEncoding::iso2022_jp),
         detect_encoding_value, true, TextEncoding::iso2022_jp},
        {"detected utf16 mark", "\xFF\xFE" + utf16(utf8_lines, TextEncoding::utf16_le), detect_encoding_value, true},
        {"explicit utf8 invalid at the end", line("abc\n", 10) + "\xE2\x82", index(TextEncoding::utf8), false},
        {"explicit utf16 be with mark", "\xFE\xFF" + utf16(utf8_lines, TextEncoding::utf16_be),
         index(TextEncoding::utf16_be), true},
        {"explicit utf16 le bomless", utf16(utf8_lines, TextEncoding::utf16_le), index(TextEncoding::utf16_le_bomless),
         true},
        {"explicit utf16 odd", std::string(41, 'a'), index(TextEncoding::utf16_le), false},
        {"explicit cp1252", line("na\xEFve\r\n\x80", 7), index(TextEncoding::windows1252), false},
        {"explicit cp1252 crlf", line("na\xEFve\r\n", 7), index(TextEncoding::windows1252), true},
        {"explicit cp1252 undefined byte", line("ab\r\n", 9) + "\x81", index(TextEncoding::windows1252), false},
        {"explicit koi8-r", line("\xC1\xC2\n", 12), index(TextEncoding::koi8_r), true},
        {"explicit shift_jis read whole",
         *encode_with_encoding(line("\xE6\x97\xA5\xE6\x9C\xAC\n", 9), TextEncoding::shift_jis),
         index(TextEncoding::shift_jis), true},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        const auto path = dir.write("pieces.txt", c.bytes);
        const FileReadResult whole = read_and_decode_file_in_pieces(path, c.encoding, {}, nullptr, c.bytes.size());
        if (c.taken_as) EXPECT_EQ(whole->encoding, *c.taken_as) << c.name;
        for (const std::size_t piece : {1, 3, 7, 64}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            const FileReadResult read = read_and_decode_file_in_pieces(path, c.encoding, {}, nullptr, piece);
            ASSERT_EQ(read.has_value(), whole.has_value());
            if (!whole) {
                EXPECT_EQ(read.error(), whole.error());
                continue;
            }
            EXPECT_TRUE(read->text.empty());
            EXPECT_EQ(read->rope.to_string(), whole->rope.to_string());
            EXPECT_EQ(read->rope.check_invariants(), "");
            EXPECT_EQ(read->encoding, whole->encoding);
            EXPECT_EQ(read->line_ending, whole->line_ending);
            EXPECT_EQ(read->detection_report, whole->detection_report);
            EXPECT_EQ(read->disk_stamp, whole->disk_stamp);
            // One save a case: a save forces its bytes to the disk.
            if (!c.saves_back || piece != 1) continue;
            Rope edited = read->rope;
            edited.insert(3, "typed");
            edited.erase(3, 5);
            const auto saved = dir / "saved.txt";
            ASSERT_TRUE(encode_for_save(saved, edited, read->encoding, read->line_ending).has_value());
            EXPECT_TRUE(file_bytes_of(saved) == c.bytes);
        }
    }
}

// Past the detection sample, the read goes on piece by piece: a character cut by the sample's end,
// CR LF pairs cut by pieces, and a byte that is not UTF-8 far into a detected file (read again
// whole) give what the whole bytes give.
TEST(ReadAndDecodeFile, ReadsPastTheSampleInPieces) {
    std::string utf8(detection_sample_bytes - 1, 'a');
    for (int i = 0; i < 2000; ++i) utf8 += "\xE2\x82\xAC\r\n";
    std::string not_utf8 = utf8 + "caf\xE9\n";
    ScratchDir dir;
    for (const auto& [bytes, encoding] :
         {std::pair{utf8, detect_encoding_value}, std::pair{not_utf8, detect_encoding_value},
          std::pair{not_utf8, static_cast<std::uint8_t>(TextEncoding::windows1252)}}) {
        const auto path = dir.write("large.txt", bytes);
        const FileReadResult whole = read_and_decode_file_in_pieces(path, encoding, {}, nullptr, bytes.size());
        // Pieces of 4,099 bytes cut the 5-byte pattern at each of its places in turn.
        for (const std::size_t piece : {4096, 4099}) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes in pieces of " + std::to_string(piece));
            const FileReadResult read = read_and_decode_file_in_pieces(path, encoding, {}, nullptr, piece);
            ASSERT_EQ(read.has_value(), whole.has_value());
            if (!whole) {
                EXPECT_EQ(read.error(), whole.error());
                continue;
            }
            EXPECT_TRUE(read->rope.to_string() == whole->rope.to_string());
            EXPECT_EQ(read->encoding, whole->encoding);
            EXPECT_EQ(read->line_ending, LineEnding::cr_lf);
            EXPECT_EQ(read->detection_report, whole->detection_report);
        }
    }
}

TEST(ReadAndDecodeFile, RefusesTwoGibibytesBySizeBeforeReading) {
    ScratchDir dir;
    const auto path = dir / "huge.txt";
    { std::ofstream(path).put('x'); }
    // A sparse file: no block is written, so a read attempt would take the whole 2 GiB of memory.
    std::filesystem::resize_file(path, editor_file_size_limit);
    const FileReadResult result = read_and_decode_file(path, detect_encoding_value);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, FileReadError::Kind::other);
    EXPECT_NE(result.error().message().find("2 GiB"), std::string::npos) << result.error().message();
    std::filesystem::resize_file(path, editor_file_size_limit - 1);
    EXPECT_EQ(read_and_decode_file(dir / "nope", 255).error().message().find("could not read or write the file"), 0U);
}

TEST(ReadAndDecodeFile, DetectedEncodingsKeepWhatTheFileHolds) {
    ScratchDir dir;
    const auto utf16 = read_and_decode_file(dir.write("u16.txt", std::string("\xFF\xFE"
                                                                             "a\0\r\0\n\0",
                                                                             8)),
                                            255);
    ASSERT_TRUE(utf16.has_value());
    EXPECT_EQ(utf16->encoding, TextEncoding::utf16_le);
    EXPECT_EQ(utf16->rope.to_string(), "a\n");
    EXPECT_EQ(utf16->line_ending, LineEnding::cr_lf);
}

// Command-line files that are no files: each is refused at once, before a byte is read, and no
// thread waits in open() (a FIFO without a writer) or reads for ever (/dev/zero).
TEST(ReadAndDecodeFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
    ScratchDir dir;
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto socket_path = dir / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::filesystem::path& path :
         {fifo, socket_path, std::filesystem::path("/dev/zero"), std::filesystem::path("/dev/random")}) {
        SCOPED_TRACE(path.string());
        const FileReadResult result = read_and_decode_file(path, detect_encoding_value);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "could not read or write the file: not a regular file");
    }
    ::close(listener);
    EXPECT_EQ(read_and_decode_file(dir.path(), detect_encoding_value).error().message(),
              "could not read or write the file: Is a directory (os error 21)");
}

TEST(ReadAndDecodeFile, StampNamesTheFileItWasReadFrom) {
    ScratchDir dir;
    const auto path = dir.write("doc.txt", "text");
    const auto loaded = read_and_decode_file(path, detect_encoding_value);
    ASSERT_TRUE(loaded.has_value());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    ASSERT_TRUE(loaded->disk_stamp.has_value());
    EXPECT_EQ(loaded->disk_stamp->inode, static_cast<std::uint64_t>(info.st_ino));
    EXPECT_EQ(loaded->disk_stamp->device, static_cast<std::uint64_t>(info.st_dev));
    EXPECT_EQ(loaded->disk_stamp, read_file_stamp(path));
}

}  // namespace
}  // namespace quillmark
