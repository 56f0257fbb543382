/*
 * Checks the way from text in memory to encoded bytes on disk. SaveEncoder takes text in chunks
 * through feed, turns every line break into the chosen line ending, encodes, and passes the bytes
 * to a sink; finish must come last, because it sends out what is still held back. The later tests
 * use the calls that write a file, where a failed save must leave the old contents. Expected bytes
 * are either written out or built by a plain conversion in one piece.
 */
#include "quillmark/files/save_encoding.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "quillmark/text/text_codecs.hpp"
#include "test_paths.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

struct Collected {
    std::string bytes;
    // Number of sink calls, which shows whether the output went out in slices.
    std::size_t writes = 0;
};

// Feeds the text in the given chunk lengths (the rest as one last chunk).
std::expected<Collected, DocumentError> encode_in_chunks(std::string_view text, TextEncoding encoding,
                                                         LineEnding line_ending, const std::vector<std::size_t>& cuts) {
    Collected out;
    SaveEncoder encoder(encoding, line_ending, [&out](std::string_view bytes) -> std::expected<void, DocumentError> {
        out.bytes.append(bytes);
        ++out.writes;
        return {};
    });
    std::size_t at = 0;
    for (const std::size_t length : cuts) {
        // Cut lengths may add up to more than the text. The last one is shortened to what is left,
        // so `at` never passes the end and substr stays in range.
        const std::size_t n = std::min(length, text.size() - at);
        if (auto fed = encoder.feed(text.substr(at, n)); !fed) return std::unexpected(fed.error());
        at += n;
    }
    // This chunk is empty when the cuts already covered the text, and the encoder must accept
    // that.
    if (auto fed = encoder.feed(text.substr(at)); !fed) return std::unexpected(fed.error());
    // A CR at the very end or text still waiting to be encoded comes out only here, so leaving out
    // this call would lose bytes.
    if (auto done = encoder.finish(); !done) return std::unexpected(done.error());
    return out;
}

TEST(SaveEncoding, LineBreaksBecomeTheDocumentsLineEnding) {
    struct Case {
        TextEncoding encoding;
        LineEnding line_ending;
        std::string expected;
    };
    // Holds four breaks: CR LF, a lone CR, a lone LF, and a CR at the end that nothing follows.
    // The UTF-16 results contain zero bytes and so need an explicit length: 8 characters make 16
    // bytes, or 18 with the byte order mark.
    const std::string text = "a\r\nb\rc\nd\r";
    for (const auto& c : std::vector<Case>{
             {TextEncoding::utf8, LineEnding::lf, "a\nb\nc\nd\n"},
             {TextEncoding::utf8, LineEnding::cr_lf, "a\r\nb\r\nc\r\nd\r\n"},
             {TextEncoding::utf8_bom, LineEnding::cr,
              "\xEF\xBB\xBF"
              "a\rb\rc\rd\r"},
             {TextEncoding::windows1252, LineEnding::cr_lf, "a\r\nb\r\nc\r\nd\r\n"},
             {TextEncoding::utf16_le, LineEnding::lf,
              std::string("\xFF\xFE"
                          "a\0\n\0b\0\n\0c\0\n\0d\0\n\0",
                          18)},
             {TextEncoding::utf16_be_bomless, LineEnding::cr, std::string("\0a\0\r\0b\0\r\0c\0\r\0d\0\r", 16)},
         }) {
        // Whole, and cut between every CR and its LF.
        for (const auto& cuts : {std::vector<std::size_t>{}, std::vector<std::size_t>{2, 1, 2, 1, 1}}) {
            // The cuts 2, 1, 2, 1, 1 give "a\r", "\n", "b\r", "c", "\n" and the rest "d\r". A CR
            // at the end of a chunk must wait for the next one: the first is followed by its LF
            // and makes one break with it, the second by "c" and stands alone.
            const auto out = encode_in_chunks(text, c.encoding, c.line_ending, cuts);
            ASSERT_TRUE(out) << out.error().message();
            EXPECT_EQ(out->bytes, c.expected) << encoding_serialized_name(c.encoding);
        }
    }
}

