// Encodings of files on disk, line endings, how an encoding was chosen, and the error of decoding,
// encoding and document file access. Text in memory is always UTF-8 with LF line breaks only; a
// `TextEncoding` and a `LineEnding` say what a file holds and what a save writes. The numeric value
// of each enumeration is its serialised index and never changes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmark {

enum class TextEncoding : std::uint8_t {
    utf8 = 0,
    utf8_bom = 1,
    utf16_le = 2,
    utf16_be = 3,
    utf16_le_bomless = 4,
    utf16_be_bomless = 5,
    windows1252 = 6,
    iso8859_6 = 7,
    oem720 = 8,
    windows1256 = 9,
    iso8859_4 = 10,
    iso8859_13 = 11,
    oem775 = 12,
    windows1257 = 13,
    iso8859_14 = 14,
    iso8859_5 = 15,
    koi8_r = 16,
    koi8_u = 17,
    mac_cyrillic = 18,
    oem855 = 19,
    oem866 = 20,
    windows1251 = 21,
    oem852 = 22,
    windows1250 = 23,
    big5 = 24,
    gb2312 = 25,
    gb18030 = 26,
    iso8859_2 = 27,
    iso8859_7 = 28,
    oem737 = 29,
    oem869 = 30,
    windows1253 = 31,
    iso8859_8 = 32,
    oem862 = 33,
    windows1255 = 34,
    euc_jp = 35,
    iso2022_jp = 36,
    shift_jis = 37,
    windows949 = 38,
    euc_kr = 39,
    oem861 = 40,
    oem865 = 41,
    tis620 = 42,
    iso8859_3 = 43,
    iso8859_9 = 44,
    oem857 = 45,
    windows1254 = 46,
    iso8859_1 = 47,
    iso8859_15 = 48,
    oem850 = 49,
    oem858 = 50,
    oem860 = 51,
    oem863 = 52,
    oem437 = 53,
    windows1258 = 54,
};

inline constexpr std::size_t text_encoding_count = 55;
// The reserved byte that asks a read for detection; never stored in a document.
inline constexpr std::uint8_t detect_encoding_value = 255;

// All encodings in index order.
[[nodiscard]] std::span<const TextEncoding, text_encoding_count> all_text_encodings();
[[nodiscard]] std::string_view encoding_display_name(TextEncoding encoding);
[[nodiscard]] std::string_view encoding_serialized_name(TextEncoding encoding);
[[nodiscard]] std::optional<TextEncoding> parse_text_encoding(std::string_view serialized_name);
[[nodiscard]] std::optional<TextEncoding> text_encoding_from_index(std::uint8_t index);
// Values 0 to 5; the others (6 to 54) are the legacy code pages.
[[nodiscard]] bool is_unicode_encoding(TextEncoding encoding);
// The byte-order mark a save writes first (empty for the others).
[[nodiscard]] std::string_view byte_order_mark(TextEncoding encoding);

enum class LineEnding : std::uint8_t { lf = 0, cr_lf = 1, cr = 2 };

[[nodiscard]] std::string_view line_ending_serialized_name(LineEnding line_ending);
[[nodiscard]] std::optional<LineEnding> parse_line_ending(std::string_view serialized_name);
// "\n", "\r\n" or "\r".
[[nodiscard]] std::string_view line_ending_text(LineEnding line_ending);

enum class DetectionEvidence : std::uint8_t {
    byte_order_mark = 0,
    valid_utf8 = 1,
    utf16_byte_lanes = 2,
    iso2022_escape = 3,
    gb18030_four_byte = 4,
    statistical_guess = 5,
    explicit_selection = 6,
    new_or_restored_metadata = 7,
};

enum class DetectionConfidence : std::uint8_t { certain = 0, high = 1 };

[[nodiscard]] std::string_view detection_evidence_text(DetectionEvidence evidence);
[[nodiscard]] std::string_view detection_confidence_text(DetectionConfidence confidence);

struct EncodingDetectionReport {
    std::uint64_t sampled_bytes = 0;
    std::uint64_t non_ascii_bytes = 0;
    DetectionEvidence evidence = DetectionEvidence::new_or_restored_metadata;
    DetectionConfidence confidence = DetectionConfidence::certain;

    friend bool operator==(const EncodingDetectionReport&, const EncodingDetectionReport&) = default;
};

// The report of a document that was not detected from bytes (New, restores) or whose encoding
// the user chose: 0 sampled bytes, `certain`.
[[nodiscard]] EncodingDetectionReport metadata_detection_report();
[[nodiscard]] EncodingDetectionReport explicit_selection_report(std::uint64_t sampled_bytes,
                                                                std::uint64_t non_ascii_bytes);

// One line as the Debug Info window shows it: "certain confidence; valid UTF-8; sampled 12 byte(s),
// 0 non-ASCII".
[[nodiscard]] std::string describe_detection_report(const EncodingDetectionReport& report);

// The error of decoding, encoding and document file access; `message()` is the user's text.
struct DocumentError {
    enum class Kind : std::uint8_t { io, invalid_utf16, unrepresentable, invalid_bytes, detection_inconclusive };

    Kind kind;
    // The system error text (io), the encoding's display name (unrepresentable, invalid_bytes) or
    // the detail (detection_inconclusive); empty for invalid_utf16.
    std::string detail;

    [[nodiscard]] std::string message() const;

    [[nodiscard]] static DocumentError io(std::string system_error);
    [[nodiscard]] static DocumentError invalid_utf16();
    [[nodiscard]] static DocumentError unrepresentable(TextEncoding encoding);
    [[nodiscard]] static DocumentError invalid_bytes(TextEncoding encoding);
    [[nodiscard]] static DocumentError detection_inconclusive(std::string detail);

    friend bool operator==(const DocumentError&, const DocumentError&) = default;
};

}  // namespace quillmark
