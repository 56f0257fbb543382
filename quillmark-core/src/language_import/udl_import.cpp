/*
 * Turns XML read from disk into user languages, function lists and completion words, and puts them
 * into a copy of the settings. Both file imports go the same way: read_bounded limits and checks
 * the bytes, parse_bounded_xml limits and checks the tree, the readers copy out what they need,
 * and settings_size_refusal judges the changed copy. The caller's settings are const, so a
 * refusal, returned as the error of a std::expected, leaves them as they were. Function lists are
 * attached after the last file is read, since a parser and its language may come from different
 * files. Keyword words stay views into the parsed document until SmallestDistinctWords hands them
 * over, so that must happen while the document lives.
 */
#include "quillmark/language_import/udl_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <map>
#include <pugixml.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quillmark/base/io_error.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/languages/function_list_pattern.hpp"
#include "quillmark/languages/udl_matching.hpp"
#include "quillmark/settings/profile_error.hpp"
#include "quillmark/settings/settings_json.hpp"

namespace quillmark {

// Owns the parsed tree and its text. Views returned by keyword_list_text point into it and end
// with it.
struct UdlDocument::Impl {
    pugi::xml_document document;
};

// Constructor and destructor are defined here, where Impl is complete: unique_ptr needs the full
// type to delete it.
UdlDocument::UdlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdlDocument::~UdlDocument() = default;

namespace {

// A longer word in a split list or keyword group is dropped whole, not cut; one of exactly 256
// bytes still passes.
constexpr std::size_t max_word_bytes = 256;
// Where the splitting of a list stops, and how many distinct words SmallestDistinctWords keeps for
// a keyword group.
constexpr std::size_t max_words = 4096;
// Counted over the files of one import together; a parser left without a usable rule does not
// count.
constexpr std::size_t max_parsers = 128;
// Also counted over the files of one import; an association lacking an id or a language does not
// count.
constexpr std::size_t max_associations = 128;
// Per parser: its function rules, its class rules and the function rules inside the classes draw
// on the same 64.
constexpr std::size_t max_rules = 64;
// Per import, for comment, main and name expressions together. Empty and oversize ones count too,
// as the counter rises before those tests.
constexpr std::size_t max_checked_expressions = 256;
// Accepted expressions per rule; those after the eighth are passed over without a warning.
constexpr std::size_t max_name_expressions = 8;
// Measured after trimming.
constexpr std::size_t max_expression_bytes = 4096;

// Folds ASCII letters alone, so names that differ in the case of an accented letter stay distinct.
// Replacing, removing and finding stored entries go by this comparison.
bool equal_names(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// Once the limit is reached further warnings are dropped, so a hostile or broken file cannot grow
// the list without end.
void add_warning(std::vector<std::string>& warnings, std::string text) {
    if (warnings.size() < udl_import_warning_limit) warnings.push_back(std::move(text));
}

// Keyword lists are mostly ASCII: their bytes are tested without decoding, and the scans over
// them are inlined into the loops that split a list.
bool is_ascii_white(unsigned char byte) { return byte == 0x20 || (byte >= 0x09 && byte <= 0x0D); }

// The length of the non-ASCII character at pos when it is white space, else 0.
std::size_t white_scalar_length(std::string_view text, std::size_t pos) {
    const Utf8Scalar c = decode_utf8_at(text, pos);
    return is_unicode_white_space(c.value) ? c.length : 0;
}

// The length of the non-ASCII character at pos when it is not white space, else 0.
std::size_t word_scalar_length(std::string_view text, std::size_t pos) {
    const Utf8Scalar c = decode_utf8_at(text, pos);
    return is_unicode_white_space(c.value) ? 0 : c.length;
}

// Returns the first position at or after pos that holds no white space, or the size of the text.
// ASCII is tested by byte, and a character is decoded only when its first byte is above 0x7F, so
// pos must lie on a character boundary.
[[gnu::always_inline]] inline std::size_t skip_white(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (!is_ascii_white(byte)) break;
            ++pos;
        } else {
            const std::size_t length = white_scalar_length(text, pos);
            if (length == 0) break;
            pos += length;
        }
    }
    return pos;
}

// Eight bytes as a number; on little-endian machines, the only ones that read this way, the
// first byte is the lowest.
std::uint64_t load_chunk(const char* bytes) {
    std::uint64_t chunk = 0;
    // Copied rather than cast, because the address need not be aligned. All eight bytes must lie
    // inside the buffer.
    std::memcpy(&chunk, bytes, sizeof chunk);
    return chunk;
}

// The first of eight bytes that may end a word: one below 0x21 (all ASCII white space) or
// above 0x7F (a character to decode); eight when there is none.
std::size_t first_candidate_in(std::uint64_t chunk) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    // A borrow only carries past a byte that is itself below 0x21, so the first flag is exact.
    const std::uint64_t flags = ((chunk - 0x21 * ones) | chunk) & highs;
    if (flags == 0) return 8;
    // A flag is the top bit of its byte. In "ab cdefg" the space at byte 2 sets bit 23, and 23 / 8
    // gives 2.
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

std::size_t first_candidate(const char* bytes) { return first_candidate_in(load_chunk(bytes)); }

// The counterpart of skip_white: returns the end of the word at pos. With both used in turn, a
// word is the stretch between their results.
[[gnu::always_inline]] inline std::size_t to_white(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if constexpr (std::endian::native == std::endian::little) {
            // The chunk read needs eight bytes left, so the last seven or fewer are tested one at
            // a time.
            if (text.size() - pos >= 8) {
                const std::size_t skip = first_candidate(text.data() + pos);
                // A candidate may still belong to the word, such as a control character or an
                // accented letter, so the byte now at pos is tested below. Only a skip of eight
                // needs no test.
                pos += skip;
                if (skip == 8) continue;
            }
        }
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (is_ascii_white(byte)) break;
            ++pos;
        } else {
            const std::size_t length = word_scalar_length(text, pos);
            if (length == 0) break;
            pos += length;
        }
    }
    return pos;
}

// Views into the text, so that a word only kept for a moment is never copied.
std::vector<std::string_view> split_udl_word_views(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    // Reading ends at the 4096th word kept; the text after it is not looked at.
    while (pos < text.size() && words.size() < max_words) {
        const std::size_t start = skip_white(text, pos);
        pos = to_white(text, start);
        // pos equals start when the text ended in white space, which gives no word. A dropped long
        // word does not count towards the limit.
        if (pos > start && pos - start <= max_word_bytes) words.push_back(text.substr(start, pos - start));
    }
    return words;
}

// For callers that keep the words longer than the text: the views are copied into strings, in list
// order and with repeats.
std::vector<std::string> split_udl_words(std::string_view text) {
    const std::vector<std::string_view> views = split_udl_word_views(text);
    return std::vector<std::string>(views.begin(), views.end());
}

// The big-endian number of up to eight bytes, zero-padded on the right.
std::uint64_t key_of(std::string_view bytes) {
    if (bytes.size() >= 8) {
        std::uint64_t key = 0;
        std::memcpy(&key, bytes.data(), sizeof key);
        // The swap makes the first byte the highest, so comparing two keys as numbers compares
        // their bytes from left to right, as unsigned values.
        if constexpr (std::endian::native == std::endian::little) key = std::byteswap(key);
        return key;
    }
    // "ab" gives 0x6162000000000000, and "b" gives 0x6200000000000000, which is larger although
    // the word is shorter.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        key |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (56 - 8 * i);
    return key;
}

// A word with its first sixteen bytes as two keys: comparing and copying out a word of a long
// list then mostly never goes back to the list's text, whose words lie far apart.
struct KeyedWord {
    // The bytes covered by the two keys. Beyond them, comparisons and append_to go back to the
    // text through the view.
    static constexpr std::size_t held = 16;
    std::uint64_t high;  // bytes 0–7
    std::uint64_t low;   // bytes 8–15
    std::string_view word;

    // For callers that already have the keys. They must be what key_of would give, with zeros past
    // the end of the word: the comparisons and append_to trust them without looking at the text.
    KeyedWord(std::uint64_t high_key, std::uint64_t low_key, std::string_view text)
        : high(high_key), low(low_key), word(text) {}
    // The size test is needed because substr throws when it starts past the end, as it would for a
    // word under eight bytes.
    explicit KeyedWord(std::string_view text)
        : high(key_of(text.substr(0, 8))), low(text.size() > 8 ? key_of(text.substr(8, 8)) : 0), word(text) {}

