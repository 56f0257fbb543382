/*
 * Turns encoding, line-ending and detection values into names and sentences, and parses saved
 * names back into values. The names sit in compile-time tables whose row number is the
 * enumerator's value, so naming a value is an index and parsing a name is a scan that casts the
 * matching row number back. Enum order and table order therefore have to change together. The
 * views handed out point at string literals and stay valid for the whole run. Document errors are
 * built by small factories that store a kind plus a detail string, and message() later joins the
 * two into a sentence.
 */
#include "quillmark/text/text_encoding.hpp"

#include "quillmark/text/line_ending_label.hpp"

#include <fmt/format.h>

namespace quillmark {

namespace {

// The serialized form is what parsing matches; the display form goes into messages and may be
// reworded without affecting parsing.
struct EncodingNames {
    std::string_view serialized;
    std::string_view display;
};

// Row order is the contract here: row 3 must describe the enumerator with value 3. Surplus rows
// fail to compile, but missing ones would compile and leave empty names at the end, and two
// swapped rows would silently mislabel both encodings.
constexpr std::array<EncodingNames, text_encoding_count> encoding_names{{
    {"utf8", "UTF-8"},
    {"utf8_bom", "UTF-8 BOM"},
    {"utf16_le", "UTF-16 LE"},
    {"utf16_be", "UTF-16 BE"},
    {"utf16_le_bomless", "UTF-16 LE (no BOM)"},
    {"utf16_be_bomless", "UTF-16 BE (no BOM)"},
    {"windows1252", "Windows-1252"},
    {"iso8859_6", "ISO 8859-6"},
    {"oem720", "OEM 720"},
    {"windows1256", "Windows-1256"},
    {"iso8859_4", "ISO 8859-4"},
    {"iso8859_13", "ISO 8859-13"},
    {"oem775", "OEM 775"},
    {"windows1257", "Windows-1257"},
    {"iso8859_14", "ISO 8859-14"},
    {"iso8859_5", "ISO 8859-5"},
    {"koi8_r", "KOI8-R"},
    {"koi8_u", "KOI8-U"},
    {"mac_cyrillic", "Macintosh Cyrillic"},
    {"oem855", "OEM 855"},
    {"oem866", "OEM 866"},
    {"windows1251", "Windows-1251"},
    {"oem852", "OEM 852"},
    {"windows1250", "Windows-1250"},
    {"big5", "Big5"},
    {"gb2312", "GB2312"},
    {"gb18030", "GB18030"},
    {"iso8859_2", "ISO 8859-2"},
    {"iso8859_7", "ISO 8859-7"},
    {"oem737", "OEM 737"},
    {"oem869", "OEM 869"},
    {"windows1253", "Windows-1253"},
    {"iso8859_8", "ISO 8859-8"},
    {"oem862", "OEM 862"},
    {"windows1255", "Windows-1255"},
    {"euc_jp", "EUC-JP"},
    {"iso2022_jp", "ISO-2022-JP"},
    {"shift_jis", "Shift-JIS"},
    {"windows949", "Windows 949"},
    {"euc_kr", "EUC-KR"},
    {"oem861", "OEM 861"},
    {"oem865", "OEM 865"},
    {"tis620", "TIS-620"},
    {"iso8859_3", "ISO 8859-3"},
    {"iso8859_9", "ISO 8859-9"},
    {"oem857", "OEM 857"},
    {"windows1254", "Windows-1254"},
    {"iso8859_1", "ISO 8859-1"},
    {"iso8859_15", "ISO 8859-15"},
    {"oem850", "OEM 850"},
    {"oem858", "OEM 858"},
    {"oem860", "OEM 860"},
    {"oem863", "OEM 863"},
    {"oem437", "OEM-US"},
    {"windows1258", "Windows-1258"},
}};

// Casting 0 to text_encoding_count - 1 covers the enum as long as its values run from zero without
// gaps. The list then cannot drift from the count when an encoding is added.
constexpr std::array<TextEncoding, text_encoding_count> make_all_encodings() {
    std::array<TextEncoding, text_encoding_count> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<TextEncoding>(i);
    return all;
}

constexpr std::array<TextEncoding, text_encoding_count> all_encodings = make_all_encodings();

// Indexed by LineEnding's value, so the enum has to run lf, cr_lf, cr.
constexpr std::array<std::string_view, 3> line_ending_names{"lf", "cr_lf", "cr"};

}  // namespace

// The span refers to the constant array above, so callers may keep it.
std::span<const TextEncoding, text_encoding_count> all_text_encodings() { return all_encodings; }

// There is no range check: the value must be a real enumerator. Raw numbers should come through
// text_encoding_from_index first.
std::string_view encoding_display_name(TextEncoding encoding) {
    return encoding_names[static_cast<std::size_t>(encoding)].display;
}

std::string_view encoding_serialized_name(TextEncoding encoding) {
    return encoding_names[static_cast<std::size_t>(encoding)].serialized;
}

// The match is exact and case-sensitive, and display names are not searched: "utf16_be" is found
// in row 3 and becomes value 3, while "UTF-16 BE" gives nullopt.
std::optional<TextEncoding> parse_text_encoding(std::string_view serialized_name) {
    for (std::size_t i = 0; i < encoding_names.size(); ++i) {
        if (encoding_names[i].serialized == serialized_name) return static_cast<TextEncoding>(i);
    }
    return std::nullopt;
}

std::optional<TextEncoding> text_encoding_from_index(std::uint8_t index) {
    // The check has to precede the cast, because the name lookups index their table with the
    // result unchecked. The largest index accepted is text_encoding_count - 1.
    if (index >= text_encoding_count) return std::nullopt;
    return static_cast<TextEncoding>(index);
}

// Relies on the UTF-8 and UTF-16 forms filling rows 0 to 5 of the name table. An encoding inserted
// among them shifts this limit. GB18030, in row 26, counts as non-Unicode here although it can
// encode Unicode text.
bool is_unicode_encoding(TextEncoding encoding) { return static_cast<std::uint8_t>(encoding) <= 5; }

// The views get their length by scanning for a terminating zero, which works because none of these
// marks contains a zero byte. The BOM-less UTF-16 forms and plain UTF-8 reach the default and
// yield an empty view, so a caller can prepend the result unconditionally.
std::string_view byte_order_mark(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8_bom:
            return "\xEF\xBB\xBF";
        case TextEncoding::utf16_le:
            return "\xFF\xFE";
        case TextEncoding::utf16_be:
            return "\xFE\xFF";
        default:
            return {};
    }
}

