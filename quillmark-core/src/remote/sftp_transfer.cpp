/*
 * Reads and saves one remote text file over SFTP, opening a fresh connection and channel for each
 * operation. A read checks the size, fetches the bytes up to a cap, decodes them and returns the
 * text with a stamp of time, size and digest. A save takes that stamp back and refuses to write if
 * the server's file no longer matches it. It then fills a temporary file beside the target,
 * renames that into place and returns a new stamp for the next save. Failures travel as
 * RemoteFileError values, and calls to libssh2 are preceded by arming the session with the
 * remaining time.
 */
#include "quillmark/remote/sftp_transfer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <random>

#include "quillmark/base/hash.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "remote/sftp_session.hpp"

namespace quillmark {

namespace {

constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
constexpr std::size_t read_chunk = 1 << 20;
constexpr std::size_t write_chunk = 1 << 20;
// Bounds the retries under a new random name when the server refuses to create the temporary file.
constexpr int upload_attempts = 3;

RemoteFileError too_large() { return RemoteFileError{RemoteFileError::RemoteFileTooLarge{}}; }
RemoteFileError changed() { return RemoteFileError{RemoteFileError::RemoteFileChanged{}}; }

// A refusal that the server itself answered, as opposed to a broken connection.
bool is_server_status(const RemoteFileError& error) {
    // Depends on the "[SFTP(" prefix that State::sftp_error puts on server statuses. If that
    // wording changes, a deleted file would be reported as a transport failure instead of a
    // changed file.
    const auto* transport = error.get_if<RemoteFileError::Transport>();
    return transport != nullptr && transport->message.starts_with("[SFTP(");
}

RemoteFileStamp stamp_of(const LIBSSH2_SFTP_ATTRIBUTES& attributes) {
    RemoteFileStamp stamp;
    // A server may leave attributes out, and the flags tell which fields it filled. A field
    // without its flag keeps the stamp's default.
    if (attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) stamp.modified = attributes.mtime;
    if (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) stamp.size = attributes.filesize;
    return stamp;
}

// The stamp of what a save wrote: the server's times and size with the bytes' digest.
RemoteFileStamp stamp_with_bytes(RemoteFileStamp stamp, std::string_view bytes) {
    stamp.content_sha256 = sha256(bytes);
    return stamp;
}

// Six letters or digits, so two saves of one file never pick the same temporary name.
std::string random_tag() {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded on that thread's first use, so concurrent saves need no
    // lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // Both bounds of the distribution are inclusive, hence the minus one: 36 characters give the
    // indexes 0 to 35.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string tag(6, ' ');
    for (char& c : tag) c = alphabet[pick(generator)];
    return tag;
}

// The SFTP channel and the connection under it, released in that order.
class SftpChannel {
public:
    SftpChannel(SftpConnection connection, LIBSSH2_SFTP* sftp) : connection_(std::move(connection)), sftp_(sftp) {}
    // With copying deleted there is no move either, so a channel stays where it was built.
    // FileHandle relies on that, since it keeps a reference to its channel.
    SftpChannel(const SftpChannel&) = delete;
    SftpChannel& operator=(const SftpChannel&) = delete;
    ~SftpChannel() {
        // The shutdown is itself a network exchange, so it is skipped once the deadline has passed
        // or the transfer was cancelled. The connection member is destroyed only after this body
        // has run.
        if (!state().arm()) ::libssh2_sftp_shutdown(sftp_);
    }

    SftpConnection::State& state() { return connection_.state(); }
    LIBSSH2_SFTP* get() { return sftp_; }
    const std::string& root() const { return connection_.root(); }
    [[nodiscard]] RemoteFileError error(int code) { return state().sftp_error(sftp_, code); }

    // The kind decides about links: LIBSSH2_SFTP_STAT follows one to its file, LIBSSH2_SFTP_LSTAT
    // describes the link itself.
    std::expected<LIBSSH2_SFTP_ATTRIBUTES, RemoteFileError> stat(const std::string& path, int kind) {
        if (auto stop = state().arm()) return std::unexpected(std::move(*stop));
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        const int rc =
            ::libssh2_sftp_stat_ex(sftp_, path.data(), static_cast<unsigned>(path.size()), kind, &attributes);
        if (rc != 0) return std::unexpected(error(rc));
        return attributes;
    }

    // An empty result means success, so a caller's "if (rename(...))" is the branch for failure.
    std::optional<RemoteFileError> rename(const std::string& from, const std::string& to, long flags) {
        if (auto stop = state().arm()) return stop;
        const int rc = ::libssh2_sftp_rename_ex(sftp_, from.data(), static_cast<unsigned>(from.size()), to.data(),
                                                static_cast<unsigned>(to.size()), flags);
        if (rc != 0) return error(rc);
        return std::nullopt;
    }

