/*
 * Finds the words of a text that neither a small built-in list nor a Hunspell en_US dictionary
 * accepts, and reports them as half-open byte ranges. One splitter, for_each_word, serves both the
 * function that collects ranges and check_spelling, which splits and checks in a single pass. Each
 * pass has its own WordChecker, which remembers verdicts by spelling. The worker loads the
 * dictionary once, then turns each job from its mailbox into one result, until it is stopped, the
 * wait ends or a send fails.
 */
#include "quillmark/spellcheck/spell_check.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <hunspell.hxx>

#include <algorithm>
#include <fstream>
#include <optional>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

namespace quillmark {

namespace {

constexpr std::string_view built_in_word_text =
    "a about active add after all allow also an and any application are as at be before between both buffer build "
    "by can change check code command common compare content create current data dictionary document editor error "
    "example export file first for from has have host html if in input into is it language light line link list "
    "markdown may more new no not of on one open or output panel plugin preview process read remote replace result "
    "rows run safe save selected selection should source spell text that the their theme this to tools two type "
    "undo unicode update use user value version view was when which will with without word workspace write you "
    "your";

// Invalid bytes decode to a negative value, so the first test makes them end a word instead of
// reaching ICU.
bool is_letter(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

// Both the typed apostrophe and the typographic one, U+2019, can join the parts of a word.
bool is_apostrophe(UChar32 c) { return c == 0x27 || c == 0x2019; }

// Combining marks count as part of a word, so a letter written as a base plus an accent is not cut
// in two.
bool is_word_mark(UChar32 c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF);
}

// The character at byte `at` and the byte after it; invalid bytes decode to a negative value.
std::pair<UChar32, std::size_t> decode_at(std::string_view text, std::size_t at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // ICU's macro works with signed 32-bit offsets, hence the cap on the length.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    auto offset = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    // The macro moves the offset forward even over invalid bytes, so a caller that continues from
    // the returned offset makes progress.
    U8_NEXT(bytes, offset, length, c);
    return {c, static_cast<std::size_t>(offset)};
}

// The word's full lower-case form, and how many characters it has.
std::pair<std::string, std::size_t> lower_case(std::string_view word) {
    // In pure ASCII text a byte is a character, so the size serves as the count and ICU is not
    // needed.
    if (std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(word);
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return {lower, lower.size()};
    }
    // The root locale keeps the result independent of the user's language. Under Turkish rules
    // "IF" would get a dotless i and miss "if" in the built-in list.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), int32_t(word.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    // This counts code points of the lower-case form, which can differ from the original: U+0130
    // becomes an i plus a combining dot, so it counts as two.
    return {lower, static_cast<std::size_t>(unicode.countChar32())};
}

bool is_ascii_letter(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_letter_fast(UChar32 c) { return c < 0x80 ? is_ascii_letter(c) : is_letter(c); }

// Hands each word to `take` in text order until it returns false.
template <class Take>
void for_each_word(std::string_view text, Take&& take) {
    std::optional<std::size_t> open;  // start of the word being read
    bool previous_letter = false;
    std::size_t at = 0;
    while (at < text.size()) {
        UChar32 c = static_cast<unsigned char>(text[at]);
        std::size_t next = at + 1;
        if (c >= 0x80) std::tie(c, next) = decode_at(text, at);
        const bool letter = is_letter_fast(c);
        bool in_word = letter || is_word_mark(c);
        // An apostrophe belongs to a word only with a letter directly on both sides: "don't" stays
        // whole, while "dogs'" yields "dogs". At the end of the text there is no next letter to
        // look at, so it is left out.
        if (!in_word && is_apostrophe(c) && previous_letter && next < text.size()) {
            in_word = is_letter_fast(decode_at(text, next).first);
        }
        if (in_word) {
            if (!open) open = at;
        } else if (open) {
            // The current character is not part of the word, so its offset is the exclusive end.
            if (!take(WordRange{*open, at})) return;
            open.reset();
        }
        previous_letter = letter;
        at = next;
    }
    // A word that runs to the end of the text has no following character to close it, so it is
    // handed over here. Nothing is left to stop, so the answer is ignored.
    if (open) (void)take(WordRange{*open, text.size()});
}

// Passes only a regular file that yields at least one byte, so an empty file counts as unreadable.
// The error_code overload reports a failed lookup as false instead of throwing.
bool readable(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    char byte = 0;
    return in && in.read(&byte, 1);
}

}  // namespace

std::vector<WordRange> split_spell_check_words(std::string_view text) {
    std::vector<WordRange> words;
    for_each_word(text, [&](WordRange range) {
        words.push_back(range);
        return true;
    });
    return words;
}

// The set is built on the first call and shared by later ones; C++ makes that initialization
// happen once even when threads race for it.
const std::set<std::string, std::less<>>& built_in_spell_words() {
    static const std::set<std::string, std::less<>> words = [] {
        std::set<std::string, std::less<>> set;
        std::size_t at = 0;
        while (at < built_in_word_text.size()) {
            // After the last word find returns npos, which min turns into the text's size. The
            // last word is then still taken, and the next start lies past the end and stops the
            // loop.
            const std::size_t end = std::min(built_in_word_text.find(' ', at), built_in_word_text.size());
            if (end > at) set.emplace(built_in_word_text.substr(at, end - at));
            at = end + 1;
        }
        return set;
    }();
    return words;
}

struct SpellDictionary::Engine {
    Engine(const std::string& aff, const std::string& dic) : hunspell(aff.c_str(), dic.c_str()) {}
    Hunspell hunspell;
};

SpellDictionary::SpellDictionary(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
// These members are defaulted after Engine is complete, because unique_ptr needs the full type to
// delete it.
SpellDictionary::SpellDictionary(SpellDictionary&&) noexcept = default;
SpellDictionary& SpellDictionary::operator=(SpellDictionary&&) noexcept = default;
SpellDictionary::~SpellDictionary() = default;

std::vector<std::filesystem::path> SpellDictionary::default_folders() {
    return {"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"};
}

// The first folder holding both files wins, so the .aff and .dic files are never mixed from two
// folders. An empty list, or one without a usable pair, gives the error text.
std::expected<SpellDictionary, std::string> SpellDictionary::load(const std::vector<std::filesystem::path>& folders) {
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path aff = folder / "en_US.aff";
        const std::filesystem::path dic = folder / "en_US.dic";
        // Hunspell itself cannot say that it failed to read its files, so they are tried first.
        if (!readable(aff) || !readable(dic)) continue;
        return SpellDictionary(std::make_unique<Engine>(aff.string(), dic.string()));
    }
    return std::unexpected(std::string(spell_check_unavailable_text));
}

// A moved-from dictionary has no engine and must not be asked.
bool SpellDictionary::knows(const std::string& word) const { return engine_->hunspell.spell(word); }

namespace {

// Decides words one at a time, each spelling once: real text repeats its words.
class WordChecker {
public:
    explicit WordChecker(const SpellDictionary& dictionary) : dictionary_(dictionary) {}