    // Keys zero-padded on the right differ only where the words differ, or where the shorter one
    // ends and so sorts first: unequal keys order the words as their bytes do. Equal keys of words
    // within sixteen bytes mean one is the other with zero bytes added.
    friend bool operator<(const KeyedWord& a, const KeyedWord& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (a.word.size() <= held || b.word.size() <= held) return a.word.size() < b.word.size();
        return a.word.substr(held) < b.word.substr(held);
    }
    friend bool operator==(const KeyedWord& a, const KeyedWord& b) {
        // The sizes are compared because keys alone cannot tell a short word from the same word
        // followed by zero bytes.
        return a.high == b.high && a.low == b.low && a.word.size() == b.word.size() &&
               (a.word.size() <= held || a.word.substr(held) == b.word.substr(held));
    }
    void append_to(std::vector<std::string>& out) const {
        // A longer word is copied from the list's text, which must still exist here. Words of up
        // to sixteen bytes are rebuilt from the keys.
        if (word.size() > held) {
            out.emplace_back(word);
            return;
        }
        char bytes[held];
        for (std::size_t i = 0; i < 8; ++i) {
            bytes[i] = static_cast<char>(high >> (56 - 8 * i));
            bytes[8 + i] = static_cast<char>(low >> (56 - 8 * i));
        }
        out.emplace_back(bytes, word.size());
    }
};

// A keyword group keeps only its max_words smallest distinct words once normalised, so only those
// are kept while reading: a list of a million words costs a pass over its text, not a sort of all
// of it. The words stay views into the list's text until the few kept ones are copied out; one
// collector serves every list of a document, so that its buffer is allocated once.
class SmallestDistinctWords {
public:
    // For words whose keys are not known yet: the constructor works them out from the text.
    [[gnu::always_inline]] void offer(std::string_view text) { offer(KeyedWord(text)); }
    [[gnu::always_inline]] void offer(const KeyedWord& word) {
        // Once max_words distinct words are known, a word not below the largest of them cannot be kept.
        if (full_ && (word.high > bound_.high || !(word < bound_))) return;
        add(word);
    }
    // False when a word whose first eight bytes give this key cannot be kept: cheaper than offering it.
    [[nodiscard]] bool may_keep(std::uint64_t high) const { return !full_ || high <= bound_.high; }
    // False when a word cannot be kept, tested on the big-endian number of the eight bytes at its
    // start, the bytes past its end included, so that its length need not be known: true for
    // every word that may be kept, and for a few more.
    [[nodiscard]] bool may_keep_unended(std::uint64_t bytes) const { return bytes <= unended_bound_; }
    // Moves the kept words out, sorted, and starts over empty.
    void take_into(std::vector<std::string>& out) {
        // The words offered since the last compaction are still unsorted and may hold repeats, and
        // there may be more than max_words of them.
        compact();
        out.reserve(out.size() + words_.size());
        for (const KeyedWord& word : words_) word.append_to(out);
        // clear keeps the capacity, so the next list writes into the same buffer.
        words_.clear();
        sorted_ = 0;
        // bound_ may still view the finished list's text. It is not read while full_ is false,
        // since offer and may_keep test full_ first, so the two must be kept together.
        full_ = false;
        unended_bound_ = ~std::uint64_t{0};
    }

private:
    // 16384 words. A compaction leaves at most 4096, so at least 12288 words must be added before
    // the next one, which spreads its cost.
    static constexpr std::size_t compact_at = 4 * max_words;
    [[gnu::always_inline]] void add(const KeyedWord& word) {
        // Reserved in full at the first word. Compaction runs when the size reaches compact_at, so
        // the vector does not grow past this.
        if (words_.capacity() < compact_at) words_.reserve(compact_at);
        words_.push_back(word);
        if (words_.size() == compact_at) compact();
    }
    // Leaves the words sorted and distinct, at most max_words of them. The words kept by the last
    // compaction are sorted already: only the ones offered since are sorted, then merged in.
    void compact() {
        const auto first_new = words_.begin() + static_cast<std::ptrdiff_t>(sorted_);
        if (words_.end() - first_new > static_cast<std::ptrdiff_t>(max_words)) {
            // The max_words smallest new words, repeats counted, come first; when they are distinct the
            // new words past them can never be kept, and only they need sorting.
            const auto head = first_new + static_cast<std::ptrdiff_t>(max_words);
            // Puts the smallest 4096 new words in front without sorting the rest, which may be
            // three times as many.
            std::nth_element(first_new, head, words_.end());
            std::sort(first_new, head);
            // A repeat among them means fewer than max_words distinct words are at hand, so larger
            // ones may be needed. With a limit of three, the words a a b c have a a b in front,
            // and c must stay.
            if (std::adjacent_find(first_new, head) == head)
                words_.erase(head, words_.end());
            else
                std::sort(head, words_.end());
        } else {
            std::sort(first_new, words_.end());
        }
        // Both parts are sorted by now, the first from the last compaction and the second from the
        // steps above, which is what the merge requires.
        std::inplace_merge(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(sorted_), words_.end());
        // A word may stand in both parts, and new words may repeat; after the merge such copies
        // are neighbours, and neighbours are what unique removes.
        words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
        if (words_.size() > max_words)
            words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(max_words), words_.end());
        sorted_ = words_.size();
        // With fewer words there is no bound, since a new word of any size may still be kept. Once
        // full, the set stays full until take_into, and its largest word can only get smaller.
        if (sorted_ == max_words) {
            full_ = true;
            bound_ = words_.back();
            unended_bound_ = unended_bound(bound_.high);
        }
    }
    // A word below the bound agrees with it up to a byte where it is smaller, or is a prefix of it.
    // Past a word's end come white space (0x09-0x0D or 0x20) and then any bytes: smaller than the
    // bound's own bytes there while those are above 0x20. From the bound's first byte below 0x21
    // (the zero padding of a short bound, or a control character) on, any byte must pass.
    static std::uint64_t unended_bound(std::uint64_t high) {
        // The bound "abc" has the key 0x6162630000000000; its fourth byte is below 0x21, so the
        // result is 0x616263FFFFFFFFFF. The word "ab" followed by a space and other text starts
        // with 0x616220 and passes, while "abd" starts with 0x616264 and is refused.
        for (int i = 0; i < 8; ++i) {
            if (((high >> (56 - 8 * i)) & 0xFF) < 0x21) return high | (~std::uint64_t{0} >> (8 * i));
        }
        // Eight bytes of 0x21 or more: the key itself serves as the bound.
        return high;
    }
    std::vector<KeyedWord> words_;
    // Lets compact sort the new words alone. It must be reset whenever words_ is cleared, or the
    // merge would start past the end.
    std::size_t sorted_ = 0;  // the words before it are sorted and distinct
    // A placeholder until the first full compaction; full_ says whether it counts.
    KeyedWord bound_{std::string_view()};
    // The largest number, which lets every word pass while there is no bound.
    std::uint64_t unended_bound_ = ~std::uint64_t{0};
    bool full_ = false;
};

using CodedEntries = std::vector<std::pair<int, std::string>>;

// Reads entries of a two-digit code followed at once by its text, in list order. The list 00# 03{-
// 04-} gives (0, "#"), (3, "{-") and (4, "-}"). A code may occur more than once, and texts_of
// gathers what belongs to it.
CodedEntries parse_coded_entries(std::string_view text) {
    CodedEntries entries;
    std::size_t pos = 0;
    while (true) {
        pos = skip_white(text, pos);
        if (pos >= text.size() || text.size() - pos < 2 || !is_utf8_boundary(text, pos + 2)) break;
        const std::string_view code_text = text.substr(pos, 2);
        int code = 0;
        const auto [end, error] = std::from_chars(code_text.data(), code_text.data() + 2, code);
        // Both bytes must be used up: "1x" parses as 1 but stops at the second byte, so it is no
        // code.
        if (error != std::errc() || end != code_text.data() + 2) {
            // Goes on by a whole character rather than a byte, so that pos stays on a character
            // boundary.
            pos += decode_utf8_at(text, pos).length;
            continue;
        }
        pos += 2;
        // Double parentheses hold several texts for one code: 00((# ;)) gives (0, "#") and (0,
        // ";"). Without the closing pair the parentheses are read as part of a plain text below.
        if (text.substr(pos, 2) == "((") {
            if (const std::size_t close = text.find("))", pos + 2); close != std::string_view::npos) {
                const std::string_view inner = trim_unicode(text.substr(pos + 2, close - pos - 2));
                if (ascii_lower(inner) == "eol") {
                    // The word stands for the three line endings. CR LF comes first, so
                    // build_delimiter_pair takes it as the main text and the other two as
                    // alternatives.
                    for (const char* ending : {"\r\n", "\n", "\r"}) entries.emplace_back(code, ending);
                } else {
                    for (std::string& word : split_udl_words(inner)) entries.emplace_back(code, std::move(word));
                }
                pos = close + 2;
                continue;
            }
        }
        // White space right after the code gives an empty text, as for 01 in the list 01 02x. The
        // entry is recorded all the same, and texts_of leaves it out.
        const std::size_t end_of_entry = to_white(text, pos);
        entries.emplace_back(code, std::string(text.substr(pos, end_of_entry - pos)));
        pos = end_of_entry;
    }
    return entries;
}

