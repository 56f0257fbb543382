/*
 * Checks the rope against plain strings and tables that give the right answer in a simpler way.
 * Random edits are applied to a rope and to a std::string side by side, with copies set aside to
 * show that later edits do not reach them. Fixed cases cover clamping, line lookup, equality
 * across different chunk layouts, balance after large edits and the memory that edited copies
 * share. The last test feeds a RopeBuilder in pieces and compares its rope with one built from the
 * whole text.
 */
#include "quillmark/text/rope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "quillmark/base/utf8.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

// Pieces that random texts are made of: ASCII, line breaks of each kind, and two-, three- and
// four-byte characters, so chunk seams fall inside every kind of sequence.
const std::vector<std::string_view> text_pieces = {
    "a", "b", "Z", "0", " ", "\n", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\n\n"};

// The limit counts pieces, not bytes; a piece is up to four bytes long. Zero pieces is possible,
// so empty insertions and replacements get tested too.
std::string random_text(std::mt19937_64& rng, std::size_t max_pieces) {
    std::string text;
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, max_pieces)(rng);
    for (std::size_t i = 0; i < count; ++i) text += text_pieces[rng() % text_pieces.size()];
    return text;
}

// Only LF ends a line here: CRLF counts once through its LF, and a lone CR not at all.
std::size_t count_lf(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A random offset in [0, size]; moved back to a character boundary when aligned.
std::size_t random_offset(std::mt19937_64& rng, const std::string& model, bool aligned) {
    // The upper bound is included, so an edit can land right at the end of the text.
    std::size_t pos = std::uniform_int_distribution<std::size_t>(0, model.size())(rng);
    // Ends are where most edge cases live, so they come up often.
    if (rng() % 8 == 0) pos = rng() % 2 ? 0 : model.size();
    while (aligned && pos > 0 && pos < model.size() && is_utf8_continuation(model[pos])) --pos;
    return pos;
}

// Everything the rope answers, checked against the string it should hold.
void expect_matches_model(const Rope& rope, const std::string& model) {
    // An empty string means that the structure is sound; otherwise the returned text appears in
    // the failure.
    ASSERT_EQ(rope.check_invariants(), "");
    ASSERT_EQ(rope.size(), model.size());
    ASSERT_EQ(rope.empty(), model.empty());
    ASSERT_EQ(rope.to_string(), model);
    // A final LF opens one more, empty line, and empty text still has one line.
    ASSERT_EQ(rope.line_count(), count_lf(model) + 1);

    // The chunks, walked in order, must be non-empty, start where the previous one ended and add
    // up to the whole text.
    std::string joined;
    std::size_t expected_offset = 0;
    for (auto it = rope.chunks().begin(); it != rope.chunks().end(); ++it) {
        ASSERT_FALSE((*it).empty());
        ASSERT_EQ(it.offset(), expected_offset);
        expected_offset += (*it).size();
        joined += *it;
    }
    ASSERT_EQ(joined, model);

    std::size_t line = 0;
    std::vector<std::size_t> starts = {0};
    for (std::size_t pos = 0; pos <= model.size(); ++pos) {
        // Compared before the counter moves on, so an LF belongs to the line it ends and the next
        // line starts one byte later. The loop also asks for the offset equal to the size.
        ASSERT_EQ(rope.line_of(pos), line) << "line_of " << pos;
        if (pos < model.size()) {
            ASSERT_EQ(rope.byte_at(pos), model[pos]) << "byte_at " << pos;
            const RopeChunk chunk = rope.chunk_at(pos);
            ASSERT_LE(chunk.offset, pos);
            ASSERT_LT(pos, chunk.offset + chunk.text.size());
            ASSERT_EQ(chunk.text, std::string_view(model).substr(chunk.offset, chunk.text.size()));
            if (model[pos] == '\n') {
                ++line;
                starts.push_back(pos + 1);
            }
        }
    }
    for (std::size_t l = 0; l < starts.size(); ++l) ASSERT_EQ(rope.line_start(l), starts[l]) << "line_start " << l;
    // Asking for a line past the last one gives the size of the text, however far past it is.
    ASSERT_EQ(rope.line_start(starts.size()), model.size());
    ASSERT_EQ(rope.line_start(starts.size() + 5), model.size());
}

TEST(Rope, RandomEditsMatchStringModel) {
    // The seed goes into the trace below, so that a failing run can be repeated.
    const testing::RandomRun run(150);
    std::mt19937_64 rng(run.seed);
    // Limits of one to three bytes are smaller than some characters, while the default is what
    // ordinary ropes use.
    const std::vector<std::size_t> chunk_sizes = {1, 2, 3, 4, 5, 8, 16, 64, Rope::default_max_chunk_bytes};
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        const std::size_t max_chunk = chunk_sizes[rng() % chunk_sizes.size()];
        // Aligned runs edit only at character boundaries of valid text: then no chunk may split a
        // character, since the rope must never do so on its own account.
        const bool aligned = rng() % 2 == 0;
        std::string model = random_text(rng, rng() % 4 == 0 ? 0 : 60);
        Rope rope(model, max_chunk);
        // Each entry keeps a copy of the rope with the text it had at that moment, to be compared
        // after all the edits.
        std::vector<std::pair<Rope, std::string>> snapshots;
        SCOPED_TRACE(::testing::Message()
                     << "seed " << run.seed << " iteration " << iteration << " chunk " << max_chunk);

        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            const std::size_t pos = random_offset(rng, model, aligned);
            // Taking the larger offset keeps the length from going below zero.
            const std::size_t end = std::max(pos, random_offset(rng, model, aligned));
            // A third of the lengths are capped at three bytes. The cap can end inside a character
            // even when both offsets were aligned, which is why erase and replace check for that.
            const std::size_t len = rng() % 3 == 0 ? std::min<std::size_t>(end - pos, 3) : end - pos;
            // Now and then a long text, to cross many chunks in one edit.
            const std::string text = random_text(rng, rng() % 10 == 0 ? 400 : 6);
            switch (rng() % 5) {
                case 0:
                case 1:
                    rope.insert(pos, text);
                    model.insert(pos, text);
                    break;
                case 2:
                    // Skips the step for rope and model alike when the end would split a
                    // character. With a length of zero there is nothing to check, as the start is
                    // aligned already.
                    if (aligned && len > 0 && pos + len < model.size() && is_utf8_continuation(model[pos + len])) break;
                    rope.erase(pos, len);
                    model.erase(pos, len);
                    break;
                case 3:
                    if (aligned && len > 0 && pos + len < model.size() && is_utf8_continuation(model[pos + len])) break;
                    rope.replace(pos, len, text);
                    model.replace(pos, len, text);
                    break;
                default:
                    snapshots.emplace_back(rope, model);
                    break;
            }
            ASSERT_EQ(rope.check_invariants(), "");
            ASSERT_EQ(rope.to_string(), model);
        }
        // Fatal checks inside a helper only leave the helper; this wrapper makes them end the test
        // as well.
        ASSERT_NO_FATAL_FAILURE(expect_matches_model(rope, model));
        for (const auto& [snapshot, text] : snapshots) ASSERT_EQ(snapshot.to_string(), text);

        // Only aligned runs with a limit of at least 8 bytes are checked for whole characters in
        // each chunk.
        if (aligned && max_chunk >= 8) {
            rope.for_each_chunk([](std::string_view chunk) { ASSERT_TRUE(is_valid_utf8(chunk)) << chunk; });
        }

        // Reading may start in the middle of a character even in aligned runs, since substr works
        // on bytes.
        const std::size_t from = random_offset(rng, model, false);
        const std::size_t count = rng() % 20;
        ASSERT_EQ(rope.substr(from, count), model.substr(from, count));
        ASSERT_EQ(rope.substr(from, std::string::npos), model.substr(from));

        // Equal text in other chunks is equal; one changed byte is not, until it is changed back.
        EXPECT_TRUE(rope == Rope(model, chunk_sizes[rng() % chunk_sizes.size()]));
        // Guards the modulo below, which is undefined for a size of zero.
        if (!model.empty()) {
            Rope changed = rope;
            const std::size_t at = rng() % model.size();
            // Flipping the lowest bit always gives a different byte of the same length, for
            // instance 'a' (0x61) becomes 0x60, so only the content can tell the two ropes apart.
            changed.replace(at, 1, std::string(1, static_cast<char>(model[at] ^ 1)));
            EXPECT_FALSE(rope == changed);
            changed.replace(at, 1, std::string(1, model[at]));
            EXPECT_TRUE(rope == changed);
            changed.insert(model.size(), "x");
            EXPECT_FALSE(rope == changed);
        }
    }
}

