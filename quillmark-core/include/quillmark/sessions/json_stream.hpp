// The streamed side of the session format: byte sinks, the size limiter in front of a file, and
// a compact JSON writer that escapes texts as it goes, so a document's text is never copied whole.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include <expected>

namespace quillmark {

// An I/O failure of a sink: the system error and its text.
struct SinkError {
    std::error_code code;
    std::string message;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    [[nodiscard]] virtual std::expected<void, SinkError> write(std::string_view bytes) = 0;
};

// Passes bytes on to another sink until they would pass the limit; that write and every later one
// are refused whole, so the output never holds part of a refused piece.
class SizeLimitedWriter final : public ByteSink {
public:
    SizeLimitedWriter(ByteSink& inner, std::uint64_t limit) : inner_(inner), limit_(limit) {}

    [[nodiscard]] std::expected<void, SinkError> write(std::string_view bytes) override;

    [[nodiscard]] std::uint64_t written() const { return written_; }
    // The size the output would have had after the last write asked for (saturating).
    [[nodiscard]] std::uint64_t attempted() const { return attempted_; }
    [[nodiscard]] bool exceeded() const { return exceeded_; }

private:
    ByteSink& inner_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
    std::uint64_t attempted_ = 0;
    bool exceeded_ = false;
};

inline constexpr std::string_view size_limit_exceeded_text = "JSON output exceeds its size limit";

// Why a streamed JSON output stopped: the sink failed, or a value could not be written.
struct JsonStreamError {
    enum class Kind : std::uint8_t { io, json };
    Kind kind = Kind::io;
    SinkError sink;       // for io
    std::string message;  // for json
};

// Compact JSON straight into a sink. The caller places the punctuation; the first failure is kept
// and every later call does nothing.
class JsonStream {
public:
    explicit JsonStream(ByteSink& sink) : sink_(sink) {}

    void raw(std::string_view bytes);
    // A JSON string: quote, backslash and control characters escaped, everything else as is.
    void string(std::string_view text);
    // The same string given in pieces (a rope's chunks): open, escaped pieces, close.
    void string_open() { raw("\""); }
    void string_piece(std::string_view text);
    void string_close() { raw("\""); }
    void unsigned_number(std::uint64_t value);
    void signed_number(std::int64_t value);
    void fail(std::string_view message);

    [[nodiscard]] bool ok() const { return !failed_; }
    [[nodiscard]] const JsonStreamError& error() const { return error_; }

private:
    ByteSink& sink_;
    bool failed_ = false;
    JsonStreamError error_;
};

}  // namespace quillmark
