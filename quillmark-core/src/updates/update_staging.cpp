/*
 * Downloads an update, checks it against signed metadata and records it as ready to install.
 * stage_update runs the whole sequence: fetch_verified_update checks the metadata's signature
 * before using its contents, streams the artifact into a temporary file while hashing it, and
 * renames it once size and hash agree. The package is then checked, the staged file is verified
 * again from disk, and the ready-state file is written last. TemporaryArtifact removes an
 * unfinished download on every early return.
 */
#include "quillmark/updates/update_staging.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/base/private_files.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/updates/staged_package.hpp"
#include "updates/errno_text.hpp"

namespace quillmark::json {

// Every field is required and unknown ones are refused, so a ready-state file with a field missing
// or added fails to parse instead of loading with defaults.
template <>
struct RecordFields<StagedUpdate> {
    using T = StagedUpdate;
    static constexpr std::string_view name = "StagedUpdate";
    static constexpr bool deny_unknown_fields = true;
    static constexpr auto fields = std::make_tuple(
        field("schema", &T::schema).make_required(), field("version", &T::version).make_required(),
        field("key_id", &T::key_id).make_required(), field("operating_system", &T::operating_system).make_required(),
        field("architecture", &T::architecture).make_required(), field("kind", &T::kind).make_required(),
        field("platform_trust", &T::platform_trust).make_required(),
        field("platform_signer", &T::platform_signer).make_required(),
        field("file_name", &T::file_name).make_required(), field("artifact_path", &T::artifact_path).make_required(),
        field("size", &T::size).make_required(), field("sha256", &T::sha256).make_required(),
        field("artifact_signature", &T::artifact_signature).make_required());
};

}  // namespace quillmark::json

namespace quillmark {

namespace {

using update_files::errno_text;

UpdateError staging_failed(std::string text) { return update_error(UpdateError::Kind::StagingFailed, std::move(text)); }

struct DigestDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Hashes data piece by piece, so a large artifact need not be held in memory. hex() finishes the
// OpenSSL context, so call it once and add no more data afterwards.
class Sha256Stream {
public:
    Sha256Stream() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
    void update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }
    std::string hex() {
        unsigned char digest[32];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest, &length);
        return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx_;
};

// The download's temporary file: removed unless it was renamed into place.
class TemporaryArtifact {
public:
    // After a successful commit both members are cleared and nothing happens here. On any other
    // path the descriptor is closed and the partial file deleted.
    ~TemporaryArtifact() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // O_EXCL makes open fail when the name is taken, so an existing file is never overwritten.
    // Only that failure is retried, with another temporary name, for at most 16 attempts.
    std::expected<void, std::string> create(const std::filesystem::path& folder, std::string_view final_name) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const auto candidate = folder / temporary_file_name(final_name);
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                fd_ = fd;
                // The path is stored only once the file has been created here, so the destructor
                // cannot delete a file that belonged to someone else.
                path_ = candidate;
                return {};
            }
            if (errno != EEXIST) return std::unexpected(errno_text(errno));
        }
        return std::unexpected(errno_text(EEXIST));
    }
    // Loops because one write may take only part of the data, and repeats a call that a signal
    // interrupted.
    std::expected<void, std::string> write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(errno_text(errno));
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }
    // The data is flushed to disk before the rename, so the final name does not appear ahead of
    // the contents. If a step fails, path_ is still set and the destructor removes the temporary
    // file.
    std::expected<void, std::string> commit(const std::filesystem::path& target) {
        if (::fsync(fd_) != 0) return std::unexpected(errno_text(errno));
        // The member becomes -1 before close runs, so the destructor does not close the descriptor
        // a second time even when close reports an error.
        if (::close(std::exchange(fd_, -1)) != 0) return std::unexpected(errno_text(errno));
        if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(errno_text(errno));
        path_.clear();
        return {};
    }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace

std::expected<std::string, std::string> ready_state_text(const StagedUpdate& staged) {
    // A Linux path can hold arbitrary bytes, but JSON text must be Unicode, so such a path is
    // refused before it is written.
    if (!is_valid_utf8(staged.artifact_path)) return std::unexpected(std::string("artifact path is not valid Unicode"));
    json::JsonWriter writer(json::Layout::pretty);
    json::write_value(writer, staged);
    if (!writer.ok()) return std::unexpected(writer.error());
    return writer.take_text();
}

std::expected<StagedUpdate, std::string> read_ready_state(std::string_view text) {
    return json::read_json_text<StagedUpdate>(text);
}