TEST(Rope, CopyNeverSeesLaterEdits) {
    // A limit of 4 bytes spreads the text over several chunks, so the edits touch some of them and
    // leave others shared.
    Rope original("first line\nsecond line\n", 4);
    const Rope copy = original;
    original.insert(0, "new ");
    original.erase(10, 5);
    original.replace(3, 2, "\xE2\x82\xAC");
    EXPECT_EQ(copy.to_string(), "first line\nsecond line\n");
    // A copy of a copy may be edited as well without changing the one it came from.
    Rope second = copy;
    second.insert(second.size(), "third");
    EXPECT_EQ(copy.to_string(), "first line\nsecond line\n");
    EXPECT_EQ(second.to_string(), "first line\nsecond line\nthird");
    EXPECT_EQ(copy.line_count(), 3u);
    // The added "third" fills the empty line after the last LF, so the count stays at three.
    EXPECT_EQ(second.line_count(), 3u);
}

TEST(Rope, EditsClampToTheText) {
    Rope rope("abc", 2);
    // Positions past the end count as the end, so this appends; the replacement at 5 in a two-byte
    // text does the same.
    rope.insert(99, "d");
    EXPECT_EQ(rope.to_string(), "abcd");
    // A length that reaches too far is cut to what is left.
    rope.erase(2, 99);
    EXPECT_EQ(rope.to_string(), "ab");
    rope.replace(5, 3, "!");
    EXPECT_EQ(rope.to_string(), "ab!");
    rope.erase(0, 3);
    EXPECT_TRUE(rope.empty());
    EXPECT_EQ(rope.chunk_count(), 0u);
    // Unlike std::string::substr, which throws for a start past the end, the rope returns an empty
    // string.
    EXPECT_EQ(rope.substr(4, 2), "");
    rope.insert(0, "");
    EXPECT_TRUE(rope.empty());
}

