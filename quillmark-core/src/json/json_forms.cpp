/*
 * Converts single JSON values to and from C++ types through overloads of read_value and
 * write_value. Each reader peeks at the next token first and, if its kind is wrong, records an
 * error on the JsonReader and leaves the target as it was. A token of the right kind is then
 * taken, and for characters and integers the content is checked before the assignment. The
 * functions return nothing, so a caller learns of a failure from the reader's state.
 */
#include "quillmark/json/json_forms.hpp"

#include "quillmark/base/text_excerpt.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark::json {

void read_value(JsonReader& reader, bool& value) {
    switch (reader.peek()) {
        case Token::literal_true:
            value = true;
            break;
        case Token::literal_false:
            value = false;
            break;
        default:
            reader.fail_invalid_type("a boolean");
            return;
    }
    // The token is dropped only after the switch has read its kind; left in place, it would be met
    // again by the next read.
    reader.take_scalar();
}

void read_value(JsonReader& reader, std::string& value) {
    if (reader.peek() != Token::string) {
        reader.fail_invalid_type("a string");
        return;
    }
    value = reader.take_string();
}

void read_value(JsonReader& reader, std::filesystem::path& value) {
    if (reader.peek() != Token::string) {
        reader.fail_invalid_type("path string");
        return;
    }
    value = std::filesystem::path(reader.take_string());
}

void read_value(JsonReader& reader, char32_t& value) {
    if (reader.peek() != Token::string) {
        reader.fail_invalid_type("a character");
        return;
    }
    const std::string text = reader.take_string();
    // Counts code points, not bytes: U+00E9 takes two bytes but passes, while "" and "ab" fail.
    // The check also makes front() below valid.
    if (utf8_scalar_count(text) != 1) {
        reader.fail(fmt::format("invalid value: string \"{}\", expected a character", error_excerpt(text)));
        return;
    }
    value = utf8_scalars(text).front();
}

void read_value(JsonReader& reader, std::int32_t& value) {
    const Token token = reader.peek();
    if (token != Token::unsigned_number && token != Token::signed_number) {
        reader.fail_invalid_type("i32");
        return;
    }
    if (token == Token::unsigned_number) {
        const std::uint64_t raw = reader.take_unsigned();
        // 2147483647 passes and 2147483648 fails; comparing in 64 bits before the cast keeps a
        // large number from wrapping.
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            reader.fail(fmt::format("invalid value: integer `{}`, expected i32", raw));
            return;
        }
        value = static_cast<std::int32_t>(raw);
        return;
    }
    const std::int64_t raw = reader.take_signed();
    // The lexer gives this token kind only to numbers with a minus sign, so the upper bound needs
    // no check.
    if (raw < std::numeric_limits<std::int32_t>::min()) {
        reader.fail(fmt::format("invalid value: integer `{}`, expected i32", raw));
        return;
    }
    value = static_cast<std::int32_t>(raw);
}

void read_value(JsonReader& reader, std::int64_t& value) {
    const Token token = reader.peek();
    if (token == Token::unsigned_number) {
        const std::uint64_t raw = reader.take_unsigned();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            reader.fail(fmt::format("invalid value: integer `{}`, expected i64", raw));
            return;
        }
        value = static_cast<std::int64_t>(raw);
        return;
    }
    if (token != Token::signed_number) {
        reader.fail_invalid_type("i64");
        return;
    }
    value = reader.take_signed();
}

void write_value(JsonWriter& writer, bool value) { writer.boolean(value); }
void write_value(JsonWriter& writer, const std::string& value) { writer.string(value); }
void write_value(JsonWriter& writer, const std::filesystem::path& value) { writer.path(value); }
void write_value(JsonWriter& writer, std::int32_t value) { writer.signed_number(value); }
void write_value(JsonWriter& writer, std::int64_t value) { writer.signed_number(value); }

// Written as a string of one character, the form the char32_t reader accepts.
void write_value(JsonWriter& writer, char32_t value) {
    std::string text;
    append_utf8(text, value);
    writer.string(text);
}

}  // namespace quillmark::json
