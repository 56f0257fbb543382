#include "quillmark/text/document_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace quillmark {

namespace {

constexpr std::size_t block_bytes = 64;

// What one block holds, as bits: the top bit of any byte (non-ASCII), a CR, an ESC, a NUL. Plain
// loops of a fixed length over bytes, which the compiler turns into vector compares and ORs.
constexpr unsigned char non_ascii_bit = 0x80;
constexpr unsigned char cr_bit = 0x01;
constexpr unsigned char escape_bit = 0x02;
constexpr unsigned char nul_bit = 0x04;

inline unsigned char block_flags(const unsigned char* p) {
    unsigned char flags = 0;
    for (std::size_t i = 0; i < block_bytes; ++i) {
        const unsigned char b = p[i];
        flags |= static_cast<unsigned char>((b & non_ascii_bit) | (b == '\r' ? cr_bit : 0) |
                                            (b == 0x1B ? escape_bit : 0) | (b == 0 ? nul_bit : 0));
    }
    return flags;
}

// Runs of this many bytes are first tested as a whole: most text is plain ASCII with LF breaks,
// and one test with one reduction over a long run costs far less than one a block.
constexpr std::size_t run_bytes = 16 * block_bytes;

// Whether a run holds none of the bytes the blocks look for: non-ASCII, CR, ESC, NUL. Written on
// 32-byte vectors, whose compares give whole-byte masks: a plain loop here is not vectorised.
inline bool plain_run(const unsigned char* p) {
    using Bytes = signed char __attribute__((vector_size(32)));
    Bytes found{};
    for (std::size_t i = 0; i < run_bytes; i += sizeof(Bytes)) {
        Bytes b;
        std::memcpy(&b, p + i, sizeof b);
        // As signed bytes, NUL and the non-ASCII bytes are those below 1.
        found |= (b < 1) | (b == '\r') | (b == 0x1B);
    }
    std::uint64_t words[sizeof(Bytes) / 8];
    std::memcpy(words, &found, sizeof found);
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

inline std::size_t block_line_feeds(const unsigned char* p) {
    unsigned char count = 0;
    for (std::size_t i = 0; i < block_bytes; ++i) count = static_cast<unsigned char>(count + (p[i] == '\n' ? 1 : 0));
    return count;
}

// Counts the break that the CR at `at` starts (CR LF or a lone CR); the position after it.
std::size_t count_break_at_cr(const char* p, std::size_t at, std::size_t n, LineBreakCounts& counts) {
    if (at + 1 < n && p[at + 1] == '\n') {
        ++counts.cr_lf;
        return at + 2;
    }
    ++counts.cr;
    return at + 1;
}

}  // namespace

LineEnding dominant_line_ending(const LineBreakCounts& counts) {
    if (counts.cr_lf > 0 && counts.cr_lf >= counts.lf && counts.cr_lf >= counts.cr) return LineEnding::cr_lf;
    if (counts.cr > 0 && counts.cr > counts.lf) return LineEnding::cr;
    return LineEnding::lf;
}

// Built for AVX2 and for the baseline, picked once at load: the block tests run on 32-byte vectors
// where the processor has them.
__attribute__((target_clones("avx2", "default"))) Utf8TextScan scan_utf8_text(std::string_view bytes,
                                                                              std::string& normalized) {
    Utf8TextScan scan;
    // Breaks are counted from the first CR on (the LFs before it then): without a CR the ending is
    // LF whatever the count.
    LineBreakCounts breaks;
    const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    char* out = nullptr;  // where the normalised text goes on, from the first CR
    std::size_t i = 0;
    std::size_t blocks_until = 0;  // a run found not plain goes a block at a time up to here
    const auto start_output = [&] {
        resize_unwritten(normalized, n);
        out = normalized.data();
        std::memcpy(out, p, i);
        out += i;
        breaks.lf = count_byte(bytes.substr(0, i), '\n');
        scan.normalized = true;
    };
    while (i < n) {
        // Before the first CR nothing is copied or counted, so a plain run is only skipped.
        if (out == nullptr && i >= blocks_until && n - i >= run_bytes) {
            if (plain_run(p + i)) {
                i += run_bytes;
                continue;
            }
            blocks_until = i + run_bytes;
        }
        std::size_t end = n;
        if (n - i >= block_bytes) {
            const unsigned char flags = block_flags(p + i);
            scan.has_escape = scan.has_escape || (flags & escape_bit) != 0;
            scan.has_nul = scan.has_nul || (flags & nul_bit) != 0;
            if ((flags & (non_ascii_bit | cr_bit)) == 0) {
                if (out != nullptr) {
                    std::memcpy(out, p + i, block_bytes);
                    out += block_bytes;
                    breaks.lf += block_line_feeds(p + i);
                }
                i += block_bytes;
                continue;
            }
            end = i + block_bytes;
        }
        // Byte by byte to the block's end; a sequence or a CR LF pair may end past it.
        while (i < end) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                if (b == '\r') {
                    if (out == nullptr) start_output();
                    i = count_break_at_cr(bytes.data(), i, n, breaks);
                    *out++ = '\n';
                    continue;
                }
                if (end == n) {
                    scan.has_escape = scan.has_escape || b == 0x1B;
                    scan.has_nul = scan.has_nul || b == 0;
                }
                if (out != nullptr) {
                    breaks.lf += b == '\n' ? 1 : 0;
                    *out++ = static_cast<char>(b);
                }
                ++i;
                continue;
            }
            const std::size_t length = utf8_sequence_length(bytes, i);
            if (length == 0) {
                scan.first_invalid = i;
                i = n;
                break;
            }
            if (out != nullptr) {
                std::memcpy(out, p + i, length);
                out += length;
            }
            i += length;
        }
    }
    if (out != nullptr) normalized.resize(static_cast<std::size_t>(out - normalized.data()));
    scan.breaks = breaks;
    scan.line_ending = dominant_line_ending(breaks);
    return scan;
}