// Keeps the order of the list, on which the choice of the main text in build_delimiter_pair rests.
std::vector<std::string> texts_of(const CodedEntries& entries, int code) {
    std::vector<std::string> texts;
    for (const auto& [c, text] : entries)
        if (c == code && !text.empty()) texts.push_back(text);
    return texts;
}

// The first text of a code becomes the main one, and the others become its alternatives.
std::optional<DelimiterPair> build_delimiter_pair(const CodedEntries& entries, int open, int close,
                                                  std::optional<int> escape, std::uint8_t style_group) {
    auto opens = texts_of(entries, open);
    auto closes = texts_of(entries, close);
    // A pair needs both ends. This also makes front() and begin() + 1 below valid.
    if (opens.empty() || closes.empty()) return std::nullopt;
    DelimiterPair pair;
    pair.open = opens.front();
    pair.open_alternatives.assign(opens.begin() + 1, opens.end());
    pair.close = closes.front();
    pair.close_alternatives.assign(closes.begin() + 1, closes.end());
    // A missing escape text does not cancel the pair; its escape fields just stay at their
    // defaults.
    if (escape) {
        auto escapes = texts_of(entries, *escape);
        if (!escapes.empty()) {
            pair.escape = escapes.front();
            pair.escape_alternatives.assign(escapes.begin() + 1, escapes.end());
        }
    }
    pair.style_group = style_group;
    return pair;
}

// An ASCII word of 1 to 15 bytes ended by ASCII white space, found with two reads of eight bytes
// at most, which also give its keys: the common word of a long list. Its length, or 0.
[[gnu::always_inline]] inline std::size_t short_ascii_word(std::string_view text, std::size_t pos, std::uint64_t& high,
                                                           std::uint64_t& low) {
    if constexpr (std::endian::native != std::endian::little) return 0;
    // Both reads must stay inside the text, so words near its end are left to to_white. The
    // subtraction needs pos to be no larger than the size.
    if (text.size() - pos < 16) return 0;
    const std::uint64_t first = load_chunk(text.data() + pos);
    std::size_t length = first_candidate_in(first);
    std::uint64_t second = 0;
    // The second read happens when the first eight bytes hold no candidate: a nine-letter word
    // gives 8 here and 1 more from the second chunk.
    if (length == 8) {
        second = load_chunk(text.data() + pos + 8);
        length += first_candidate_in(second);
    }
    // A length of 16 means that no end was found. A candidate other than ASCII white space, such
    // as a control character or part of an accented letter, needs the full test in to_white.
    if (length == 0 || length == 16 || !is_ascii_white(static_cast<unsigned char>(text[pos + length]))) return 0;
    // Bytes past the word are cleared, as the keys of a shorter word have them zero.
    const auto clear_past = [](std::uint64_t chunk, std::size_t kept) {
        // In a little-endian chunk the first bytes are the lowest: keeping 3 masks with 0xFFFFFF.
        // Keeping 8 would shift by 64, which is undefined, so the whole chunk is returned first.
        return kept >= 8 ? chunk : chunk & ((std::uint64_t{1} << (8 * kept)) - 1);
    };
    high = std::byteswap(clear_past(first, length));
    low = length > 8 ? std::byteswap(clear_past(second, length - 8)) : 0;
    return length;
}

// Bit i of each mask stands for byte i of 64.
struct BlockMasks {
    std::uint64_t white = 0;   // ASCII white space
    std::uint64_t high = 0;    // bytes above 0x7F: characters to decode
    std::uint64_t quotes = 0;  // ' and "
};

// Reads exactly 64 bytes, which must be there. The vector code and the plain loop give the same
// masks, with the first byte in the lowest bit.
BlockMasks block_masks(const char* bytes) {
    BlockMasks masks;
#if defined(__SSE2__)
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        // Adding 0x77 moves 0x09-0x0D alone to the bottom of the signed range.
        const __m128i controls = _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(0x77)), _mm_set1_epi8(-123));
        // For the controls, 0x09 becomes 0x80, that is -128, and 0x0D becomes -124, both below
        // -123; 0x08 becomes 127 and 0x0E becomes -123, which both fail. The space lies apart from
        // that range and is compared alone.
        const __m128i white = _mm_or_si128(controls, _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
        const __m128i quotes =
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\'')));
        // movemask gathers the top bit of each byte. A comparison result has it set where it
        // holds, and in the raw bytes it marks those above 0x7F, so x itself gives the high mask.
        const auto bits = [](__m128i m) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))}; };
        masks.white |= bits(white) << (16 * i);
        masks.high |= bits(x) << (16 * i);
        masks.quotes |= bits(quotes) << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        masks.white |= std::uint64_t{is_ascii_white(byte)} << i;
        masks.high |= std::uint64_t{byte >= 0x80} << i;
        masks.quotes |= std::uint64_t{byte == '"' || byte == '\''} << i;
    }
#endif
    return masks;
}

constexpr std::size_t block_bytes = 64;

// Where reading a list 64 bytes at a time stopped, and up to where it must go on word by word.
struct BlockStop {
    // The first byte not dealt with yet.
    std::size_t pos;
    // While pos is below it the caller reads word by word; a value of 0 lets the next block start
    // at once.
    std::size_t by_words_until;
};

// The mask of a word's first key and its second key, for a word of `length` bytes read from its
// first 16 bytes: bytes past the word are cleared, as the keys of a shorter word have them zero.
[[gnu::always_inline]] inline std::uint64_t high_key_mask(std::size_t length) {
    // A length of 3 shifts by 40 and keeps the top three bytes; 8 or more keeps them all. The
    // length must be at least 1, as a shift by 64 is undefined, and a word found through the start
    // mask has at least one byte.
    return ~std::uint64_t{0} << (8 * (8 - std::min<std::size_t>(length, 8)));
}
[[gnu::always_inline]] inline std::uint64_t low_key(const char* word, std::size_t length) {
    // A word of up to eight bytes has no second part. Returning here also keeps the shift below
    // 64: for 9 bytes it is 56, which leaves one byte.
    if (length <= 8) return 0;
    return std::byteswap(load_chunk(word + 8)) & (~std::uint64_t{0} << (8 * (16 - std::min<std::size_t>(length, 16))));
}

// Offers the plain ASCII words that start and end inside the 64 bytes at pos, which follow white
// space or begin the list. It stops at a word that runs past them, starts with a quote or holds a
// non-ASCII byte; after a non-ASCII byte the rest of the 64 bytes are left to the word-by-word
// reading, which decodes, so that text of many such bytes is not scanned twice.
[[gnu::always_inline]] inline BlockStop offer_block(std::string_view text, std::size_t pos,
                                                    char (&tail)[block_bytes + 16], SmallestDistinctWords& kept) {
    // The keys of a word are read 16 bytes from its start: near the end of the list from a copy
    // followed by zero bytes, never past the text.
    const char* bytes = text.data() + pos;
    // A word may start at byte 63, and its keys then reach up to byte 78, so 80 bytes are needed
    // to read from the text itself. The caller makes sure that 64 are there to copy.
    if (text.size() - pos < block_bytes + 16) {
        std::memcpy(tail, bytes, block_bytes);
        bytes = tail;
    }
    const BlockMasks masks = block_masks(bytes);
    const std::uint64_t white = masks.white;
    // A start is a byte that is not white and follows a white one. The 1 lets byte 0 count: for
    // "ab cd" white has bit 2, so bits 0 and 3 are starts.
    std::uint64_t starts = ~white & ((white << 1) | 1);
    // Quotes matter only at the start of a word, so an apostrophe inside one does not leave the
    // fast path.
    if ((masks.high | (masks.quotes & starts)) == 0 && white != 0) {
        // The common block, of plain words only: most are refused on their first eight bytes, and
        // only the few that may be kept have their length and keys found.
        const std::uint64_t ending_inside = (std::uint64_t{1} << (63 - std::countl_zero(white))) - 1;
        // ended & (ended - 1) clears the lowest bit, so the loop visits the starts from left to
        // right.
        for (std::uint64_t ended = starts & ending_inside; ended != 0; ended &= ended - 1) {
            const auto start = static_cast<std::size_t>(std::countr_zero(ended));
            const std::uint64_t first = std::byteswap(load_chunk(bytes + start));
            // The eight bytes may run past the end of the word into the next one, which this test
            // allows for; offer then decides with the exact keys.
            if (!kept.may_keep_unended(first)) continue;
            // The distance to the next white byte. There is one, as the start lies before the
            // last, so the shifted mask is not zero.
            const auto length = static_cast<std::size_t>(std::countr_zero(white >> start));
            // The view goes into the text and not into bytes, which may be the tail copy that the
            // next block overwrites.
            kept.offer(KeyedWord(first & high_key_mask(length), low_key(bytes + start, length),
                                 std::string_view(text.data() + pos + start, length)));
        }
        // The word that runs past the block, if any, starts the next one.
        const std::uint64_t past = starts & ~ending_inside;
        return {past == 0 ? pos + block_bytes : pos + static_cast<std::size_t>(std::countr_zero(past)), 0};
    }
    // Where the block can no longer be judged by bytes: white space above 0x7F would look like
    // part of a word here.
    const std::size_t first_high =
        masks.high == 0 ? block_bytes : static_cast<std::size_t>(std::countr_zero(masks.high));
    // The careful path, for blocks with a non-ASCII byte, a word starting with a quote, or no
    // white space. Words are taken from left to right until one of them has to be left to the
    // caller.
    while (starts != 0) {
        const auto start = static_cast<std::size_t>(std::countr_zero(starts));
        const std::uint64_t after = white >> start;
        if (after == 0) return {pos + start, start == 0 ? pos + 1 : 0};  // a word of 64 bytes or more is read by words
        const auto length = static_cast<std::size_t>(std::countr_zero(after));
        // This word holds the first non-ASCII byte, or starts after it. The words before it have
        // been offered already, so the caller goes on from this one.
        if (start + length > first_high) return {pos + start, pos + block_bytes};
        // Ending one byte further makes the caller read just this quoted part, whose closing quote
        // may lie beyond the block, and then return to blocks.
        if ((masks.quotes >> start & 1) != 0) return {pos + start, pos + start + 1};
        starts &= starts - 1;
        const std::uint64_t high = std::byteswap(load_chunk(bytes + start)) & high_key_mask(length);
        // Here the length is known, so the key is exact and the plain bound can be used.
        if (!kept.may_keep(high)) continue;
        kept.offer(
            KeyedWord(high, low_key(bytes + start, length), std::string_view(text.data() + pos + start, length)));
    }
    return {pos + block_bytes, 0};
}

