/*
 * Checks a staged Windows package against its recorded details and Authenticode signature, then
 * starts the process that installs it. Verification brackets its steps with snapshots of the
 * file's identity, so a file that changes midway is noticed. The handoff repeats the whole
 * verification and then launches a PowerShell guard, which checks hash and signer once more while
 * holding the file open and runs msiexec from there. Both scripts receive their inputs through
 * environment variables set on the child command.
 */
#include "quillmark/updates/staged_package.hpp"
#include "updates/errno_text.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quillmark {

namespace {

// Paths and signer are read from the environment and not pasted into the script, so quotes in a
// path cannot alter the command. Exit code 17 means the signature status is not Valid, and 18
// means the signer is absent or differs.
constexpr std::string_view verification_script =
    "$p=[Environment]::GetEnvironmentVariable('QUILLMARK_VERIFY_PATH'); "
    "$expected=[Environment]::GetEnvironmentVariable('QUILLMARK_EXPECTED_SIGNER'); "
    "$s=Get-AuthenticodeSignature -LiteralPath $p; "
    "if ($s.Status -ne 'Valid') { Write-Error ('Authenticode status: ' + $s.Status); exit 17 }; "
    "if ($null -eq $s.SignerCertificate -or $s.SignerCertificate.Thumbprint -cne $expected) { Write-Error "
    "'Authenticode signer did not match signed update metadata'; exit 18 }";

// The file is opened with read sharing only, which on Windows blocks writing and deletion until
// the stream is disposed. The hash is taken from that stream, and msiexec runs inside the try
// block, so the hold lasts through the installation. Exit code 21 is a hash mismatch and 22 a
// signature mismatch; otherwise msiexec's own code is passed on.
constexpr std::string_view guard_script =
    "$p=[Environment]::GetEnvironmentVariable('QUILLMARK_INSTALLER_PATH'); "
    "$expectedHash=[Environment]::GetEnvironmentVariable('QUILLMARK_EXPECTED_HASH'); "
    "$expectedSigner=[Environment]::GetEnvironmentVariable('QUILLMARK_EXPECTED_SIGNER'); "
    "$msi=[Environment]::GetEnvironmentVariable('QUILLMARK_MSIEXEC_PATH'); "
    "$log=[Environment]::GetEnvironmentVariable('QUILLMARK_INSTALL_LOG'); "
    "$stream=[IO.File]::Open($p,[IO.FileMode]::Open,[IO.FileAccess]::Read,[IO.FileShare]::Read); "
    "try { $sha=[Security.Cryptography.SHA256]::Create(); try { "
    "$actual=([BitConverter]::ToString($sha.ComputeHash($stream))).Replace('-','').ToLowerInvariant() } "
    "finally { $sha.Dispose() }; if ($actual -cne $expectedHash) { Write-Error 'Installer hash changed before "
    "handoff'; exit 21 }; $signature=Get-AuthenticodeSignature -LiteralPath $p; if ($signature.Status -ne 'Valid' "
    "-or $null -eq $signature.SignerCertificate -or $signature.SignerCertificate.Thumbprint -cne $expectedSigner) "
    "{ Write-Error 'Installer signature changed before handoff'; exit 22 }; & $msi /i $p /passive /norestart /log "
    "$log; exit $LASTEXITCODE } finally { $stream.Dispose() }";

using update_files::errno_text;

// Joins both parts into one number: 2 seconds and 5 nanoseconds become 2000000005.
std::optional<std::int64_t> nanoseconds(const struct statx_timestamp& stamp) {
    return static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
}

constexpr std::string_view verify_failure = "could not verify Authenticode signature: ";

}  // namespace