    // False covers a refusal by the server as well as a deadline or cancellation that kept the
    // request from being sent.
    bool remove(const std::string& path) {
        if (state().arm()) return false;
        return ::libssh2_sftp_unlink_ex(sftp_, path.data(), static_cast<unsigned>(path.size())) == 0;
    }

private:
    SftpConnection connection_;
    LIBSSH2_SFTP* sftp_;
};

std::expected<SftpChannel, RemoteFileError> open_channel(SftpConnection connection) {
    // Armed while the connection is still a local; it is moved into the channel only after the
    // SFTP subsystem has started.
    if (auto stop = connection.state().arm()) return std::unexpected(std::move(*stop));
    LIBSSH2_SFTP* sftp = ::libssh2_sftp_init(connection.state().session);
    if (sftp == nullptr) {
        return std::unexpected(
            connection.state().session_error(::libssh2_session_last_errno(connection.state().session)));
    }
    // Built in place because SftpChannel can be neither copied nor moved.
    return std::expected<SftpChannel, RemoteFileError>(std::in_place, std::move(connection), sftp);
}

// Owns an open remote file and closes it at the end of the scope. The channel must outlive it, so
// callers declare the channel first.
class FileHandle {
public:
    FileHandle(SftpChannel& channel, LIBSSH2_SFTP_HANDLE* handle) : channel_(channel), handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { (void)close(); }
    LIBSSH2_SFTP_HANDLE* get() { return handle_; }
    // Safe to call twice: the first call clears the handle, so the destructor afterwards does
    // nothing. Calling it explicitly is the way to learn of a close error, which the destructor
    // drops.
    std::optional<RemoteFileError> close() {
        if (handle_ == nullptr) return std::nullopt;
        auto stop = channel_.state().arm();
        const int rc = stop ? 0 : ::libssh2_sftp_close_handle(handle_);
        // Cleared whatever the outcome, so a close that failed or was skipped is not tried again
        // by the destructor.
        handle_ = nullptr;
        if (stop) return stop;
        if (rc != 0) return channel_.error(rc);
        return std::nullopt;
    }

private:
    SftpChannel& channel_;
    LIBSSH2_SFTP_HANDLE* handle_;
};

std::expected<LIBSSH2_SFTP_HANDLE*, RemoteFileError> open_file(SftpChannel& channel, const std::string& path,
                                                               unsigned long flags, long mode) {
    if (auto stop = channel.state().arm()) return std::unexpected(std::move(*stop));
    LIBSSH2_SFTP_HANDLE* handle = ::libssh2_sftp_open_ex(channel.get(), path.data(), static_cast<unsigned>(path.size()),
                                                         flags, mode, LIBSSH2_SFTP_OPENFILE);
    if (handle == nullptr) {
        return std::unexpected(channel.error(::libssh2_session_last_errno(channel.state().session)));
    }
    return handle;
}

// Logs in, joins the name to the connection's root and opens the channel. The joined path comes
// back through full_path, which is assigned only once the path has been accepted.
std::expected<SftpChannel, RemoteFileError> connect_channel(const SftpProfile& profile, const SecretText& secret,
                                                            std::string_view relative_name,
                                                            const SftpTransferLimits& limits,
                                                            std::shared_ptr<SftpCancellation> cancellation,
                                                            std::string& full_path) {
    auto connection = connect_sftp_session(profile, secret, limits, std::move(cancellation));
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto path = join_remote_path(connection->root(), relative_name);
    if (!path) return std::unexpected(std::move(path.error()));
    // Checked before any file request, because the later realpath call takes the path as a C
    // string and would stop at an embedded NUL.
    if (holds_nul(*path)) return std::unexpected(nul_byte_error());
    full_path = std::move(*path);
    return open_channel(std::move(*connection));
}

// Reads until the end of the file or one byte past the cap. The reported size only guides the
// reservation, so a wrong one costs reallocation but not correctness. Callers must compare the
// result's size with the cap themselves.
std::expected<std::string, RemoteFileError> read_capped(SftpChannel& channel, LIBSSH2_SFTP_HANDLE* handle,
                                                        std::uint64_t reported_size) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reported_size, max_remote_file_bytes)));
    // One byte beyond the cap tells an oversized file without reading it whole.
    constexpr std::size_t limit = max_remote_file_bytes + 1;
    while (bytes.size() < limit) {
        const std::size_t want = std::min(read_chunk, limit - bytes.size());
        const std::size_t had = bytes.size();
        // Grows the buffer so that libssh2 can write straight into it; the surplus is cut off
        // after the call. If 1048576 bytes are wanted and 30000 arrive, the size becomes had +
        // 30000 and the next turn continues from there.
        bytes.resize(had + want);
        if (auto stop = channel.state().arm()) return std::unexpected(std::move(*stop));
        const ssize_t got = ::libssh2_sftp_read(handle, bytes.data() + had, want);
        // Nothing arrived, so the growth is undone before trying again; otherwise the zero bytes
        // just added would count as content. The loop arms the session again, which ends the
        // retries at the deadline.
        if (got == LIBSSH2_ERROR_EAGAIN) {
            bytes.resize(had);
            continue;
        }
        if (got < 0) return std::unexpected(channel.error(static_cast<int>(got)));
        bytes.resize(had + static_cast<std::size_t>(got));
        // Zero bytes means the end of the file; a short read does not, and the loop goes on.
        if (got == 0) break;
    }
    return bytes;
}

