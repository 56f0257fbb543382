// The Clipboard History store (order, ids, limits, the private-clip exclusion), its fingerprint
// against OpenSSL's SipHash-1-3, and the row texts of the Clipboard page.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <gtest/gtest.h>

#include "quillmark/clipboard/clipboard_history.hpp"

namespace quillmark {
namespace {

// Pairs each id with its text in store order, so one comparison checks order, ids and texts
// together.
std::vector<std::pair<std::uint64_t, std::string>> listed(const ClipboardHistory& history) {
    std::vector<std::pair<std::uint64_t, std::string>> rows;
    for (const auto& entry : history.entries()) rows.emplace_back(entry.id, entry.text);
    return rows;
}

using Rows = std::vector<std::pair<std::uint64_t, std::string>>;

// Reference value for the store's own hash. It cannot use ASSERT macros because it returns a
// value, so a failing OpenSSL step is recorded and the function still runs on to free its context.
std::uint64_t openssl_siphash_1_3(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    unsigned char key[16];
    // SipHash takes its key as 16 bytes with each half little-endian: k0 = 0x0706050403020100
    // fills key[0] to key[7] with 0, 1, ... 7, and k1 fills key[8] to key[15].
    for (int i = 0; i < 8; ++i) {
        key[i] = static_cast<unsigned char>(k0 >> (8 * i));
        key[8 + i] = static_cast<unsigned char>(k1 >> (8 * i));
    }
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    // OpenSSL defaults to SipHash-2-4 with a 16-byte result, so size and rounds must all be set.
    // The params array holds pointers to these locals, which must therefore live until
    // EVP_MAC_init has read them.
    unsigned size = 8, c_rounds = 1, d_rounds = 3;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_SIZE, &size),
                                 OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                                 OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds), OSSL_PARAM_END};
    unsigned char out[8] = {};
    std::size_t written = 0;
    EXPECT_EQ(EVP_MAC_init(context, key, sizeof key, params), 1);
    EXPECT_EQ(EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 1);
    EXPECT_EQ(EVP_MAC_final(context, out, &written, sizeof out), 1);
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    std::uint64_t value = 0;
    // The tag bytes are the 64-bit hash with its low byte first, so out[0] lands in bits 0 to 7.
    for (int i = 0; i < 8; ++i) value |= std::uint64_t(out[i]) << (8 * i);
    return value;
}

TEST(ClipboardHistory, FingerprintIsSipHash13) {
    std::string bytes;
    // Lengths 0 to 40 cover the empty input, every tail length from 0 to 7 bytes and up to five
    // full 8-byte blocks.
    for (int length = 0; length <= 40; ++length) {
        EXPECT_EQ(siphash_1_3(bytes, 0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL),
                  openssl_siphash_1_3(bytes, 0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL))
            << length;
        // Appended after the check, so the string has exactly `length` bytes when compared. The
        // values pass 127 from length 4 on (4 * 37 = 148), which would expose sign extension of
        // char.
        bytes.push_back(static_cast<char>(length * 37));
    }
    EXPECT_EQ(siphash_1_3("hello", 1, 2), openssl_siphash_1_3("hello", 1, 2));
    const ClipboardHistory history(1, 2);
    // A fingerprint is the byte length together with the hash. Empty text has none, and the text
    // limit itself is still accepted.
    EXPECT_EQ(history.fingerprint("hello"), (ClipboardFingerprint{5, siphash_1_3("hello", 1, 2)}));
    EXPECT_EQ(history.fingerprint(""), std::nullopt);
    EXPECT_TRUE(history.fingerprint(std::string(clipboard_history_text_limit, 'x')));
    EXPECT_EQ(history.fingerprint(std::string(clipboard_history_text_limit + 1, 'x')), std::nullopt);
    // Two stores draw different keys.
    EXPECT_NE(ClipboardHistory().fingerprint("hello"), ClipboardHistory().fingerprint("hello"));
}