// Version 1.2.3 gives a name starting with "1.2.3-", followed by the platform and architecture
// words, which keeps versions and platforms in separate folders.
std::string staging_folder_name(const SemanticVersion& version) {
    return fmt::format("{}-{}-{}", version_text(version), update_platform_word, update_architecture_word);
}

// Reads the file in blocks of piece bytes. The piece must be greater than zero: a zero-length read
// returns 0, which the loop takes for the end of the file.
std::expected<std::string, std::string> file_sha256_hex(const std::filesystem::path& path, std::size_t piece) {
    // A link put in place after the caller looked at the file is not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(errno_text(errno));
    Sha256Stream digest;
    std::string buffer(piece, '\0');
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the read error is saved first.
            const int error = errno;
            ::close(fd);
            return std::unexpected(errno_text(error));
        }
        if (got == 0) break;
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    return digest.hex();
}

// Returns a description of the artifact only after it is in place under its final name with the
// signed size and hash. It writes no ready-state file; that is left to stage_update.
std::expected<StagedUpdate, UpdateError> fetch_verified_update(
    const UpdateCandidate& candidate, const std::filesystem::path& staging_root, const PinnedUpdateKey& key,
    const std::optional<std::string>& token, const UpdateSettings& settings, const std::atomic<bool>* stop) {
    auto valid_token = validate_update_token(token);
    if (!valid_token) return std::unexpected(valid_token.error());
    if (!candidate.metadata)
        return std::unexpected(
            update_error(UpdateError::Kind::ArtifactNotEligible, "release is missing quillmark-update-v1.json"));
    // The size announced by the release is tested before any request is made; the size actually
    // received is limited and tested separately below.
    if (candidate.metadata->size > metadata_asset_byte_limit)
        return std::unexpected(
            update_error(UpdateError::Kind::InvalidSignedMetadata, "release metadata asset is oversized"));
    const HttpsClient client =
        update_http_client(settings, settings.download_timeout, version_text(candidate.version), stop);
    auto build_update_request = [&](const std::string& address) {
        HttpsRequest request;
        request.url = address;
        request.headers = {{"Accept", "application/octet-stream"}};
        // The outer result was checked above, so the first dereference gives the optional token
        // and the second its text. Without a token the request carries no authorization.
        if (*valid_token) request.authorization = "Bearer " + **valid_token;
        return request;
    };

    auto metadata = client.fetch(build_update_request(candidate.metadata->download_url), metadata_asset_byte_limit);
    if (!metadata) {
        // A failure while reading the body is reported as bad release data, any other failure as a
        // failed request.
        const auto kind = metadata.error().phase == HttpsError::Phase::body ? UpdateError::Kind::InvalidReleaseData
                                                                            : UpdateError::Kind::ReleaseRequestFailed;
        return std::unexpected(update_error(kind, http_error_text(metadata.error())));
    }
    if (!is_valid_utf8(*metadata))
        return std::unexpected(update_error(UpdateError::Kind::InvalidReleaseData, "response body is not valid UTF-8"));
    if (metadata->size() > metadata_asset_byte_limit)
        return std::unexpected(
            update_error(UpdateError::Kind::InvalidSignedMetadata,
                         fmt::format("metadata exceeds the {}-byte limit", metadata_asset_byte_limit)));
    // Nothing from the metadata is used before this call succeeds, and the candidate's version is
    // passed in to be checked with it.
    auto payload = verify_signed_metadata(*metadata, key, candidate.version);
    if (!payload) return std::unexpected(payload.error());
    auto descriptor = select_platform_artifact(*payload, update_platform_word, update_architecture_word);
    if (!descriptor) return std::unexpected(descriptor.error());
    const auto payload_version = parse_semantic_version(payload->version);  // checked by verify_signed_metadata
    if (auto checked = check_signed_artifact(*descriptor, *payload_version, key); !checked)
        return std::unexpected(checked.error());
    // The release's asset list is not part of the signed payload, so the link is chosen by the
    // signed name and size. Counting the matches refuses a release with two such assets as well as
    // one with none.
    const ReleaseAssetLink* asset = nullptr;
    std::size_t matches = 0;
    for (const auto& link : candidate.assets) {
        if (link.name == descriptor->file_name && link.size == descriptor->size) {
            asset = &link;
            ++matches;
        }
    }
    if (matches != 1)
        return std::unexpected(
            update_error(UpdateError::Kind::ArtifactNotEligible,
                         "release must contain exactly one asset matching the signed name and size"));

    // The callbacks can return only a string to the client, so the full error is kept here and
    // picked up after the stream ends.
    std::optional<UpdateError> sink_error;
    std::filesystem::path artifact_path;
    TemporaryArtifact temporary;
    Sha256Stream digest;
    std::uint64_t total = 0;
    // The download stops at the signed size or the general artifact limit, whichever is smaller.
    const std::uint64_t limit = std::min<std::uint64_t>(descriptor->size, artifact_size_limit);
    constexpr std::string_view sink_failed = "staging stopped";
    HttpsBodySink sink;
    // Runs before the body arrives, so the folder and temporary file are not created for a request
    // that gets no usable reply.
    sink.reply = [&]() -> std::expected<void, std::string> {
        if (auto eligible = validate_signed_artifact(*descriptor); !eligible) {
            sink_error = eligible.error();
            return std::unexpected(std::string(sink_failed));
        }
        const auto folder = staging_root / staging_folder_name(*payload_version);
        if (auto created = create_private_folders(folder); !created) {
            sink_error = staging_failed(created.error().message());
            return std::unexpected(std::string(sink_failed));
        }
        std::error_code error;
        // canonical needs an existing path, so it follows the folder's creation. The resolved path
        // is the one later recorded in the staged update.
        const auto canonical = std::filesystem::canonical(folder, error);
        if (error) {
            sink_error = staging_failed(error.message());
            return std::unexpected(std::string(sink_failed));
        }
        // The name joins the signed hash and file name; verify_staged_update rebuilds the same
        // name to check the recorded path.
        artifact_path = canonical / (descriptor->sha256 + "-" + descriptor->file_name);
        if (auto created = temporary.create(canonical, artifact_path.filename().string()); !created) {
            sink_error = staging_failed(created.error());
            return std::unexpected(std::string(sink_failed));
        }
        return {};
    };
    sink.data = [&](std::string_view piece) -> std::expected<void, std::string> {
        // libcurl hands over at most its own buffer; it is hashed and written in pieces of ours.
        while (!piece.empty()) {
            const std::string_view part = piece.substr(0, download_piece_bytes);
            piece.remove_prefix(part.size());
            // The test subtracts instead of adding, because the sum itself could wrap around and
            // look small.
            if (total > UINT64_MAX - part.size()) {
                sink_error = staging_failed("artifact size overflowed");
                return std::unexpected(std::string(sink_failed));
            }
            total += part.size();
            // Checked before hashing and writing, so surplus bytes never reach the disk. With a
            // signed size of 100 and 90 bytes held, a part of 20 makes 110 and stops the download.
            if (total > limit) {
                sink_error = staging_failed("artifact exceeded its signed size while downloading");
                return std::unexpected(std::string(sink_failed));
            }
            digest.update(part);
            if (auto written = temporary.write(part); !written) {
                sink_error = staging_failed(written.error());
                return std::unexpected(std::string(sink_failed));
            }
        }
        return {};
    };
    auto streamed = client.stream(build_update_request(asset->download_url), sink);
    // This comes before the client's own result, which would carry only the generic "staging
    // stopped" text when a callback failed.
    if (sink_error) return std::unexpected(std::move(*sink_error));
    if (!streamed) {
        const auto& error = streamed.error();
        if (error.phase == HttpsError::Phase::request)
            return std::unexpected(update_error(UpdateError::Kind::ReleaseRequestFailed, http_error_text(error)));
        return std::unexpected(staging_failed(http_error_text(error)));
    }
    if (artifact_path.empty()) {
        // A successful reply always passes through `reply`; an empty one has the size check below.
        return std::unexpected(
            staging_failed(fmt::format("artifact ended at 0 bytes; signed metadata requires {}", descriptor->size)));
    }
    // Too many bytes were refused during the download, so a difference here means that it ended
    // early.
    if (total != descriptor->size)
        return std::unexpected(staging_failed(
            fmt::format("artifact ended at {} bytes; signed metadata requires {}", total, descriptor->size)));
    const std::string computed = digest.hex();
    // The hash is compared while the file still has its temporary name; on a mismatch the
    // destructor deletes it and the final name never appears.
    if (computed != descriptor->sha256) return std::unexpected(update_error(UpdateError::Kind::ArtifactHashMismatch));
    if (auto committed = temporary.commit(artifact_path); !committed)
        return std::unexpected(staging_failed(committed.error()));

    StagedUpdate staged;
    staged.schema = 1;
    staged.version = version_text(*payload_version);
    staged.key_id = key.key_id;
    staged.operating_system = descriptor->operating_system;
    staged.architecture = descriptor->architecture;
    staged.kind = descriptor->kind;
    staged.platform_trust = descriptor->platform_trust;
    staged.platform_signer = descriptor->platform_signer;
    staged.file_name = descriptor->file_name;
    // The path is the only recorded value that comes from this machine's folders and not from the
    // key, the metadata or the download itself.
    staged.artifact_path = artifact_path.string();
    staged.size = total;
    staged.sha256 = computed;
    staged.artifact_signature = descriptor->signature;
    return staged;
}

