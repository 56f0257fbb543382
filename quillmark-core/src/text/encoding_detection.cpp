#include "quillmark/text/encoding_detection.hpp"

#include <uchardet/uchardet.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "quillmark/base/utf8.hpp"
#include "quillmark/text/document_text.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace quillmark {

namespace {

// Fewer sampled non-ASCII bytes or decoded non-ASCII characters than these leave a statistical
// guess unproven.
constexpr std::size_t min_guess_file_bytes = 16;
constexpr std::size_t min_guess_non_ascii_bytes = 6;
constexpr std::size_t min_guess_non_ascii_characters = 4;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string inconclusive_detail(std::string_view candidate, std::size_t sample_length, std::size_t non_ascii) {
    return fmt::format("{} had insufficient safe evidence in a bounded {}-byte sample ({} non-ASCII byte(s))",
                       candidate, sample_length, non_ascii);
}

DetectionConfidence confidence_of(DetectionEvidence evidence) {
    const bool certain = evidence == DetectionEvidence::byte_order_mark || evidence == DetectionEvidence::valid_utf8;
    return certain ? DetectionConfidence::certain : DetectionConfidence::high;
}

// A decoded text, its breaks normalised in place: the decoder's buffer becomes the document's.
std::expected<DecodedText, DocumentError> finish(std::string text, TextEncoding encoding, DetectionEvidence evidence,
                                                 std::string_view sample, std::size_t non_ascii) {
    DecodedText decoded;
    decoded.line_ending = normalize_line_breaks_in_place(text);
    decoded.text = std::move(text);
    decoded.encoding = encoding;
    decoded.report = {sample.size(), non_ascii, evidence, confidence_of(evidence)};
    return decoded;
}

// The lane order of a file of `size` bytes whose first bytes (at least 8,192 of them, or all) are
// `head`.
std::optional<TextEncoding> utf16_lane_order(std::string_view head, std::uint64_t size) {
    if (size < 8 || size % 2 != 0) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, utf16_lane_sample_bytes));
    std::size_t even_zeros = 0, odd_zeros = 0;
    std::size_t i = 0;
    // Eight bytes at a time: the top bit of each byte of `zero` is set exactly for a zero byte.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, head.data() + i, 8);
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
        const std::uint64_t zero = ~(((word & low7) + low7) | word | low7);
        if (zero == 0) continue;
        // Little-endian loads put the byte at an even offset in the low half of each 16 bits.
        // One bit per zero byte moved to each byte's lowest place, the bytes then summed.
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        even_zeros += static_cast<std::size_t>((((zero & 0x0080008000800080ULL) >> 7) * ones) >> 56);
        odd_zeros += static_cast<std::size_t>((((zero & 0x8000800080008000ULL) >> 7) * ones) >> 56);
    }
    for (; i < n; ++i) {
        if (head[i] == 0) ++(i % 2 == 0 ? even_zeros : odd_zeros);
    }
    const std::size_t low = n / 20;
    const std::size_t high = (n + n / 2) / 5;
    if (even_zeros <= low && odd_zeros >= high) return TextEncoding::utf16_le_bomless;
    if (even_zeros >= high && odd_zeros <= low) return TextEncoding::utf16_be_bomless;
    return std::nullopt;
}

bool has_gb18030_four_byte_pattern(std::string_view sample) {
    const auto lead = [](char c) {
        return static_cast<unsigned char>(c) >= 0x81 && static_cast<unsigned char>(c) <= 0xFE;
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i + 3 < sample.size(); ++i) {
        if (lead(sample[i]) && digit(sample[i + 1]) && lead(sample[i + 2]) && digit(sample[i + 3])) return true;
    }
    return false;
}

std::size_t count_non_ascii_characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0xC0) ++count;
    }
    return count;
}

