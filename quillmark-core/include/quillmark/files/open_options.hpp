// The options that travel with one open request, and the command line's launch positions that
// are applied once the opened document is shown. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/documents/document_names.hpp"

namespace quillmark {

// How the command line limits editing and saving of every document it opens.
enum class ReadOnlyPolicy : std::uint8_t {
    none = 0,
    read_only_by_default = 1,  // -fullReadOnly: saving stays allowed
    saving_forbidden = 2,      // -fullReadOnlySavingForbidden: editing allowed, saving not
};

// The caret or selections of -n, -c, -p and --select-bytes. When several are given, byte ranges win,
// then the byte position, then line and column.
struct LaunchPositions {
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> column;
    std::optional<std::uint64_t> byte_position;
    std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> byte_ranges;

    [[nodiscard]] bool empty() const { return !line && !column && !byte_position && !byte_ranges; }
    friend bool operator==(const LaunchPositions&, const LaunchPositions&) = default;
};

// Whether an open whose read cannot be queued yet waits for room or fails as busy.
enum class OpenWait : std::uint8_t {
    refuse,  // fails at once: a single open the user can repeat
    wait,    // waits its turn: the files of the command line, a later launch or the Open dialog
};

struct OpenFileOptions {
    std::optional<DocumentId> replace_document;  // the blank start-up placeholder
    std::optional<std::string> language_override;
    std::uint64_t index = 1;  // 1-based place in a batch of paths
    std::uint64_t total = 1;
    std::optional<LaunchPositions> launch_positions;
    bool read_only = false;
    bool monitoring = false;
    OpenWait wait = OpenWait::refuse;
    // The batch of paths opened together that this open belongs to (see `OpenBatch`); 0 for none.
    std::uint64_t batch = 0;
};

}  // namespace quillmark