TEST(Rope, LineTables) {
    struct Case {
        std::string text;
        std::vector<std::size_t> line_starts;  // then size() past the last line
        std::vector<std::size_t> line_of;      // for each offset 0..size
    };
    const std::vector<Case> cases = {
        {"", {0}, {0}},
        {"\n", {0, 1}, {0, 1}},
        {"ab", {0}, {0, 0, 0}},
        {"ab\ncd\n\nef", {0, 3, 6, 7}, {0, 0, 0, 1, 1, 1, 2, 3, 3, 3}},
        {"\r\n\r\n", {0, 2, 4}, {0, 0, 1, 1, 2}},
        {"\xE2\x82\xAC\n\xC3\xA9", {0, 4}, {0, 0, 0, 0, 1, 1, 1}},
    };
    // The answers must not depend on where chunks end, and the small limits put many ends inside
    // this text.
    for (const std::size_t chunk : {1u, 2u, 3u, 1024u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "text " << ::testing::PrintToString(c.text) << " chunk " << chunk);
            const Rope rope(c.text, chunk);
            EXPECT_EQ(rope.line_count(), c.line_starts.size());
            for (std::size_t line = 0; line < c.line_starts.size(); ++line) {
                EXPECT_EQ(rope.line_start(line), c.line_starts[line]) << "line " << line;
            }
            EXPECT_EQ(rope.line_start(c.line_starts.size()), c.text.size());
            for (std::size_t pos = 0; pos < c.line_of.size(); ++pos) EXPECT_EQ(rope.line_of(pos), c.line_of[pos]);
            // Offsets past the end give the last line.
            EXPECT_EQ(rope.line_of(c.text.size() + 10), c.line_of.back());
        }
    }
}

TEST(Rope, EqualityAcrossChunkingAndSharing) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " \xE2\x82\xAC\n";
    const Rope big(text, 16);
    EXPECT_TRUE(big == Rope(text, 3));
    EXPECT_TRUE(big == Rope(text));
    EXPECT_TRUE(Rope() == Rope(""));
    EXPECT_FALSE(Rope() == Rope("a"));
    EXPECT_FALSE(Rope("ab") == Rope("ac"));
    // Both have three bytes, but only one has a line break.
    EXPECT_FALSE(Rope("a\nb") == Rope("a b"));

    Rope copy = big;
    EXPECT_TRUE(copy == big);
    const std::size_t middle = text.size() / 2;
    // The character # does not occur in the text, so this is a real change wherever the middle
    // falls. The middle may lie inside the three-byte character, which is why a single byte is
    // saved and put back.
    copy.replace(middle, 1, "#");
    EXPECT_FALSE(copy == big);
    copy.replace(middle, 1, text.substr(middle, 1));
    EXPECT_TRUE(copy == big);
    // A difference in the very last byte must be found too, though nearly everything before it is
    // shared.
    copy.replace(text.size() - 1, 1, "!");
    EXPECT_FALSE(copy == big);
    // The same text reached by different edits: shared subtrees at different places.
    Rope other = big;
    other.erase(0, 5);
    other.insert(0, text.substr(0, 5));
    EXPECT_TRUE(other == big);
    EXPECT_TRUE(other == Rope(text, 7));
}