// Whether no candidate of the statistical guess could pass `looks_like_text`: every supported
// encoding decodes a C0 control byte other than TAB, LF, FF, CR (and the SO, SI and ESC that
// ISO-2022-JP gives a meaning) to that control character, or fails on it, and the decoded sample
// has no more characters than bytes. The three bytes `decode_sample_strictly` may drop are
// allowed for. `bytes` may be a prefix of the sample, whose whole size is `sample_size`; counting
// stops as soon as the answer is known.
bool no_guess_can_pass(std::string_view bytes, std::size_t sample_size) {
    constexpr std::uint32_t counted =
        ~((1u << 0x09) | (1u << 0x0A) | (1u << 0x0C) | (1u << 0x0D) | (1u << 0x0E) | (1u << 0x0F) | (1u << 0x1B));
    const std::size_t needed = sample_size / 100 + 4;
    constexpr std::size_t stride = 4096;
    std::size_t controls = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t stop = std::min(bytes.size(), i + stride);
#if defined(__SSE2__)
        const __m128i top = _mm_set1_epi8(0x1F);
        // Each lane of `counts` adds one per control byte; summed before it could overflow.
        __m128i counts = _mm_setzero_si128();
        std::size_t lanes_full = 0;
        const auto sum_counts = [&] {
            const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
            controls += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                        static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
            counts = _mm_setzero_si128();
            lanes_full = 0;
        };
        for (; i + 16 <= stop; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
            __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, top), x);
            // TAB and LF, FF to SI (CR among them), and ESC are left out.
            const __m128i tab_lf =
                _mm_cmpeq_epi8(_mm_min_epu8(_mm_sub_epi8(x, _mm_set1_epi8(0x09)), _mm_set1_epi8(0x01)),
                               _mm_sub_epi8(x, _mm_set1_epi8(0x09)));
            const __m128i ff_si =
                _mm_cmpeq_epi8(_mm_min_epu8(_mm_sub_epi8(x, _mm_set1_epi8(0x0C)), _mm_set1_epi8(0x03)),
                               _mm_sub_epi8(x, _mm_set1_epi8(0x0C)));
            const __m128i escape = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x1B));
            control = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(tab_lf, ff_si), escape), control);
            counts = _mm_sub_epi8(counts, control);
            if (++lanes_full == 255) sum_counts();
        }
        sum_counts();
#endif
        for (; i < stop; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            controls += b < 0x20 ? (counted >> (b & 31u)) & 1u : 0u;
        }
        if (controls >= needed) return true;
    }
    return false;
}

// Whether the whole file `bytes`, which is not UTF-8 and has no byte-order mark or byte lanes,
// fails whatever the statistical guess names: no ESC (so the ISO-2022-JP step never runs) and no
// GB18030 four-byte pattern, and too few bytes or non-ASCII bytes for any guess to be accepted.
bool too_little_evidence(std::string_view bytes) {
    if (std::memchr(bytes.data(), 0x1B, bytes.size()) != nullptr) return false;
    const std::string_view sample = bytes.substr(0, std::min(bytes.size(), detection_sample_bytes));
    if (bytes.size() < min_guess_file_bytes) return !has_gb18030_four_byte_pattern(sample);
    // The sample's few non-ASCII bytes, found eight bytes at a time: a pattern starts at one of them.
    std::size_t count = 0;
    for (std::size_t i = 0; i < sample.size();) {
        if (i + 8 <= sample.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, sample.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        for (const std::size_t stop = std::min(sample.size(), i + 8); i < stop; ++i) {
            if ((sample[i] & 0x80) == 0) continue;
            if (++count == min_guess_non_ascii_bytes || has_gb18030_four_byte_pattern(sample.substr(i, 4))) {
                return false;
            }
        }
    }
    return true;
}

struct DetectorDeleter {
    void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

}  // namespace

std::optional<TextEncoding> encoding_from_detector_name(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, TextEncoding>, 30> names{{
        {"Big5", TextEncoding::big5},
        {"EUC-JP", TextEncoding::euc_jp},
        {"EUC-KR", TextEncoding::euc_kr},
        {"GBK", TextEncoding::gb2312},
        {"GB18030", TextEncoding::gb18030},
        {"IBM866", TextEncoding::oem866},
        {"ISO-2022-JP", TextEncoding::iso2022_jp},
        {"ISO-8859-2", TextEncoding::iso8859_2},
        {"ISO-8859-4", TextEncoding::iso8859_4},
        {"ISO-8859-5", TextEncoding::iso8859_5},
        {"ISO-8859-6", TextEncoding::iso8859_6},
        {"ISO-8859-7", TextEncoding::iso8859_7},
        {"ISO-8859-8", TextEncoding::iso8859_8},
        {"ISO-8859-13", TextEncoding::iso8859_13},
        {"KOI8-U", TextEncoding::koi8_u},
        {"Shift_JIS", TextEncoding::shift_jis},
        {"windows-874", TextEncoding::tis620},
        {"windows-1250", TextEncoding::windows1250},
        {"windows-1251", TextEncoding::windows1251},
        {"windows-1252", TextEncoding::windows1252},
        {"windows-1253", TextEncoding::windows1253},
        {"windows-1254", TextEncoding::windows1254},
        {"windows-1255", TextEncoding::windows1255},
        {"windows-1256", TextEncoding::windows1256},
        {"windows-1257", TextEncoding::windows1257},
        {"windows-1258", TextEncoding::windows1258},
        // Names this detector gives to encodings that the list above knows by another name: the
        // WHATWG labels of windows-1252, windows-1254 and windows-874, and the KOI8 family, whose
        // letters KOI8-U reads the same way as KOI8-R while adding the Ukrainian ones.
        {"ISO-8859-1", TextEncoding::windows1252},
        {"ISO-8859-9", TextEncoding::windows1254},
        {"TIS-620", TextEncoding::tis620},
        {"KOI8-R", TextEncoding::koi8_u},
    }};
    for (const auto& [known, encoding] : names) {
        if (equals_ignoring_case(known, name)) return encoding;
    }
    return std::nullopt;
}

std::optional<TextEncoding> guess_encoding_statistically(std::string_view sample) {
    const std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
    if (!detector) return std::nullopt;
    if (uchardet_handle_data(detector.get(), sample.data(), sample.size()) != 0) return std::nullopt;
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    if (charset == nullptr) return std::nullopt;
    return encoding_from_detector_name(charset);
}

std::optional<std::string> decode_sample_strictly(std::string_view bytes, TextEncoding encoding) {
    for (std::size_t k = 0; k <= 3 && k <= bytes.size(); ++k) {
        const std::string_view prefix = bytes.substr(0, bytes.size() - k);
        auto text = decode_with_encoding(prefix, encoding);
        if (!text) continue;
        const auto encoded = encode_with_encoding(*text, encoding);
        if (encoded && *encoded == prefix) return std::move(*text);
    }
    return std::nullopt;
}

bool looks_like_text(std::string_view text) {
    std::size_t characters = 0;
    std::size_t controls = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) n = 1;
        const char32_t cp = n == 1 ? static_cast<unsigned char>(text[i]) : utf8_scalar_at(text, i, n);
        ++characters;
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (control && cp != 0x09 && cp != 0x0A && cp != 0x0C && cp != 0x0D) ++controls;
        i += n;
    }
    return controls <= characters / 100;
}

