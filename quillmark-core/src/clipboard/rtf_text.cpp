/*
 * Converts RTF to plain UTF-8 text in one pass, keeping characters and line breaks and dropping
 * formatting. Converter::run() walks the bytes; braces save and restore the group state, and a
 * backslash leads through backslash() to control_word() for named commands. Characters that may be
 * the fallback of a Unicode escape pass through fallback_character(), which swallows as many as
 * that escape asked for. Output goes through append() or the plain-run shortcut in run(), and both
 * test the size cap before writing. Limits on group depth, backslash sequences and output size
 * stop the conversion with an error.
 */
#include "quillmark/clipboard/rtf_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using Kind = ClipboardErrorKind;

// Windows-1252 as the WHATWG Encoding Standard maps it: 0x80–0x9F differ from Latin-1, the
// five undefined bytes map to the C1 controls of the same value.
constexpr std::array<char16_t, 32> k_windows_1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// 0x93 takes entry 19, U+201C; a byte outside 0x80–0x9F is its own code point.
char32_t windows_1252(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? k_windows_1252_high[byte - 0x80] : byte;
}

// Destinations whose whole group is ignored. Sorted for binary search.
constexpr std::array<std::string_view, 28> k_destinations = {
    "annotation", "author",  "colortbl", "comment",           "datastore",  "field",      "filetbl",
    "fonttbl",    "footer",  "footerf",  "footerl",           "footerr",    "header",     "headerf",
    "headerl",    "headerr", "info",     "listoverridetable", "listtable",  "nonshppict", "objdata",
    "object",     "pict",    "private",  "shppict",           "stylesheet", "themedata",  "xmlnstbl"};

// The binary search in control_word() needs this order. A name added out of place fails the build
// rather than being missed at run time.
static_assert(std::ranges::is_sorted(k_destinations));

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The ASCII bytes that are neither markup nor ignored line breaks: text as it stands.
constexpr std::array<bool, 256> k_plain_ascii = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 0x80; ++c) plain[c] = c != '{' && c != '}' && c != '\\' && c != '\r' && c != '\n';
    return plain;
}();

bool is_plain_ascii(char c) { return k_plain_ascii[static_cast<unsigned char>(c)]; }

// The part of the state that belongs to a group: saved at '{' and put back at '}'. An ignored
// destination, a changed fallback length or an unfinished skip therefore ends with its group.
struct GroupState {
    int fallback_length = 1;
    int skip = 0;
    bool ignored = false;
};

// Good for one run(), which moves the output away and leaves the position at the end.
class Converter {
public:
    explicit Converter(std::string_view payload) : in_(payload) {}

    std::expected<std::string, Kind> run() {
        if (!in_.starts_with("{\\rtf")) return std::unexpected(Kind::rtf_malformed);
        out_.reserve(std::min(in_.size(), clipboard_payload_cap));
        while (p_ < in_.size()) {
            const char c = in_[p_];
            // Raw line breaks in the source are not text; breaks in the output come from \par and
            // \line.
            if (c == '\r' || c == '\n') {
                ++p_;
            } else if (c == '{') {
                // saved_ has exactly this many slots, so the test must come before the store.
                if (depth_ == rtf_group_depth_limit) return std::unexpected(Kind::nesting_too_deep);
                saved_[depth_++] = state_;
                ++p_;
            } else if (c == '}') {
                if (depth_ == 0) return std::unexpected(Kind::rtf_malformed);
                state_ = saved_[--depth_];
                ++p_;
            } else if (c == '\\') {
                if (const auto failed = backslash()) return std::unexpected(*failed);
            } else if (is_plain_ascii(c) && state_.skip == 0 && !state_.ignored && !pending_high_) {
                // Most of a document is runs of plain text: copied whole, as one by one.
                std::size_t end = p_ + 1;
                while (end < in_.size() && is_plain_ascii(in_[end])) ++end;
                const std::size_t length = end - p_;
                if (out_.size() + length > clipboard_payload_cap) return std::unexpected(Kind::output_too_large);
                out_.append(in_.substr(p_, length));
                p_ += length;
            } else {
                ++p_;
                if (const auto failed = fallback_character(windows_1252(static_cast<unsigned char>(c))))
                    return std::unexpected(*failed);
            }
        }
        if (depth_ != 0) return std::unexpected(Kind::rtf_malformed);
        // A high surrogate at the very end has no partner left to come, so it turns into U+FFFD.
        if (pending_high_) {
            pending_high_ = false;
            if (!append(U'\uFFFD')) return std::unexpected(Kind::output_too_large);
        }
        return std::move(out_);
    }

private:
    // Appends one character after any waiting high surrogate, within the output cap.
    bool append(char32_t code_point) {
        if (pending_high_) {
            // Cleared before the recursive call, which would otherwise see the flag again and
            // never end.
            pending_high_ = false;
            if (!append(U'\uFFFD')) return false;
        }
        // The UTF-8 length, so the cap can be tested before writing: U+2014 needs 3 bytes.
        const std::size_t size = code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
        if (out_.size() + size > clipboard_payload_cap) return false;
        append_utf8(out_, code_point);
        return true;
    }