namespace {

// Normalises the breaks of `text` in place and adds them to `counts`; false, counting nothing,
// when the text holds no CR.
bool normalize_counting(std::string& text, LineBreakCounts& counts) {
    char* const data = text.data();
    const std::size_t n = text.size();
    const void* first = std::memchr(data, '\r', n);
    if (first == nullptr) return false;
    std::size_t read = static_cast<std::size_t>(static_cast<const char*>(first) - data);
    counts.lf += count_byte(std::string_view(data, read), '\n');
    std::size_t write = read;
    while (read < n) {
        const void* cr = std::memchr(data + read, '\r', n - read);
        const std::size_t stop = cr == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        counts.lf += count_byte(std::string_view(data + read, stop - read), '\n');
        if (write != read) std::memmove(data + write, data + read, stop - read);
        write += stop - read;
        read = stop;
        if (read == n) break;
        data[write++] = '\n';
        read = count_break_at_cr(data, read, n, counts);
    }
    text.resize(write);
    release_unused_room(text);
    return true;
}

// The length of the bytes at the end of `bytes` that begin a UTF-8 sequence they do not finish.
std::size_t cut_sequence_bytes(std::string_view bytes) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
        const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if (b < 0x80) return 0;
        if (b >= 0xC0) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return length > back ? back : 0;
        }
    }
    return 0;
}

}  // namespace

LineEnding normalize_line_breaks_in_place(std::string& text) {
    LineBreakCounts counts;
    if (!normalize_counting(text, counts)) return LineEnding::lf;
    return dominant_line_ending(counts);
}

bool DocumentTextStream::decodes_in_pieces(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8:
        case TextEncoding::utf8_bom:
        case TextEncoding::utf16_le:
        case TextEncoding::utf16_le_bomless:
        case TextEncoding::utf16_be:
        case TextEncoding::utf16_be_bomless:
            return true;
        default:
            return decodes_byte_by_byte(encoding);
    }
}

DocumentTextStream::DocumentTextStream(TextEncoding encoding, std::size_t max_chunk_bytes)
    : encoding_(encoding), text_(max_chunk_bytes) {}

std::expected<void, DocumentError> DocumentTextStream::feed(std::string_view bytes) {
    if (failed_) return std::unexpected(DocumentError::invalid_bytes(encoding_));
    auto fed = decode(bytes, false);
    failed_ = !fed;
    return fed;
}