LineEnding detect_line_ending(std::string_view text) {
    std::size_t cr_lf = 0, cr = 0, lf = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++cr_lf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == '\n') {
            ++lf;
        }
    }
    if (cr_lf > 0 && cr_lf >= lf && cr_lf >= cr) return LineEnding::cr_lf;
    if (cr > 0 && cr > lf) return LineEnding::cr;
    return LineEnding::lf;
}

std::string normalize_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t cr = text.find('\r', i);
        if (cr == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, cr - i));
        out += '\n';
        i = cr + 1;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    return out;
}

namespace {

struct LegacyChoice {
    TextEncoding encoding;
    DetectionEvidence evidence;
};

// The steps after UTF-8 for bytes that are neither UTF-8 nor ISO-2022-JP and whose sample may pass
// as text: the GB18030 four-byte pattern, then the statistical guess (`guess`, made at most once)
// accepted only when the sample decodes strictly and shows enough evidence. Each rests on the
// sample and the file's size alone.
template <class Guess>
std::expected<LegacyChoice, DocumentError> legacy_encoding_of_sample(std::string_view sample, std::uint64_t file_size,
                                                                     std::size_t non_ascii, Guess& guess) {
    if (has_gb18030_four_byte_pattern(sample)) {
        const auto text = decode_sample_strictly(sample, TextEncoding::gb18030);
        if (text && looks_like_text(*text))
            return LegacyChoice{TextEncoding::gb18030, DetectionEvidence::gb18030_four_byte};
    }
    const std::optional<TextEncoding> candidate = guess();
    if (!candidate) {
        return std::unexpected(DocumentError::detection_inconclusive(
            inconclusive_detail("no supported candidate", sample.size(), non_ascii)));
    }
    const auto inconclusive = [&] {
        return std::unexpected(DocumentError::detection_inconclusive(
            inconclusive_detail(encoding_display_name(*candidate), sample.size(), non_ascii)));
    };
    const auto text = decode_sample_strictly(sample, *candidate);
    if (!text) return inconclusive();
    if (file_size < min_guess_file_bytes || non_ascii < min_guess_non_ascii_bytes ||
        count_non_ascii_characters(*text) < min_guess_non_ascii_characters || !looks_like_text(*text)) {
        return inconclusive();
    }
    return LegacyChoice{*candidate, DetectionEvidence::statistical_guess};
}

// Detection over `bytes`; `owned`, when given, holds the same bytes and may become the text.
std::expected<DecodedText, DocumentError> detect_and_decode(std::string_view bytes, std::string* owned) {
    const std::string_view sample = bytes.substr(0, std::min(bytes.size(), detection_sample_bytes));
    // Counted once, when a result or a message needs it.
    std::optional<std::size_t> non_ascii_count;
    const auto non_ascii = [&] {
        if (!non_ascii_count) {
            non_ascii_count = static_cast<std::size_t>(
                std::count_if(sample.begin(), sample.end(), [](char c) { return (c & 0x80) != 0; }));
        }
        return *non_ascii_count;
    };

    const auto decode_whole = [&](TextEncoding encoding,
                                  DetectionEvidence evidence) -> std::expected<DecodedText, DocumentError> {
        auto text = decode_with_encoding(bytes, encoding);
        if (!text) return std::unexpected(text.error());
        return finish(std::move(*text), encoding, evidence, sample, non_ascii());
    };

    // Valid UTF-8 becomes the text as it is read: the bytes themselves when they hold no CR, else
    // the normalised form the scan wrote.
    const auto utf8_text = [&](std::size_t skipped, const Utf8TextScan& scan, std::string& normalized,
                               TextEncoding encoding, DetectionEvidence evidence) {
        DecodedText decoded;
        // Counted before the bytes move: the sample views them.
        decoded.report = {sample.size(), non_ascii(), evidence, confidence_of(evidence)};
        if (scan.normalized) {
            decoded.text = std::move(normalized);
            if (owned != nullptr) *owned = std::string();
        } else if (owned != nullptr) {
            owned->erase(0, skipped);
            decoded.text = std::move(*owned);
        } else {
            decoded.text = std::string(bytes.substr(skipped));
        }
        decoded.line_ending = scan.line_ending;
        decoded.encoding = encoding;
        return decoded;
    };

    std::string normalized;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        const Utf8TextScan scan = scan_utf8_text(bytes.substr(3), normalized);
        // The error names the encoding the bytes fail as: plain UTF-8.
        if (scan.first_invalid) return std::unexpected(DocumentError::invalid_bytes(TextEncoding::utf8));
        return utf8_text(3, scan, normalized, TextEncoding::utf8_bom, DetectionEvidence::byte_order_mark);
    }
    if (bytes.starts_with("\xFF\xFE")) return decode_whole(TextEncoding::utf16_le, DetectionEvidence::byte_order_mark);
    if (bytes.starts_with("\xFE\xFF")) return decode_whole(TextEncoding::utf16_be, DetectionEvidence::byte_order_mark);