// Splits one keyword list into single words, which go through kept into words, and quoted groups
// of several words, which go into multi. Blocks of 64 bytes are tried first; what they cannot
// settle, and the end of the list, is read word by word. kept must be empty on entry and is empty
// again on return.
void parse_keyword_group(std::string_view text, SmallestDistinctWords& kept, std::vector<std::string>& words,
                         std::vector<MultiPartKeyword>& multi) {
    std::size_t pos = 0;
    std::size_t by_words_until = 0;
    // All zero at first, and offer_block overwrites just the first 64 bytes, so the 16 after them
    // stay zero for the key reads.
    char tail[block_bytes + 16] = {};
    while (true) {
        if constexpr (std::endian::native == std::endian::little) {
            // Blocks are used again once the stretch left to the word reader is behind pos, and
            // while a full block remains.
            if (pos >= by_words_until && text.size() - pos >= block_bytes) {
                const BlockStop stop = offer_block(text, pos, tail, kept);
                pos = stop.pos;
                by_words_until = stop.by_words_until;
                // The block left nothing to the word reader, so the next one is tried. Otherwise
                // the code below takes at least one step from pos.
                if (pos >= by_words_until) continue;
            }
        }
        pos = skip_white(text, pos);
        if (pos >= text.size()) break;
        const char c = text[pos];
        // A quote without a partner further on is not special: neither branch takes it, and it is
        // read below as the first character of a plain word.
        if (c != '"' && c != '\'') {
            std::uint64_t high = 0;
            std::uint64_t low = 0;
            if (const std::size_t length = short_ascii_word(text, pos, high, low); length > 0) {
                kept.offer(KeyedWord(high, low, text.substr(pos, length)));
                pos += length + 1;  // past the white space byte too
                continue;
            }
        } else if (const std::size_t close = text.find(c, pos + 1); close != std::string_view::npos) {
            // The parts are views into the list's text, as the substring is, so a single one can
            // be offered like a plain word. Quotes around nothing give no parts and add nothing.
            const auto parts = split_udl_word_views(text.substr(pos + 1, close - pos - 1));
            if (parts.size() == 1) {
                kept.offer(parts.front());
            } else if (parts.size() >= 2) {
                // Copied at once, unlike the single words, and kept in list order. The flag
                // records that the quotes were double ones.
                multi.push_back(MultiPartKeyword{std::vector<std::string>(parts.begin(), parts.end()), c == '"'});
            }
            pos = close + 1;
            continue;
        }
        // Reached by words that short_ascii_word refuses: long ones, those with non-ASCII
        // characters, and those near the end of the list.
        const std::size_t end = to_white(text, pos);
        if (end - pos <= max_word_bytes) kept.offer(text.substr(pos, end - pos));
        pos = end;
    }
    // Must come before the caller lets go of the text, since words over sixteen bytes are copied
    // from it here. The words come out sorted by bytes, not in list order.
    kept.take_into(words);
}

// A missing attribute is false, and so is any value but yes or true, in any ASCII case, or exactly
// 1.
bool parse_udl_bool(const pugi::xml_attribute& attribute) {
    if (!attribute) return false;
    const std::string value = ascii_lower(attribute.value());
    return value == "yes" || value == "true" || std::string_view(attribute.value()) == "1";
}

// Takes six hexadecimal digits, with or without # in front: "#FF8000" gives 255, 128, 0. Other
// lengths give no color, so the three-digit short form is refused.
std::optional<SyntaxColor> parse_udl_color(std::string_view text) {
    text = trim_unicode(text);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    std::uint8_t parts[3];
    for (int i = 0; i < 3; ++i) {
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, parts[i], 16);
        // The end is tested because from_chars stops at the first bad digit without an error: "1g"
        // would otherwise pass as 1.
        if (error != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
    }
    return SyntaxColor{parts[0], parts[1], parts[2]};
}

