/*
 * Computes MD5 and SHA digests through OpenSSL for a text range or for files, and builds the lines
 * and titles that present them. Both paths feed a Digest piece by piece and finish it once, so a
 * file is not gathered in memory first. File errors and cancellation turn into ERROR lines in the
 * result, while a text range out of bounds gives nullopt. The stop token is tested between files
 * and before each read.
 */
#include "quillmark/editing/hashes.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "quillmark/base/child_process.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/base/paths.hpp"

namespace quillmark {

namespace {

const EVP_MD* digest_of(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::md5:
            return EVP_md5();
        case HashAlgorithm::sha1:
            return EVP_sha1();
        case HashAlgorithm::sha256:
            return EVP_sha256();
        // SHA-512 leaves the switch for the return below, so a value outside the enumerators gets
        // a digest too.
        case HashAlgorithm::sha512:
            break;
    }
    return EVP_sha512();
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// One running digest; pieces are fed as they come.
class Digest {
public:
    // ok_ stays false when the context could not be allocated, and one failed step keeps it false,
    // so a caller checks the outcome at finish alone.
    explicit Digest(HashAlgorithm algorithm) : context_(EVP_MD_CTX_new()) {
        if (context_) ok_ = EVP_DigestInit_ex(context_.get(), digest_of(algorithm), nullptr) == 1;
    }
    void feed(std::string_view piece) {
        if (ok_ && !piece.empty()) ok_ = EVP_DigestUpdate(context_.get(), piece.data(), piece.size()) == 1;
    }
    // Lower-case hexadecimal; none when the library failed.
    std::optional<std::string> finish() {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // ok_ is tested first, so a null context does not reach the library. Finalising ends the
        // digest, and a Digest serves for one result.
        if (!ok_ || EVP_DigestFinal_ex(context_.get(), bytes, &length) != 1) return std::nullopt;
        return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), length));
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context_;
    bool ok_ = false;
};

std::string error_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The digest of a regular file, or why there is none.
std::expected<std::string, std::string> hash_file(HashAlgorithm algorithm, const std::filesystem::path& path,
                                                  const std::stop_token& stop) {
    // Non-blocking open: opening a FIFO for reading would otherwise wait for a writer.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return std::unexpected(error_text(errno));
    struct stat status {};
    // fstat asks about the opened descriptor, so the type belongs to the file that is read even if
    // the path changes meanwhile.
    if (::fstat(file.get(), &status) != 0) return std::unexpected(error_text(errno));
    // Opening a directory read-only succeeds, so it is refused here, as are FIFOs and devices.
    if (!S_ISREG(status.st_mode)) return std::unexpected(std::string("not a regular file"));
    Digest digest(algorithm);
    const auto buffer = std::make_unique<char[]>(hash_file_piece_bytes);
    for (;;) {
        if (stop.stop_requested()) return std::unexpected(std::string("cancelled"));
        const ssize_t got = ::read(file.get(), buffer.get(), hash_file_piece_bytes);
        if (got < 0) {
            // A signal interrupted the read before any data came, so it is repeated, after another
            // look at the stop token.
            if (errno == EINTR) continue;
            return std::unexpected(error_text(errno));
        }
        if (got == 0) break;
        digest.feed(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    }
    if (auto hex = digest.finish()) return std::move(*hex);
    return std::unexpected(std::string("the digest could not be computed"));
}

}  // namespace

std::string_view hash_algorithm_name(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::md5:
            return "MD5";
        case HashAlgorithm::sha1:
            return "SHA-1";
        case HashAlgorithm::sha256:
            return "SHA-256";
        case HashAlgorithm::sha512:
            break;
    }
    return "SHA-512";
}

std::optional<std::string> hash_text_range(HashAlgorithm algorithm, const TextSource& text, std::size_t start,
                                           std::size_t end) {
    // An empty range passes and gives the digest of zero bytes.
    if (start > end || end > text.size() || !is_char_boundary(text, start) || !is_char_boundary(text, end)) {
        return std::nullopt;
    }
    Digest digest(algorithm);
    if (start < end) {
        text.for_each_chunk_from(start, [&](std::string_view piece, std::size_t offset) {
            // Cuts the last piece at end: a 20-byte piece at offset 10 with end 25 gives 15 bytes,
            // and 25 < 25 returns false since nothing more is needed.
            const std::size_t take = std::min(piece.size(), end - offset);
            digest.feed(piece.substr(0, take));
            return offset + take < end;
        });
    }
    return digest.finish();
}

std::expected<std::pair<std::size_t, std::size_t>, std::string> selection_hash_range(const TextSource& text,
                                                                                     const Selection& selection) {
    // The size test must come first, because front() needs a region to exist.
    if (selection.regions.size() != 1) return std::unexpected(std::string(hash_one_range_text));
    const SelectionRegion& region = selection.regions.front();
    if (region.empty()) return std::unexpected(std::string(hash_empty_selection_text));
    const std::size_t low = region.lower();
    const std::size_t high = region.upper();
    if (high > text.size() || !is_char_boundary(text, low) || !is_char_boundary(text, high)) {
        return std::unexpected(std::string(hash_invalid_selection_text));
    }
    return std::pair{low, high};
}

std::string document_hash_title(HashAlgorithm algorithm, std::string_view display_name) {
    return std::string(hash_algorithm_name(algorithm)) + " \u00b7 Current document \u00b7 " + std::string(display_name);
}

// The count is in bytes, not characters, so a selected U+00E9 counts as 2.
std::string copied_hash_text(HashAlgorithm algorithm, std::size_t bytes) {
    return "Copied " + std::string(hash_algorithm_name(algorithm)) + " hash of " + std::to_string(bytes) +
           " selected UTF-8 bytes";
}

std::string generated_hashes_text(std::size_t lines) {
    return "Generated " + std::to_string(lines) + " hash " + (lines == 1 ? "result" : "results");
}

// A failure becomes a line of its own, so hash_files goes on with the next file.
std::string hash_file_line(HashAlgorithm algorithm, const std::filesystem::path& path, std::stop_token stop) {
    auto digest = hash_file(algorithm, path, stop);
    if (!digest) return "ERROR  " + display_path(path) + "  " + digest.error();
    return *digest + "  " + display_path(path);
}

GeneratedHashes hash_files(HashAlgorithm algorithm, std::span<const std::filesystem::path> paths,
                           std::stop_token stop) {
    GeneratedHashes result;
    const std::size_t count = std::min(paths.size(), max_hashed_files);
    // Lines finished before a stop request are kept; a file stopped midway adds an ERROR line with
    // the reason cancelled.
    for (std::size_t i = 0; i < count && !stop.stop_requested(); ++i) {
        result.lines.push_back(hash_file_line(algorithm, paths[i], stop));
    }
    if (paths.size() > max_hashed_files) {
        result.lines.push_back("Only the first " + std::to_string(max_hashed_files) + " of " +
                               std::to_string(paths.size()) + " selected files were hashed.");
    }
    result.title = std::string(hash_algorithm_name(algorithm)) + " \u00b7 " + std::to_string(count) + " files";
    return result;
}

}  // namespace quillmark
