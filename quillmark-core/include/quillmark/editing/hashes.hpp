// The Tools menu's digests: MD5, SHA-1, SHA-256 and SHA-512 as lower-case hexadecimal, of a range
// of document text (fed chunk by chunk as the rope holds it, never joined), of files on disk
// (read in 64 KiB pieces, regular files only, so a FIFO or a device never blocks the reader), and
// the titles, lines and status texts the commands show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/editing/edit_values.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

enum class HashAlgorithm : std::uint8_t { md5 = 0, sha1 = 1, sha256 = 2, sha512 = 3 };

inline constexpr std::array<HashAlgorithm, 4> hash_algorithms = {HashAlgorithm::md5, HashAlgorithm::sha1,
                                                                 HashAlgorithm::sha256, HashAlgorithm::sha512};
inline constexpr std::size_t max_hashed_files = 256;
inline constexpr std::size_t hash_file_piece_bytes = 65536;

inline constexpr std::string_view hash_selection_insert_mode_text = "Hashing a selection requires insert mode";
inline constexpr std::string_view hash_one_range_text = "Select one text range to hash";
inline constexpr std::string_view hash_empty_selection_text = "Select text to hash";
inline constexpr std::string_view hash_invalid_selection_text = "The selection is invalid";

// "MD5", "SHA-1", "SHA-256", "SHA-512".
[[nodiscard]] std::string_view hash_algorithm_name(HashAlgorithm algorithm);

// The digest of the bytes [start, end) of the text; none when start > end, end is past the text or
// an offset splits a character.
[[nodiscard]] std::optional<std::string> hash_text_range(HashAlgorithm algorithm, const TextSource& text,
                                                         std::size_t start, std::size_t end);

// The range a selection hash digests: the one non-empty region on character boundaries, or the
// refusal text.
[[nodiscard]] std::expected<std::pair<std::size_t, std::size_t>, std::string> selection_hash_range(
    const TextSource& text, const Selection& selection);

// "SHA-256 · Current document · notes.txt".
[[nodiscard]] std::string document_hash_title(HashAlgorithm algorithm, std::string_view display_name);
// "Copied SHA-1 hash of 12 selected UTF-8 bytes".
[[nodiscard]] std::string copied_hash_text(HashAlgorithm algorithm, std::size_t bytes);
// "Generated 1 hash result", "Generated 257 hash results".
[[nodiscard]] std::string generated_hashes_text(std::size_t lines);

// One line of Generate from files: the digest, two spaces and the display path, or "ERROR  ",
// the path, two spaces and why the file could not be hashed ("not a regular file" for a FIFO,
// device, socket or folder). A stop request ends the reading early; the line then says so.
[[nodiscard]] std::string hash_file_line(HashAlgorithm algorithm, const std::filesystem::path& path,
                                         std::stop_token stop = {});

struct GeneratedHashes {
    std::string title;
    std::vector<std::string> lines;
};

// Generate from files: the first 256 paths in order, the note when more were chosen, and the
// title "SHA-256 · 3 files". Stops early (with fewer lines) when asked to.
[[nodiscard]] GeneratedHashes hash_files(HashAlgorithm algorithm, std::span<const std::filesystem::path> paths,
                                         std::stop_token stop = {});

}  // namespace quillmark