    bool accepted(std::string_view word) {
        auto known = decided_.find(word);
        if (known == decided_.end()) {
            // The built-in list is searched in lower case, but Hunspell gets the original spelling
            // because its verdict can depend on capitals. For the same reason "The" and "the" are
            // cached as separate entries.
            const auto [lower, characters] = lower_case(word);
            const bool ok = characters < 2 || built_in_.contains(lower) || dictionary_.knows(std::string(word));
            known = decided_.emplace(word, ok).first;
        }
        return known->second;
    }

private:
    const SpellDictionary& dictionary_;
    const std::set<std::string, std::less<>>& built_in_ = built_in_spell_words();
    // The keys are views into the text being checked, not copies, so that text must stay alive and
    // unchanged as long as the checker.
    std::unordered_map<std::string_view, bool> decided_;
};

}  // namespace

std::vector<MisspelledWord> spell_check_words(std::string_view text, const std::vector<WordRange>& words,
                                              const SpellDictionary& dictionary, std::size_t limit,
                                              const std::stop_token& stop) {
    std::vector<MisspelledWord> reported;
    WordChecker checker(dictionary);
    for (std::size_t i = 0; i < words.size() && reported.size() < limit; ++i) {
        // The stop token is read at indices 0, 4096, 8192 and so on, to keep its cost low. A
        // stopped run returns what it has found so far, so the caller must consult the token to
        // tell a partial list from a full one.
        if (i % 4096 == 0 && stop.stop_requested()) break;
        const WordRange range = words[i];
        const std::string_view word = text.substr(range.start, range.end - range.start);
        if (!checker.accepted(word)) reported.push_back({std::string(word), range.start, range.end});
    }
    return reported;
}

std::vector<MisspelledWord> check_spelling(const Rope& text, const SpellDictionary& dictionary,
                                           const std::stop_token& stop) {
    // Tested on the snapshot, before anything is copied.
    if (text.size() > spell_check_byte_limit) return {};
    // The words are viewed in one contiguous copy, whose offsets are also the rope's byte offsets.
    const std::string flat = text.substr(0, text.size());
    std::vector<MisspelledWord> reported;
    WordChecker checker(dictionary);
    std::size_t seen = 0;
    // Splitting goes only as far as checking does, so the report limit also ends the split.
    for_each_word(flat, [&](WordRange range) {
        // The counter rises before the test, so the token is first read at word 4096; shorter
        // texts run to their end.
        if (++seen % 4096 == 0 && stop.stop_requested()) return false;
        const std::string_view word = std::string_view(flat).substr(range.start, range.end - range.start);
        if (!checker.accepted(word)) reported.push_back({std::string(word), range.start, range.end});
        return reported.size() < spell_check_report_limit;
    });
    return reported;
}

std::string spell_check_status_text(std::size_t count) {
    return fmt::format("{} possible misspelling{}", count, count == 1 ? "" : "s");
}

void run_spell_check_worker(SpellCheckTaker& taker, Sender<SpellCheckResult> results,
                            const std::vector<std::filesystem::path>& folders, const std::stop_token& stop) {
    const std::stop_callback close_on_stop(stop, taker.closer());
    // Loading is tried once per worker. After a failure every job is still answered, with
    // dictionary_missing set.
    const std::expected<SpellDictionary, std::string> dictionary = SpellDictionary::load(folders);
    while (taker.wait() == MailboxWake::woken) {
        std::optional<SpellCheckJob> job = taker.take();
        if (!job) continue;
        SpellCheckResult result;
        result.document = job->document;
        result.revision = job->revision;
        if (!dictionary) {
            result.dictionary_missing = true;
        } else {
            const std::vector<MisspelledWord> words = check_spelling(job->text, *dictionary, stop);
            // A stopped check may have covered only part of the text, so its list is dropped
            // rather than sent as a result.
            if (stop.stop_requested()) return;
            result.ranges.reserve(words.size());
            for (const MisspelledWord& word : words) result.ranges.emplace_back(word.start, word.end);
        }
        // The job's snapshot may be the last reference to an old text; it goes here, not on the
        // window thread.
        job.reset();
        if (!results.send(std::move(result))) return;
    }
}

}  // namespace quillmark
