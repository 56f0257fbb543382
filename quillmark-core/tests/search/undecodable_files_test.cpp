// Binary and undecodable files in Find and Replace in Files: judged without the statistical guess
// where no guess could change the outcome, with the outcome and warning text that detection by
// every step gives.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmark/search/file_replace.hpp"
#include "quillmark/search/file_search.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "quillmark/text/text_codecs.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Bytes that look like compressed data: every byte value, in no order.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

std::string latin1_text(std::size_t size) {
    const std::string line = *encode_with_encoding("Le c\xC5\x93ur d\xC3\xA9\xC3\xA7u, l'\xC3\xA2me na\xC3\xAFve.\n",
                                                   TextEncoding::windows1252);
    std::string out;
    while (out.size() < size) out += line;
    return out;
}

// What detection gives through its steps after UTF-8 (the ISO-2022-JP, GB18030 and statistical
// steps), made from their public parts: the error message, or nothing when a step decodes.
std::optional<std::string> stepwise_failure(std::string_view bytes) {
    const std::string_view sample = bytes.substr(0, std::min(bytes.size(), detection_sample_bytes));
    std::size_t non_ascii = 0;
    for (const char c : sample) non_ascii += (c & 0x80) != 0 ? 1 : 0;
    const auto guess = guess_encoding_statistically(sample);
    const auto passes = [&](TextEncoding encoding) {
        const auto text = decode_sample_strictly(sample, encoding);
        return text && looks_like_text(*text);
    };
    if (bytes.find('\x1B') != std::string_view::npos && guess == TextEncoding::iso2022_jp &&
        passes(TextEncoding::iso2022_jp)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i + 3 < sample.size(); ++i) {
        const auto lead = [&](std::size_t k) {
            return static_cast<unsigned char>(sample[k]) >= 0x81 && static_cast<unsigned char>(sample[k]) <= 0xFE;
        };
        const auto digit = [&](std::size_t k) { return sample[k] >= '0' && sample[k] <= '9'; };
        if (lead(i) && digit(i + 1) && lead(i + 2) && digit(i + 3)) {
            if (passes(TextEncoding::gb18030)) return std::nullopt;
            break;
        }
    }
    const auto message = [&](std::string_view candidate) {
        return DocumentError::detection_inconclusive(
                   std::string(candidate) + " had insufficient safe evidence in a bounded " +
                   std::to_string(sample.size()) + "-byte sample (" + std::to_string(non_ascii) + " non-ASCII byte(s))")
            .message();
    };
    if (!guess) return message("no supported candidate");
    const auto text = decode_sample_strictly(sample, *guess);
    std::size_t wide = 0;
    if (text) {
        for (const char c : *text) wide += (static_cast<unsigned char>(c) & 0xC0) == 0xC0 ? 1 : 0;
    }
    if (!text || bytes.size() < 16 || non_ascii < 6 || wide < 4 || !looks_like_text(*text)) {
        return message(encoding_display_name(*guess));
    }
    return std::nullopt;
}

struct CorpusFile {
    const char* name;
    std::string bytes;
};