    std::optional<Kind> emit(char32_t code_point) {
        if (state_.ignored) return std::nullopt;
        if (!append(code_point)) return Kind::output_too_large;
        return std::nullopt;
    }

    // Plain bytes, the escaped braces and backslash, and hex escapes: the characters that a
    // Unicode escape's fallback consists of.
    std::optional<Kind> fallback_character(char32_t code_point) {
        // A swallowed character counts down even in an ignored group.
        if (state_.skip > 0) {
            --state_.skip;
            return std::nullopt;
        }
        return emit(code_point);
    }

    std::optional<Kind> backslash() {
        if (++sequences_ > rtf_backslash_sequence_limit) return Kind::too_many_markup_tokens;
        if (p_ + 1 >= in_.size()) return Kind::rtf_malformed;
        const char c = in_[p_ + 1];
        // Now past the backslash and the character after it, which is why a control word starts at
        // p_ - 1.
        p_ += 2;
        switch (c) {
            case '\\':
            case '{':
            case '}':
                return fallback_character(static_cast<char32_t>(c));
            case '\'': {
                if (p_ + 2 > in_.size()) return Kind::rtf_malformed;
                const int high = hex_value(in_[p_]);
                const int low = hex_value(in_[p_ + 1]);
                if (high < 0 || low < 0) return Kind::rtf_malformed;
                p_ += 2;
                // \'e9 gives 0xE9, which is "é".
                return fallback_character(windows_1252(static_cast<unsigned char>(high * 16 + low)));
            }
            case '~':
                return emit(U'\u00A0');
            case '_':
                return emit(U'\u2011');
            case '*':
                // Holds until the group closes, when the saved state comes back.
                state_.ignored = true;
                return std::nullopt;
            default:
                break;
        }
        // Other control symbols are dropped without output.
        if (!is_letter(c)) return std::nullopt;
        return control_word(p_ - 1);
    }

