// Live spell checking: the words of a text as the checker splits them, the check of each word
// against the en_US hunspell dictionary (plus a small list of editor words it lacks), and the
// worker that checks the active document's newest snapshot off the window thread. The dictionary
// is not thread-safe; the worker loads and owns its one instance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/request_mailbox.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

// Texts longer than this are not examined at all.
inline constexpr std::size_t spell_check_byte_limit = 8'388'608;
// The check stops at this many reported words.
inline constexpr std::size_t spell_check_report_limit = 10'000;
inline constexpr std::string_view spell_check_unavailable_text =
    "Spell checking unavailable: no en_US dictionary found";

// One word: [start, end) in bytes.
struct WordRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const WordRange&, const WordRange&) = default;
};

// A word the checker does not know, as written, and where it is.
struct MisspelledWord {
    std::string word;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const MisspelledWord&, const MisspelledWord&) = default;
};

// The words of a UTF-8 text in order: runs of letters (Unicode Alphabetic), apostrophes (U+0027,
// U+2019) between two letters, and the combining marks U+0300–U+036F, U+1AB0–U+1AFF and
// U+1DC0–U+1DFF, which may also start a word. Any other character (and any invalid byte) ends one.
[[nodiscard]] std::vector<WordRange> split_spell_check_words(std::string_view text);

// The lower-case editor words accepted besides the dictionary's (116 of them).
[[nodiscard]] const std::set<std::string, std::less<>>& built_in_spell_words();

// The en_US hunspell dictionary. Move-only; one thread at a time.
class SpellDictionary {
public:
    // Where the dictionary is looked for, in order.
    [[nodiscard]] static std::vector<std::filesystem::path> default_folders();
    // The first folder holding a readable en_US.aff and en_US.dic; else the unavailable text.
    [[nodiscard]] static std::expected<SpellDictionary, std::string> load(
        const std::vector<std::filesystem::path>& folders);

    SpellDictionary(SpellDictionary&&) noexcept;
    SpellDictionary& operator=(SpellDictionary&&) noexcept;
    ~SpellDictionary();

    // True when the dictionary accepts the word exactly as written ("The" yes, "Teh" no).
    [[nodiscard]] bool knows(const std::string& word) const;

private:
    struct Engine;
    explicit SpellDictionary(std::unique_ptr<Engine> engine);
    std::unique_ptr<Engine> engine_;
};

// The words of `words` (ranges into `text`) that are reported, in text order, at most `limit`: a
// word is accepted when its full lower-case form has fewer than 2 characters, when that form is a
// built-in word, or when the dictionary knows it as written. A stop request ends the check early.
[[nodiscard]] std::vector<MisspelledWord> spell_check_words(std::string_view text, const std::vector<WordRange>& words,
                                                            const SpellDictionary& dictionary, std::size_t limit,
                                                            const std::stop_token& stop = {});

// The whole check of a snapshot as the worker runs it: nothing for a text over the byte limit
// (tested before the text is flattened), else split and check with the report limit.
[[nodiscard]] std::vector<MisspelledWord> check_spelling(const Rope& text, const SpellDictionary& dictionary,
                                                         const std::stop_token& stop = {});

// "N possible misspellings", or "1 possible misspelling".
[[nodiscard]] std::string spell_check_status_text(std::size_t count);

// A request: the document's text when it was posted (a rope snapshot, never a flat copy).
struct SpellCheckJob {
    Rope text;
    DocumentId document = 0;
    std::uint64_t revision = 0;  // the document's text revision at posting
};

struct SpellCheckResult {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // in text order
    DocumentId document = 0;
    std::uint64_t revision = 0;
    bool dictionary_missing = false;  // nothing was checked: no dictionary could be loaded
};

using SpellCheckMailbox = RequestMailbox<SingleSlot, SpellCheckJob>;
using SpellCheckTaker = MailboxTaker<SingleSlot, SpellCheckJob>;

// The worker body: loads the dictionary from `folders`, then on each wake takes the newest job,
// checks it and sends the result. Ends when every posting side is gone or `stop` asks (a stop
// also ends a running check, whose result is then not sent).
void run_spell_check_worker(SpellCheckTaker& taker, Sender<SpellCheckResult> results,
                            const std::vector<std::filesystem::path>& folders, const std::stop_token& stop = {});

}  // namespace quillmark
