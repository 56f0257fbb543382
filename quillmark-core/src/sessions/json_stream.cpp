#include "quillmark/sessions/json_stream.hpp"

#include <array>
#include <charconv>

namespace quillmark {

std::expected<void, SinkError> SizeLimitedWriter::write(std::string_view bytes) {
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - written_;
    attempted_ = bytes.size() > room ? std::numeric_limits<std::uint64_t>::max() : written_ + bytes.size();
    if (exceeded_ || attempted_ > limit_) {
        exceeded_ = true;
        return std::unexpected(
            SinkError{std::make_error_code(std::errc::file_too_large), std::string(size_limit_exceeded_text)});
    }
    if (auto done = inner_.write(bytes); !done) return done;
    written_ += bytes.size();
    return {};
}

void JsonStream::raw(std::string_view bytes) {
    if (failed_ || bytes.empty()) return;
    if (auto done = sink_.write(bytes); !done) {
        failed_ = true;
        error_ = JsonStreamError{JsonStreamError::Kind::io, std::move(done.error()), {}};
    }
}

namespace {

// The short escape of a byte, or empty when it takes \u00xx or none.
constexpr std::string_view short_escape(unsigned char byte) {
    switch (byte) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case 0x08:
            return "\\b";
        case 0x09:
            return "\\t";
        case 0x0A:
            return "\\n";
        case 0x0C:
            return "\\f";
        case 0x0D:
            return "\\r";
        default:
            return {};
    }
}

}  // namespace

void JsonStream::string(std::string_view text) {
    string_open();
    string_piece(text);
    string_close();
}

void JsonStream::string_piece(std::string_view text) {
    // A plain pointer walk with the test written out: a document's text is scanned byte by byte,
    // and an unoptimised build would otherwise make calls for every byte.
    const char* const end = text.data() + text.size();
    const char* run = text.data();
    for (const char* at = run; at != end && !failed_; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        // Quote, backslash and control characters need an escape.
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        // Runs that need no escape go out in one piece.
        raw(std::string_view(run, static_cast<std::size_t>(at - run)));
        run = at + 1;
        if (const std::string_view escape = short_escape(byte); !escape.empty()) {
            raw(escape);
        } else {
            constexpr std::string_view hex = "0123456789abcdef";
            const std::array<char, 6> unicode{'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            raw(std::string_view(unicode.data(), unicode.size()));
        }
    }
    raw(std::string_view(run, static_cast<std::size_t>(end - run)));
}

void JsonStream::unsigned_number(std::uint64_t value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    raw(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void JsonStream::signed_number(std::int64_t value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    raw(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void JsonStream::fail(std::string_view message) {
    if (failed_) return;
    failed_ = true;
    error_ = JsonStreamError{JsonStreamError::Kind::json, {}, std::string(message)};
}

}  // namespace quillmark
