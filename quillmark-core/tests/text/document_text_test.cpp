/*
 * Holds the two ways of turning file bytes into document text to the same results. The first half
 * checks a scan over whole UTF-8 input that finds the first invalid byte, turns CR and CR LF into
 * LF, and notes the line ending, ESC and NUL. It is compared with a slow validator written here
 * and with the separate detecting and normalizing functions. The second half feeds bytes of
 * several encodings to a stream in pieces of every size, finishes it, and then takes the rope and
 * line ending.
 */
#include "quillmark/text/document_text.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "quillmark/text/encoding_detection.hpp"
#include "quillmark/text/text_codecs.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

// The plain reading of the Unicode table of well-formed byte sequences, one byte at a time: the
// model the block scan is held to.
std::optional<std::size_t> reference_first_invalid(std::string_view bytes) {
    // Going through unsigned char first keeps bytes from 0x80 up in the range 128 to 255 where
    // char is signed; a direct conversion would give huge values.
    const auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned b = at(i);
        std::size_t length = 0;
        // These bounds apply to the second byte only; later bytes of a sequence may be anything
        // from 0x80 to 0xBF.
        unsigned low = 0x80, high = 0xBF;
        if (b < 0x80) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // A smaller second byte would be an overlong form: E0 80 AF spells "/" in three bytes
            // instead of one.
            if (b == 0xE0) low = 0xA0;
            // From ED A0 on come the surrogates, U+D800 to U+DFFF, which UTF-8 must not encode.
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            // Below 0x90 the value would fit in three bytes, so the form is overlong.
            if (b == 0xF0) low = 0x90;
            // F4 8F BF BF is U+10FFFF, the last code point; a larger second byte goes past it.
            if (b == 0xF4) high = 0x8F;
        } else {
            // Reached by a continuation byte without a lead, by C0 and C1, which could only start
            // overlong forms, and by F5 and above.
            return i;
        }
        // A sequence cut short is reported at its lead byte, not at the end of the input:
        // "a\xE2\x82" gives 1.
        if (i + length > bytes.size()) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned c = at(i + k);
            // A bad continuation byte also blames the lead byte, so the result is where the
            // ill-formed sequence starts.
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return i;
        }
        i += length;
    }
    return std::nullopt;
}

struct Scanned {
    Utf8TextScan scan;
    std::string text;  // the document text when the bytes are valid
};

// Runs the scan and picks the document text from the right place: the output string if the scan
// says it normalized, otherwise the input bytes. The output starts with a marker, which shows that
// a scan reporting no normalization has left it alone.
Scanned scan(std::string_view bytes) {
    std::string normalized = "untouched";
    Scanned result{scan_utf8_text(bytes, normalized), {}};
    if (!result.scan.normalized) {
        EXPECT_EQ(normalized, "untouched");
    }
    result.text = result.scan.normalized ? normalized : std::string(bytes);
    return result;
}

// Every kind of ill-formed sequence at every offset of two blocks, in filler that takes the fast
// path (ASCII), the byte path (accented letters) and the output path (CR LF lines).
TEST(Utf8TextScan, FindsTheFirstInvalidByteAtEveryPositionOfABlock) {
    // Lone continuation bytes, overlong forms, a surrogate, values past U+10FFFF, a byte that
    // never occurs in UTF-8, and characters of two, three and four bytes missing their end.
    const std::vector<std::string> bad = {"\x80",         "\xBF",         "\xC0\xAF",     "\xC1\xBF",
                                          "\xE0\x80\xAF", "\xED\xA0\x80", "\xF5\x80",     "\xF4\x90\x80\x80",
                                          "\xFF",         "\xE2\x82",     "\xF0\x9F\x98", "\xC3"};
    const std::vector<std::string> fillers = {std::string(200, 'a'), "caf\xC3\xA9 \xE2\x82\xAC x\n", "line\r\n",
                                              "\xF0\x9F\x98\x80 emoji\r"};
    for (const std::string& filler_piece : fillers) {
        std::string filler;
        while (filler.size() < 300) filler += filler_piece;
        for (const std::string& sequence : bad) {
            for (std::size_t position = 0; position < 130; ++position) {
                // Cut the filler back to a character boundary.
                std::size_t cut = position;
                while (cut > 0 && (static_cast<unsigned char>(filler[cut]) & 0xC0) == 0x80) --cut;
                // The cut-short sequences stay invalid here because each filler begins with a byte
                // that is not a continuation byte. Without the step back to a character boundary,
                // a broken filler character could be the first invalid byte: in the accented
                // filler, position 4 is the second byte of a character, so the cut moves to 3.
                std::string bytes = filler.substr(0, cut) + sequence + filler;
                const auto expected = reference_first_invalid(bytes);
                ASSERT_TRUE(expected.has_value());
                const Scanned result = scan(bytes);
                EXPECT_EQ(result.scan.first_invalid, expected)
                    << "sequence of " << sequence.size() << " at " << cut << " in filler " << filler_piece.size();
                // At the very end, a sequence cut short is invalid too.
                const std::string ending = filler.substr(0, cut) + sequence;
                EXPECT_EQ(scan(ending).scan.first_invalid, reference_first_invalid(ending)) << cut;
            }
        }
    }
}

