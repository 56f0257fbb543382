#include "quillmark/text/document_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/utf8.hpp"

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
    scan.line_ending = dominant_line_ending(breaks);
    return scan;
}

LineEnding normalize_line_breaks_in_place(std::string& text) {
    char* const data = text.data();
    const std::size_t n = text.size();
    const void* first = std::memchr(data, '\r', n);
    if (first == nullptr) return LineEnding::lf;
    LineBreakCounts counts;
    std::size_t read = static_cast<std::size_t>(static_cast<const char*>(first) - data);
    counts.lf = count_byte(std::string_view(data, read), '\n');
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
    return dominant_line_ending(counts);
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
