// Appending UTF-8 to a string through a raw cursor, for the decoders: room is made in large steps
// without zero-filling, so a character costs one compare and the stores of its bytes instead of a
// string append per byte. The string gets its true length back when the appender goes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "quillmark/base/read_at_most.hpp"

namespace quillmark {

class Utf8Appender {
public:
    // `expected` is how many bytes the caller thinks will be appended; more is made room for.
    Utf8Appender(std::string& out, std::size_t expected) : out_(out) {
        const std::size_t held = out.size();
        grow_to(held + expected + max_sequence);
        cursor_ = out_.data() + held;
    }
    ~Utf8Appender() { out_.resize(static_cast<std::size_t>(cursor_ - out_.data())); }
    Utf8Appender(const Utf8Appender&) = delete;
    Utf8Appender& operator=(const Utf8Appender&) = delete;

    Utf8Appender& operator+=(char byte) {
        room(1);
        *cursor_++ = byte;
        return *this;
    }
    Utf8Appender& operator+=(std::string_view bytes) {
        room(bytes.size());
        std::memcpy(cursor_, bytes.data(), bytes.size());
        cursor_ += bytes.size();
        return *this;
    }

    // A ready UTF-8 form of `length` bytes (at most three) from a table whose entries are four
    // bytes long: one four-byte store.
    void put_form(const char* form, std::size_t length) {
        room(max_sequence);
        std::memcpy(cursor_, form, 4);
        cursor_ += length;
    }

    // One scalar value (callers pass valid ones).
    void put(char32_t cp) {
        room(max_sequence);
        char* c = cursor_;
        if (cp < 0x80) {
            c[0] = static_cast<char>(cp);
            cursor_ = c + 1;
        } else if (cp < 0x800) {
            c[0] = static_cast<char>(0xC0 | (cp >> 6));
            c[1] = static_cast<char>(0x80 | (cp & 0x3F));
            cursor_ = c + 2;
        } else if (cp < 0x10000) {
            c[0] = static_cast<char>(0xE0 | (cp >> 12));
            c[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            c[2] = static_cast<char>(0x80 | (cp & 0x3F));
            cursor_ = c + 3;
        } else {
            c[0] = static_cast<char>(0xF0 | (cp >> 18));
            c[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            c[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            c[3] = static_cast<char>(0x80 | (cp & 0x3F));
            cursor_ = c + 4;
        }
    }

private:
    static constexpr std::size_t max_sequence = 4;

    void room(std::size_t bytes) {
        if (static_cast<std::size_t>(out_.data() + out_.size() - cursor_) >= bytes) return;
        const auto at = static_cast<std::size_t>(cursor_ - out_.data());
        grow_to(std::max(out_.size() * 2, at + bytes + max_sequence));
        cursor_ = out_.data() + at;
    }
    void grow_to(std::size_t size) { resize_unwritten(out_, size); }

    std::string& out_;
    char* cursor_ = nullptr;
};

inline void append_utf8(Utf8Appender& out, char32_t cp) { out.put(cp); }

}  // namespace quillmark