std::vector<CorpusFile> corpus() {
    std::string png = "\x89PNG\r\n\x1A\n" + std::string("\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 21);
    png += noise(3000, 7);
    std::string gzip = std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10) + noise(20'000, 3);
    std::string utf16_le_bom = "\xFF\xFE" + *encode_with_encoding("caf\xC3\xA9 needle\n", TextEncoding::utf16_le);
    std::string utf32_le_bom = std::string("\xFF\xFE\0\0n\0\0\0e\0\0\0e\0\0\0", 16);
    std::string utf32_be = std::string("\0\0\0n\0\0\0\xE9\0\0\0e\0\0\0d", 16);
    std::string late_nul = latin1_text(100'000);
    late_nul[90'000] = '\0';
    std::string early_sparse_nul = latin1_text(30'000);
    early_sparse_nul[100] = '\0';
    // Larger than the sample, so a run reads only its first part.
    std::string large_binary = noise(4'000, 11) + std::string(600'000, '\0');
    // Just enough control bytes, and one fewer, for a 20,000-byte sample (200 + 4 are needed).
    std::string at_threshold = latin1_text(20'000), below_threshold = latin1_text(20'000);
    for (std::size_t k = 0; k < 204; ++k) at_threshold[50 + 90 * k] = '\x01';
    for (std::size_t k = 0; k < 203; ++k) below_threshold[50 + 90 * k] = '\x01';
    // Text with too few non-ASCII bytes for any guess (five, and the six a guess may rest on), and
    // with five where ESC or the GB18030 four-byte pattern leaves the outcome to the later steps.
    std::string ascii(3'000, 'a');
    for (std::size_t k = 60; k < ascii.size(); k += 61) ascii[k] = '\n';
    std::string few_non_ascii = ascii, six_non_ascii = ascii, few_with_escape = ascii, few_with_gb18030 = ascii;
    for (std::size_t k = 0; k < 5; ++k) few_non_ascii[100 + 400 * k] = few_with_escape[100 + 400 * k] = '\xE9';
    for (std::size_t k = 0; k < 6; ++k) six_non_ascii[100 + 400 * k] = '\xE9';
    few_with_escape[2'500] = '\x1B';
    few_with_gb18030.replace(100, 5, "\x81\x30\x81\x30\xE9");
    return {
        {"image.png", png},
        {"archive.gz", gzip},
        {"utf16-bom.txt", utf16_le_bom},
        {"utf16-lanes.txt", *encode_with_encoding("plain needle text\n", TextEncoding::utf16_le_bomless)},
        {"utf32-bom.txt", utf32_le_bom},
        {"utf32-be.txt", utf32_be},
        {"latin1-late-nul.txt", late_nul},
        {"latin1-early-nul.txt", early_sparse_nul},
        {"large.bin", large_binary},
        {"controls-at-threshold.txt", at_threshold},
        {"controls-below-threshold.txt", below_threshold},
        {"utf8-with-nul.txt", std::string("needle\0here\n", 12)},
        {"empty.txt", ""},
        {"latin1-few.txt", few_non_ascii},
        {"latin1-six.txt", six_non_ascii},
        {"latin1-few-escape.txt", few_with_escape},
        {"gb18030-few.txt", few_with_gb18030},
        {"latin1-tiny.txt", "caf\xE9 cr\xE8me"},
    };
}

// The message of each file's warning, or nothing for a file that decodes.
std::map<std::string, std::optional<std::string>> expected_outcomes(const std::vector<CorpusFile>& files) {
    std::map<std::string, std::optional<std::string>> out;
    for (const auto& file : files) {
        const auto decoded = decode_detecting_encoding(file.bytes);
        out[file.name] = decoded ? std::nullopt : std::optional<std::string>(decoded.error().message());
    }
    return out;
}

TEST(UndecodableFiles, DetectionGivesTheOutcomeOfEveryStep) {
    for (const auto& file : corpus()) {
        const auto decoded = decode_detecting_encoding(file.bytes);
        const bool certain = detection_fails_certainly(file.bytes, file.bytes.size());
        if (certain) {
            EXPECT_FALSE(decoded) << file.name;
        }
        // Files that reach the later steps: neither a byte-order mark, byte lanes nor UTF-8.
        const bool late_steps = !file.bytes.starts_with("\xFF\xFE") && first_invalid_utf8(file.bytes) &&
                                std::string_view(file.name).find("lanes") == std::string_view::npos;
        if (late_steps) {
            const auto reference = stepwise_failure(file.bytes);
            EXPECT_EQ(decoded ? std::nullopt : std::optional<std::string>(decoded.error().message()), reference)
                << file.name;
        }
        if (certain && !decoded) {
            EXPECT_EQ(certain_detection_failure(file.bytes).message(), decoded.error().message());
        }
    }
    const auto files = corpus();
    const auto outcome = [&](const char* name) {
        for (const auto& file : files) {
            if (std::string_view(file.name) == name) return detection_fails_certainly(file.bytes, file.bytes.size());
        }
        return false;
    };
    EXPECT_TRUE(outcome("image.png"));
    EXPECT_TRUE(outcome("archive.gz"));
    EXPECT_TRUE(outcome("large.bin"));
    EXPECT_TRUE(outcome("controls-at-threshold.txt"));
    EXPECT_FALSE(outcome("controls-below-threshold.txt"));
    EXPECT_FALSE(outcome("latin1-late-nul.txt"));
    EXPECT_FALSE(outcome("utf16-bom.txt"));
    EXPECT_FALSE(outcome("utf16-lanes.txt"));
    EXPECT_FALSE(outcome("utf8-with-nul.txt"));
    EXPECT_FALSE(outcome("empty.txt"));
    EXPECT_TRUE(outcome("latin1-few.txt"));
    EXPECT_TRUE(outcome("latin1-tiny.txt"));
    EXPECT_FALSE(outcome("latin1-six.txt"));
    EXPECT_FALSE(outcome("latin1-few-escape.txt"));
    EXPECT_FALSE(outcome("gb18030-few.txt"));
    // A head that ends inside a sequence does not prove the file is not UTF-8.
    const std::string cut = std::string(8'190, '\0') + "\xE2\x98";
    EXPECT_FALSE(detection_fails_certainly(cut, 20'000));
    EXPECT_TRUE(detection_fails_certainly(cut + "\xFF\xFF", 20'000));
}

// Find and Replace in Files count the same files undecodable, with the same warnings, as
// decoding each file whole does, also for the files read only in part.
TEST(UndecodableFiles, FileRunsGiveTheWholeFileOutcome) {
    ScratchDir dir;
    const auto files = corpus();
    for (const auto& file : files) dir.write(file.name, file.bytes);
    const auto expected = expected_outcomes(files);
    std::size_t undecodable = 0;
    for (const auto& [name, message] : expected) undecodable += message ? 1 : 0;
    ASSERT_GE(undecodable, 5u);

    const auto query = compile_search_query("needle", SearchMode::normal, {}).value().value();
    std::atomic<bool> cancel{false};
    // Binary files are decoded like any other when the binary test is off.
    const auto request =
        new_file_search_request(dir.path(), "", true, FileSearchPreferences{.skip_binary_files = false});
    const auto found = find_in_files(request, query, cancel, {}).value();
    const auto replaced = replace_in_files(request, query, "pin", cancel, {}).value();
    for (const FileRunTally* tally : {&found.tally, &replaced.tally}) {
        EXPECT_EQ(tally->skips.undecodable_files, undecodable);
        ASSERT_EQ(tally->warnings.size(), undecodable);
        for (const auto& warning : tally->warnings) {
            const auto& message = expected.at(warning.path.filename().string());
            ASSERT_TRUE(message) << warning.path;
            EXPECT_EQ(warning.message, *message) << warning.path;
        }
    }
    std::set<std::string> hit_files;
    for (const auto& hit : found.hits) hit_files.insert(hit.path.filename().string());
    EXPECT_EQ(hit_files, (std::set<std::string>{"utf16-bom.txt", "utf16-lanes.txt", "utf8-with-nul.txt"}));
}

// Past the hundred warnings a run keeps, undecodable files are still counted the same.
TEST(UndecodableFiles, CountsPastTheKeptWarnings) {
    ScratchDir dir;
    std::map<std::string, std::string> messages;
    for (std::uint32_t i = 0; i < file_search_max_warnings + 6; ++i) {
        const std::string name = "blob" + std::to_string(i) + ".bin";
        const std::string bytes = i < 3 ? noise(2'000, i) + std::string(300'000, '\0') : noise(1'500 + i, i);
        dir.write(name, bytes);
        messages[name] = decode_detecting_encoding(bytes).error().message();
    }
    const auto query = compile_search_query("needle", SearchMode::normal, {}).value().value();
    std::atomic<bool> cancel{false};
    const auto request =
        new_file_search_request(dir.path(), "", true, FileSearchPreferences{.skip_binary_files = false});
    const auto found = find_in_files(request, query, cancel, {}).value();
    EXPECT_EQ(found.tally.skips.undecodable_files, file_search_max_warnings + 6);
    ASSERT_EQ(found.tally.warnings.size(), file_search_max_warnings);
    for (const auto& warning : found.tally.warnings) {
        EXPECT_EQ(warning.message, messages.at(warning.path.filename().string())) << warning.path;
    }
}

}  // namespace
}  // namespace quillmark
