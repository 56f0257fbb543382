// Strict pull reader over one JSON text in memory, the base of every record reader of the
// system's own files. nlohmann/json's tokenizer does the lexing; this unit adds the grammar,
// the nesting limit for containers that a caller builds, and error texts with their line and
// column. The first error is kept and every later call is a no-op, so record readers can read
// straight through and check `ok()` once at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillmark::json {

enum class Token : std::uint8_t {
    begin_object,
    end_object,
    begin_array,
    end_array,
    string,
    unsigned_number,  // a non-negative integer that fits 64 bits
    signed_number,    // a negative integer that fits 64 bits
    float_number,     // any other number
    literal_true,
    literal_false,
    null,
    end_of_input,  // also what a failed reader reports
};

inline constexpr std::size_t default_depth_limit = 128;

// Whether containers that skip_value passes over count against the depth limit: plugin
// manifests bound all nesting, the program's own files only what a reader builds.
enum class SkippedNesting : std::uint8_t { uncounted, counted };

class JsonReader {
public:
    explicit JsonReader(std::string_view text, std::size_t depth_limit = default_depth_limit,
                        SkippedNesting skipped = SkippedNesting::uncounted);
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    [[nodiscard]] bool ok() const { return error_.empty(); }
    // The first error with " at line L column C" appended.
    [[nodiscard]] const std::string& error() const { return error_; }

    // The kind of the next value. Reading a value where the grammar expects none reports the
    // JSON syntax error; a failed reader answers end_of_input.
    [[nodiscard]] Token peek();

    // Scalars: each consumes the next value when it has the kind asked for.
    [[nodiscard]] std::string take_string();
    [[nodiscard]] std::uint64_t take_unsigned();
    [[nodiscard]] std::int64_t take_signed();
    void take_scalar();  // consumes a boolean, null or number

    // Containers. begin_* consumes the opening bracket and counts one level against the
    // depth limit; next_key / next_element move to the next member and answer false (after
    // consuming the closing bracket) when there is none.
    void begin_object();
    [[nodiscard]] bool next_key(std::string& key);
    void begin_array();
    [[nodiscard]] bool next_element();
    // After the last element a fixed-length reader expects: anything more is an error.
    void expect_end_of_array();
    // After the last member of a one-member object (the enumeration form).
    void expect_end_of_object();

    // Reads and drops one well-formed value of any depth, without recursion.
    void skip_value();

    // Requires that only white space follows the top-level value.
    void finish();

    // Errors with the exact beginnings the record readers promise.
    void fail(std::string_view message);
    void fail_invalid_type(std::string_view expected);   // from the next value's kind
    void fail_invalid_value(std::string_view expected);  // from the next value itself
    // How the next value is named in an error: `string "a"`, `integer `5``, `map`…
    [[nodiscard]] std::string describe_next();

private:
    struct Impl;
    void scan();
    void syntax_error();
    void push_frame(bool object, bool counted);

    std::unique_ptr<Impl> impl_;
    std::string error_;
};

}  // namespace quillmark::json
