// Reading one remote text file and writing it back, each over a connection of its own. The text
// is strict UTF-8 (never guessed): a byte-order mark and the line ending are remembered so that
// an unchanged document saves byte for byte. A save never damages the remote file: the bytes go
// to a temporary file beside it, which then replaces the file in one rename (or, where the server
// refuses to rename over a file, through a backup that is restored when the second rename fails).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quillmark/preferences/remote_file_error.hpp"
#include "quillmark/preferences/remote_file_origin.hpp"
#include "quillmark/preferences/sftp_profile.hpp"
#include "quillmark/remote/secret_text.hpp"
#include "quillmark/remote/sftp_connection.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

// Text in memory: UTF-8 with LF line breaks; `encoding` is utf8 or utf8_bom.
struct RemoteText {
    std::string text;
    TextEncoding encoding = TextEncoding::utf8;
    LineEnding line_ending = LineEnding::lf;
    bool operator==(const RemoteText&) const = default;
};

struct RemoteFileContent {
    RemoteText text;
    RemoteFileStamp stamp;
};

// Strict UTF-8 (after an optional byte-order mark), else `RemoteFileNotUtf8`.
[[nodiscard]] std::expected<RemoteText, RemoteFileError> decode_remote_text(std::string_view bytes);
// The bytes a save writes: LF turned into the line ending, the mark first for utf8_bom. Any other
// encoding is written as plain UTF-8, the only form a remote file is opened in.
[[nodiscard]] std::string encode_remote_text(std::string_view text, TextEncoding encoding, LineEnding line_ending);

// Connects, stats the file (following links), refuses it over 32 MiB before and while reading it,
// reads it and decodes it.
[[nodiscard]] std::expected<RemoteFileContent, RemoteFileError> read_remote_file(
    const SftpProfile& profile, const SecretText& secret, std::string_view relative_name,
    const SftpTransferLimits& limits = {}, std::shared_ptr<SftpCancellation> cancellation = nullptr);

// Connects and replaces the file with `bytes` when it still has the `expected` stamp; a link is
// written through to the file it points to. Gives the file's new stamp.
[[nodiscard]] std::expected<RemoteFileStamp, RemoteFileError> write_remote_file(
    const SftpProfile& profile, const SecretText& secret, std::string_view relative_name, std::string_view bytes,
    const RemoteFileStamp& expected, const SftpTransferLimits& limits = {},
    std::shared_ptr<SftpCancellation> cancellation = nullptr);

// ---- Transfer threads: each runs one operation and hands exactly one result back.

struct SftpReadRequest {
    SftpProfile profile;
    SecretText secret;  // an empty text counts as no secret
    std::string relative_name;
    SftpTransferLimits limits;
    std::shared_ptr<SftpCancellation> cancellation;
};

// What an open gives back: the secret as typed comes back too, so that an untrusted-host answer
// can put it into the form again.
struct SftpOpened {
    SftpProfile profile;
    SecretText secret;
    std::string relative_name;
    std::expected<RemoteFileContent, RemoteFileError> content;
};

// `Bookkeeping` is the caller's record of the save (document, revisions, close flag, the chain it
// continues); the transfer hands it back untouched.
template <class Bookkeeping>
struct SftpWriteRequest {
    RemoteFileStamp expected;
    SftpProfile profile;
    std::string relative_name;
    SecretText secret;
    std::string bytes;
    Bookkeeping bookkeeping;
    SftpTransferLimits limits;
    std::shared_ptr<SftpCancellation> cancellation;
};

template <class Bookkeeping>
struct SftpSaved {
    Bookkeeping bookkeeping;
    SftpProfile profile;
    std::string relative_name;
    std::expected<RemoteFileStamp, RemoteFileError> stamp;
};

// Thread body of an open: `send` receives the one `SftpOpened`.
template <class Send>
void sftp_read_thread(SftpReadRequest request, Send send) {
    auto content =
        read_remote_file(request.profile, request.secret, request.relative_name, request.limits, request.cancellation);
    send(SftpOpened{std::move(request.profile), std::move(request.secret), std::move(request.relative_name),
                    std::move(content)});
}

// Thread body of a save: `send` receives the one `SftpSaved`; the secret is wiped before it is sent.
template <class Bookkeeping, class Send>
void sftp_write_thread(SftpWriteRequest<Bookkeeping> request, Send send) {
    auto stamp = write_remote_file(request.profile, request.secret, request.relative_name, request.bytes,
                                   request.expected, request.limits, request.cancellation);
    request.secret.clear();
    send(SftpSaved<Bookkeeping>{std::move(request.bookkeeping), std::move(request.profile),
                                std::move(request.relative_name), std::move(stamp)});
}

}  // namespace quillmark
