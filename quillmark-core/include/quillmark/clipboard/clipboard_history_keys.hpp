// The keys of the Clipboard History list: Enter or Space pastes, the arrows, Home and End move
// the selection, Delete or Backspace removes. A key with any modifier, or any key while the
// history is empty, is left to the list. Entries are positions in the list, newest first. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark {

enum class ClipboardHistoryKey : std::uint8_t { enter, space, down, up, home, end, backspace, del, other };

enum class ClipboardKeyAction : std::uint8_t { paste, select, remove, none };

struct ClipboardKeyOutcome {
    ClipboardKeyAction action = ClipboardKeyAction::none;
    std::optional<std::size_t> entry;  // none for `none`
    friend bool operator==(const ClipboardKeyOutcome&, const ClipboardKeyOutcome&) = default;
};

// The selection as the list knows it: an entry's position, or none when nothing is selected or the
// selected entry is gone.
// None: the key is not handled. Delete and Backspace without a live selection are consumed and
// remove nothing, since the entry they would remove was never chosen.
[[nodiscard]] std::optional<ClipboardKeyOutcome> clipboard_history_key(std::size_t entries,
                                                                       std::optional<std::size_t> selected,
                                                                       ClipboardHistoryKey key, bool modified);

[[nodiscard]] std::string_view clipboard_key_action_name(ClipboardKeyAction action);

}  // namespace quillmark