// Takes the snapshot that check_artifact_unchanged compares later. It describes the file by path,
// size and times and does not read its contents.
std::expected<StagedArtifactIdentity, std::string> inspect_staged_artifact(const std::filesystem::path& path) {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    if (error) return std::unexpected("could not resolve staged artifact: " + error.message());
    // The path must already be absolute and free of links and dot components, so later uses of the
    // same string do not depend on resolving them.
    if (canonical != path) return std::unexpected(std::string("staged artifact path is not canonical"));
    struct statx info {};
    // Does not follow a link, so a file replaced by one after canonical() is caught by the mode
    // test below.
    if (::statx(AT_FDCWD, canonical.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return std::unexpected("could not inspect staged artifact: " + errno_text(errno));
    if (S_ISLNK(info.stx_mode) || S_ISDIR(info.stx_mode))
        return std::unexpected(std::string("staged artifact is not a regular file"));
    StagedArtifactIdentity identity;
    identity.canonical_path = canonical;
    identity.size = info.stx_size;
    // The mask says which times the filesystem really supplied. Creation time is missing on some,
    // and its field is then not assigned.
    if (info.stx_mask & STATX_MTIME) identity.last_write_ns = nanoseconds(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME) identity.creation_ns = nanoseconds(info.stx_btime);
    return identity;
}

// A file that has disappeared or become a link fails with the inspection's own message, not with
// the "changed" text.
std::expected<void, std::string> check_artifact_unchanged(const std::filesystem::path& path,
                                                          const StagedArtifactIdentity& earlier) {
    auto now = inspect_staged_artifact(path);
    if (!now) return std::unexpected(now.error());
    if (!(*now == earlier)) return std::unexpected(std::string("staged artifact changed during verification"));
    return {};
}

// Resolves a program below the configured system directory instead of searching PATH. The result
// is canonical and names an existing regular file.
std::expected<std::filesystem::path, std::string> windows_system_program(const UpdateSettings& settings,
                                                                         std::string_view relative) {
    if (settings.system_programs_dir.empty())
        return std::unexpected(std::string("Windows system directory is unavailable"));
    std::string native(relative);
    // The relative paths may use Windows separators, which this filesystem would treat as part of
    // a name: "a\b.exe" becomes "a/b.exe".
    std::replace(native.begin(), native.end(), '\\', '/');
    const auto joined = settings.system_programs_dir / native;
    std::error_code error;
    const auto canonical = std::filesystem::canonical(joined, error);
    if (error) return std::unexpected(fmt::format("could not resolve {}: {}", joined.string(), error.message()));
    if (!std::filesystem::is_regular_file(canonical, error))
        return std::unexpected("Windows system program is unavailable: " + canonical.string());
    return canonical;
}

// Codes with the top bit set are shown in hex, the usual form for Windows status values:
// 0xC0000005 gives "exit code: 0xc0000005", while 17 gives "exit code: 17".
std::string verifier_exit_code_text(std::uint32_t code) {
    if ((code & 0x8000'0000u) != 0) return fmt::format("exit code: 0x{:08x}", code);
    return fmt::format("exit code: {}", code);
}

// The identity snapshot comes first, and the file is compared with it after the metadata check and
// again after Authenticode, so all the steps refer to the same file.
std::expected<void, std::string> verify_staged_package(const StagedUpdate& staged, const UpdateSettings& settings) {
    const std::filesystem::path path(staged.artifact_path);
    auto identity = inspect_staged_artifact(path);
    if (!identity) return std::unexpected(identity.error());
    if (auto verified = reverify_staged_update(staged, settings); !verified)
        return std::unexpected(update_error_text(verified.error()));
    if (auto unchanged = check_artifact_unchanged(path, *identity); !unchanged) return unchanged;
    const auto staged_version = parse_semantic_version(staged.version);
    if (!staged_version) return std::unexpected("staged update version is invalid: " + staged_version.error());
    const auto running = parse_semantic_version(settings.running_version);
    if (!running) return std::unexpected("installed version is invalid: " + running.error());
    // An equal version is refused as well, so a package staged before its own installation is not
    // offered again.
    if (!(*staged_version > *running))
        return std::unexpected(fmt::format("staged version {} is not newer than installed version {}",
                                           version_text(*staged_version), version_text(*running)));
    if (staged.operating_system != "windows" || staged.architecture != "x86_64")
        return std::unexpected(std::string("staged package no longer matches this platform"));
    if (staged.kind != ArtifactKind::windows_msi)
        return std::unexpected(std::string("only a signed MSI can be installed on Windows"));
    auto powershell = windows_system_program(settings, powershell_relative_path);
    if (!powershell) return std::unexpected(powershell.error());

    ChildCommand command = child_command_without_secrets(powershell->string());
    // Without a profile, the user's startup scripts cannot affect the result, and a
    // non-interactive shell cannot stall on a prompt.
    command.arguments = {"-NoProfile", "-NonInteractive", "-Command", std::string(verification_script)};
    set_child_variable(command, "QUILLMARK_VERIFY_PATH", staged.artifact_path);
    set_child_variable(command, "QUILLMARK_EXPECTED_SIGNER", staged.platform_signer);
    // Its own process group, so that a verifier past its deadline is ended with everything it started.
    auto child = start_child(command, ChildStart{.own_process_group = true});
    if (!child) return std::unexpected(std::string(verify_failure) + errno_text(child.error()));
    // The steady clock keeps the deadline unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + settings.verify_timeout;
    auto status = wait_child_until(child->pid, deadline);
    if (!status) {
        // The child leads its own group, so its pid also names the group. The wait that follows
        // has no real deadline and reaps the killed child.
        signal_process_group(child->pid, SIGKILL);
        (void)wait_child_until(child->pid, std::chrono::steady_clock::time_point::max());
        // Rounds up so that a short timeout is not reported as 0 seconds: 1500 ms reads "2
        // seconds" and 200 ms reads "1 second".
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(settings.verify_timeout).count();
        return std::unexpected(fmt::format("{}the verifier did not finish within {} second{}", verify_failure, seconds,
                                           seconds == 1 ? "" : "s"));
    }
    if (WIFSIGNALED(*status))
        return std::unexpected(fmt::format("{}the verifier was ended by signal {}", verify_failure, WTERMSIG(*status)));
    if (!WIFEXITED(*status)) return std::unexpected(std::string(verify_failure) + errno_text(ECHILD));
    // A non-zero code is the script's refusal, such as 17 or 18, or a failure of PowerShell
    // itself.
    if (const int code = WEXITSTATUS(*status); code != 0)
        return std::unexpected("Authenticode verification failed with status " +
                               verifier_exit_code_text(static_cast<std::uint32_t>(code)));
    // Closes the bracket: a file altered while the verifier ran is refused although the verifier
    // approved it.
    return check_artifact_unchanged(path, *identity);
}

// Only builds the command; hand_off_staged_update starts it. The expected hash and signer come
// from the staged record, not from a fresh look at the file.
ChildCommand installer_guard_command(const StagedUpdate& staged, const std::filesystem::path& powershell,
                                     const std::filesystem::path& msiexec) {
    ChildCommand command = child_command_without_secrets(powershell.string());
    command.arguments = {"-NoProfile", "-NonInteractive", "-Command", std::string(guard_script)};
    set_child_variable(command, "QUILLMARK_INSTALLER_PATH", staged.artifact_path);
    set_child_variable(command, "QUILLMARK_EXPECTED_HASH", staged.sha256);
    set_child_variable(command, "QUILLMARK_EXPECTED_SIGNER", staged.platform_signer);
    set_child_variable(command, "QUILLMARK_MSIEXEC_PATH", msiexec.string());
    // The log goes beside the package, with the last extension replaced: "App-1.5.0.msi" gives
    // "App-1.5.0.install.log".
    set_child_variable(command, "QUILLMARK_INSTALL_LOG",
                       std::filesystem::path(staged.artifact_path).replace_extension("install.log").string());
    return command;
}

// Verifies again even if the update was inspected earlier, as time may have passed since. Success
// means the guard was started, not that the installation finished or succeeded.
std::expected<void, std::string> hand_off_staged_update(const StagedUpdate& staged, const UpdateSettings& settings) {
    if (auto verified = verify_staged_package(staged, settings); !verified) return verified;
    auto powershell = windows_system_program(settings, powershell_relative_path);
    if (!powershell) return std::unexpected(powershell.error());
    // Both programs are resolved before anything is launched, so a missing msiexec is reported
    // here and not from inside the guard.
    auto msiexec = windows_system_program(settings, msiexec_relative_path);
    if (!msiexec) return std::unexpected(msiexec.error());
    // The guard leads its own group so it outlives the editor's exit; it is never waited for
    // (the process is about to end, which hands the child to the system).
    auto child =
        start_child(installer_guard_command(staged, *powershell, *msiexec), ChildStart{.own_process_group = true});
    if (!child) return std::unexpected("could not launch the verified installer guard: " + errno_text(child.error()));
    return {};
}

}  // namespace quillmark