// Overflow is refused, not wrapped: "256" gives nothing for std::uint8_t. A minus sign fails as
// well, as from_chars does not take one for unsigned types.
template <typename Number>
std::optional<Number> parse_unsigned(std::string_view text) {
    text = trim_unicode(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over after the number refuses the whole value, so "12pt" is not read as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Upper-cases ASCII letters so that styles and nesting masks of one group share a key however the
// file spells it. An element without a name gives an empty string, which the callers skip.
std::string style_group_name(const pugi::xml_node& element) {
    const pugi::xml_attribute name = element.attribute("name");
    if (!name) return {};
    std::string text(trim_unicode(name.value()));
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Collects the styles by group name. A later element with the same name replaces the earlier
// style, unless it sets nothing.
void read_words_styles(const pugi::xml_node& language, UserLanguage& out) {
    for (const pugi::xpath_node& found : language.select_nodes(".//WordsStyle")) {
        const pugi::xml_node element = found.node();
        const std::string name = style_group_name(element);
        if (name.empty()) continue;
        SyntaxTextStyle style;
        const pugi::xml_attribute color_style = element.attribute("colorStyle");
        // An absent attribute is given a value that matches none of the codes, so both colors are
        // read.
        const std::string_view which = color_style ? trim_unicode(color_style.value()) : std::string_view("x");
        // "0" turns both colors off, "1" leaves the foreground and "2" the background; other
        // values leave both on.
        const bool foreground = which != "0" && which != "2";
        const bool background = which != "0" && which != "1";
        if (foreground) style.foreground = parse_udl_color(element.attribute("fgColor").value());
        if (background) style.background = parse_udl_color(element.attribute("bgColor").value());
        if (const pugi::xml_attribute font_style = element.attribute("fontStyle")) {
            // A set of bits: 5 means italic and underline, 3 italic and bold. If the number does
            // not parse, the three settings stay unset, which differs from an explicit 0, where
            // they become false.
            if (const auto bits = parse_unsigned<std::uint8_t>(font_style.value())) {
                style.italic = (*bits & 1) != 0;
                style.bold = (*bits & 2) != 0;
                style.underline = (*bits & 4) != 0;
            }
        }
        const std::string family(cut_to_scalars(trim_unicode(element.attribute("fontName").value()), 80));
        if (!family.empty()) style.font_family = family;
        // Sizes outside 6 to 72, and those that do not parse, leave the size unset rather than
        // being moved into the range.
        if (const auto size = parse_unsigned<std::uint8_t>(element.attribute("fontSize").value());
            size && *size >= 6 && *size <= 72)
            style.font_size = *size;
        // An element that sets nothing is not stored, so the map holds just groups with a style of
        // their own.
        if (style != SyntaxTextStyle{}) out.styles[name] = style;
    }
}

// A second pass over the same elements, since a group may have a nesting mask without any style.
// Zero is the same as no entry.
void read_nesting_masks(const pugi::xml_node& language, UserLanguage& out) {
    for (const pugi::xpath_node& found : language.select_nodes(".//WordsStyle")) {
        const pugi::xml_node element = found.node();
        const std::string name = style_group_name(element);
        if (name.empty()) continue;
        if (const auto mask = parse_unsigned<std::uint32_t>(element.attribute("nesting").value()); mask && *mask != 0)
            out.nesting[name] = *mask;
    }
}

// Searches depth first and returns a null node when there is none. In pugixml such a node gives
// empty attributes, so callers may read from it without a test.
pugi::xml_node first_descendant(const pugi::xml_node& root, const char* name) {
    return root.find_node([&](const pugi::xml_node& node) { return std::strcmp(node.name(), name) == 0; });
}

// A view into the parsed document, which outlives every use of it.
std::string_view keyword_list_text(const pugi::xml_node& language, std::string_view list) {
    // The first matching element in document order is taken; the list name must match exactly,
    // case included.
    const pugi::xml_node element = language.find_node([&](const pugi::xml_node& node) {
        return std::strcmp(node.name(), "Keywords") == 0 && list == node.attribute("name").value();
    });
    if (!element) return {};
    // The list is expected as the element's first child. An element without text gives an empty
    // list, the same as a missing element.
    const pugi::xml_node child = element.first_child();
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
    return {};
}

// Fold classes 1 to 3, each only when it has both open and close keywords.
std::vector<FoldPair> read_fold_pairs(const pugi::xml_node& element) {
    std::vector<FoldPair> folds;
    const std::array<std::string_view, 3> fold_names = {"Folders in code1", "Folders in code2", "Folders in comment"};
    for (std::size_t i = 0; i < fold_names.size(); ++i) {
        const std::string base(fold_names[i]);
        // The three lists are named after the class, as in "Folders in code1, open". The middle
        // one may be empty. The number stored is the class, 1 to 3.
        FoldPair pair{split_udl_words(keyword_list_text(element, base + ", open")),
                      split_udl_words(keyword_list_text(element, base + ", middle")),
                      split_udl_words(keyword_list_text(element, base + ", close")), static_cast<std::uint8_t>(i + 1)};
        if (!pair.open.empty() && !pair.close.empty()) folds.push_back(std::move(pair));
    }
    return folds;
}

// Builds one language from its element. Without a name there is no language; other missing parts
// just leave defaults or empty lists. kept serves the keyword groups one after another.
std::optional<UserLanguage> read_user_language(const pugi::xml_node& element, SmallestDistinctWords& kept) {
    UserLanguage language;
    language.name = std::string(trim_unicode(element.attribute("name").value()));
    if (language.name.empty()) return std::nullopt;
    language.extensions = split_udl_words(element.attribute("ext").value());
    // If there is no Global element its attributes read as empty, which gives a case-sensitive
    // language, line comments anywhere and a decimal point.
    const pugi::xml_node global = first_descendant(element, "Global");
    language.case_insensitive = parse_udl_bool(global.attribute("caseIgnored"));
    const std::string_view force = global.attribute("forcePureLC").value();
    language.line_comment_position = force == "1"   ? LineCommentPosition::beginning_of_line
                                     : force == "2" ? LineCommentPosition::after_leading_whitespace
                                                    : LineCommentPosition::anywhere;
    const std::string_view separator = global.attribute("decimalSeparator").value();
    language.numbers.decimal_separator = separator == "1"   ? DecimalSeparator::comma
                                         : separator == "2" ? DecimalSeparator::both
                                                            : DecimalSeparator::dot;
    const pugi::xml_node prefix = first_descendant(element, "Prefix");
    // Sized before the loop, which passes references to single groups and so needs them to exist.
    language.keyword_groups.resize(user_language_group_count);
    language.multi_part_keywords.resize(user_language_group_count);
    for (std::size_t g = 0; g < user_language_group_count; ++g) {
        // Group 0 is the list Keywords1, and the same name is the attribute of the Prefix element
        // that switches prefix matching on for it.
        const std::string list = "Keywords" + std::to_string(g + 1);
        language.prefix_keywords.push_back(parse_udl_bool(prefix.attribute(list.c_str())));
        parse_keyword_group(keyword_list_text(element, list), kept, language.keyword_groups[g],
                            language.multi_part_keywords[g]);
    }
    // Codes 0, 1 and 2 belong to line comments. Block comments use the codes ending in 3 and 4, so
    // both share this list.
    const CodedEntries comments = parse_coded_entries(keyword_list_text(element, "Comments"));
    language.line_comments = texts_of(comments, 0);
    language.line_comment_continue = texts_of(comments, 1);
    language.line_comment_close = texts_of(comments, 2);
    for (int k = 0; k < 10; ++k) {
        // The pairs are 03 with 04, 13 with 14, and so on up to 93 with 94. They have no escape,
        // and their style group is 0. Incomplete pairs are left out, so positions in
        // block_comments need not match k.
        if (auto pair = build_delimiter_pair(comments, 10 * k + 3, 10 * k + 4, std::nullopt, 0))
            language.block_comments.push_back(std::move(*pair));
    }
    const CodedEntries delimiters = parse_coded_entries(keyword_list_text(element, "Delimiters"));
    for (int g = 0; g < 8; ++g) {
        // Three codes per delimiter: opening, escape, closing. Delimiter 0 uses 00, 01 and 02,
        // delimiter 7 uses 21, 22 and 23. The style group, 1 to 8, goes with the pair because an
        // incomplete one before it is left out and shifts its position.
        if (auto pair = build_delimiter_pair(delimiters, 3 * g, 3 * g + 2, 3 * g + 1, static_cast<std::uint8_t>(g + 1)))
            language.delimiters.push_back(std::move(*pair));
    }
    language.operators = split_udl_words(keyword_list_text(element, "Operators1"));
    language.word_operators = split_udl_words(keyword_list_text(element, "Operators2"));
    NumberSyntax& numbers = language.numbers;
    numbers.digit_prefixes = split_udl_words(keyword_list_text(element, "Numbers, prefix1"));
    numbers.extended_prefixes = split_udl_words(keyword_list_text(element, "Numbers, prefix2"));
    numbers.prefix_extras = split_udl_words(keyword_list_text(element, "Numbers, extras1"));
    numbers.suffix_extras = split_udl_words(keyword_list_text(element, "Numbers, extras2"));
    numbers.extended_suffixes = split_udl_words(keyword_list_text(element, "Numbers, suffix1"));
    numbers.digit_suffixes = split_udl_words(keyword_list_text(element, "Numbers, suffix2"));
    numbers.ranges = split_udl_words(keyword_list_text(element, "Numbers, range"));
    language.folds = read_fold_pairs(element);
    read_words_styles(element, language);
    read_nesting_masks(element, language);
    return language;
}

// The UserLang elements, anywhere in the document, in document order.
std::vector<pugi::xml_node> user_language_elements(const UdlDocument& document) {
    std::vector<pugi::xml_node> elements;
    for (const pugi::xpath_node& found : document.impl().document.select_nodes("//UserLang"))
        elements.push_back(found.node());
    return elements;
}

// Stops once room languages are read. Elements without a name yield nothing and take no room.
std::vector<UserLanguage> read_user_languages(const UdlDocument& document, std::size_t room,
                                              SmallestDistinctWords& kept) {
    std::vector<UserLanguage> languages;
    for (const pugi::xml_node& element : user_language_elements(document)) {
        if (languages.size() >= room) break;
        if (auto language = read_user_language(element, kept)) languages.push_back(std::move(*language));
    }
    return languages;
}

// Function List reading state of one import command.
struct FunctionListParser {
    // Lower-case file name without its directory, for associations that refer to a parser by file.
    std::string file_name;
    std::string id;
    FunctionListDefinition definition;
    // Set when the parser names its language itself; without it the parser is used only if an
    // association picks it.
    std::optional<std::string> language;
};

struct FunctionListAssociation {
    std::string id;
    std::string language;
};

// One object serves the files of an import, so the limits hold for them together. The exception is
// rules, which starts again at 0 for each parser.
struct ImportCounters {
    std::size_t parsers = 0;
    std::size_t associations = 0;
    std::size_t expressions = 0;
    std::size_t rules = 0;
};

// Brings paths and ids to one form for comparison: "functionList\Toml.xml" becomes "toml.xml".
// Both kinds of slash separate, whatever the platform.
std::string last_component_lower(std::string_view text) {
    text = trim_unicode(text);
    if (const std::size_t slash = text.find_last_of("/\\"); slash != std::string_view::npos)
        text = text.substr(slash + 1);
    return ascii_lower(trim_unicode(text));
}

// Returns the trimmed expression, or nothing when it is empty, too long or over the import's
// limit. One that does not compile adds a warning but is still returned, so a result does not mean
// the pattern works.
std::optional<std::string> check_function_list_expression(const char* text, std::string_view label,
                                                          std::vector<std::string>& warnings,
                                                          ImportCounters& counters) {
    if (counters.expressions >= max_checked_expressions) {
        add_warning(warnings, "extra Function List expressions were ignored because the compile limit was reached");
        return std::nullopt;
    }
    ++counters.expressions;
    // A null pointer stands for a missing attribute and is treated as an empty expression.
    const std::string trimmed(trim_unicode(text == nullptr ? "" : text));
    if (trimmed.empty()) {
        add_warning(warnings, "empty Function List " + std::string(label) + " expression ignored");
        return std::nullopt;
    }
    if (trimmed.size() > max_expression_bytes) {
        add_warning(warnings, "oversize Function List " + std::string(label) + " expression ignored");
        return std::nullopt;
    }
    if (!FunctionListPattern::compile(trimmed))
        add_warning(warnings,
                    "unsupported or malformed Function List " + std::string(label) + " expression will be skipped");
    return trimmed;
}

// The attribute wins when it is present, even if it is empty; otherwise the element's text is
// used, which pugixml gives as an empty string when there is none.
const char* expression_of(const pugi::xml_node& element) {
    if (const pugi::xml_attribute expr = element.attribute("expr")) return expr.value();
    return element.text().get();
}

// Collects name expressions in document order. funcNameExpr elements count when function_names is
// set, as for functions but not for classes. A missing holder is a null node without children and
// gives an empty list.
std::vector<std::string> read_name_expressions(const pugi::xml_node& holder, bool function_names,
                                               std::string_view label, std::vector<std::string>& warnings,
                                               ImportCounters& counters) {
    std::vector<std::string> names;
    for (const pugi::xml_node child : holder.children()) {
        if (names.size() >= max_name_expressions) break;
        const std::string_view name = child.name();
        if (name != "nameExpr" && !(function_names && name == "funcNameExpr")) continue;
        if (auto checked = check_function_list_expression(expression_of(child), label, warnings, counters))
            names.push_back(std::move(*checked));
    }
    return names;
}

// Takes one of the parser's 64 rule slots. The slot is spent even when the rule's expression is
// refused afterwards, so broken rules cannot prolong the work.
bool take_rule_slot(std::vector<std::string>& warnings, ImportCounters& counters) {
    if (counters.rules >= max_rules) {
        add_warning(warnings, "extra Function List rules were ignored because the parser limit was reached");
        return false;
    }
    ++counters.rules;
    return true;
}

// Used for the functions directly under a parser and for those inside a class range; both draw on
// the counter in counters.
std::vector<FunctionListRule> read_function_rules(const pugi::xml_node& holder, std::size_t room,
                                                  std::vector<std::string>& warnings, ImportCounters& counters) {
    std::vector<FunctionListRule> rules;
    for (const pugi::xml_node function : holder.children("function")) {
        if (rules.size() >= room) break;
        if (!take_rule_slot(warnings, counters)) continue;
        const pugi::xml_attribute main = function.attribute("mainExpr");
        auto checked =
            check_function_list_expression(main ? main.value() : nullptr, "function main", warnings, counters);
        if (!checked) continue;
        // The main expression is checked before the names, so names of a refused rule are not
        // compiled and do not use up the expression limit.
        rules.push_back(FunctionListRule{
            std::move(*checked),
            read_name_expressions(function.child("functionName"), true, "function name", warnings, counters)});
    }
    return rules;
}

void read_function_list_parsers(const pugi::xml_document& document, const std::filesystem::path& path,
                                ImportCounters& counters, std::vector<std::string>& warnings,
                                std::vector<FunctionListParser>& parsers) {
    for (const pugi::xpath_node& found : document.select_nodes("//parser")) {
        if (counters.parsers >= max_parsers) {
            add_warning(warnings, "extra Function List parsers were ignored because the import limit was reached");
            return;
        }
        const pugi::xml_node element = found.node();
        // The rule limit is per parser; without this, a long parser would leave no slots for the
        // next.
        counters.rules = 0;
        FunctionListParser parser;
        if (const pugi::xml_attribute comment = element.attribute("commentExpr"))
            parser.definition.comment_expression =
                check_function_list_expression(comment.value(), "comment", warnings, counters);
        parser.definition.functions = read_function_rules(element, max_rules, warnings, counters);
        // Function rules come first and classes get what is left: with 60 functions, at most 4
        // classes.
        const std::size_t class_room = max_rules - parser.definition.functions.size();
        for (const pugi::xml_node range : element.children("classRange")) {
            if (parser.definition.classes.size() >= class_room) break;
            if (!take_rule_slot(warnings, counters)) continue;
            const pugi::xml_attribute main = range.attribute("mainExpr");
            auto checked =
                check_function_list_expression(main ? main.value() : nullptr, "class main", warnings, counters);
            if (!checked) continue;
            FunctionListClassRule rule;
            rule.main_expression = std::move(*checked);
            rule.name_expressions =
                read_name_expressions(range.child("className"), false, "class name", warnings, counters);
            // Functions inside the class take slots of the same parser, so a class with many of
            // them leaves fewer for the classes after it.
            rule.functions = read_function_rules(range, max_rules, warnings, counters);
            parser.definition.classes.push_back(std::move(rule));
        }
        // A parser without a rule could find nothing, so it is left out before it counts towards
        // the limit.
        if (parser.definition.functions.empty() && parser.definition.classes.empty()) continue;
        parser.file_name = last_component_lower(path.filename().string());
        parser.id = last_component_lower(element.attribute("id").value());
        if (const std::string name(trim_unicode(element.attribute("userDefinedLangName").value())); !name.empty())
            parser.language = name;
        parsers.push_back(std::move(parser));
        ++counters.parsers;
    }
}

// Reads which parser belongs to which language. The parser may be in another file, so ids are
// matched later, in attach_function_lists.
void read_function_list_associations(const pugi::xml_document& document, ImportCounters& counters,
                                     std::vector<FunctionListAssociation>& associations) {
    for (const pugi::xpath_node& found : document.select_nodes("//association")) {
        if (counters.associations >= max_associations) return;
        const pugi::xml_node element = found.node();
        const std::string id = last_component_lower(element.attribute("id").value());
        const std::string language(trim_unicode(element.attribute("userDefinedLangName").value()));
        // An empty id must not get through: it would match a parser that has no id.
        if (id.empty() || language.empty()) continue;
        associations.push_back({id, language});
        ++counters.associations;
    }
}

// Keeps names distinct apart from ASCII case, with the last spelling and the last position. The
// order of this list becomes the order in the status text.
void note_updated(std::vector<std::string>& updated, const std::string& name) {
    std::erase_if(updated, [&](const std::string& entry) { return equal_names(entry, name); });
    updated.push_back(name);
}

// Gives function lists to languages: first from parsers that name their language, then through
// associations. What has no target gives a warning and does not stop the import.
void attach_function_lists(std::vector<UserLanguage>& languages, const std::vector<FunctionListParser>& parsers,
                           const std::vector<FunctionListAssociation>& associations, std::vector<std::string>& warnings,
                           std::vector<std::string>& updated) {
    for (const FunctionListParser& parser : parsers) {
        if (!parser.language) continue;
        if (set_user_language_function_list(languages, *parser.language, parser.definition)) {
            note_updated(updated, *parser.language);
        } else {
            add_warning(warnings, "Function List parser targets unknown UDL '" + *parser.language + "'");
        }
    }
    for (const FunctionListAssociation& association : associations) {
        const FunctionListParser* chosen = nullptr;
        // Goes backwards, so of several matching parsers the one read last is chosen.
        for (auto it = parsers.rbegin(); it != parsers.rend() && chosen == nullptr; ++it) {
            // An association may leave out the file ending: the id "toml" fits a parser from
            // "toml.xml". Both sides were lower-cased by last_component_lower, so a plain
            // comparison is enough.
            const bool xml_named =
                it->file_name.ends_with(".xml") && it->file_name.substr(0, it->file_name.size() - 4) == association.id;
            if (it->file_name == association.id || it->id == association.id || xml_named) chosen = &*it;
        }
        if (chosen == nullptr) {
            add_warning(warnings, "Function List association for '" + association.language +
                                      "' references a parser file that was not imported");
        } else if (set_user_language_function_list(languages, association.language, chosen->definition)) {
            note_updated(updated, association.language);
        } else {
            add_warning(warnings, "Function List association targets unknown UDL '" + association.language + "'");
        }
    }
}

// Parses XML and refuses what is malformed, has a document type or has too many nodes. The two
// prefixes let its callers word the errors for their kind of file.
std::expected<std::unique_ptr<UdlDocument>, std::string> parse_bounded_xml(std::string_view text,
                                                                           std::string_view invalid_prefix,
                                                                           std::string_view too_many_prefix) {
    // A leading UTF-8 byte order mark is dropped, as the encoding is stated below and not
    // detected.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto impl = std::make_unique<UdlDocument::Impl>();
    // White space between elements is parsed too, so that it counts as the text it is.
    const unsigned options =
        pugi::parse_default | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata;
    // load_buffer works on a copy of its own, so text may go once this returns.
    const pugi::xml_parse_result parsed =
        impl->document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed) return std::unexpected(std::string(invalid_prefix) + parsed.description());
    // The document node, and every element, run of text, comment and processing instruction.
    struct Counter : pugi::xml_tree_walker {
        // Starts at 1 for the document node, which the walk does not visit.
        std::size_t nodes = 1;
        bool doctype = false;
        std::vector<pugi::xml_node> blank;  // text of white space only
        static bool is_text(const pugi::xml_node& node) {
            return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
        }
        bool for_each(pugi::xml_node& node) override {
            switch (node.type()) {
                case pugi::node_doctype:
                    doctype = true;
                    // Ends the walk. The count is then incomplete, which does no harm, as the
                    // document is refused before the count is looked at.
                    return false;
                case pugi::node_declaration:
                    // An XML declaration is passed over and does not count.
                    return true;
                case pugi::node_pcdata:
                case pugi::node_cdata:
                    // Text and CDATA next to each other are one run of text.
                    if (!is_text(node.previous_sibling())) ++nodes;
                    // Nodes are noted here and removed after the walk, since removing one while it
                    // is the current node would break the traversal.
                    if (node.type() == pugi::node_pcdata &&
                        std::string_view(node.value()).find_first_not_of(" \t\r\n") == std::string_view::npos)
                        blank.push_back(node);
                    return true;
                default:
                    ++nodes;
                    return true;
            }
        }
    } counter;
    impl->document.traverse(counter);
    // Entities of a declared type could multiply the text; such documents are not read at all.
    if (counter.doctype)
        return std::unexpected(std::string(invalid_prefix) + "document type declarations are not allowed");
    if (counter.nodes > udl_import_node_limit)
        return std::unexpected(std::string(too_many_prefix) + std::to_string(udl_import_node_limit) + " nodes");
    // Counted, the blank text goes: the readers take an element's first text as its content.
    for (const pugi::xml_node& node : counter.blank) node.parent().remove_child(node);
    return std::make_unique<UdlDocument>(std::move(impl));
}

// Builds the status from the names, so it must run before the languages are moved into the
// settings.
std::string plural_languages(const std::vector<UserLanguage>& changed) {
    std::string status =
        "Imported " + std::to_string(changed.size()) + " user language" + (changed.size() == 1 ? "" : "s") + ": ";
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (i > 0) status += ", ";
        status += changed[i].name;
    }
    return status;
}

// Why a read failed. The two file importers turn the same reasons into messages of their own.
enum class ReadFailure : std::uint8_t { unreadable, too_large, not_utf8 };

struct BoundedRead {
    // detail is filled in for unreadable; the other two reasons need no system error text.
    ReadFailure failure = ReadFailure::unreadable;
    std::string detail;
};

// Returns the whole file as valid UTF-8 of at most udl_import_byte_limit bytes, or the reason why
// not. The descriptor is closed on each way out.
std::expected<std::string, BoundedRead> read_bounded(const std::filesystem::path& path) {
    // Non-blocking, so that a FIFO cannot hold the window thread before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(BoundedRead{ReadFailure::unreadable, io_error_text(errno)});
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(BoundedRead{ReadFailure::unreadable, io_error_text(error)});
    }
    // Tested on the open descriptor, not on the path, so it holds for the very file that is read
    // below.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(BoundedRead{ReadFailure::unreadable, "not a regular file"});
    }
    // One byte more than allowed is asked for: getting it proves that the file is too large, while
    // a file of exactly the limit passes. The test goes by the bytes read, so a file that grows
    // after fstat is caught too.
    auto bytes = read_at_most(fd, udl_import_byte_limit + 1, static_cast<std::size_t>(info.st_size));
    ::close(fd);
    if (!bytes) return std::unexpected(BoundedRead{ReadFailure::unreadable, io_error_text(bytes.error())});
    if (bytes->size() > udl_import_byte_limit) return std::unexpected(BoundedRead{ReadFailure::too_large, {}});
    // Comes last, so that an oversize file, whose bytes may be cut inside a character, is reported
    // as too large.
    if (!is_valid_utf8(*bytes)) return std::unexpected(BoundedRead{ReadFailure::not_utf8, {}});
    return std::move(*bytes);
}

}  // namespace