    if (const auto order = utf16_lane_order(bytes, bytes.size())) {
        auto text = decode_with_encoding(bytes, *order);
        if (text && looks_like_text(*text)) {
            return finish(std::move(*text), *order, DetectionEvidence::utf16_byte_lanes, sample, non_ascii());
        }
    }

    // One pass settles UTF-8 validity, the line ending and the ESC test of the ISO-2022-JP step
    // below; its result is used in the order of the steps.
    const Utf8TextScan scan = scan_utf8_text(bytes, normalized);
    if (scan.first_invalid) normalized = std::string();
    // Binary bytes: every step that rests on the sample's text looking like text fails, so only
    // UTF-8 below can still decide, and a failure needs the guess only for the name its message
    // gives.
    const bool sample_fails_as_text =
        (scan.has_escape || scan.first_invalid) && no_guess_can_pass(sample, sample.size());
    const bool has_escape =
        !sample_fails_as_text &&
        (scan.has_escape || (scan.first_invalid && std::memchr(bytes.data() + *scan.first_invalid, 0x1B,
                                                               bytes.size() - *scan.first_invalid) != nullptr));

    // The guess is made at most once: the ISO-2022-JP step and the last step share it.
    std::optional<std::optional<TextEncoding>> guess;
    const auto statistical_guess = [&] {
        if (!guess) guess = guess_encoding_statistically(sample);
        return *guess;
    };
    if (has_escape && statistical_guess() == TextEncoding::iso2022_jp) {
        const auto text = decode_sample_strictly(sample, TextEncoding::iso2022_jp);
        if (text && looks_like_text(*text)) {
            normalized = std::string();
            return decode_whole(TextEncoding::iso2022_jp, DetectionEvidence::iso2022_escape);
        }
    }

    if (!scan.first_invalid) {
        return utf8_text(0, scan, normalized, TextEncoding::utf8, DetectionEvidence::valid_utf8);
    }