// Repeats the checks from the recorded values and the file on disk, without relying on what the
// download concluded. The signature comes before the file, so the hash the file is compared with
// has itself been checked.
std::expected<void, UpdateError> verify_staged_update(const StagedUpdate& staged, const PinnedUpdateKey& key) {
    if (staged.schema != 1)
        return std::unexpected(staging_failed(fmt::format("unsupported ready-state schema {}", staged.schema)));
    if (staged.key_id != key.key_id)
        return std::unexpected(
            update_error(UpdateError::Kind::InvalidSignedMetadata, "unknown signing key id " + staged.key_id));
    const auto version = parse_semantic_version(staged.version);
    if (!version)
        return std::unexpected(
            update_error(UpdateError::Kind::InvalidSignedMetadata, "invalid version: " + version.error()));
    // The descriptor is rebuilt by position, so these values must stay in the order in which its
    // members are declared.
    const SignedArtifactDescriptor descriptor{
        staged.operating_system, staged.architecture, staged.kind,   staged.platform_trust,    staged.platform_signer,
        staged.file_name,        staged.size,         staged.sha256, staged.artifact_signature};
    if (auto checked = check_signed_artifact(descriptor, *version, key); !checked) return checked;
    const std::filesystem::path path(staged.artifact_path);
    // The artifact path is not among the descriptor's values, so its last part is tied to them
    // here. The folder is not compared.
    if (!path.has_filename() || path.filename().string() != staged.sha256 + "-" + staged.file_name)
        return std::unexpected(staging_failed("staged artifact path does not match signed metadata"));
    struct stat info {};
    // lstat does not follow links, so a link put in the artifact's place fails the regular-file
    // test even if its target has the right size.
    if (::lstat(path.c_str(), &info) != 0) return std::unexpected(staging_failed(errno_text(errno)));
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != staged.size)
        return std::unexpected(staging_failed("staged artifact type or size changed after verification"));
    // An equal size does not prove equal contents, so the whole file is read and hashed again.
    auto digest = file_sha256_hex(path);
    if (!digest) return std::unexpected(staging_failed(digest.error()));
    if (*digest != staged.sha256) return std::unexpected(update_error(UpdateError::Kind::ArtifactHashMismatch));
    return {};
}