    std::optional<Kind> control_word(std::size_t start) {
        std::size_t end = start;
        while (end < in_.size() && is_letter(in_[end])) {
            if (end - start == 32) return Kind::rtf_malformed;
            ++end;
        }
        const std::string_view word = in_.substr(start, end - start);
        p_ = end;
        // A "-" after the letters belongs to the word, digits or not.
        const bool negative = p_ < in_.size() && in_[p_] == '-';
        if (negative) ++p_;
        std::optional<std::int64_t> parameter;
        std::int64_t value = 0;
        int digits = 0;
        while (p_ < in_.size() && in_[p_] >= '0' && in_[p_] <= '9') {
            // Ten digits fit easily in 64 bits, so value cannot overflow before the 32-bit range
            // check.
            if (digits == 10) return Kind::rtf_malformed;
            value = value * 10 + (in_[p_] - '0');
            ++digits;
            ++p_;
        }
        if (digits > 0) {
            if (negative) value = -value;
            // Parameters are signed 32-bit numbers.
            if (value > INT32_MAX || value < INT32_MIN) return Kind::rtf_malformed;
            parameter = value;
        }
        // One space ends the word and is not text; a second space would be.
        if (p_ < in_.size() && in_[p_] == ' ') ++p_;

        if (std::ranges::binary_search(k_destinations, word)) {
            state_.ignored = true;
            return std::nullopt;
        }
        // Must stay ahead of the ignored test: the raw bytes have to be jumped over in ignored
        // groups too, or braces among them would be read as groups.
        if (word == "bin") {
            if (!parameter || *parameter < 0) return Kind::rtf_malformed;
            // Comparing with what remains avoids adding an unchecked length to p_.
            if (static_cast<std::uint64_t>(*parameter) > in_.size() - p_) return Kind::rtf_malformed;
            p_ += static_cast<std::size_t>(*parameter);
            return std::nullopt;
        }
        if (state_.ignored) return std::nullopt;
        if (word == "par" || word == "line") return emit(U'\n');
        if (word == "tab") return emit(U'\t');
        if (word == "emdash") return emit(U'\u2014');
        if (word == "endash") return emit(U'\u2013');
        if (word == "bullet") return emit(U'\u2022');
        if (word == "lquote") return emit(U'\u2018');
        if (word == "rquote") return emit(U'\u2019');
        if (word == "ldblquote") return emit(U'\u201C');
        if (word == "rdblquote") return emit(U'\u201D');
        if (word == "uc") {
            if (!parameter || *parameter < 0 || *parameter > 16) return Kind::rtf_malformed;
            state_.fallback_length = static_cast<int>(*parameter);
            return std::nullopt;
        }
        if (word == "u") {
            if (!parameter || *parameter < -32768 || *parameter > 65535) return Kind::rtf_malformed;
            // Units above 32767 may be written as negative numbers: -10179 becomes 55357, which is
            // 0xD83D.
            const auto unit = static_cast<char16_t>(*parameter < 0 ? *parameter + 65536 : *parameter);
            const auto failed = code_unit(unit);
            // Set after the unit is handled, and it replaces any count left over from an earlier
            // escape.
            state_.skip = state_.fallback_length;
            return failed;
        }
        return std::nullopt;
    }

    std::optional<Kind> code_unit(char16_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (pending_high_) {
                pending_high_ = false;
                if (!append(U'\uFFFD')) return Kind::output_too_large;
            }
            pending_high_ = true;
            high_ = unit;
            return std::nullopt;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (!pending_high_) return append(U'\uFFFD') ? std::nullopt : std::optional(Kind::output_too_large);
            pending_high_ = false;
            const char32_t code_point = 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00);
            return append(code_point) ? std::nullopt : std::optional(Kind::output_too_large);
        }
        return append(unit) ? std::nullopt : std::optional(Kind::output_too_large);
    }

    std::string_view in_;
    std::size_t p_ = 0;
    std::string out_;
    GroupState state_;
    std::array<GroupState, rtf_group_depth_limit> saved_{};
    std::size_t depth_ = 0;
    std::size_t sequences_ = 0;
    bool pending_high_ = false;
    char16_t high_ = 0;
};

}  // namespace

std::expected<std::string, ClipboardErrorKind> rtf_to_text(std::string_view payload) {
    return Converter(payload).run();
}

// Trailing zero bytes are removed first, because after the last brace they would be copied as text
// and an empty document would no longer count as empty.
std::expected<std::string, ClipboardErrorKind> rtf_paste_text(std::string_view payload) {
    if (payload.size() > clipboard_payload_cap) return std::unexpected(Kind::too_large);
    while (payload.ends_with('\0')) payload.remove_suffix(1);
    auto text = rtf_to_text(payload);
    if (text && text->empty()) return std::unexpected(Kind::format_missing);
    return text;
}

}  // namespace quillmark
