// Digests of document text and of files, checked against the system's md5sum, sha1sum, sha256sum
// and sha512sum over the same bytes; ranges of a rope cut into small chunks; the selection's
// refusals; files that cannot be hashed (missing, a FIFO, a folder) and the 256-file limit.
#include "quillmark/editing/hashes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// The switch has no default, and sha512 leaves it by break, so the function ends in a return on
// every path.
std::string_view tool_of(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::md5:
            return "md5sum";
        case HashAlgorithm::sha1:
            return "sha1sum";
        case HashAlgorithm::sha256:
            return "sha256sum";
        case HashAlgorithm::sha512:
            break;
    }
    return "sha512sum";
}

// What the system's tool says of the file.
std::string reference_digest(HashAlgorithm algorithm, const ScratchDir& dir, const std::filesystem::path& file) {
    const auto run = testing::run_inspect(tool_of(algorithm), dir, {file.string()});
    // EXPECT rather than ASSERT, because an ASSERT macro can only be used in a function that
    // returns void.
    EXPECT_EQ(run.status, 0) << run.err;
    // The tools print the digest, then spaces and the path, so the digest is what comes before the
    // first space.
    return run.out.substr(0, run.out.find(' '));
}

TEST(HashesTest, TextRangesMatchTheSystemTools) {
    ScratchDir dir;
    std::string long_text;
    // The letters outside ASCII take 2 or 3 bytes each, so chunk seams and range ends meet text
    // whose byte and character counts differ.
    for (int i = 0; i < 500; ++i) long_text += "line " + std::to_string(i) + " caf\u00e9 \u2014 \u65e5\u672c\n";
    struct Case {
        std::string text;
        std::size_t start;
        std::size_t end;
    };
    // Offsets are bytes. In "x café y", 2..7 is "café", 5 bytes long because é takes two. In the
    // long text, 13 is where the first dash starts, and the last 7 bytes are the two 3-byte
    // characters and the line feed, so both ends fall between characters. The range 1..1 hashes no
    // bytes and still has to give a digest.
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 0, 3},
        {"abc", 1, 1},
        {"x caf\u00e9 y", 2, 7},
        {long_text, 0, long_text.size()},
        {long_text, 13, long_text.size() - 7},
    };
    for (const Case& c : cases) {
        // The file holds only the bytes of the range, so one reference digest serves the rope, the
        // flat text and the file.
        const auto file = dir.write("range.txt", std::string_view(c.text).substr(c.start, c.end - c.start));
        // Small chunks put many seams inside the range.
        const Rope rope(c.text, 16);
        for (const HashAlgorithm algorithm : hash_algorithms) {
            const std::string expected = reference_digest(algorithm, dir, file);
            EXPECT_EQ(hash_text_range(algorithm, TextSource(rope), c.start, c.end), expected)
                << hash_algorithm_name(algorithm) << " " << c.start << ".." << c.end;
            EXPECT_EQ(hash_text_range(algorithm, TextSource(std::string_view(c.text)), c.start, c.end), expected);
            EXPECT_EQ(hash_file_line(algorithm, file), expected + "  " + file.string());
        }
    }
    // A fixed digest that does not depend on the installed tools.
    EXPECT_EQ(hash_text_range(HashAlgorithm::sha256, TextSource("abc"), 0, 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HashesTest, RefusedRangesAndSelections) {
    const std::string text = "a\u00e9b";  // "é" is bytes 1..3
    const TextSource source(text);
    // In turn: start after end, end past the 4 bytes of text, end inside é, and start inside é.
    for (const auto& [start, end] : {std::pair<std::size_t, std::size_t>{2, 1}, {0, 5}, {0, 2}, {2, 4}}) {
        EXPECT_EQ(hash_text_range(HashAlgorithm::md5, source, start, end), std::nullopt) << start << ".." << end;
    }
    struct Case {
        Selection selection;
        std::expected<std::pair<std::size_t, std::size_t>, std::string> expected;
    };
    // The last row selects backwards, from 4 to 1, and must come out in rising order as 1..4. The
    // two refusals for an invalid selection cover an end inside é and an end past the text.
    const Case cases[] = {
        {Selection{{{0, 1}, {2, 3}}, 0}, std::unexpected("Select one text range to hash")},
        {single_region(2, 2), std::unexpected("Select text to hash")},
        {single_region(0, 2), std::unexpected("The selection is invalid")},
        {single_region(0, 9), std::unexpected("The selection is invalid")},
        {single_region(4, 1), std::pair<std::size_t, std::size_t>{1, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(selection_hash_range(source, c.selection), c.expected);
    EXPECT_EQ(copied_hash_text(HashAlgorithm::sha1, 12), "Copied SHA-1 hash of 12 selected UTF-8 bytes");
    EXPECT_EQ(document_hash_title(HashAlgorithm::sha256, "notes.txt"),
              "SHA-256 \u00b7 Current document \u00b7 notes.txt");
    EXPECT_EQ(generated_hashes_text(1), "Generated 1 hash result");
    // 257 is the line count of a run over the limit: 256 digests and the closing note.
    EXPECT_EQ(generated_hashes_text(257), "Generated 257 hash results");
}

TEST(HashesTest, FilesThatCannotBeHashedGetErrorLinesAndTheOthersStillDigest) {
    ScratchDir dir;
    const auto good = dir.write("good.txt", "hello\r\n");
    const auto fifo = dir / "pipe";
    // Opening a FIFO for reading normally waits for a writer, and this one has none, so the test
    // would hang if the file type were not checked first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::filesystem::path> paths = {dir / "missing.txt", fifo, dir.path(), good};
    const GeneratedHashes result = hash_files(HashAlgorithm::md5, paths);
    EXPECT_EQ(result.title, "MD5 \u00b7 4 files");
    // Lines keep the order of the paths, and the title counts the failed ones too.
    const std::vector<std::string> expected = {
        "ERROR  " + (dir / "missing.txt").string() + "  No such file or directory",
        "ERROR  " + fifo.string() + "  not a regular file",
        "ERROR  " + dir.path().string() + "  not a regular file",
        reference_digest(HashAlgorithm::md5, dir, good) + "  " + good.string(),
    };
    EXPECT_EQ(result.lines, expected);
}

TEST(HashesTest, AtMost256FilesAreHashedAndTheRestIsNoted) {
    ScratchDir dir;
    const auto file = dir.write("one.txt", "abc");
    // The same path 300 times: repeats are not merged, and each one counts towards the limit.
    const std::vector<std::filesystem::path> paths(300, file);
    const GeneratedHashes result = hash_files(HashAlgorithm::sha1, paths);
    EXPECT_EQ(result.title, "SHA-1 \u00b7 256 files");
    // ASSERT, because the next checks read index 255 and the last element.
    ASSERT_EQ(result.lines.size(), 257u);
    EXPECT_EQ(result.lines[255], "a9993e364706816aba3e25717850c26c9cd0d89d  " + file.string());
    EXPECT_EQ(result.lines.back(), "Only the first 256 of 300 selected files were hashed.");

    std::stop_source stop;
    stop.request_stop();
    // A stop requested before the call cuts the 257 lines down to one.
    EXPECT_TRUE(hash_files(HashAlgorithm::sha1, paths, stop.get_token()).lines.size() == 1u);
}

}  // namespace
}  // namespace quillmark