TEST(Utf8TextScan, JoinsCrLfPairsThatStraddleBlocks) {
    for (std::size_t position = 0; position < 200; ++position) {
        // Growing the run of "a" moves the pair through every offset from 0 to 199, so its CR and
        // LF also fall on either side of a block's end. The second pair, 130 bytes further on,
        // checks that the output goes on correctly after the first join.
        const std::string bytes = std::string(position, 'a') + "\r\n" + std::string(130, 'b') + "\r\n";
        const Scanned result = scan(bytes);
        EXPECT_FALSE(result.scan.first_invalid);
        EXPECT_EQ(result.scan.line_ending, LineEnding::cr_lf) << position;
        EXPECT_EQ(result.text, std::string(position, 'a') + "\n" + std::string(130, 'b') + "\n") << position;
        // A lone CR at the block's last byte, followed by LF at the next block's start, is one pair;
        // CR at the very end stays a lone CR.
        const std::string lone = std::string(position, 'a') + "\r";
        EXPECT_EQ(scan(lone).text, std::string(position, 'a') + "\n");
        EXPECT_EQ(scan(lone).scan.line_ending, LineEnding::cr);
    }
}

// Random texts of ASCII, line breaks, control bytes, well-formed characters and, now and then,
// an ill-formed byte: the scan says what the copying functions say.
TEST(Utf8TextScan, AgreesWithTheCopyingFunctionsOnRandomText) {
    const testing::RandomRun run(400);
    std::mt19937_64 rng(run.seed);
    // The two ill-formed pieces must stay last, since the choice below excludes them by index.
    // Either one is invalid whatever stands next to it.
    const std::vector<std::string> pieces = {"a",
                                             "word ",
                                             "\n",
                                             "\r",
                                             "\r\n",
                                             "\x1B",
                                             std::string(1, '\0'),
                                             "\t",
                                             "\xC3\xA9",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x80",
                                             std::string(70, 'x'),
                                             "\xC0",
                                             "\xED\xBF\xBF"};
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        std::string bytes;
        const std::size_t count = rng() % 200;
        const bool allow_invalid = rng() % 3 == 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t pick = rng() % pieces.size();
            // With 14 pieces, picks 12 and 13 become "a" unless this text may be invalid, so about
            // two thirds of the texts are sure to be well-formed.
            if (!allow_invalid && pick >= pieces.size() - 2) pick = 0;
            bytes += pieces[pick];
        }
        const Scanned result = scan(bytes);
        const auto expected_invalid = reference_first_invalid(bytes);
        ASSERT_EQ(result.scan.first_invalid, expected_invalid) << iteration;
        if (expected_invalid) {
            // For invalid input the flag is checked in one direction only: a reported ESC must
            // exist, but one that goes unreported is accepted. The text and line ending are not
            // compared at all.
            if (result.scan.has_escape) {
                EXPECT_NE(bytes.find('\x1B'), std::string::npos);
            }
            continue;
        }
        EXPECT_EQ(result.scan.line_ending, detect_line_ending(bytes)) << iteration;
        EXPECT_EQ(result.text, normalize_line_breaks(bytes)) << iteration;
        EXPECT_EQ(result.scan.has_escape, bytes.find('\x1B') != std::string::npos) << iteration;
        EXPECT_EQ(result.scan.has_nul, bytes.find('\0') != std::string::npos) << iteration;

        // The in-place function changes its argument and returns the line ending it found, so it
        // works on a copy and is compared with the functions that leave their input alone.
        std::string in_place = bytes;
        EXPECT_EQ(normalize_line_breaks_in_place(in_place), detect_line_ending(bytes)) << iteration;
        EXPECT_EQ(in_place, normalize_line_breaks(bytes)) << iteration;

        const auto taken = take_utf8_document_text(std::string(bytes));
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->text, normalize_line_breaks(bytes));
        EXPECT_EQ(taken->line_ending, detect_line_ending(bytes));
    }
}

