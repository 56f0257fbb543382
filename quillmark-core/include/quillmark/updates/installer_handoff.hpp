// The installer hand-off step of the exit sequence, without its window: under the policy
// `install_on_exit` with a staged update in the slot, the package is checked once more, the
// guard is started detached and the step is recorded in the audit log. The window side shows
// the failure texts below and keeps the program open when the step fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/updates/staged_package.hpp"
#include "quillmark/updates/update_policy.hpp"

namespace quillmark {

inline constexpr std::string_view handoff_failure_title = "Could not launch the verified update";
inline constexpr std::string_view handoff_failure_status = "Verified update launch failed";

struct InstallerHandoff {
    enum class Outcome : std::uint8_t {
        none,      // no hand-off: the exit goes on and the slot stays as it is
        launched,  // the guard runs: empty the slot, the exit goes on
        failed,    // keep the window open and the slot filled; `error` says why
    };
    Outcome outcome = Outcome::none;
    std::string error;
};

[[nodiscard]] InstallerHandoff installer_handoff_at_exit(const EffectiveUpdatePolicy& policy,
                                                         const std::optional<StagedUpdate>& staged,
                                                         const UpdateSettings& settings,
                                                         const std::optional<std::filesystem::path>& settings_path);

// The failure dialog's text: the error, a blank line and what stays as it was.
[[nodiscard]] std::string handoff_failure_text(std::string_view error);

}  // namespace quillmark