// Measures the settings as pretty JSON, with the writer told to count only, and returns the reason
// when they cannot be written or exceed the limit. No value means that they fit. The changes below
// are returned to the caller only after this test.
std::optional<std::string> settings_size_refusal(const Settings& settings) {
    json::JsonWriter writer(json::Layout::pretty);
    writer.count_only();
    serialize_settings(settings, writer);
    if (!writer.ok()) return writer.error();
    if (writer.size() > profile_settings_limit)
        return profile_error_text(profile_error(ProfileErrorKind::settings_too_large));
    return std::nullopt;
}

std::expected<std::unique_ptr<UdlDocument>, std::string> parse_udl_document(std::string_view text) {
    return parse_bounded_xml(text, "UDL XML is invalid: ", "UDL XML contains more than ");
}

// For callers without a collector at hand: a fresh one serves the lists of this document.
std::vector<UserLanguage> read_user_languages(const UdlDocument& document, std::size_t room) {
    SmallestDistinctWords kept;
    return read_user_languages(document, room, kept);
}

// Turns a failed read into a message that names the file. Reading alone succeeds for text that is
// not XML; parsing comes later.
std::expected<std::string, std::string> read_udl_import_file(const std::filesystem::path& path) {
    auto read = read_bounded(path);
    if (read) return std::move(*read);
    const std::string shown = display_path(path);
    switch (read.error().failure) {
        case ReadFailure::too_large:
            return std::unexpected(shown + " exceeds the " + std::to_string(udl_import_byte_limit) +
                                   " byte UDL import limit");
        case ReadFailure::not_utf8:
            return std::unexpected(shown + " is not valid UTF-8 XML");
        case ReadFailure::unreadable:
            break;
    }
    return std::unexpected("could not read " + shown + ": " + read.error().detail);
}