// Whether the file at `path` still holds the bytes whose digest the stamp has: the times of SFTP
// version 3, the only version libssh2 speaks, are whole seconds, so a same-size rewrite within
// the second of the opening leaves size and time as they were. A file the server no longer lets
// us read has changed too.
std::expected<bool, RemoteFileError> holds_stamped_bytes(SftpChannel& channel, const std::string& path,
                                                         const RemoteFileStamp& expected) {
    // A stamp without a digest can be judged only by time and size, which the caller has already
    // compared.
    if (!expected.content_sha256) return true;
    auto raw = open_file(channel, path, LIBSSH2_FXF_READ, 0644);
    if (!raw) {
        // Separates an answer about the file from a lost connection: the first means "changed",
        // the second is passed on as an error so that a network failure is not shown as an edit
        // conflict.
        if (is_server_status(raw.error())) return false;
        return std::unexpected(std::move(raw.error()));
    }
    FileHandle handle(channel, *raw);
    auto bytes = read_capped(channel, *raw, expected.size);
    if (!bytes) {
        if (is_server_status(bytes.error())) return false;
        return std::unexpected(std::move(bytes.error()));
    }
    // The size is tested first because a capped read holds only the start of a larger file, whose
    // digest would say nothing about the whole.
    return bytes->size() <= max_remote_file_bytes && sha256(*bytes) == *expected.content_sha256;
}

// Writes, sets the permission bits and closes the upload; gives the upload's own stamp.
std::expected<std::optional<RemoteFileStamp>, RemoteFileError> fill_upload(SftpChannel& channel,
                                                                           LIBSSH2_SFTP_HANDLE* raw,
                                                                           std::string_view bytes,
                                                                           std::optional<unsigned long> permissions) {
    // Takes over the raw handle, so the early error returns below close it too and the caller must
    // not close it again.
    FileHandle handle(channel, raw);
    std::size_t written = 0;
    while (written < bytes.size()) {
        if (auto stop = channel.state().arm()) return std::unexpected(std::move(*stop));
        const std::size_t want = std::min(write_chunk, bytes.size() - written);
        const ssize_t sent = ::libssh2_sftp_write(raw, bytes.data() + written, want);
        // The offset is unchanged here, so the next turn repeats the call with the same buffer and
        // length, as libssh2 requires after EAGAIN.
        if (sent == LIBSSH2_ERROR_EAGAIN) continue;
        if (sent < 0) return std::unexpected(channel.error(static_cast<int>(sent)));
        if (sent == 0) return std::unexpected(transport_error("failed to write whole buffer"));
        // The server may take less than was offered, so the offset advances by what was accepted,
        // not by the chunk size.
        written += static_cast<std::size_t>(sent);
    }
    // The bits are set through the open handle, before the rename, so the file has its final mode
    // when it appears under the target's name.
    if (permissions) {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        attributes.flags = LIBSSH2_SFTP_ATTR_PERMISSIONS;
        attributes.permissions = *permissions;
        if (auto stop = channel.state().arm()) return std::unexpected(std::move(*stop));
        if (const int rc = ::libssh2_sftp_fsetstat(raw, &attributes); rc != 0) {
            return std::unexpected(channel.error(rc));
        }
    }
    std::optional<RemoteFileStamp> stamp;
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    // A failure here is not fatal: this stamp is a fallback for when the finished file cannot be
    // examined after the rename.
    if (!channel.state().arm() && ::libssh2_sftp_fstat(raw, &attributes) == 0) stamp = stamp_of(attributes);
    // A close error fails the save, since a server may report a lost write only at this point. The
    // replacement must not begin before the close has succeeded.
    if (auto failed = handle.close()) return std::unexpected(std::move(*failed));
    return stamp;
}