// Long plain ASCII runs are passed over a kilobyte at a time: each byte the scan looks for, alone or
// after another one earlier in the text, at each edge of those runs and of their blocks, in lines
// long enough to span several runs.
TEST(Utf8TextScan, FindsWhatLongPlainRunsHoldAtEveryEdge) {
    std::string filler;
    while (filler.size() < 3500) filler += "plain words in a line of text\n";
    const std::vector<std::string> pieces = {
        std::string(1, '\0'), "\x1B", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC0", "\xE2\x82"};
    // Offsets on and beside multiples of 64 and 1024, where a block or a run ends: 1087 and 1088,
    // for example, are 1024 + 63 and 1024 + 64.
    const std::size_t positions[] = {0, 1, 63, 64, 65, 1022, 1023, 1024, 1025, 1087, 1088, 2047, 2048, 3071, 3072};
    for (const std::string& earlier : {std::string(), std::string("\xC3\xA9"), std::string("\x1B")}) {
        for (const std::string& piece : pieces) {
            for (const std::size_t position : positions) {
                std::string bytes = filler;
                bytes.insert(position, piece);
                // Inserted second, this moves the pieces at 63 and beyond by its own length: after
                // the two-byte character, a piece put at 1022 starts at 1024. It never splits a
                // piece at 0 or 1, as the longest has four bytes and ends by offset 5. The
                // position in the failure message is the one before this shift.
                if (!earlier.empty()) bytes.insert(5, earlier);
                const Scanned result = scan(bytes);
                const auto expected_invalid = reference_first_invalid(bytes);
                const std::string where = "piece of " + std::to_string(piece.size()) + " at " +
                                          std::to_string(position) + " after " + std::to_string(earlier.size());
                ASSERT_EQ(result.scan.first_invalid, expected_invalid) << where;
                if (expected_invalid) continue;
                EXPECT_EQ(result.scan.has_escape, bytes.find('\x1B') != std::string::npos) << where;
                EXPECT_EQ(result.scan.has_nul, bytes.find('\0') != std::string::npos) << where;
                // Any CR calls for a rewritten text, and without one the scan must leave the bytes
                // as they are.
                EXPECT_EQ(result.scan.normalized, bytes.find('\r') != std::string::npos) << where;
                EXPECT_EQ(result.scan.line_ending, detect_line_ending(bytes)) << where;
                EXPECT_EQ(result.text, normalize_line_breaks(bytes)) << where;
            }
        }
    }
}

TEST(Utf8TextScan, TakesTextWithoutCrAsItIs) {
    // The text has to be long: a short string may be stored inside the string object, and its
    // address would then change on a move even though nothing was allocated.
    std::string bytes(100'000, 'z');
    bytes += "\n\xE2\x82\xAC\n";
    // Read before the move, since afterwards the string no longer owns this buffer.
    const char* const storage = bytes.data();
    const auto taken = take_utf8_document_text(std::move(bytes));
    ASSERT_TRUE(taken);
    // The same buffer: no copy was made.
    EXPECT_EQ(taken->text.data(), storage);
    EXPECT_EQ(taken->line_ending, LineEnding::lf);
    // A character cut short at the end makes the whole call fail, even after a valid CR LF line.
    EXPECT_FALSE(take_utf8_document_text(std::string("ok\r\n\xC3")));
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Adds no byte order mark, so the case that needs one puts it in front itself. The result is
// dereferenced unchecked, so the text must be encodable.
std::string utf16_bytes(std::string_view text, TextEncoding encoding) { return *encode_with_encoding(text, encoding); }

struct StreamCase {
    const char* name;
    TextEncoding encoding;
    std::string bytes;
    std::string text;  // empty with an error
    LineEnding line_ending = LineEnding::lf;
    // Decides what the case expects: empty means success, anything else is the exact message. An
    // empty text cannot tell, because input of only a mark succeeds with no text.
    std::string error;
};

// Bytes fed in pieces of every small size, so that a piece ends inside each mark, character,
// surrogate pair and CR LF, give the text, line ending and error of the whole bytes.
TEST(DocumentTextStream, PiecesCutAnywhereGiveTheTextOfTheWholeBytes) {
    // The explicit lengths keep the text after the NUL, where a plain literal would end. Two CR LF
    // pairs shrink by one byte each, so 17 bytes become 15, while the lone CR is replaced one for
    // one.
    const std::string mixed = std::string("a\r\nb\rc\0\xE2\x82\xAC\r\n\xF0\x9F\x98\x80\n", 17);
    const std::string mixed_text = std::string("a\nb\nc\0\xE2\x82\xAC\n\xF0\x9F\x98\x80\n", 15);
    // The table covers marks that are present, missing or half there, input that is wrong in the
    // middle, and input that only proves wrong at its end, such as an odd UTF-16 byte or a high
    // surrogate without its partner.
    const StreamCase cases[] = {
        {"utf8 drops its mark", TextEncoding::utf8, "\xEF\xBB\xBF" + mixed, mixed_text, LineEnding::cr_lf, ""},
        {"utf8_bom without a mark", TextEncoding::utf8_bom, "x\r\ny\r", "x\ny\n", LineEnding::cr_lf, ""},
        {"only a mark", TextEncoding::utf8_bom, "\xEF\xBB\xBF", "", LineEnding::lf, ""},
        {"half a mark is text", TextEncoding::utf8, "\xEF\xBB", "", LineEnding::lf,
         "the file contains byte sequences that are invalid as UTF-8"},
        {"utf8 cut short", TextEncoding::utf8, "ab\r\n\xE2\x82", "", LineEnding::lf,
         "the file contains byte sequences that are invalid as UTF-8"},
        {"utf8 invalid inside", TextEncoding::utf8,
         "ab\xFF"
         "cd",
         "", LineEnding::lf, "the file contains byte sequences that are invalid as UTF-8"},
        {"utf16 le drops its mark", TextEncoding::utf16_le, "\xFF\xFE" + utf16_bytes(mixed, TextEncoding::utf16_le),
         mixed_text, LineEnding::cr_lf, ""},
        {"utf16 be bomless", TextEncoding::utf16_be_bomless,
         utf16_bytes("x\ry\rz\n\xF0\x9F\x98\x80", TextEncoding::utf16_be), "x\ny\nz\n\xF0\x9F\x98\x80", LineEnding::cr,
         ""},
        {"utf16 odd", TextEncoding::utf16_le, std::string("a\0b", 3), "", LineEnding::lf,
         "the file contains invalid UTF-16 data"},
        {"utf16 lone high surrogate at the end", TextEncoding::utf16_be, std::string("\0a\xD8\x3D", 4), "",
         LineEnding::lf, "the file contains invalid UTF-16 data"},
        {"cp1252 with a NUL", TextEncoding::windows1252, std::string("caf\xE9\r\n\x80\r\nx\0", 11),
         std::string("caf\xC3\xA9\n\xE2\x82\xAC\nx\0", 12), LineEnding::cr_lf, ""},
        {"koi8-r lone CR", TextEncoding::koi8_r, "\xC1\r\xC2", "\xD0\xB0\n\xD0\xB1", LineEnding::cr, ""},
    };
    for (const auto& c : cases) {
        // Size 1 splits everything that can be split, and the largest size feeds the whole input
        // in one call.
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            DocumentTextStream stream(c.encoding, 8);
            // A default std::expected<void, ...> holds success, which lets the loop start.
            std::expected<void, DocumentError> fed;
            // Feeding stops at the first error, so that error is kept and finish is not called
            // after it. The last piece may be shorter, because substr stops at the end of the
            // bytes.
            for (std::size_t at = 0; at < c.bytes.size() && fed; at += piece) {
                fed = stream.feed(std::string_view(c.bytes).substr(at, piece));
            }
            // Only the end of input settles some cases. After E2 82 the next piece could still
            // complete the character, and a final CR could still be followed by LF, so finish must
            // report the first as invalid and turn the second into a line break.
            if (fed) fed = stream.finish();
            if (!c.error.empty()) {
                ASSERT_FALSE(fed.has_value());
                EXPECT_EQ(fed.error().message(), c.error);
                continue;
            }
            ASSERT_TRUE(fed.has_value()) << fed.error().message();
            const Rope rope = stream.take_rope();
            EXPECT_EQ(rope.to_string(), c.text);
            // An empty string means the rope found nothing wrong with its own structure, which
            // equal text alone would not show.
            EXPECT_EQ(rope.check_invariants(), "");
            EXPECT_EQ(stream.line_ending(), c.line_ending);
        }
    }
}

// The multi-byte East Asian encodings tried here are refused. In ISO-2022-JP, for one, what a byte
// means depends on the escape sequences before it, so a piece cannot be read on its own.
TEST(DocumentTextStream, TakesUnicodeAndSingleByteEncodingsOnly) {
    EXPECT_TRUE(DocumentTextStream::decodes_in_pieces(TextEncoding::utf8));
    EXPECT_TRUE(DocumentTextStream::decodes_in_pieces(TextEncoding::utf16_be_bomless));
    EXPECT_TRUE(DocumentTextStream::decodes_in_pieces(TextEncoding::windows1252));
    EXPECT_TRUE(DocumentTextStream::decodes_in_pieces(TextEncoding::oem437));
    EXPECT_FALSE(DocumentTextStream::decodes_in_pieces(TextEncoding::shift_jis));
    EXPECT_FALSE(DocumentTextStream::decodes_in_pieces(TextEncoding::iso2022_jp));
    EXPECT_FALSE(DocumentTextStream::decodes_in_pieces(TextEncoding::gb18030));
}

}  // namespace
}  // namespace quillmark
