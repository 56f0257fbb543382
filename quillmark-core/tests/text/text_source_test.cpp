/*
 * Checks the reading helpers over TextSource, which presents a plain string and a chunked Rope
 * through one interface. for_each_form runs the same expectations on the string and on ropes with
 * several chunk sizes, so a helper that mishandles a seam fails while the string form passes. Most
 * tests share one 11-byte text with characters of one to four bytes, and their tables list byte
 * offsets into it. A random test then compares rope and string directly, with the string as the
 * reference.
 */
#include "quillmark/text/text_source.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_random.hpp"

namespace quillmark {
namespace {

// Runs a check over the text as one string and as ropes whose chunk seams fall everywhere.
void for_each_form(const std::string& text, const std::function<void(const TextSource&)>& check) {
    {
        // The inner block ends this trace before the ropes are tried, so a failure names only the
        // form that caused it.
        SCOPED_TRACE("string");
        check(TextSource(text));
    }
    // With chunks of one byte, every multi-byte character is split across seams; sizes 2 and 3
    // move the seams to other places. 1024 is longer than the texts used here.
    for (const std::size_t chunk : {1u, 2u, 3u, 1024u}) {
        SCOPED_TRACE(::testing::Message() << "rope with chunks of " << chunk);
        // The rope and the source are temporaries that live until the check returns, so a check
        // must not keep views into them.
        check(TextSource(Rope(text, chunk)));
    }
}

// a, é (2 bytes), € (3 bytes), 𝄞 (4 bytes), LF: offsets 0, 1, 3, 6, 10, end 11.
const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\n";

TEST(TextSource, CharAtAndCharBefore) {
    struct Case {
        std::size_t pos;
        std::optional<char32_t> at;
        std::optional<char32_t> before;
    };
    // An offset inside a character, such as 2 in the middle of é, gives U+FFFD in both directions.
    // At the end, 11, there is nothing to read but the LF still comes before it. Offset 40 behaves
    // like the end and does not fail.
    const std::vector<Case> cases = {
        {0, U'a', std::nullopt},   {1, U'\u00E9', U'a'},          {2, U'\uFFFD', U'\uFFFD'}, {3, U'\u20AC', U'\u00E9'},
        {5, U'\uFFFD', U'\uFFFD'}, {6, U'\U0001D11E', U'\u20AC'}, {9, U'\uFFFD', U'\uFFFD'}, {10, U'\n', U'\U0001D11E'},
        {11, std::nullopt, U'\n'}, {40, std::nullopt, U'\n'},
    };
    for_each_form(mixed, [&](const TextSource& text) {
        for (const auto& c : cases) {
            EXPECT_EQ(char_at(text, c.pos), c.at) << "at " << c.pos;
            EXPECT_EQ(char_before(text, c.pos), c.before) << "before " << c.pos;
        }
    });
    // Ill-formed bytes read as U+FFFD; a truncated sequence at the end too.
    for_each_form("x\xFF\xE2\x82", [](const TextSource& text) {
        EXPECT_EQ(char_at(text, 1), U'\uFFFD');
        EXPECT_EQ(char_before(text, 2), U'\uFFFD');
        EXPECT_EQ(char_at(text, 2), U'\uFFFD');
        // The cut-off sequence E2 82 occupies offsets 2 and 3, so reading back from the end at 4
        // meets it and must give the replacement character too.
        EXPECT_EQ(char_before(text, 4), U'\uFFFD');
        // The bad byte that follows has no effect on the good character before it.
        EXPECT_EQ(char_before(text, 1), U'x');
    });
    for_each_form("", [](const TextSource& text) {
        EXPECT_EQ(char_at(text, 0), std::nullopt);
        EXPECT_EQ(char_before(text, 0), std::nullopt);
    });
}

TEST(TextSource, CharBoundaries) {
    // Each pair is an offset and the start of the character holding it: 9 is inside the four-byte
    // character that starts at 6. Offsets past the end go down to the length, as 500 does to 11.
    const std::vector<std::pair<std::size_t, std::size_t>> floors = {
        {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {9, 6}, {10, 10}, {11, 11}, {500, 11},
    };
    for_each_form(mixed, [&](const TextSource& text) {
        for (const auto& [offset, floor] : floors) {
            EXPECT_EQ(floor_char_boundary(text, offset), floor) << offset;
            // A boundary is an offset that is its own floor. The end, 11, is therefore one, and
            // 500 is not.
            EXPECT_EQ(is_char_boundary(text, offset), offset == floor) << offset;
        }
    });
    for_each_form("", [](const TextSource& text) { EXPECT_EQ(floor_char_boundary(text, 3), 0u); });
}

// A cursor reads bytes, characters and ranges as the text holds them, in any order of positions;
// a range within one chunk is a view of it, one across a seam a copy.
TEST(TextSource, CursorReadsAcrossChunkSeams) {
    for_each_form(mixed, [](const TextSource& text) {
        // One cursor serves all the reads below, so a chunk remembered from an earlier position
        // and wrongly reused would show.
        TextCursor cursor(text);
        // Jumps back and forth rather than forwards only; 9, 2 and 5 lie inside characters.
        const std::vector<std::size_t> order = {10, 0, 6, 3, 1, 9, 2, 5};
        for (const std::size_t pos : order) {
            EXPECT_EQ(cursor.byte_at(pos), mixed[pos]) << pos;
            // The decoder for flat strings supplies the expected value and length, also for
            // positions inside a character.
            const Utf8Scalar expected = decode_utf8_at(mixed, pos);
            const Utf8Scalar decoded = cursor.char_at(pos);
            EXPECT_EQ(decoded.value, expected.value) << pos;
            EXPECT_EQ(decoded.length, expected.length) << pos;
            const RopeChunk chunk = cursor.chunk_at(pos);
            // The chunk need not begin at the requested position. Its own offset says where its
            // text belongs.
            EXPECT_EQ(chunk.text, mixed.substr(chunk.offset, chunk.text.size())) << pos;
            EXPECT_LE(chunk.offset, pos);
        }
        for (std::size_t start = 0; start <= mixed.size(); ++start) {
            // The end runs two bytes past the text, where the range must be cut short as substr
            // does. The start stops at the length, because substr throws beyond it.
            for (std::size_t end = start; end <= mixed.size() + 2; ++end) {
                std::string copy;
                const std::string_view range = cursor.range(start, end, copy);
                EXPECT_EQ(range, mixed.substr(start, end - start)) << start << ".." << end;
                // When bytes were copied, the returned view must point into that copy, so it is
                // valid only as long as the caller keeps the copy unchanged.
                if (!copy.empty()) {
                    EXPECT_EQ(range.data(), copy.data());
                }
            }
        }
        // At the very end there is no byte left, and the answer is an empty chunk.
        EXPECT_TRUE(cursor.chunk_at(mixed.size()).text.empty());
    });
    const std::string flat = "one piece";
    const TextSource source(flat);
    TextCursor cursor(source);
    std::string copy;
    // Equal addresses show that a source over a string reads the string's own memory. The string
    // must therefore outlive the source, the cursor and the view.
    EXPECT_EQ(cursor.range(4, 9, copy).data(), flat.data() + 4);
    EXPECT_TRUE(copy.empty());
}

TEST(TextSource, RangeChecks) {
    struct Case {
        std::size_t start;
        std::size_t end;
        std::string expected;
        bool equals;
    };
    const std::vector<Case> cases = {
        {0, 0, "", true},
        {0, 3, "a\xC3\xA9", true},
        {1, 6, "\xC3\xA9\xE2\x82\xAC", true},
        {6, 11, "\xF0\x9D\x84\x9E\n", true},
        {11, 11, "", true},
        {0, 3, "a\xC3\xAA", false},             // one byte differs
        {0, 3, "a\xC3", false},                 // length differs from the range
        {0, 2, "a\xC3", false},                 // end inside a character
        {2, 3, "\xA9", false},                  // start inside a character
        {6, 12, "\xF0\x9D\x84\x9E\nx", false},  // past the end
        {3, 1, "", false},                      // reversed
    };
    for_each_form(mixed, [&](const TextSource& text) {
        for (const auto& c : cases) {
            // Offsets that are reversed, past the end or inside a character give a plain false, so
            // callers can pass outdated ranges without checking them first.
            EXPECT_EQ(rope_range_equals(text, c.start, c.end, c.expected), c.equals) << c.start << ".." << c.end;
        }
        std::vector<ExpectedRange> ranges;
        // With no ranges to check, the answer is true.
        EXPECT_TRUE(all_ranges_still_match(text, ranges));
        for (const auto& c : cases) {
            if (c.equals) ranges.push_back({c.start, c.end, c.expected});
        }
        EXPECT_TRUE(all_ranges_still_match(text, ranges));
        // The text starts with "a", so this one range is wrong, and it must outweigh all the
        // matching ones before it.
        ranges.push_back({0, 1, "b"});
        EXPECT_FALSE(all_ranges_still_match(text, ranges));
    });
}

TEST(TextSource, RangeCharCount) {
    for_each_form(mixed, [](const TextSource& text) {
        EXPECT_EQ(range_char_count(text, 0, 11), 5u);
        // The order of the two ends does not matter: 11 to 0 counts the same five characters as 0
        // to 11.
        EXPECT_EQ(range_char_count(text, 11, 0), 5u);
        EXPECT_EQ(range_char_count(text, 1, 6), 2u);
        EXPECT_EQ(range_char_count(text, 3, 3), 0u);
        // An unusable range gives 0, the same as an empty one, so the count alone does not tell
        // the two apart.
        EXPECT_EQ(range_char_count(text, 0, 2), 0u);   // end inside a character
        EXPECT_EQ(range_char_count(text, 0, 12), 0u);  // past the end
    });
}

TEST(TextSource, NextLineBreak) {
    struct Case {
        std::string text;
        std::size_t from;
        std::size_t to;
        std::optional<std::pair<std::size_t, std::size_t>> found;  // offset and length
    };
    // Only LF and CR LF count as breaks. In the first case the lone CR at 1 is passed over and the
    // pair at 3 is found with length 2. The end is exclusive, and the whole break has to lie
    // before it.
    const std::vector<Case> cases = {
        {"a\rb\r\nc", 0, 6, std::pair<std::size_t, std::size_t>{3, 2}},
        {"ab\ncd", 0, 5, std::pair<std::size_t, std::size_t>{2, 1}},
        {"ab\ncd\n", 3, 6, std::pair<std::size_t, std::size_t>{5, 1}},
        {"ab\ncd", 0, 2, std::nullopt},                               // the break lies at `to`
        {"a\r\nb", 0, 2, std::nullopt},                               // only the CR lies before `to`
        {"a\r\nb", 2, 4, std::pair<std::size_t, std::size_t>{2, 1}},  // the CR lies before `from`
        {"a\rb\r", 0, 4, std::nullopt},
        {"abc", 0, 99, std::nullopt},
        {"ab\n", 5, 9, std::nullopt},
        {"", 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        for_each_form(c.text, [&](const TextSource& text) {
            const auto found = next_line_break(text, c.from, c.to);
            // PrintToString writes the breaks as escapes, so the text stays on one line in the
            // message.
            SCOPED_TRACE(::testing::Message()
                         << ::testing::PrintToString(c.text) << " from " << c.from << " to " << c.to);
            // An assertion, because the lines below read both results and may do so only if both
            // are present.
            ASSERT_EQ(found.has_value(), c.found.has_value());
            if (found) {
                EXPECT_EQ(found->offset, c.found->first);
                EXPECT_EQ(found->length, c.found->second);
            }
        });
    }
}

TEST(TextSource, LineAtOffset) {
    struct Case {
        std::size_t offset;
        std::size_t start;
        std::string line;
    };
    // A line includes its LF, so offset 3, on the break itself, still belongs to the first line,
    // and the empty line at 4 is just "\n". An offset of 99 gives the last line.
    const std::vector<Case> cases = {
        {0, 0, "one\n"}, {3, 0, "one\n"}, {4, 4, "\n"}, {5, 5, "three"}, {10, 5, "three"}, {99, 5, "three"},
    };
    for_each_form("one\n\nthree", [&](const TextSource& text) {
        for (const auto& c : cases) {
            const LineAtOffset line = line_at_offset(text, c.offset);
            EXPECT_EQ(line.start, c.start) << c.offset;
            EXPECT_EQ(line.text, c.line) << c.offset;
        }
        EXPECT_EQ(text.line_count(), 3u);
        EXPECT_EQ(text.line_of(5), 2u);
        EXPECT_EQ(text.line_start(1), 4u);
        // A line number past the last one gives the length of the text, 10.
        EXPECT_EQ(text.line_start(7), 10u);
    });
    for_each_form("", [](const TextSource& text) {
        // Even an empty text has a line to return: an empty one that starts at 0.
        const LineAtOffset line = line_at_offset(text, 0);
        EXPECT_EQ(line.start, 0u);
        EXPECT_EQ(line.text, "");
    });
}

// Every chunk-reading helper gives the same answers on a rope with one-byte chunks as on the string.
TEST(TextSource, RopeAndStringAgreeOnRandomText) {
    const testing::RandomRun run(100);
    std::mt19937_64 rng(run.seed);
    // CR and LF are separate pieces, so pairs and lone ones both arise by chance. FF and 80 add
    // ill-formed bytes, which may also land directly after a good character.
    const std::vector<std::string_view> pieces = {"a",    "\n",  "\r", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E",
                                                  "\xFF", "\x80"};
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        SCOPED_TRACE(::testing::Message() << "seed " << run.seed << " iteration " << iteration);
        std::string text;
        // Joins 0 to 29 pieces; the random count is drawn once, when the loop starts.
        for (std::size_t i = rng() % 30; i > 0; --i) text += pieces[rng() % pieces.size()];
        const TextSource flat(text);
        // The chunk size varies from 1 to 4 bytes, so the seams fall differently from one round to
        // the next.
        const TextSource rope(Rope(text, 1 + rng() % 4));
        EXPECT_EQ(rope.to_string(), text);
        // Goes one past the end, so that the handling of offsets outside the text is compared as
        // well.
        for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
            ASSERT_EQ(char_at(rope, pos), char_at(flat, pos)) << pos;
            ASSERT_EQ(char_before(rope, pos), char_before(flat, pos)) << pos;
            ASSERT_EQ(floor_char_boundary(rope, pos), floor_char_boundary(flat, pos)) << pos;
            const std::size_t to = pos + rng() % 6;
            const auto a = next_line_break(rope, pos, to);
            const auto b = next_line_break(flat, pos, to);
            ASSERT_EQ(a.has_value(), b.has_value()) << pos;
            if (a) {
                ASSERT_EQ(a->offset, b->offset);
            }
            // The expected bytes are taken from the string form. Whether they match depends on
            // where the ends fall, so only the agreement of the two answers is tested.
            ASSERT_EQ(rope_range_equals(rope, pos, to, flat.substr(pos, to - pos)),
                      rope_range_equals(flat, pos, to, flat.substr(pos, to - pos)));
            ASSERT_EQ(line_at_offset(rope, pos).text, line_at_offset(flat, pos).text);
        }
    }
}

TEST(TextSource, RopesEqual) {
    // The same text in chunks of 3 and of 5 bytes, so the seams differ and only a comparison by
    // content can find them equal.
    const Rope a("same text\nacross lines", 3);
    Rope b("same text\nacross lines", 5);
    EXPECT_TRUE(ropes_equal(a, b));
    // Changes one letter without changing the length, so comparing lengths alone would not notice
    // it.
    b.replace(0, 1, "S");
    EXPECT_FALSE(ropes_equal(a, b));
    EXPECT_TRUE(ropes_equal(Rope(), Rope()));
    EXPECT_EQ(non_empty_text_or_none(""), std::nullopt);
    EXPECT_EQ(non_empty_text_or_none("x"), std::optional<std::string>("x"));
}

}  // namespace
}  // namespace quillmark