// Puts the upload in the target's place. A server that will not rename over an existing file
// (SFTP version 3, as OpenSSH's) gets the target moved aside first and put back when the upload
// cannot take its place.
std::optional<RemoteFileError> replace_target(SftpChannel& channel, const std::string& upload,
                                              const std::string& target) {
    // One request that swaps the file in is tried first, because it leaves no moment in which the
    // target's name is missing.
    auto refused = channel.rename(upload, target, LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC);
    if (!refused) return std::nullopt;
    const std::string backup = target + "." + random_tag() + ".quillmark-backup";
    // Moving the target aside failed, so the upload cannot go in by this route either, and the
    // first refusal is what the caller gets.
    if (channel.rename(target, backup, 0)) {
        // OpenSSH renames by linking the new name and unlinking the old one, so a refused rename
        // may leave the backup name behind, linked to the untouched target.
        if (channel.stat(target, LIBSSH2_SFTP_LSTAT))
            (void)channel.remove(backup);
        else
            (void)channel.rename(backup, target, 0);
        return refused;
    }
    // Between the two renames the target's name does not exist, so a failure here must try to
    // bring the backup back before returning.
    if (auto failed = channel.rename(upload, target, 0)) {
        (void)channel.rename(backup, target, 0);
        return failed;
    }
    (void)channel.remove(backup);
    // The outcome of removing the backup is ignored because the target already holds the new bytes
    // by then.
    return std::nullopt;
}

}  // namespace

std::expected<RemoteText, RemoteFileError> decode_remote_text(std::string_view bytes) {
    RemoteText result;
    if (bytes.starts_with(utf8_mark)) {
        result.encoding = TextEncoding::utf8_bom;
        bytes.remove_prefix(utf8_mark.size());
    }
    // Checked after the mark is removed and before any conversion, so bytes in another encoding
    // are refused rather than altered and later saved back.
    if (!is_valid_utf8(bytes)) return std::unexpected(RemoteFileError{RemoteFileError::RemoteFileNotUtf8{}});
    // Detected on the raw bytes, since normalizing the breaks on the next line erases the
    // difference.
    result.line_ending = detect_line_ending(bytes);
    result.text = normalize_line_breaks(bytes);
    return result;
}

// Reverses decode_remote_text, and expects text whose breaks are single newlines. With "\r\n" as
// the ending, "a\nb" becomes the four bytes "a\r\nb", preceded by the mark if the encoding has
// one.
std::string encode_remote_text(std::string_view text, TextEncoding encoding, LineEnding line_ending) {
    std::string bytes;
    // Leaves room for one extra byte per 32 characters, enough for two-byte endings on lines of
    // average length. For 3200 characters that is 3200 + 100 + 3 bytes; text with shorter lines
    // merely reallocates.
    bytes.reserve(text.size() + text.size() / 32 + utf8_mark.size());
    if (encoding == TextEncoding::utf8_bom) bytes += utf8_mark;
    const std::string_view eol = line_ending_text(line_ending);
    for (const char c : text) {
        if (c == '\n')
            bytes += eol;
        else
            bytes += c;
    }
    return bytes;
}

std::expected<RemoteFileContent, RemoteFileError> read_remote_file(const SftpProfile& profile, const SecretText& secret,
                                                                   std::string_view relative_name,
                                                                   const SftpTransferLimits& limits,
                                                                   std::shared_ptr<SftpCancellation> cancellation) {
    std::string path;
    auto channel = connect_channel(profile, secret, relative_name, limits, std::move(cancellation), path);
    if (!channel) return std::unexpected(std::move(channel.error()));
    auto attributes = channel->stat(path, LIBSSH2_SFTP_STAT);
    if (!attributes) return std::unexpected(std::move(attributes.error()));
    const RemoteFileStamp stamp = stamp_of(*attributes);
    // Refuses an oversized file by its reported size before anything is transferred.
    if (stamp.size > max_remote_file_bytes) return std::unexpected(too_large());
    auto raw = open_file(*channel, path, LIBSSH2_FXF_READ, 0644);
    if (!raw) return std::unexpected(std::move(raw.error()));
    FileHandle handle(*channel, *raw);
    auto bytes = read_capped(*channel, *raw, stamp.size);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The reported size may be missing or out of date.
    if (bytes->size() > max_remote_file_bytes) return std::unexpected(too_large());
    (void)handle.close();
    auto text = decode_remote_text(*bytes);
    if (!text) return std::unexpected(std::move(text.error()));
    RemoteFileStamp read_stamp = stamp;
    // The digest covers the bytes as the server sent them, mark and original line endings
    // included, because a later save compares it with the raw file and not with the decoded text.
    read_stamp.content_sha256 = sha256(*bytes);
    return RemoteFileContent{std::move(*text), read_stamp};
}

