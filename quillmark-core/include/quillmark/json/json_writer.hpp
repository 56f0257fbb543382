// Writer of JSON texts whose bytes the system specifies: pretty (two spaces a level, one
// member or element a line, ": " after a key, "[]" and "{}" for empty containers, no final
// line break) or compact. Strings are escaped with the short escapes for quote, backslash,
// \b \f \n \r \t and \u00xx for other control characters; everything else is written as is.
// The first error (a path that is not UTF-8) is kept and the text is then void.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::json {

enum class Layout : std::uint8_t { pretty, compact };

class JsonWriter {
public:
    explicit JsonWriter(Layout layout = Layout::pretty) : layout_(layout) {}

    // Keeps only the count of the text's bytes, for a caller that needs its size and not its bytes:
    // nothing is written, and text() stays empty.
    void count_only() { count_only_ = true; }
    [[nodiscard]] std::size_t size() const { return counted_ + out_.size(); }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void string(std::string_view text);
    void path(const std::filesystem::path& path);  // fails unless the path is UTF-8 text
    void boolean(bool value);
    void null();
    void unsigned_number(std::uint64_t value);
    void signed_number(std::int64_t value);

    void fail(std::string_view message);
    [[nodiscard]] bool ok() const { return error_.empty(); }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] const std::string& text() const { return out_; }
    [[nodiscard]] std::string take_text() { return std::move(out_); }

private:
    void before_value();
    void newline_indent();
    void escaped(std::string_view text);
    void put(char c);
    void put(std::string_view text);

    struct Level {
        bool object;
        std::size_t count;
    };
    Layout layout_;
    std::string out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
    bool count_only_ = false;
    std::size_t counted_ = 0;
    std::string error_;
};

}  // namespace quillmark::json
