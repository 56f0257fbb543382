// Turning the bytes of a file into document text (UTF-8, LF breaks only) at the speed of memory:
// one pass over 64-byte blocks validates UTF-8, counts the line breaks and writes the LF form, and
// a block of plain ASCII without CR is taken as a whole. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

struct LineBreakCounts {
    std::uint64_t cr_lf = 0;  // a CR directly followed by LF (both bytes one break)
    std::uint64_t cr = 0;     // a lone CR
    std::uint64_t lf = 0;     // a lone LF
};

// CR LF when it is the most frequent (ties with LF or CR go to it), else CR when it outnumbers LF,
// else LF.
[[nodiscard]] LineEnding dominant_line_ending(const LineBreakCounts& counts);

struct Utf8TextScan {
    // The first byte that does not begin a well-formed sequence; the scan stops there, so the
    // line ending and the normalised text cover only the bytes before it.
    std::optional<std::size_t> first_invalid;
    // What `detect_line_ending` gives for the bytes.
    LineEnding line_ending = LineEnding::lf;
    // An ESC (1B) or a NUL byte was seen; bytes past an invalid one may not have been looked at.
    bool has_escape = false;
    bool has_nul = false;
    // The bytes hold a CR and `normalized` holds their text with LF breaks only; without a CR the
    // bytes are their own text and `normalized` is left as it was.
    bool normalized = false;
};

// One pass over `bytes`: UTF-8 validation, line-break counts, ESC and NUL, and, from the first CR
// on, the normalised text written to `normalized` (every CR LF and every lone CR become LF).
[[nodiscard]] Utf8TextScan scan_utf8_text(std::string_view bytes, std::string& normalized);

// Normalises the breaks of `text` in place (CR LF → LF, then lone CR → LF) and gives the line
// ending `detect_line_ending` gives for the text as it was; a text without CR is only searched.
LineEnding normalize_line_breaks_in_place(std::string& text);

// The document text of UTF-8 `bytes`, taken by move: the bytes themselves when they hold no CR,
// else their normalised form; none when they are not well-formed UTF-8.
struct Utf8DocumentText {
    std::string text;
    LineEnding line_ending = LineEnding::lf;
};
[[nodiscard]] std::optional<Utf8DocumentText> take_utf8_document_text(std::string&& bytes);

}  // namespace quillmark
