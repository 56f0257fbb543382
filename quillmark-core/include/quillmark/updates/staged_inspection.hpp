// The start-up inspection of staged updates: the staging root walked without following links
// (at most 128 entries), the highest release folder newer than the running build chosen, and
// its ready state read back strictly and re-checked from scratch, Authenticode check included.
// Reads only; nothing staged is changed or removed. Blocking; runs on the inspection thread.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "quillmark/updates/staged_package.hpp"

namespace quillmark {

inline constexpr std::size_t staging_root_entry_limit = 128;
inline constexpr std::size_t ready_state_byte_limit = 65'536;

struct NothingStaged {
    friend bool operator==(const NothingStaged&, const NothingStaged&) = default;
};

// Nothing staged, an error text, or a staged update that passed every check.
using InspectionOutcome = std::variant<NothingStaged, std::string, StagedUpdate>;

[[nodiscard]] InspectionOutcome inspect_staged_updates(const std::filesystem::path& staging_root,
                                                       const UpdateSettings& settings);

}  // namespace quillmark
