// The error of every remote-file operation, and the text the dialog, the status bar and the
// error boxes show for it.
#pragma once

#include <string>
#include <variant>

namespace quillmark {

struct RemoteFileError {
    // A profile or a remote path that fails its check; carries the check's message.
    struct InvalidProfile {
        std::string message;
        bool operator==(const InvalidProfile&) const = default;
    };
    // The server's fingerprint, for the user to confirm.
    struct UntrustedHostKey {
        std::string fingerprint;
        bool operator==(const UntrustedHostKey&) const = default;
    };
    struct HostKeyChanged {
        std::string expected;
        std::string received;
        bool operator==(const HostKeyChanged&) const = default;
    };
    struct CredentialsRequired {
        bool operator==(const CredentialsRequired&) const = default;
    };
    struct RemoteFileChanged {
        bool operator==(const RemoteFileChanged&) const = default;
    };
    struct RemoteFileTooLarge {
        bool operator==(const RemoteFileTooLarge&) const = default;
    };
    struct RemoteFileNotUtf8 {
        bool operator==(const RemoteFileNotUtf8&) const = default;
    };
    // The socket's, the SSH library's or the server's failure, as "[Session(-18)] …",
    // "[SFTP(4)] …" or a plain text.
    struct Transport {
        std::string message;
        bool operator==(const Transport&) const = default;
    };

    std::variant<InvalidProfile, UntrustedHostKey, HostKeyChanged, CredentialsRequired, RemoteFileChanged,
                 RemoteFileTooLarge, RemoteFileNotUtf8, Transport>
        value;

    template <class Variant>
    [[nodiscard]] const Variant* get_if() const {
        return std::get_if<Variant>(&value);
    }
    template <class Variant>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<Variant>(value);
    }
    bool operator==(const RemoteFileError&) const = default;
};

[[nodiscard]] std::string sftp_error_text(const RemoteFileError& error);

}  // namespace quillmark