TEST(Rope, LargeInsertKeepsChunksBalanced) {
    // With a limit of 8, the 10009 bytes after the insertion may use at most 10009 / 2 + 1 = 5005
    // chunks.
    Rope rope("head tail", 8);
    const std::string middle(10000, 'x');
    rope.insert(5, middle);
    EXPECT_EQ(rope.check_invariants(), "");
    EXPECT_EQ(rope.to_string(), "head " + middle + "tail");
    // Chunks stay above a quarter of the limit, so an edit cannot leave a trail of tiny chunks.
    EXPECT_LE(rope.chunk_count(), rope.size() / 2 + 1);
    // A perfectly even binary tree over 5005 chunks would need about 13 levels, so this allows
    // roughly double that but not a list-like tree.
    EXPECT_LE(rope.height(), 25u);
    // The offset stays between 5 and six bytes before the end, so each call removes exactly three
    // bytes. The 2000 calls bring 10009 bytes down to 4009.
    for (int i = 0; i < 2000; ++i) rope.erase(5 + (i * 37) % (rope.size() - 10), 3);
    EXPECT_EQ(rope.check_invariants(), "");
    EXPECT_LE(rope.chunk_count(), rope.size() / 2 + 1);
}

// A thousand versions of a 64 MiB text, each one small edit away from it, cost little more than
// the text itself: each version copies only the path to its edit.
TEST(Rope, ThousandEditedCopiesShareTheOriginal) {
    constexpr std::size_t text_size = 64u << 20;
    std::string text;
    text.reserve(text_size);
    while (text.size() < text_size) text += "the quick brown fox jumps over the lazy dog 0123456789\n";
    // The loop adds whole lines and may overshoot, so the text is cut to exactly 64 MiB.
    text.resize(text_size);
    const Rope original(text);
    text.clear();
    text.shrink_to_fit();
    // Taken while the original exists, so the difference measured later covers only what the
    // edited copies add.
    const RopeMemoryStats before = Rope::memory_stats();

    std::mt19937_64 rng(7);
    std::vector<Rope> versions;
    // Reserving space keeps the vector from moving the ropes while the copies are made.
    versions.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        versions.push_back(original);
        versions.back().insert(rng() % text_size, "edit");
    }
    const RopeMemoryStats after = Rope::memory_stats();
    const std::size_t extra = after.bytes - before.bytes;
    std::printf("1000 edited copies of 64 MiB: %zu extra bytes in %zu extra nodes\n", extra,
                after.nodes - before.nodes);
    // 4 MiB over 1000 versions leaves about 4 KB for each, far less than a copy of the text.
    EXPECT_LT(extra, std::size_t{4} << 20);
    EXPECT_EQ(original.size(), text_size);
    for (const Rope& version : versions) ASSERT_EQ(version.size(), text_size + 4);

    versions.clear();
    // Dropping the versions must give back exactly the bytes they added, while the original keeps
    // its own.
    EXPECT_EQ(Rope::memory_stats().bytes, before.bytes);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Text that arrives in pieces of any size, cut anywhere (inside a sequence too), builds the rope
// the whole text builds: the same bytes and lines, balanced, with chunks of the allowed sizes.
TEST(RopeBuilder, PiecesOfAnySizeBuildTheRopeOfTheWholeText) {
    std::string text;
    // Multiples of 7 give a three-byte character and a break, other multiples of 5 a four-byte
    // character, and the rest two letters: 788 bytes in all.
    for (int i = 0; i < 300; ++i) text += i % 7 == 0 ? "\xE2\x82\xAC\n" : i % 5 == 0 ? "\xF0\x9F\x98\x80" : "ab";
    for (const std::size_t max_chunk : {std::size_t{8}, std::size_t{64}, Rope::default_max_chunk_bytes}) {
        // Small pieces cut characters apart, while 1000 and 5000 exceed the 788 bytes and pass the
        // whole text at once.
        for (const std::size_t piece : {1, 2, 3, 5, 17, 1000, 5000}) {
            SCOPED_TRACE(std::to_string(max_chunk) + "/" + std::to_string(piece));
            RopeBuilder builder(max_chunk);
            for (std::size_t at = 0; at < text.size(); at += piece)
                builder.append(std::string_view(text).substr(at, piece));
            // The size includes all appended bytes, even when the last piece ended inside a
            // character.
            EXPECT_EQ(builder.size(), text.size());
            const Rope rope = builder.take();
            EXPECT_EQ(rope.to_string(), text);
            EXPECT_EQ(rope.line_count(), Rope(text).line_count());
            EXPECT_EQ(rope.check_invariants(), "");
            // No chunk may start in the middle of a character, although the pieces did.
            for (const std::string_view chunk : rope.chunks()) EXPECT_FALSE(is_utf8_continuation(chunk.front()));
            // Taking the rope empties the builder, so a second take gives an empty rope and not
            // the same text again.
            EXPECT_TRUE(builder.take().empty());
        }
    }
}

}  // namespace
}  // namespace quillmark
