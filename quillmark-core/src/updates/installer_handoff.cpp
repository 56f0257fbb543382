/*
 * Hands a staged update to its installer at exit when the policy asks for it, and writes the
 * result to the update audit. The caller gets an outcome to act on, and handoff_failure_text turns
 * the error of a failed one into a message.
 */
#include "quillmark/updates/installer_handoff.hpp"

#include "quillmark/updates/update_audit.hpp"
#include "quillmark/updates/update_texts.hpp"

namespace quillmark {

InstallerHandoff installer_handoff_at_exit(const EffectiveUpdatePolicy& policy,
                                           const std::optional<StagedUpdate>& staged, const UpdateSettings& settings,
                                           const std::optional<std::filesystem::path>& settings_path) {
    // Without the install_on_exit policy or a staged update, a default result is returned and no
    // audit record is written.
    if (policy.policy != UpdatePolicy::install_on_exit || !staged) return {};
    if (auto launched = hand_off_staged_update(*staged, settings); !launched) {
        // The same error goes to the audit and to the caller, so the two reports agree.
        append_update_audit_record(settings_path, "installer_handoff", "error", staged->version, launched.error());
        return {InstallerHandoff::Outcome::failed, launched.error()};
    }
    append_update_audit_record(settings_path, "installer_handoff", "launched", staged->version,
                               update_texts::handoff_launched_message);
    return {InstallerHandoff::Outcome::launched, {}};
}

std::string handoff_failure_text(std::string_view error) {
    return std::string(error) + "\n\nQuillmark will remain open. The current installation was not changed.";
}

}  // namespace quillmark
