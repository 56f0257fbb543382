/*
 * Builds JSON text or, in counting mode, only adds up its length, through the same calls. A stack
 * of levels holds how many entries each open container has, and the commas, line breaks and
 * indentation follow from it. In an object, key comes before each value and sets a flag that tells
 * before_value the separator is already written. Begin and end calls must pair up, as key and the
 * end methods use the top level without checking that one exists.
 */
#include "quillmark/json/json_writer.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "quillmark/base/utf8.hpp"

namespace quillmark::json {

namespace {

// The bytes escaped() adds to each byte of a string: one for a short escape, five for \u00xx.
constexpr std::array<std::uint8_t, 256> escape_extra = [] {
    std::array<std::uint8_t, 256> extra{};
    for (int byte = 0; byte < 0x20; ++byte) extra[byte] = 5;
    for (const char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) extra[static_cast<unsigned char>(c)] = 1;
    return extra;
}();

// The bytes escaped() writes for the text.
std::size_t escaped_size(std::string_view text) {
    // The 2 is for the quotes: `a"b` gives 3 + 2 + 1 = 6 bytes. This must agree with escaped(), or
    // the counted length would differ from the written one.
    std::size_t size = text.size() + 2;
    for (const char c : text) size += escape_extra[static_cast<unsigned char>(c)];
    return size;
}

}  // namespace

void JsonWriter::put(char c) {
    if (count_only_)
        ++counted_;
    else
        out_ += c;
}

void JsonWriter::put(std::string_view text) {
    if (count_only_)
        counted_ += text.size();
    else
        out_ += text;
}

void JsonWriter::newline_indent() {
    if (layout_ == Layout::compact) return;
    if (count_only_) {
        // With two levels open this adds 1 + 2 * 2 = 5, the bytes that the writing branch appends.
        counted_ += 1 + levels_.size() * 2;
        return;
    }
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A value at the top level takes no comma and no line break.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.count++ > 0) put(',');
    newline_indent();
}

void JsonWriter::key(std::string_view name) {
    Level& level = levels_.back();
    if (level.count++ > 0) put(',');
    newline_indent();
    escaped(name);
    put(layout_ == Layout::pretty ? ": " : ":");
    after_key_ = true;
}

void JsonWriter::begin_object() {
    before_value();
    put('{');
    levels_.push_back(Level{true, 0});
}

void JsonWriter::begin_array() {
    before_value();
    put('[');
    levels_.push_back(Level{false, 0});
}

void JsonWriter::end_object() {
    const bool empty = levels_.back().count == 0;
    // Popped first so that the closing brace is indented like the line that opened it; an empty
    // object stays `{}`.
    levels_.pop_back();
    if (!empty) newline_indent();
    put('}');
}

void JsonWriter::end_array() {
    const bool empty = levels_.back().count == 0;
    levels_.pop_back();
    if (!empty) newline_indent();
    put(']');
}

void JsonWriter::escaped(std::string_view text) {
    if (count_only_) {
        counted_ += escaped_size(text);
        return;
    }
    out_ += '"';
    // Most strings need no escape at all: their plain runs are appended whole.
    const auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && plain(text[end])) ++end;
        // Bytes from 0x80 up count as plain, so multibyte UTF-8 characters are copied unchanged
        // within the run.
        out_.append(text.data() + pos, end - pos);
        if (end == text.size()) break;
        pos = end + 1;
        const char c = text[end];
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:  // the other control characters
                // `c` is below 0x20 here, so the cast cannot sign-extend.
                out_ += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        }
    }
    out_ += '"';
}

void JsonWriter::string(std::string_view text) {
    before_value();
    escaped(text);
}

void JsonWriter::path(const std::filesystem::path& path) {
    const std::string& native = path.native();
    // native() is a std::string only where paths are made of char, as on POSIX. fail() just
    // records the message, so writing goes on.
    if (!is_valid_utf8(native)) fail("path contains invalid UTF-8 characters");
    string(native);
}

void JsonWriter::boolean(bool value) {
    before_value();
    put(value ? "true" : "false");
}

void JsonWriter::null() {
    before_value();
    put("null");
}

void JsonWriter::unsigned_number(std::uint64_t value) {
    before_value();
    put(fmt::format("{}", value));
}

void JsonWriter::signed_number(std::int64_t value) {
    before_value();
    put(fmt::format("{}", value));
}

void JsonWriter::fail(std::string_view message) {
    // Later failures do not replace the first message.
    if (error_.empty()) error_ = message;
}

}  // namespace quillmark::json