std::expected<UserLanguageImport, std::string> import_user_language_files(
    const Settings& settings, std::span<const std::filesystem::path> paths) {
    // Tested before a file is opened. import_user_language_texts tests again, as it can be called
    // directly.
    if (paths.size() > udl_import_file_limit)
        return std::unexpected("select at most " + std::to_string(udl_import_file_limit) + " XML files at once");
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    for (const auto& path : paths) {
        auto text = read_udl_import_file(path);
        // One unreadable file ends the import, before anything has been parsed.
        if (!text) return std::unexpected(text.error());
        files.emplace_back(path, std::move(*text));
    }
    return import_user_language_texts(settings, files);
}

// Reads every text first, then merges the languages into a working copy of the stored ones,
// attaches the function lists there, and at last moves just the changed languages into a new copy
// of the settings. One bad file refuses the whole import.
std::expected<UserLanguageImport, std::string> import_user_language_texts(
    const Settings& settings, std::span<const std::pair<std::filesystem::path, std::string>> files) {
    if (files.size() > udl_import_file_limit)
        return std::unexpected("select at most " + std::to_string(udl_import_file_limit) + " XML files at once");
    std::vector<UserLanguage> imported;
    std::vector<FunctionListParser> parsers;
    std::vector<FunctionListAssociation> associations;
    std::vector<std::string> warnings;
    ImportCounters counters;
    SmallestDistinctWords kept;  // one buffer for every file's lists
    for (const auto& [path, text] : files) {
        auto document = parse_udl_document(text);
        if (!document) return std::unexpected(document.error());
        // The room left shrinks from file to file. read_user_languages returns no more than it is
        // given, so the subtraction cannot wrap. Parsers and associations are still read when no
        // room is left.
        auto languages = read_user_languages(**document, max_user_languages - imported.size(), kept);
        std::ranges::move(languages, std::back_inserter(imported));
        read_function_list_parsers((*document)->impl().document, path, counters, warnings, parsers);
        read_function_list_associations((*document)->impl().document, counters, associations);
    }
    normalize_user_languages(imported);
    // Includes the stored languages, so a file with function lists alone can update a language
    // imported earlier.
    std::vector<UserLanguage> working = settings.user_languages;
    std::vector<std::string> updated;
    for (UserLanguage& language : imported) {
        // An imported language replaces the one of the same name as a whole; nothing of the old
        // one is merged in.
        std::erase_if(working, [&](const UserLanguage& l) { return equal_names(l.name, language.name); });
        note_updated(updated, language.name);
        working.push_back(std::move(language));
    }
    // Runs once the imported languages are in the working copy, as it looks for its targets there.
    attach_function_lists(working, parsers, associations, warnings, updated);
    // Found before any is moved out: the working copy is not needed afterwards.
    std::vector<UserLanguage*> found;
    for (const std::string& name : updated) {
        // Looked up by name, because erasing and appending above has moved the languages around.
        // From here on the working list keeps its size, so the pointers stay valid.
        auto it = std::ranges::find_if(working, [&](const UserLanguage& l) { return equal_names(l.name, name); });
        if (it != working.end()) found.push_back(&*it);
    }
    std::vector<UserLanguage> changed;
    changed.reserve(found.size());
    for (UserLanguage* language : found) changed.push_back(std::move(*language));
    // Happens when the files hold neither a named language nor a function list for a known one,
    // even if the XML itself was fine.
    if (changed.empty()) return std::unexpected("the selected XML did not define or update a named user language");
    UserLanguageImport result{settings, {}, std::move(warnings)};
    // Taken before the loop below moves the languages, names included, out of changed.
    const std::string status = plural_languages(changed);
    auto& stored = result.settings.user_languages;
    for (UserLanguage& language : changed) {
        // Replaced languages go to the end of the list, so the order changes here even when the
        // number does not.
        std::erase_if(stored, [&](const UserLanguage& l) { return equal_names(l.name, language.name); });
        stored.push_back(std::move(language));
    }
    // The loader keeps only the first 128: storing more would lose languages silently at the next start.
    if (stored.size() > max_user_languages)
        return std::unexpected("user language limit of " + std::to_string(max_user_languages) + " would be exceeded");
    normalize_user_languages(stored);
    if (auto refusal = settings_size_refusal(result.settings)) return std::unexpected(std::move(*refusal));
    result.status = status;
    // The number is that of the warnings kept, which add_warning limits.
    if (!result.warnings.empty()) result.status += " (" + std::to_string(result.warnings.size()) + " warning(s))";
    return result;
}