// Loads the pinned key from the settings on each call, for callers that hold only a staged update
// and no key.
std::expected<void, UpdateError> reverify_staged_update(const StagedUpdate& staged, const UpdateSettings& settings) {
    auto key = load_pinned_update_key(settings);
    if (!key) return std::unexpected(key.error());
    return verify_staged_update(staged, *key);
}

// Runs every check before writing the ready-state file, so a failed run writes no new one. Typed
// errors are turned into text here because callers receive only a message.
std::expected<StagedUpdate, std::string> stage_update(const UpdateCandidate& candidate,
                                                      const std::filesystem::path& staging_root,
                                                      const std::optional<std::string>& token,
                                                      const UpdateSettings& settings, const std::atomic<bool>* stop) {
    auto key = load_pinned_update_key(settings);
    if (!key) return std::unexpected(update_error_text(key.error()));
    auto staged = fetch_verified_update(candidate, staging_root, *key, token, settings, stop);
    if (!staged) return std::unexpected(update_error_text(staged.error()));
    if (auto package = verify_staged_package(*staged, settings); !package) return std::unexpected(package.error());
    const std::filesystem::path artifact(staged->artifact_path);
    if (!artifact.has_parent_path())
        return std::unexpected(update_error_text(staging_failed("staged artifact has no parent directory")));
    // The package check takes place after the download's own verification, so the file is read and
    // verified once more before it is declared ready.
    if (auto again = reverify_staged_update(*staged, settings); !again)
        return std::unexpected(update_error_text(again.error()));
    auto text = ready_state_text(*staged);
    if (!text) return std::unexpected(update_error_text(staging_failed(text.error())));
    // The ready-state file goes into the artifact's own folder. The write is atomic, so a reader
    // does not find half a record, and a symbolic link at that name is refused.
    if (auto written =
            write_file_atomically(artifact.parent_path() / ready_state_file_name, *text, SymlinkPolicy::refuse);
        !written)
        return std::unexpected(update_error_text(staging_failed(written.error().message)));
    return std::move(*staged);
}

}  // namespace quillmark