std::string_view line_ending_serialized_name(LineEnding line_ending) {
    return line_ending_names[static_cast<std::size_t>(line_ending)];
}

// The upper-case label is separate from the serialized name: parse_line_ending accepts "cr_lf",
// not "CRLF".
std::string_view line_ending_label(LineEnding line_ending) {
    switch (line_ending) {
        case LineEnding::cr_lf:
            return "CRLF";
        case LineEnding::cr:
            return "CR";
        // Leaving the switch here instead of using a default lets compilers warn about an
        // unhandled enumerator, while the return below still gives each path a value.
        case LineEnding::lf:
            break;
    }
    return "LF";
}

std::optional<LineEnding> parse_line_ending(std::string_view serialized_name) {
    for (std::size_t i = 0; i < line_ending_names.size(); ++i) {
        if (line_ending_names[i] == serialized_name) return static_cast<LineEnding>(i);
    }
    return std::nullopt;
}

// These are the actual bytes of the line ending, unlike the two name functions above.
std::string_view line_ending_text(LineEnding line_ending) {
    switch (line_ending) {
        case LineEnding::cr_lf:
            return "\r\n";
        case LineEnding::cr:
            return "\r";
        case LineEnding::lf:
            break;
    }
    return "\n";
}

std::string_view detection_evidence_text(DetectionEvidence evidence) {
    switch (evidence) {
        case DetectionEvidence::byte_order_mark:
            return "byte-order mark";
        case DetectionEvidence::valid_utf8:
            return "valid UTF-8";
        case DetectionEvidence::utf16_byte_lanes:
            return "strong UTF-16 byte-lane pattern";
        case DetectionEvidence::iso2022_escape:
            return "ISO-2022 escape sequence";
        case DetectionEvidence::gb18030_four_byte:
            return "valid GB18030 four-byte sequence";
        case DetectionEvidence::statistical_guess:
            return "bounded statistical guess with strict byte round-trip";
        case DetectionEvidence::explicit_selection:
            return "explicit user selection";
        case DetectionEvidence::new_or_restored_metadata:
            break;
    }
    return "new or restored document metadata";
}

// Any level other than certain reads as "high", so a further confidence level would need its own
// branch.
std::string_view detection_confidence_text(DetectionConfidence confidence) {
    return confidence == DetectionConfidence::certain ? "certain" : "high";
}

EncodingDetectionReport metadata_detection_report() {
    // Both counts are zero because no bytes were examined. The initializer is positional: sampled
    // bytes, non-ASCII bytes, evidence, confidence.
    return {0, 0, DetectionEvidence::new_or_restored_metadata, DetectionConfidence::certain};
}

EncodingDetectionReport explicit_selection_report(std::uint64_t sampled_bytes, std::uint64_t non_ascii_bytes) {
    return {sampled_bytes, non_ascii_bytes, DetectionEvidence::explicit_selection, DetectionConfidence::certain};
}

// A metadata report, for instance, reads "certain confidence; new or restored document metadata;
// sampled 0 byte(s), 0 non-ASCII".
std::string describe_detection_report(const EncodingDetectionReport& report) {
    return fmt::format("{} confidence; {}; sampled {} byte(s), {} non-ASCII",
                       detection_confidence_text(report.confidence), detection_evidence_text(report.evidence),
                       report.sampled_bytes, report.non_ascii_bytes);
}

// What detail holds depends on the kind: a system error text for io, an encoding's display name
// for unrepresentable and invalid_bytes, a reason for detection_inconclusive. For invalid_utf16 it
// is empty and not used.
std::string DocumentError::message() const {
    switch (kind) {
        case Kind::io:
            return "could not read or write the file: " + detail;
        case Kind::invalid_utf16:
            return "the file contains invalid UTF-16 data";
        case Kind::unrepresentable:
            return "the document contains characters that cannot be represented as " + detail;
        case Kind::invalid_bytes:
            return "the file contains byte sequences that are invalid as " + detail;
        case Kind::detection_inconclusive:
            break;
    }
    return "automatic encoding detection was inconclusive: " + detail + "; choose an encoding explicitly";
}

DocumentError DocumentError::io(std::string system_error) { return {Kind::io, std::move(system_error)}; }

DocumentError DocumentError::invalid_utf16() { return {Kind::invalid_utf16, {}}; }

DocumentError DocumentError::unrepresentable(TextEncoding encoding) {
    // The display name is copied now, so message() needs no encoding value later.
    return {Kind::unrepresentable, std::string(encoding_display_name(encoding))};
}

DocumentError DocumentError::invalid_bytes(TextEncoding encoding) {
    return {Kind::invalid_bytes, std::string(encoding_display_name(encoding))};
}

DocumentError DocumentError::detection_inconclusive(std::string detail) {
    return {Kind::detection_inconclusive, std::move(detail)};
}

}  // namespace quillmark
