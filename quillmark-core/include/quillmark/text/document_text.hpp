// Turning the bytes of a file into document text (UTF-8, LF breaks only) at the speed of memory:
// one pass over 64-byte blocks validates UTF-8, counts the line breaks and writes the LF form, and
// a block of plain ASCII without CR is taken as a whole. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/text/rope.hpp"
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
    // The breaks seen; LF breaks are counted only when the bytes hold a CR.
    LineBreakCounts breaks;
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

// The document text of a file's bytes that arrive in pieces of any size, built straight into a
// rope, so that a read holds the rope and one piece but never the whole bytes or text beside it. A
// piece may end inside a character or between the CR and LF of a break; the result is what the
// whole bytes give: the mark of the encoding dropped, breaks normalised to LF, the same errors.
class DocumentTextStream {
public:
    // UTF-8 (with or without its mark), UTF-16 in either order and the single-byte code pages;
    // the others are decoded from the whole bytes.
    [[nodiscard]] static bool decodes_in_pieces(TextEncoding encoding);

    explicit DocumentTextStream(TextEncoding encoding, std::size_t max_chunk_bytes = Rope::default_max_chunk_bytes);

    // Decodes the next bytes; after an error the stream takes nothing more.
    [[nodiscard]] std::expected<void, DocumentError> feed(std::string_view bytes);
    // The end of the bytes: a character or a mark they cut short is an error.
    [[nodiscard]] std::expected<void, DocumentError> finish();

    // An ESC byte was seen (UTF-8 only).
    [[nodiscard]] bool saw_escape() const { return saw_escape_; }
    // The text, and from then on its line ending.
    [[nodiscard]] Rope take_rope();
    [[nodiscard]] LineEnding line_ending() const { return line_ending_; }

private:
    [[nodiscard]] std::expected<void, DocumentError> decode(std::string_view bytes, bool last);
    void add_decoded(std::string text, bool last);

    TextEncoding encoding_;
    RopeBuilder text_;
    // CR LF and lone CR only: the LF breaks are the rope's line breaks less these, so no pass counts them.
    LineBreakCounts breaks_;
    LineEnding line_ending_ = LineEnding::lf;
    // Bytes of the file not decoded yet: a mark not yet whole, a cut character, a CR whose LF may follow.
    std::string held_;
    bool mark_checked_ = false;
    bool pending_cr_ = false;  // decoded text ended with a CR (UTF-16 and code pages)
    bool saw_escape_ = false;
    bool failed_ = false;
};

}  // namespace quillmark
