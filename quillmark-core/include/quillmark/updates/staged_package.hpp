// The last checks of a staged installer before it is accepted or handed to the installer: its
// identity (canonical path, size, times) taken before and after, the signed ready state
// re-verified, version and platform rules, and the Authenticode check run by PowerShell from the
// system folder with a deadline (past it the verifier's process group is ended). Also the
// installer hand-off at exit: the guard command and its detached start. Children get their
// inputs only through the environment, never the program's credentials.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/base/child_process.hpp"
#include "quillmark/updates/update_staging.hpp"

namespace quillmark {

inline constexpr std::string_view powershell_relative_path = "WindowsPowerShell\\v1.0\\powershell.exe";
inline constexpr std::string_view msiexec_relative_path = "msiexec.exe";

struct StagedArtifactIdentity {
    std::filesystem::path canonical_path;
    std::uint64_t size = 0;
    std::optional<std::int64_t> last_write_ns;
    std::optional<std::int64_t> creation_ns;
    friend bool operator==(const StagedArtifactIdentity&, const StagedArtifactIdentity&) = default;
};

[[nodiscard]] std::expected<StagedArtifactIdentity, std::string> inspect_staged_artifact(
    const std::filesystem::path& path);
[[nodiscard]] std::expected<void, std::string> check_artifact_unchanged(const std::filesystem::path& path,
                                                                        const StagedArtifactIdentity& earlier);

// A program under the system folder (backslashes in `relative` separate folders).
[[nodiscard]] std::expected<std::filesystem::path, std::string> windows_system_program(const UpdateSettings& settings,
                                                                                       std::string_view relative);

// "exit code: 17", or "exit code: 0xc0000005" when the top bit of the 32-bit code is set.
[[nodiscard]] std::string verifier_exit_code_text(std::uint32_t code);

[[nodiscard]] std::expected<void, std::string> verify_staged_package(const StagedUpdate& staged,
                                                                     const UpdateSettings& settings);

// The guard that re-hashes the installer, re-checks its signer and runs msiexec.
[[nodiscard]] ChildCommand installer_guard_command(const StagedUpdate& staged, const std::filesystem::path& powershell,
                                                   const std::filesystem::path& msiexec);

// The hand-off at exit: checks the package once more, starts the guard and does not wait for it.
// The text of the first failure.
[[nodiscard]] std::expected<void, std::string> hand_off_staged_update(const StagedUpdate& staged,
                                                                      const UpdateSettings& settings);

}  // namespace quillmark
