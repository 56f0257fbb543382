// The Clipboard History store: the texts that passed through the clipboard, newest first, at most
// 64 entries and 4 MiB together, each text 1 byte to 1 MiB and held once. Ids are unique for the
// store's life and never 0. A keyed SipHash-1-3 fingerprint (keys drawn at random per store)
// marks the one private clip that must stay out after capture resumes. Also the row texts of the
// Clipboard page. Single-threaded: the window thread owns the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

inline constexpr std::size_t clipboard_history_entry_limit = 64;
inline constexpr std::size_t clipboard_history_byte_limit = 4'194'304;
inline constexpr std::size_t clipboard_history_text_limit = 1'048'576;
inline constexpr std::size_t clipboard_history_preview_characters = 180;

// SipHash-1-3 of the bytes under the 128-bit key k0 ‖ k1 (each little-endian).
[[nodiscard]] std::uint64_t siphash_1_3(std::string_view bytes, std::uint64_t k0, std::uint64_t k1);

struct ClipboardFingerprint {
    std::size_t length = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const ClipboardFingerprint&, const ClipboardFingerprint&) = default;
};

struct ClipboardHistoryEntry {
    std::string text;
    std::uint64_t id = 0;
    friend bool operator==(const ClipboardHistoryEntry&, const ClipboardHistoryEntry&) = default;
};

namespace clipboard_history_texts {
inline constexpr std::string_view paused = "Clipboard History capture paused · private clips will not be stored";
inline constexpr std::string_view resumed =
    "Clipboard History capture resumed · the current private clip remains excluded";
inline constexpr std::string_view cleared = "Clipboard History cleared";
inline constexpr std::string_view empty = "Clipboard History is empty";
inline constexpr std::string_view removed = "Clipboard History entry removed";
inline constexpr std::string_view gone = "Clipboard History entry is no longer available";
inline constexpr std::string_view shown = "Clipboard History shown · click an entry or use the keyboard to paste it";
inline constexpr std::string_view hidden = "Clipboard History hidden";
inline constexpr std::string_view paste_failed = "Clipboard History paste failed: ";
}  // namespace clipboard_history_texts

// "Clipboard History remains paused because the current clipboard could not be read (ERROR); try Resume again".
[[nodiscard]] std::string clipboard_history_resume_failed_text(std::string_view error);

class ClipboardHistory {
public:
    // Keys from the system's random source.
    ClipboardHistory();
    ClipboardHistory(std::uint64_t k0, std::uint64_t k1) : k0_(k0), k1_(k1) {}

    // None for an empty text or one over 1 MiB.
    [[nodiscard]] std::optional<ClipboardFingerprint> fingerprint(std::string_view text) const;

    // True when the entries changed (added, or an older equal entry moved to the front).
    bool add(std::string text);
    void pause();
    // Capture goes on; `current` (the clipboard's text now) stays excluded until another text is
    // captured.
    void resume(std::string_view current);
    // False when there was nothing to clear.
    bool clear();
    // False when no entry has the id.
    bool remove(std::uint64_t id);

    [[nodiscard]] bool paused() const { return paused_; }
    [[nodiscard]] const std::deque<ClipboardHistoryEntry>& entries() const { return entries_; }
    [[nodiscard]] const ClipboardHistoryEntry* find(std::uint64_t id) const;
    [[nodiscard]] std::size_t total_bytes() const { return total_bytes_; }

private:
    std::uint64_t k0_ = 0, k1_ = 0;
    std::deque<ClipboardHistoryEntry> entries_;
    std::optional<ClipboardFingerprint> excluded_;
    std::size_t total_bytes_ = 0;
    std::uint64_t last_id_ = 0;
    bool paused_ = false;
};

// A row's preview: 180 characters at most (CR LF counting as one), tabs as " ⇥ ", line breaks as
// " ↵ ", other controls as "U+XXXX", then "…" when more follows.
[[nodiscard]] std::string clipboard_history_preview(std::string_view text);
// "6 characters · 2 lines · 6 bytes".
[[nodiscard]] std::string clipboard_history_statistics(std::string_view text);

}  // namespace quillmark