std::expected<void, DocumentError> DocumentTextStream::finish() {
    if (failed_) return std::unexpected(DocumentError::invalid_bytes(encoding_));
    auto fed = decode({}, true);
    failed_ = !fed;
    return fed;
}

Rope DocumentTextStream::take_rope() {
    Rope text = text_.take();
    LineBreakCounts counts = breaks_;
    counts.lf = text.line_count() - 1 - counts.cr_lf - counts.cr;
    line_ending_ = dominant_line_ending(counts);
    return text;
}

void DocumentTextStream::add_decoded(std::string text, bool last) {
    if (pending_cr_) text.insert(text.begin(), '\r');
    pending_cr_ = !last && !text.empty() && text.back() == '\r';
    if (pending_cr_) text.pop_back();
    normalize_counting(text, breaks_);
    text_.append(text);
}

std::expected<void, DocumentError> DocumentTextStream::decode(std::string_view bytes, bool last) {
    const bool utf8 = encoding_ == TextEncoding::utf8 || encoding_ == TextEncoding::utf8_bom;
    const bool utf16 = !utf8 && !decodes_byte_by_byte(encoding_);
    const bool little = encoding_ == TextEncoding::utf16_le || encoding_ == TextEncoding::utf16_le_bomless;
    // Only what a piece leaves over is copied: a few bytes at its end.
    std::string joined;
    if (!held_.empty()) {
        joined = std::move(held_);
        joined.append(bytes);
        bytes = joined;
    }
    held_.clear();
    std::string_view work = bytes;
    if (!mark_checked_) {
        // The mark the whole-bytes decoding drops: UTF-8's for both UTF-8 choices, the order's own
        // for UTF-16 with or without a mark.
        const std::string_view mark = utf8 ? "\xEF\xBB\xBF" : !utf16 ? "" : little ? "\xFF\xFE" : "\xFE\xFF";
        if (!last && work.size() < mark.size() && mark.starts_with(work)) {
            held_.assign(work);
            return {};
        }
        if (work.starts_with(mark)) work.remove_prefix(mark.size());
        mark_checked_ = true;
    }
    std::size_t keep = 0;
    if (!last) {
        if (utf8) {
            keep = !work.empty() && work.back() == '\r' ? 1 : cut_sequence_bytes(work);
        } else if (utf16) {
            keep = work.size() % 2;
            // A high surrogate waits for its pair.
            if (work.size() - keep >= 2) {
                const std::size_t at = work.size() - keep - 2;
                const auto high = static_cast<unsigned char>(little ? work[at + 1] : work[at]);
                if (high >= 0xD8 && high <= 0xDB) keep += 2;
            }
        }
    }
    const std::string_view now = work.substr(0, work.size() - keep);
    if (utf8) {
        std::string normalized;
        const Utf8TextScan scan = scan_utf8_text(now, normalized);
        if (scan.first_invalid) return std::unexpected(DocumentError::invalid_bytes(TextEncoding::utf8));
        saw_escape_ = saw_escape_ || scan.has_escape;
        if (scan.normalized) {
            breaks_.cr_lf += scan.breaks.cr_lf;
            breaks_.cr += scan.breaks.cr;
            text_.append(normalized);
        } else {
            text_.append(now);
        }
    } else {
        auto text = utf16 ? decode_utf16(now, little ? Endianness::little : Endianness::big)
                          : decode_with_encoding(now, encoding_);
        if (!text) return std::unexpected(text.error());
        add_decoded(std::move(*text), last);
    }
    held_.assign(work.substr(work.size() - keep));
    return {};
}

std::optional<Utf8DocumentText> take_utf8_document_text(std::string&& bytes) {
    std::string normalized;
    const Utf8TextScan scan = scan_utf8_text(bytes, normalized);
    if (scan.first_invalid) return std::nullopt;
    Utf8DocumentText result;
    result.line_ending = scan.line_ending;
    if (scan.normalized) {
        // The raw bytes go before the caller goes on, so only one copy is held from here.
        bytes = std::string();
        result.text = std::move(normalized);
    } else {
        result.text = std::move(bytes);
    }
    return result;
}

}  // namespace quillmark