// The mark does not depend on any text being fed, so an empty document in an encoding with a mark
// still gets it, and the others give an empty file.
TEST(SaveEncoding, EmptyTextIsTheByteOrderMarkAlone) {
    EXPECT_EQ(encode_text_as_saved("", TextEncoding::utf16_le, LineEnding::lf), "\xFF\xFE");
    EXPECT_EQ(encode_text_as_saved("", TextEncoding::utf16_le_bomless, LineEnding::lf), "");
    EXPECT_EQ(encode_text_as_saved("", TextEncoding::utf8_bom, LineEnding::lf), "\xEF\xBB\xBF");
    EXPECT_EQ(encode_text_as_saved("", TextEncoding::gb18030, LineEnding::cr_lf), "");
}

TEST(SaveEncoding, LegacyEncodingsUseTheirSharedMappings) {
    EXPECT_EQ(encode_text_as_saved("\u011E", TextEncoding::iso8859_9, LineEnding::lf), "\xD0");
    EXPECT_EQ(encode_text_as_saved("가", TextEncoding::euc_kr, LineEnding::lf),
              encode_text_as_saved("가", TextEncoding::windows949, LineEnding::lf));
    EXPECT_EQ(encode_text_as_saved("\u0E01", TextEncoding::tis620, LineEnding::lf), "\xA1");
}

TEST(SaveEncoding, UnrepresentableCharacterStopsTheSave) {
    std::size_t writes = 0;
    SaveEncoder encoder(TextEncoding::iso8859_1, LineEnding::lf,
                        [&](std::string_view) -> std::expected<void, DocumentError> {
                            ++writes;
                            return {};
                        });
    // Succeeds although the euro sign has no place in ISO 8859-1: the short text is only held back
    // here, and the conversion in finish finds the character.
    ASSERT_TRUE(encoder.feed("price: 5 \u20AC"));
    const auto done = encoder.finish();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "the document contains characters that cannot be represented as ISO 8859-1");
    // Even the part before the euro sign is not written, because the held text is converted as a
    // whole before the sink sees anything.
    EXPECT_EQ(writes, 0u);
}

TEST(SaveEncoding, SinkFailureIsReturned) {
    SaveEncoder encoder(TextEncoding::utf8, LineEnding::lf, [](std::string_view) -> std::expected<void, DocumentError> {
        return std::unexpected(DocumentError::io("No space left on device"));
    });
    // UTF-8 needs no conversion and reaches the sink during feed, so the sink's error comes back
    // here and not from finish.
    const auto fed = encoder.feed("text");
    ASSERT_FALSE(fed);
    EXPECT_EQ(fed.error().message(), "could not read or write the file: No space left on device");
}

// A large text goes out in slices; the bytes are those of a conversion in one piece, wherever the
// chunks and the slices fall (also between a CR and its LF, and inside a character).
TEST(SaveEncoding, SlicedOutputEqualsOnePieceConversion) {
    std::string text;
    while (text.size() < 200 * 1024) text += "Ligne \u00E9t\u00E9 \u20AC numéro\r\nlone cr\rlf\n";
    // Put a CR right before the first slice boundary so that its LF follows in the next slice.
    text.insert(save_staging_bytes - 1, "\r\n");
    const testing::RandomRun run(1);
    std::mt19937_64 random(run.seed);
    struct Case {
        TextEncoding encoding;
        LineEnding line_ending;
    };
    for (const auto& c : {Case{TextEncoding::windows1252, LineEnding::cr_lf}, Case{TextEncoding::utf8, LineEnding::lf},
                          Case{TextEncoding::utf16_be, LineEnding::cr}, Case{TextEncoding::gb18030, LineEnding::lf}}) {
        // Builds the expected text with a simple loop that sees the whole text at once and so has
        // no chunk borders to handle.
        std::string normalized;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Steps from the CR onto its LF, so that the test below sees the pair as one break and
            // adds a single line ending.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (text[i] == '\r' || text[i] == '\n')
                normalized += line_ending_text(c.line_ending);
            else
                normalized += text[i];
        }
        const auto one_piece = encode_with_encoding(normalized, c.encoding);
        ASSERT_TRUE(one_piece);
        // The plain conversion gives no byte order mark, so it is put in front; for an encoding
        // without one it is empty.
        const std::string expected = std::string(byte_order_mark(c.encoding)) + *one_piece;

        std::vector<std::vector<std::size_t>> chunkings = {{}};  // one piece, then random cuts
        for (int i = 0; i < run.iterations; ++i) {
            std::vector<std::size_t>& cuts = chunkings.emplace_back();
            // The last cut may reach past the end of the text, which encode_in_chunks allows for.
            // Cuts are at least 1 long, so the loop ends.
            for (std::size_t total = 0; total < text.size();) {
                cuts.push_back(std::uniform_int_distribution<std::size_t>(1, 5000)(random));
                total += cuts.back();
            }
        }
        for (const auto& chunking : chunkings) {
            const auto out = encode_in_chunks(text, c.encoding, c.line_ending, chunking);
            ASSERT_TRUE(out) << out.error().message();
            // Compared as a bool so that a failure does not print two texts of 200 KB.
            EXPECT_TRUE(out->bytes == expected) << encoding_serialized_name(c.encoding);
            // UTF-8 is left out because it is passed on as it is fed. For the others, several
            // writes prove that the text was really sliced, without which the comparison above
            // would say little.
            if (c.encoding != TextEncoding::utf8) {
                EXPECT_GE(out->writes, 4u);
            }
        }
    }
}