TEST(ClipboardHistory, OrderIdsAndDuplicates) {
    // Fixed keys keep the run repeatable.
    ClipboardHistory history(1, 2);
    EXPECT_TRUE(history.add("a"));
    EXPECT_TRUE(history.add("b"));
    EXPECT_FALSE(history.add("b"));  // the newest again: no change
    EXPECT_TRUE(history.add("a"));   // moved to the front with its id
    EXPECT_EQ(listed(history), (Rows{{1, "a"}, {2, "b"}}));
    EXPECT_EQ(history.total_bytes(), 2u);
    EXPECT_FALSE(history.add(""));
    EXPECT_FALSE(history.add(std::string(clipboard_history_text_limit + 1, 'x')));
    // Only "a" is left after this, so the first clear has something to drop and returns true,
    // while the second finds an empty store and returns false.
    EXPECT_TRUE(history.remove(2));
    EXPECT_FALSE(history.remove(2));
    EXPECT_TRUE(history.clear());
    EXPECT_FALSE(history.clear());
    EXPECT_TRUE(history.add("c"));
    EXPECT_EQ(listed(history), (Rows{{3, "c"}}));  // ids are never given twice
}

TEST(ClipboardHistory, KeepsWithinItsLimits) {
    ClipboardHistory history(1, 2);
    // One text more than the 64 entries allowed: "text 0" is the oldest and falls out, leaving
    // "text 64" in front and "text 1" at the back.
    for (int i = 0; i < 65; ++i) history.add("text " + std::to_string(i));
    ASSERT_EQ(history.entries().size(), 64u);
    EXPECT_EQ(history.entries().front().text, "text 64");
    EXPECT_EQ(history.entries().back().text, "text 1");

    ClipboardHistory large(1, 2);
    // Five texts of 1,000,000 bytes, 'a' to 'e', stay far below the entry limit, so it is the byte
    // total that pushes out 'a' when 'e' arrives.
    for (char c = 'a'; c < 'f'; ++c) large.add(std::string(1'000'000, c));
    ASSERT_EQ(large.entries().size(), 4u);
    EXPECT_EQ(large.total_bytes(), 4'000'000u);
    EXPECT_EQ(large.entries().back().text.front(), 'b');
}

TEST(ClipboardHistory, PrivateClipStaysOutAfterResume) {
    ClipboardHistory history(1, 2);
    history.add("before");
    history.pause();
    EXPECT_FALSE(history.add("password"));
    // Resume is given the text now on the clipboard, which was copied while paused, so that text
    // alone is held back.
    history.resume("password");
    EXPECT_FALSE(history.add("password"));  // the poll sees it again: still out
    EXPECT_FALSE(history.add("password"));
    EXPECT_TRUE(history.add("other"));
    EXPECT_TRUE(history.add("password"));  // copied again after another text: captured
    EXPECT_EQ(history.entries().size(), 3u);
    // Pausing forgets the exclusion; resuming over an empty clipboard excludes nothing.
    history.pause();
    history.resume("");
    EXPECT_TRUE(history.add("new"));
}

TEST(ClipboardHistory, RowTexts) {
    // The 180-character limit counts the source, not the shown text: "\r\n" is one character there
    // although it shows as " ↵ ". Hence 179 x's and a line break fit whole, while 180 x's and a
    // line break end in "…".
    const std::pair<std::string, std::string> previews[] = {
        {"a\tb", "a ⇥ b"},
        {"a\r\nb\nc\rd", "a ↵ b ↵ c ↵ d"},
        {"bell\x07!\x7f", "bellU+0007!U+007F"},
        {"\xC2\x85x", "U+0085x"},
        {std::string(180, 'x'), std::string(180, 'x')},
        {std::string(181, 'x'), std::string(180, 'x') + "…"},
        {std::string(179, 'x') + "\r\n", std::string(179, 'x') + " ↵ "},
        {std::string(180, 'x') + "\r\n", std::string(180, 'x') + "…"},
        {"é€😀", "é€😀"},
    };
    for (const auto& [text, preview] : previews) EXPECT_EQ(clipboard_history_preview(text), preview) << text;
    // Here "\r\n" counts as two characters but one line break, unlike in the preview limit. A
    // final break opens one more line, and each lone "\r" is a break: "é\r\r" has 3 characters, 3
    // lines and 4 bytes, as é takes two.
    EXPECT_EQ(clipboard_history_statistics("ab\r\ncd"), "6 characters · 2 lines · 6 bytes");
    EXPECT_EQ(clipboard_history_statistics("a"), "1 character · 1 line · 1 byte");
    EXPECT_EQ(clipboard_history_statistics("a\n"), "2 characters · 2 lines · 2 bytes");
    EXPECT_EQ(clipboard_history_statistics("é\r\r"), "3 characters · 3 lines · 4 bytes");
}

}  // namespace
}  // namespace quillmark