// Works on a copy and leaves the caller's settings alone. The name is compared without regard to
// ASCII case.
std::expected<SettingsChange, std::string> remove_user_language(const Settings& settings, std::string_view name) {
    SettingsChange change{settings, "Removed user language " + std::string(name)};
    std::erase_if(change.settings.user_languages,
                  [&](const UserLanguage& language) { return equal_names(language.name, name); });
    // Tested on removal too: settings already over the limit may still be over it with one
    // language fewer.
    if (auto refusal = settings_size_refusal(change.settings)) return std::unexpected(std::move(*refusal));
    return change;
}

// Reads an auto-completion file into the words for one language. The language comes from the
// caller, not from the file. The result has at least one keyword, sorted and without repeats.
std::expected<CompletionApi, std::string> read_completion_api(std::string_view text, std::string_view language) {
    const std::string target(trim_unicode(language));
    if (target.empty()) return std::unexpected("the target language name is empty");
    auto document =
        parse_bounded_xml(text, "auto-completion XML is invalid: ", "auto-completion XML contains more than ");
    if (!document) return std::unexpected(document.error());
    const pugi::xml_node definition = first_descendant((*document)->impl().document, "AutoComplete");
    if (!definition) return std::unexpected("the XML does not contain a NotepadPlus/AutoComplete definition");
    const pugi::xml_node environment = definition.child("Environment");
    CompletionApi api;
    api.language = target;
    const pugi::xml_attribute ignore = environment.attribute("ignoreCase");
    // Case is ignored unless the file says otherwise, so a missing attribute, or a missing
    // Environment, counts as yes.
    api.ignore_case = !ignore || parse_udl_bool(ignore);
    auto attribute_or = [&](const char* name, const char* fallback) {
        const pugi::xml_attribute attribute = environment.attribute(name);
        // The fallback is for a missing attribute; one that is present but empty gives an empty
        // string.
        return std::string(attribute ? attribute.value() : fallback);
    };
    api.start_function = attribute_or("startFunc", "(");
    api.stop_function = attribute_or("stopFunc", ")");
    api.parameter_separator = attribute_or("paramSeparator", ",");
    api.additional_word_characters = attribute_or("additionalWordChar", "");
    for (const pugi::xml_node keyword : definition.children("KeyWord")) {
        const std::string name(trim_unicode(keyword.attribute("name").value()));
        if (name.empty()) continue;
        ApiKeyword word{name, parse_udl_bool(keyword.attribute("func")), {}};
        for (const pugi::xml_node overload : keyword.children("Overload")) {
            ApiOverload one{overload.attribute("retVal").value(), overload.attribute("descr").value(), {}};
            // Parameters without a name attribute are left out, so positions count named
            // parameters.
            for (const pugi::xml_node parameter : overload.children("Param"))
                if (const pugi::xml_attribute param_name = parameter.attribute("name"))
                    one.parameters.emplace_back(param_name.value());
            word.overloads.push_back(std::move(one));
        }
        // Having overloads makes a keyword a function even if its func attribute is missing or
        // says no.
        if (!word.overloads.empty()) word.function = true;
        api.keywords.push_back(std::move(word));
    }
    if (api.keywords.empty())
        return std::unexpected("the auto-completion definition does not contain any named keywords");
    // The sort uses the same notion of case as the result will, and is stable, so of equal names
    // the first in the file stays in front and survives the removal of repeats.
    if (api.ignore_case) {
        std::ranges::stable_sort(api.keywords, [](const ApiKeyword& a, const ApiKeyword& b) {
            return unicode_lower(a.name) < unicode_lower(b.name);
        });
    } else {
        std::ranges::stable_sort(api.keywords, {}, &ApiKeyword::name);
    }
    const bool ignore_case = api.ignore_case;
    // Compares neighbours only, hence the sort before it. unique moves the leftovers to the end
    // and returns their range, which erase then cuts off.
    const auto repeats = std::ranges::unique(api.keywords, [&](const ApiKeyword& a, const ApiKeyword& b) {
        return ignore_case ? equal_names(a.name, b.name) : a.name == b.name;
    });
    api.keywords.erase(repeats.begin(), repeats.end());
    return api;
}

// Imports a completion file for the given language, replacing what is stored for it. The settings
// passed in stay as they are.
std::expected<SettingsChange, std::string> import_completion_api_file(const Settings& settings,
                                                                      std::string_view language,
                                                                      const std::filesystem::path& path) {
    auto read = read_bounded(path);
    if (!read) {
        const std::string shown = display_path(path);
        switch (read.error().failure) {
            case ReadFailure::too_large:
                return std::unexpected("could not read " + shown + ": the file exceeds " +
                                       std::to_string(udl_import_byte_limit) + " bytes");
            case ReadFailure::not_utf8:
                return std::unexpected("could not read " + shown + ": stream did not contain valid UTF-8");
            case ReadFailure::unreadable:
                break;
        }
        return std::unexpected("could not read " + shown + ": " + read.error().detail);
    }
    auto api = read_completion_api(*read, language);
    if (!api) return std::unexpected(api.error());
    std::size_t functions = 0;
    // Counted for the status text, which must be built before api is moved into the settings.
    for (const ApiKeyword& keyword : api->keywords) functions += keyword.function ? 1 : 0;
    SettingsChange change{settings, "Imported " + std::to_string(api->keywords.size()) + " " + api->language +
                                        " API keywords (" + std::to_string(functions) + " functions)"};
    // Removes the previous entry, so a language has one completion API. It reads api->language, so
    // it too must come before the move.
    std::erase_if(change.settings.completion_apis,
                  [&](const CompletionApi& existing) { return equal_names(existing.language, api->language); });
    change.settings.completion_apis.push_back(std::move(*api));
    if (auto refusal = settings_size_refusal(change.settings)) return std::unexpected(std::move(*refusal));
    return change;
}

// The counterpart of the import: drops the entry whose language matches apart from ASCII case,
// then tests the size as the other changes do.
std::expected<SettingsChange, std::string> remove_completion_api(const Settings& settings, std::string_view name) {
    SettingsChange change{settings, "Removed " + std::string(name) + " completion API"};
    std::erase_if(change.settings.completion_apis,
                  [&](const CompletionApi& api) { return equal_names(api.language, name); });
    if (auto refusal = settings_size_refusal(change.settings)) return std::unexpected(std::move(*refusal));
    return change;
}

}  // namespace quillmark