// ISO-2022-JP switches character sets with escape sequences, so the current set must carry over
// from slice to slice. Starting afresh at a slice would add or lose escapes, and the bytes would
// differ from the conversion in one piece. The text has only LF breaks and is saved with LF, so it
// can be compared without normalizing.
TEST(SaveEncoding, StatefulEncodingDecodesBackAcrossSlices) {
    std::string text;
    while (text.size() < 150 * 1024) text += "日本語のテキスト and ASCII ｱｲｳ ¥\n";
    const auto bytes = encode_text_as_saved(text, TextEncoding::iso2022_jp, LineEnding::lf);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(*bytes == encode_with_encoding(text, TextEncoding::iso2022_jp));
    EXPECT_TRUE(decode_with_encoding(*bytes, TextEncoding::iso2022_jp) == text);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

using testing::ScratchDir;

TEST(EncodeForSave, WritesTheRopeToDiskAndReplacesTheFile) {
    ScratchDir scratch;
    const auto path = scratch.write("doc.txt", "old contents");
    const Rope text("one\ntwo\r\nthree\r", 4);
    ASSERT_TRUE(encode_for_save(path, text, TextEncoding::utf16_le, LineEnding::cr_lf));
    // The three breaks all become CR LF, which makes 3 + 2 + 3 + 2 + 5 + 2 = 17 characters, so 34
    // bytes plus 2 for the mark.
    EXPECT_EQ(testing::read_file_bytes(path),
              std::string("\xFF\xFEo\0n\0e\0\r\0\n\0t\0w\0o\0\r\0\n\0t\0h\0r\0e\0e\0\r\0\n\0", 36));
    ASSERT_TRUE(encode_for_save(path, Rope("a\r\nb"), TextEncoding::utf8, LineEnding::lf));
    // Three bytes replace 36, so nothing of the longer contents may remain behind them.
    EXPECT_EQ(testing::read_file_bytes(path), "a\nb");
    // Only the document itself is in the folder: a finished save leaves no temporary file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);
}

TEST(EncodeForSave, FailureLeavesTheFileAsItWasAndNoTemporaryFile) {
    ScratchDir scratch;
    const auto path = scratch.write("latin1.txt", "before");
    const auto saved = encode_for_save(path, Rope("price: 5 \u20AC"), TextEncoding::iso8859_1, LineEnding::lf);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "the document contains characters that cannot be represented as ISO 8859-1");
    EXPECT_EQ(testing::read_file_bytes(path), "before");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);

    const auto missing_folder =
        encode_text_for_save(scratch / "no-such-folder" / "x.txt", "x", TextEncoding::utf8, LineEnding::lf);
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().kind, DocumentError::Kind::io);
    // Only the start is compared, since the rest is the system's own text.
    EXPECT_TRUE(missing_folder.error().message().starts_with("could not read or write the file: "));

    // Joining with an empty name leaves a path that ends in a separator and has no file name,
    // which is refused as a directory.
    const auto no_name = encode_text_for_save(scratch.path() / "", "x", TextEncoding::utf8, LineEnding::lf);
    ASSERT_FALSE(no_name);
    EXPECT_EQ(no_name.error().message(), "could not read or write the file: path is a directory");
}

}  // namespace
}  // namespace quillmark
