// Decoding the bytes of a file whose encoding is unknown: byte-order marks, UTF-16 byte lanes,
// ISO-2022-JP, UTF-8, the GB18030 four-byte pattern, then a statistical guess that is accepted
// only when the sample decodes and encodes back to the same bytes. Also the line-ending helpers.
// Detection looks at a bounded sample; only the final decoding runs over the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

// Detection looks at no more than this many leading bytes.
inline constexpr std::size_t detection_sample_bytes = 262'144;
// The UTF-16 byte-lane test looks at no more than this many leading bytes.
inline constexpr std::size_t utf16_lane_sample_bytes = 8'192;

struct DecodedText {
    std::string text;  // UTF-8, LF line breaks only
    EncodingDetectionReport report;
    LineEnding line_ending = LineEnding::lf;
    TextEncoding encoding = TextEncoding::utf8;
};

[[nodiscard]] std::expected<DecodedText, DocumentError> decode_detecting_encoding(std::string_view bytes);
// The same for bytes the caller gives up: valid UTF-8 without CR becomes the text without a copy.
[[nodiscard]] std::expected<DecodedText, DocumentError> decode_owned_bytes_detecting_encoding(std::string&& bytes);

// What decode_detecting_encoding gives a file of `file_size` bytes that begins with `head` (its
// first detection_sample_bytes, or all of it) if the whole file is well-formed UTF-8 and
// `escape_may_be_iso2022` is false for it: the encoding (UTF-8 with or without its mark) and the
// report. None when a step before UTF-8 (a UTF-16 mark or byte lanes) may decide. Lets a read
// decode the file in pieces and still give what detection over the whole bytes gives.
struct HeadDetection {
    TextEncoding encoding = TextEncoding::utf8;
    EncodingDetectionReport report;
};
[[nodiscard]] std::optional<HeadDetection> utf8_detection_of_head(std::string_view head, std::uint64_t file_size);
// What decode_detecting_encoding decides for such a file whose sample is not UTF-8, when the sample
// alone decides it: the encoding and report (the whole bytes must then decode in it), or the
// error. None when more than the sample is needed (a UTF-16 step, or an ISO-2022-JP guess, which
// an ESC anywhere in the file settles).
[[nodiscard]] std::optional<std::expected<HeadDetection, DocumentError>> legacy_detection_of_head(
    std::string_view head, std::uint64_t file_size);
// Whether an ESC in well-formed UTF-8 may make detection take the file as ISO-2022-JP: the
// statistical guess over the sample names it.
[[nodiscard]] bool escape_may_be_iso2022(std::string_view sample);

// Whether decode_detecting_encoding certainly fails for a file of `file_size` bytes that begins
// with `head`, judged from the head alone and without the statistical guess: no byte-order mark,
// no UTF-16 byte lanes, a sequence that is not UTF-8, and more control bytes in the sample than
// any legacy encoding's text may hold (binary files) or, when `head` is the whole file, too few
// non-ASCII bytes for any guess to be accepted and neither ESC nor the GB18030 four-byte pattern.
// False when only the whole decoding can tell.
[[nodiscard]] bool detection_fails_certainly(std::string_view head, std::uint64_t file_size);
// The failure decode_detecting_encoding gives such a file, from its sample (its first 262,144
// bytes or all of it): the message names the statistical guess.
[[nodiscard]] DocumentError certain_detection_failure(std::string_view sample);

// The statistical detector's guess over `sample` (given as the whole input, no domain hint),
// mapped onto our encodings; none when it names nothing we support.
[[nodiscard]] std::optional<TextEncoding> guess_encoding_statistically(std::string_view sample);

// The detector's charset name mapped onto our encodings (names compare without regard to case).
[[nodiscard]] std::optional<TextEncoding> encoding_from_detector_name(std::string_view name);

// The text of `bytes` when some prefix, short of the whole by at most three bytes, decodes and
// encodes back to exactly the same bytes; lets a sample cut inside a character pass.
[[nodiscard]] std::optional<std::string> decode_sample_strictly(std::string_view bytes, TextEncoding encoding);

// At most one control character per hundred characters (TAB, LF, FF and CR are not counted).
[[nodiscard]] bool looks_like_text(std::string_view text);

[[nodiscard]] LineEnding detect_line_ending(std::string_view text);

// Every CR LF becomes LF, then every remaining CR becomes LF.
[[nodiscard]] std::string normalize_line_breaks(std::string_view text);

}  // namespace quillmark
