/*
 * Keeps recently copied texts newest first, bounded both by entry count and by total bytes, and
 * renders a text as a short preview or a line of statistics. New text comes in through add(),
 * which refuses it while paused, moves a repeated text to the front, and otherwise stores it and
 * evicts from the back. resume() remembers a keyed fingerprint of the text then on the clipboard,
 * so add() can turn that same text away until a different one arrives. total_bytes_ has to equal
 * the summed sizes of entries_, so whatever adds or removes an entry must adjust both.
 */
#include "quillmark/clipboard/clipboard_history.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// The first byte lands in the lowest bits: bytes 01 02 give 0x0201. A count of 0 gives 0, and a
// count above 8 would shift past the width of the value.
std::uint64_t load_le(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value |= std::uint64_t(bytes[i]) << (8 * i);
    return value;
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
};

std::uint64_t random_key() {
    std::array<unsigned char, 8> bytes{};
    // Without randomness the fingerprints are still exact; only their keys become guessable.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return 0x736f6d6570736575ULL;
    return load_le(bytes.data(), bytes.size());
}

std::string plural(std::size_t count, std::string_view word) {
    return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

}  // namespace

// Each full 8-byte word gets one round and the end gets three. The last word holds the 0 to 7
// leftover bytes, with the low byte of the length on top: for 11 bytes, whole is 8, three bytes
// are loaded and the top byte is 0x0B.
std::uint64_t siphash_1_3(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        const std::uint64_t m = load_le(data + i, 8);
        s.v3 ^= m;
        s.round();
        s.v0 ^= m;
    }
    const std::uint64_t last = (std::uint64_t(bytes.size() & 0xFF) << 56) | load_le(data + whole, bytes.size() - whole);
    s.v3 ^= last;
    s.round();
    s.v0 ^= last;
    s.v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string clipboard_history_resume_failed_text(std::string_view error) {
    return "Clipboard History remains paused because the current clipboard could not be read (" + std::string(error) +
           "); try Resume again";
}

ClipboardHistory::ClipboardHistory() : k0_(random_key()), k1_(random_key()) {}

// Empty and oversized texts have no fingerprint, which add() takes as a refusal and resume() as
// nothing to exclude. The keys belong to the object, so fingerprints from two histories cannot be
// compared.
std::optional<ClipboardFingerprint> ClipboardHistory::fingerprint(std::string_view text) const {
    if (text.empty() || text.size() > clipboard_history_text_limit) return std::nullopt;
    return ClipboardFingerprint{text.size(), siphash_1_3(text, k0_, k1_)};
}

bool ClipboardHistory::add(std::string text) {
    if (paused_) return false;
    const auto print = fingerprint(text);
    if (!print) return false;
    // The excluded text stays refused however often it is offered. The first different text that
    // has a fingerprint lifts the exclusion, and from then on the earlier text can be added too.
    if (excluded_ && *excluded_ == *print) return false;
    excluded_.reset();
    if (!entries_.empty() && entries_.front().text == text) return false;
    const auto older = std::ranges::find(entries_, text, &ClipboardHistoryEntry::text);
    if (older != entries_.end()) {
        // The entry is moved out before erase() destroys it. It keeps its id, and total_bytes_
        // stays as it is because the same text goes back in.
        ClipboardHistoryEntry moved = std::move(*older);
        entries_.erase(older);
        entries_.push_front(std::move(moved));
        return true;
    }
    // Wraps to 1, so 0 is not handed out after an overflow.
    last_id_ = last_id_ == UINT64_MAX ? 1 : last_id_ + 1;
    // The size must be read before the text is moved into the entry below.
    total_bytes_ += text.size();
    entries_.push_front({std::move(text), last_id_});
    while (entries_.size() > clipboard_history_entry_limit || total_bytes_ > clipboard_history_byte_limit) {
        total_bytes_ -= entries_.back().text.size();
        entries_.pop_back();
    }
    return true;
}

void ClipboardHistory::pause() {
    paused_ = true;
    excluded_.reset();
}

void ClipboardHistory::resume(std::string_view current) {
    excluded_ = fingerprint(current);
    paused_ = false;
}

// last_id_ is left alone, so new entries do not take over the ids of the cleared ones. The result
// tells whether anything changed.
bool ClipboardHistory::clear() {
    if (entries_.empty()) return false;
    entries_.clear();
    total_bytes_ = 0;
    return true;
}

bool ClipboardHistory::remove(std::uint64_t id) {
    const auto found = std::ranges::find(entries_, id, &ClipboardHistoryEntry::id);
    if (found == entries_.end()) return false;
    total_bytes_ -= found->text.size();
    entries_.erase(found);
    return true;
}

// The pointer refers to the stored entry itself and must not be used after that entry is removed
// or evicted.
const ClipboardHistoryEntry* ClipboardHistory::find(std::uint64_t id) const {
    const auto found = std::ranges::find(entries_, id, &ClipboardHistoryEntry::id);
    return found == entries_.end() ? nullptr : &*found;
}

std::string clipboard_history_preview(std::string_view text) {
    std::string out;
    std::size_t taken = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Tested before the next character is read, so a text of exactly the limit gets no
        // ellipsis. The limit counts source characters, not the longer marks that stand for some
        // of them.
        if (taken == clipboard_history_preview_characters) {
            out += "…";
            break;
        }
        const std::size_t well_formed = utf8_sequence_length(text, at);
        // A malformed byte reports length 0. Stepping at least one byte keeps the loop moving, and
        // each such byte shows as one U+FFFD.
        const std::size_t length = std::max<std::size_t>(1, well_formed);
        const char32_t c = well_formed == 0 ? U'\uFFFD' : utf8_scalar_at(text, at, length);
        ++taken;
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            out += " ↵ ";
            at += 2;
            continue;
        }
        at += length;
        if (c == '\t') {
            out += " ⇥ ";
        } else if (c == '\n' || c == '\r') {
            out += " ↵ ";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
        } else if (well_formed == 0) {
            out += "\uFFFD";
        } else {
            out.append(text.substr(at - length, length));
        }
    }
    return out;
}

// CR, LF and CRLF each count as one break, and the line count is one more than the breaks:
// "a\r\nb" has 2 lines and 4 bytes, and an empty text has 1 line.
std::string clipboard_history_statistics(std::string_view text) {
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++breaks;
        } else if (text[i] == '\r') {
            ++breaks;
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return plural(utf8_scalar_count(text), "character") + " · " + plural(breaks + 1, "line") + " · " +
           plural(text.size(), "byte");
}

}  // namespace quillmark
