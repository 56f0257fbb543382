/*
 * Pull parser over JSON text: callers ask for the next token, take scalars, and walk objects and
 * arrays with next_key and next_element, while no document tree is built. It drives the tokenizer
 * of nlohmann::json and holds at most one scanned token, which peek leaves in place and the take
 * and begin methods consume. A stack of frames records the open containers and whether a comma is
 * due. The first error is kept with its line and column; from then on peek reports end of input
 * and the walking methods return false, so a caller's loop can end by itself.
 */
#include "quillmark/json/json_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "quillmark/base/text_excerpt.hpp"

namespace quillmark::json {

namespace {

using Adapter = decltype(nlohmann::detail::input_adapter(std::declval<const char*>(), std::declval<const char*>()));
using Lexer = nlohmann::detail::lexer<nlohmann::json, Adapter>;
using Raw = Lexer::token_type;

// An open container. `first` stays true until the first key or element is asked for, so no comma
// is expected there; `counted` remembers whether opening it raised the depth, so that closing it
// lowers the depth to match.
struct Frame {
    bool object;
    bool first;
    bool counted;
};

std::string float_text(double value) {
    // fmt prints 1.0 as "1", which would read like an integer in a message, so ".0" is added. The
    // "n" in the search set leaves "inf" and "nan" alone.
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

// The text is viewed, not copied, and the lexer reads from the same memory, so the caller's buffer
// must outlive the reader.
struct JsonReader::Impl {
    Impl(std::string_view text, std::size_t limit, bool count_skipped)
        : text(text),
          lexer(nlohmann::detail::input_adapter(text.data(), text.data() + text.size())),
          depth_limit(limit),
          count_skipped(count_skipped) {}
    std::string_view text;
    Lexer lexer;
    Raw token = Raw::uninitialized;
    // True while `token` has been scanned but not consumed; clearing it is what consumes a token.
    bool buffered = false;
    std::vector<Frame> frames;
    std::size_t depth = 0;
    std::size_t depth_limit;
    bool count_skipped;
};

JsonReader::JsonReader(std::string_view text, std::size_t depth_limit, SkippedNesting skipped)
    : impl_(std::make_unique<Impl>(text, depth_limit, skipped == SkippedNesting::counted)) {
    // The tokenizer would accept a byte-order mark silently; a settings text must not hold one.
    if (text.starts_with("\xEF\xBB\xBF")) error_ = "expected value at line 1 column 1";
}

JsonReader::~JsonReader() = default;

void JsonReader::scan() {
    if (!impl_->buffered) {
        impl_->token = impl_->lexer.scan();
        impl_->buffered = true;
        if (impl_->token == Raw::parse_error) syntax_error();
    }
}

void JsonReader::fail(std::string_view message) {
    if (!ok()) return;
    // The tokenizer's own line count includes a character it looked ahead at, so the place is
    // taken from the number of bytes consumed.
    const std::size_t consumed = std::min(impl_->lexer.get_position().chars_read_total, impl_->text.size());
    const std::string_view before = impl_->text.substr(0, consumed);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? consumed : consumed - line_start - 1;
    error_ = fmt::format("{} at line {} column {}", message, line, column);
}

void JsonReader::syntax_error() { fail(impl_->lexer.get_error_message()); }

Token JsonReader::peek() {
    if (!ok()) return Token::end_of_input;
    scan();
    if (!ok()) return Token::end_of_input;
    switch (impl_->token) {
        case Raw::begin_object:
            return Token::begin_object;
        case Raw::begin_array:
            return Token::begin_array;
        case Raw::value_string:
            return Token::string;
        case Raw::value_unsigned:
            return Token::unsigned_number;
        case Raw::value_integer:
            return Token::signed_number;
        case Raw::value_float:
            return Token::float_number;
        case Raw::literal_true:
            return Token::literal_true;
        case Raw::literal_false:
            return Token::literal_false;
        case Raw::literal_null:
            return Token::null;
        case Raw::end_of_input:
            fail("EOF while parsing a value");
            return Token::end_of_input;
        // Commas, colons and closing brackets land here, since none can start a value.
        default:
            fail("expected value");
            return Token::end_of_input;
    }
}

// Leaves the token buffered; the lexer's getters give the value of the last token scanned.
std::string JsonReader::describe_next() {
    switch (peek()) {
        case Token::begin_object:
            return "map";
        case Token::begin_array:
            return "sequence";
        case Token::string:
            return fmt::format("string \"{}\"", error_excerpt(impl_->lexer.get_string()));
        case Token::unsigned_number:
            return fmt::format("integer `{}`", impl_->lexer.get_number_unsigned());
        case Token::signed_number:
            return fmt::format("integer `{}`", impl_->lexer.get_number_integer());
        case Token::float_number:
            return fmt::format("floating point `{}`", float_text(impl_->lexer.get_number_float()));
        case Token::literal_true:
            return "boolean `true`";
        case Token::literal_false:
            return "boolean `false`";
        case Token::null:
            return "null";
        default:
            return "end of input";
    }
}

void JsonReader::fail_invalid_type(std::string_view expected) {
    if (!ok()) return;
    // Describing peeks, and that may itself fail, for instance at the end of the text; that
    // message then stands, as fail keeps the first.
    const std::string found = describe_next();
    fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

void JsonReader::fail_invalid_value(std::string_view expected) {
    if (!ok()) return;
    const std::string found = describe_next();
    fail(fmt::format("invalid value: {}, expected {}", found, expected));
}

std::string JsonReader::take_string() {
    if (peek() != Token::string) return {};
    impl_->buffered = false;
    // The lexer refills its string buffer on a later scan, so it can be moved from once the token
    // is consumed.
    return std::move(impl_->lexer.get_string());
}

std::uint64_t JsonReader::take_unsigned() {
    if (peek() != Token::unsigned_number) return 0;
    impl_->buffered = false;
    return impl_->lexer.get_number_unsigned();
}

std::int64_t JsonReader::take_signed() {
    const Token token = peek();
    impl_->buffered = false;
    if (token == Token::signed_number) return impl_->lexer.get_number_integer();
    // A number without a minus sign arrives as an unsigned token, so both kinds are accepted.
    if (token == Token::unsigned_number) return static_cast<std::int64_t>(impl_->lexer.get_number_unsigned());
    return 0;
}

void JsonReader::take_scalar() {
    const Token token = peek();
    if (token == Token::begin_object || token == Token::begin_array || token == Token::end_of_input) return;
    impl_->buffered = false;
}

void JsonReader::push_frame(bool object, bool counted) {
    if (counted) {
        // With a limit of 2, two counted containers may be open and a third fails. Uncounted
        // frames leave the depth alone.
        if (impl_->depth >= impl_->depth_limit) {
            fail("recursion limit exceeded");
            return;
        }
        ++impl_->depth;
    }
    impl_->frames.push_back(Frame{object, true, counted});
}

void JsonReader::begin_object() {
    if (peek() != Token::begin_object) return;
    impl_->buffered = false;
    push_frame(true, true);
}

void JsonReader::begin_array() {
    if (peek() != Token::begin_array) return;
    impl_->buffered = false;
    push_frame(false, true);
}

namespace {
void pop(std::vector<Frame>& frames, std::size_t& depth) {
    if (frames.back().counted) --depth;
    frames.pop_back();
}
}  // namespace

// Returns true with the key and colon consumed; the caller must read or skip the value before
// asking again. False means the object was closed, an error stands, or the innermost open
// container is no object.
bool JsonReader::next_key(std::string& key) {
    if (!ok() || impl_->frames.empty() || !impl_->frames.back().object) return false;
    Frame& frame = impl_->frames.back();
    scan();
    if (!ok()) return false;
    if (frame.first) {
        frame.first = false;
        if (impl_->token == Raw::end_object) {
            impl_->buffered = false;
            pop(impl_->frames, impl_->depth);
            return false;
        }
    } else {
        if (impl_->token == Raw::end_object) {
            impl_->buffered = false;
            // pop removes the entry that `frame` refers to, so `frame` must not be used after it.
            pop(impl_->frames, impl_->depth);
            return false;
        }
        if (impl_->token != Raw::value_separator) {
            fail(impl_->token == Raw::end_of_input ? "EOF while parsing an object" : "expected `,` or `}`");
            return false;
        }
        impl_->buffered = false;
        // After a comma a key must follow, so `{"a":1,}` fails below with "key must be a string".
        scan();
        if (!ok()) return false;
    }
    if (impl_->token != Raw::value_string) {
        fail(impl_->token == Raw::end_of_input ? "EOF while parsing an object" : "key must be a string");
        return false;
    }
    key = std::move(impl_->lexer.get_string());
    impl_->buffered = false;
    scan();
    if (!ok()) return false;
    if (impl_->token != Raw::name_separator) {
        fail(impl_->token == Raw::end_of_input ? "EOF while parsing an object" : "expected `:`");
        return false;
    }
    impl_->buffered = false;
    return true;
}

bool JsonReader::next_element() {
    if (!ok() || impl_->frames.empty() || impl_->frames.back().object) return false;
    Frame& frame = impl_->frames.back();
    scan();
    if (!ok()) return false;
    if (impl_->token == Raw::end_array) {
        impl_->buffered = false;
        pop(impl_->frames, impl_->depth);
        return false;
    }
    if (frame.first) {
        // The token is already the start of the element and stays buffered for the caller.
        frame.first = false;
        return true;
    }
    if (impl_->token != Raw::value_separator) {
        fail(impl_->token == Raw::end_of_input ? "EOF while parsing a list" : "expected `,` or `]`");
        return false;
    }
    // Only the comma is consumed. In `[1,]` this returns true and the caller's peek then refuses
    // the bracket.
    impl_->buffered = false;
    return true;
}

// Accepts only `]`, for a caller that expects no more elements; a further comma counts as trailing
// characters.
void JsonReader::expect_end_of_array() {
    if (!ok() || impl_->frames.empty()) return;
    scan();
    if (!ok()) return;
    if (impl_->token == Raw::end_array) {
        impl_->buffered = false;
        pop(impl_->frames, impl_->depth);
        return;
    }
    fail(impl_->token == Raw::end_of_input ? "EOF while parsing a list" : "trailing characters");
}

void JsonReader::expect_end_of_object() {
    if (!ok() || impl_->frames.empty()) return;
    scan();
    if (!ok()) return;
    if (impl_->token == Raw::end_object) {
        impl_->buffered = false;
        pop(impl_->frames, impl_->depth);
        return;
    }
    fail(impl_->token == Raw::end_of_input ? "EOF while parsing an object" : "expected value");
}

// Uses a loop and the frame stack instead of recursion, so deep nesting costs heap memory, not
// call stack. For `[1,2]` the bracket pushes a frame, each number is dropped, and next_element
// pops the frame at `]`, which brings the stack back to `base`.
void JsonReader::skip_value() {
    const std::size_t base = impl_->frames.size();
    std::string key;
    bool need_value = true;
    while (ok()) {
        if (need_value) {
            const Token token = peek();
            if (!ok()) return;
            impl_->buffered = false;
            if (token == Token::begin_object)
                push_frame(true, impl_->count_skipped);
            else if (token == Token::begin_array)
                push_frame(false, impl_->count_skipped);
        }
        if (impl_->frames.size() == base) return;
        // False means a container just closed or an error stands; after a close, the next turn
        // reads no value and goes on in the parent.
        need_value = impl_->frames.back().object ? next_key(key) : next_element();
    }
}

// Calls the lexer directly, because scan() would record a syntax error in place of the trailing
// characters message.
void JsonReader::finish() {
    if (!ok()) return;
    // Whatever follows the value, even what does not tokenize, is trailing text.
    const Raw token = impl_->buffered ? impl_->token : impl_->lexer.scan();
    impl_->buffered = false;
    if (token != Raw::end_of_input) fail("trailing characters");
}

}  // namespace quillmark::json