    if (sample_fails_as_text) return std::unexpected(certain_detection_failure(sample));
    const auto legacy = legacy_encoding_of_sample(sample, bytes.size(), non_ascii(), statistical_guess);
    if (!legacy) return std::unexpected(legacy.error());
    return decode_whole(legacy->encoding, legacy->evidence);
}

}  // namespace

std::expected<DecodedText, DocumentError> decode_detecting_encoding(std::string_view bytes) {
    return detect_and_decode(bytes, nullptr);
}

std::expected<DecodedText, DocumentError> decode_owned_bytes_detecting_encoding(std::string&& bytes) {
    return detect_and_decode(bytes, &bytes);
}

std::optional<HeadDetection> utf8_detection_of_head(std::string_view head, std::uint64_t file_size) {
    const std::string_view sample = head.substr(0, std::min(head.size(), detection_sample_bytes));
    const auto non_ascii =
        static_cast<std::uint64_t>(std::count_if(sample.begin(), sample.end(), [](char c) { return (c & 0x80) != 0; }));
    const auto report = [&](DetectionEvidence evidence) {
        return EncodingDetectionReport{sample.size(), non_ascii, evidence, confidence_of(evidence)};
    };
    if (head.starts_with("\xEF\xBB\xBF")) {
        return HeadDetection{TextEncoding::utf8_bom, report(DetectionEvidence::byte_order_mark)};
    }
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") || utf16_lane_order(head, file_size)) {
        return std::nullopt;
    }
    return HeadDetection{TextEncoding::utf8, report(DetectionEvidence::valid_utf8)};
}

std::optional<std::expected<HeadDetection, DocumentError>> legacy_detection_of_head(std::string_view head,
                                                                                    std::uint64_t file_size) {
    if (!utf8_detection_of_head(head, file_size) || head.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    const std::string_view sample = head.substr(0, std::min(head.size(), detection_sample_bytes));
    const auto invalid = first_invalid_utf8(sample);
    // A sequence cut by the sample's end may still be whole in the file.
    if (!invalid || (sample.size() < file_size && *invalid + 4 > sample.size())) return std::nullopt;
    const bool sample_fails_as_text = no_guess_can_pass(sample, sample.size());
    std::optional<std::optional<TextEncoding>> guessed;
    const auto guess = [&] {
        if (!guessed) guessed = guess_encoding_statistically(sample);
        return *guessed;
    };
    // Whether ISO-2022-JP is taken depends on an ESC anywhere in the file.
    if (!sample_fails_as_text && guess() == TextEncoding::iso2022_jp) return std::nullopt;
    if (sample_fails_as_text) return std::unexpected(certain_detection_failure(sample));
    const auto non_ascii =
        static_cast<std::size_t>(std::count_if(sample.begin(), sample.end(), [](char c) { return (c & 0x80) != 0; }));
    const auto legacy = legacy_encoding_of_sample(sample, file_size, non_ascii, guess);
    if (!legacy) return std::unexpected(legacy.error());
    return HeadDetection{legacy->encoding,
                         {sample.size(), non_ascii, legacy->evidence, confidence_of(legacy->evidence)}};
}

bool escape_may_be_iso2022(std::string_view sample) {
    return guess_encoding_statistically(sample.substr(0, std::min(sample.size(), detection_sample_bytes))) ==
           TextEncoding::iso2022_jp;
}

bool detection_fails_certainly(std::string_view head, std::uint64_t file_size) {
    if (head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        return false;
    }
    const bool whole = head.size() >= file_size;
    if (!whole && head.size() < utf16_lane_sample_bytes) return false;
    if (utf16_lane_order(head, file_size)) return false;
    // Not UTF-8 whatever follows: the bad sequence lies whole in the head.
    const auto invalid = first_invalid_utf8(head);
    if (!invalid || (!whole && *invalid + 4 > head.size())) return false;
    const auto sample_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, detection_sample_bytes));
    if (no_guess_can_pass(head.substr(0, sample_size), sample_size)) return true;
    return whole && too_little_evidence(head);
}

DocumentError certain_detection_failure(std::string_view sample) {
    sample = sample.substr(0, std::min(sample.size(), detection_sample_bytes));
    const auto non_ascii =
        static_cast<std::size_t>(std::count_if(sample.begin(), sample.end(), [](char c) { return (c & 0x80) != 0; }));
    const auto candidate = guess_encoding_statistically(sample);
    return DocumentError::detection_inconclusive(inconclusive_detail(
        candidate ? encoding_display_name(*candidate) : "no supported candidate", sample.size(), non_ascii));
}

}  // namespace quillmark
