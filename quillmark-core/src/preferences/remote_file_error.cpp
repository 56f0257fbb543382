/*
 * Turns a remote file error into one English sentence by visiting the variant in its value. The
 * visitor has an overload for each alternative and no catch-all, so an alternative added to the
 * variant has to get its text here before the code compiles. Messages and fingerprints carried by
 * the error are inserted unchanged.
 */
#include "quillmark/preferences/remote_file_error.hpp"

namespace quillmark {

std::string sftp_error_text(const RemoteFileError& error) {
    using E = RemoteFileError;
    struct Text {
        std::string operator()(const E::InvalidProfile& e) const { return "invalid SFTP profile: " + e.message; }
        std::string operator()(const E::UntrustedHostKey& e) const {
            return "server host key is not trusted; confirm SHA-256 fingerprint " + e.fingerprint;
        }
        std::string operator()(const E::HostKeyChanged& e) const {
            return "server host key changed (expected " + e.expected + ", received " + e.received + ")";
        }
        std::string operator()(const E::CredentialsRequired&) const {
            return "credentials are required for this authentication method";
        }
        std::string operator()(const E::RemoteFileChanged&) const { return "remote file changed since it was opened"; }
        std::string operator()(const E::RemoteFileTooLarge&) const {
            // The figure is plain text rather than a formatted constant, so it does not follow a
            // change of the limit.
            return "remote file exceeds the 32 MiB safety limit";
        }
        std::string operator()(const E::RemoteFileNotUtf8&) const { return "remote file is not valid UTF-8"; }
        std::string operator()(const E::Transport& e) const { return "SFTP transport error: " + e.message; }
    };
    return std::visit(Text{}, error.value);
}

}  // namespace quillmark