std::expected<RemoteFileStamp, RemoteFileError> write_remote_file(
    const SftpProfile& profile, const SecretText& secret, std::string_view relative_name, std::string_view bytes,
    const RemoteFileStamp& expected, const SftpTransferLimits& limits, std::shared_ptr<SftpCancellation> cancellation) {
    // Tested before connecting, so an oversized text costs no login.
    if (bytes.size() > max_remote_file_bytes) return std::unexpected(too_large());
    std::string path;
    auto channel = connect_channel(profile, secret, relative_name, limits, std::move(cancellation), path);
    if (!channel) return std::unexpected(std::move(channel.error()));

    // Changed, grown or deleted since the document's version was taken: nothing is written.
    const auto current = channel->stat(path, LIBSSH2_SFTP_STAT);
    if (!current) {
        if (is_server_status(current.error())) return std::unexpected(changed());
        return std::unexpected(current.error());
    }
    const RemoteFileStamp now = stamp_of(*current);
    // The cheap comparison comes first; the whole file is read back for its digest only when time
    // and size still agree.
    if (now.modified != expected.modified || now.size != expected.size) return std::unexpected(changed());
    auto unchanged = holds_stamped_bytes(*channel, path, expected);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    if (!*unchanged) return std::unexpected(changed());
    std::optional<unsigned long> permissions;
    // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
    if (current->flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) permissions = current->permissions & 07777;

    // A link stays a link: the file it leads to is the one replaced.
    std::string target = path;
    // The first stat followed links, so a second one that does not is needed to see whether the
    // path is a link.
    const auto link = channel->stat(path, LIBSSH2_SFTP_LSTAT);
    if (!link) return std::unexpected(link.error());
    if ((link->flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) && S_ISLNK(link->permissions)) {
        if (auto stop = channel->state().arm()) return std::unexpected(std::move(*stop));
        std::array<char, 4096> resolved{};
        const int length = ::libssh2_sftp_realpath(channel->get(), path.c_str(), resolved.data(),
                                                   static_cast<unsigned>(resolved.size()));
        if (length < 0) return std::unexpected(channel->error(length));
        // The returned length sets the end of the path. From here on the temporary and backup
        // names are built beside the resolved file, so the renames stay within its directory.
        target.assign(resolved.data(), static_cast<std::size_t>(length));
    }

    // Created exclusively, readable by the owner only until it has the file's own bits.
    std::string upload;
    std::expected<LIBSSH2_SFTP_HANDLE*, RemoteFileError> raw = nullptr;
    for (int attempt = 0; attempt < upload_attempts; ++attempt) {
        upload = target + "." + random_tag() + ".quillmark-upload";
        raw = open_file(*channel, upload, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL | LIBSSH2_FXF_TRUNC,
                        0600);
        // Only a refusal by the server, such as a name already in use, is worth another tag. A
        // broken connection, a deadline or a cancellation ends the loop at once.
        if (raw || !is_server_status(raw.error())) break;
    }
    if (!raw) return std::unexpected(std::move(raw.error()));

    // The upload is closed by the time this returns, whether it worked or not, so the rename or
    // removal below acts on a closed file.
    auto upload_stamp = fill_upload(*channel, *raw, bytes, permissions);
    std::optional<RemoteFileError> failed;
    if (!upload_stamp)
        failed = std::move(upload_stamp.error());
    else
        failed = replace_target(*channel, upload, target);
    if (failed) {
        // Nothing of a failed save is left behind; the target was never touched.
        if (!channel->remove(upload)) {
            // A deadline or a cancellation may have ended the last call: one more, bounded try.
            ::libssh2_session_set_timeout(channel->state().session, 2000);
            (void)::libssh2_sftp_unlink_ex(channel->get(), upload.data(), static_cast<unsigned>(upload.size()));
        }
        return std::unexpected(std::move(*failed));
    }

    // Examined again because the next save compares against what the server reports for this path.
    // The digest is taken from the bytes sent, without reading the file back.
    const auto saved = channel->stat(path, LIBSSH2_SFTP_STAT);
    if (saved) return stamp_with_bytes(stamp_of(*saved), bytes);
    if (*upload_stamp) return stamp_with_bytes(**upload_stamp, bytes);
    return std::unexpected(saved.error());
}

}  // namespace quillmark
