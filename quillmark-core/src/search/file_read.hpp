// The bounded read of one candidate file, shared by Find and Replace runs: the size limit, the
// binary test on the head, and, for runs whose decoder is the default one, an early end for a
// file whose first bytes already show that it cannot be decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "quillmark/search/file_search.hpp"
#include "quillmark/text/encoding_detection.hpp"

namespace quillmark {

// Where a read stopped: at the file's end (or past the size limit), or early because the bytes
// read showed the file cannot be decoded.
enum class ReadEnd : std::uint8_t { whole, undecodable };

// Told the bytes held and the file's size as a read goes on through a file whose head holds a
// NUL; true stops the read there.
using UndecodableTest = std::function<bool(std::string_view held, std::uint64_t file_size)>;

// How far such a file is read before the test is asked again: most binary files are refused on
// these few bytes, as they would be on all of them.
inline constexpr std::array<std::size_t, 2> undecodable_read_steps{std::size_t{64} << 10, detection_sample_bytes};

// The read of `read_file_for_search`, of a file named relative to an open folder (or AT_FDCWD
// and a path), into `bytes`, whose room is reused from file to file.
[[nodiscard]] std::expected<ReadEnd, FileReadRefusal> read_file_at(int folder_fd, const char* name,
                                                                   std::uint64_t max_file_bytes, bool binary_test,
                                                                   std::string& bytes,
                                                                   const UndecodableTest& undecodable = {});

// The test of a run with the default decoder that keeps `tally`'s warnings: a file is read no
// further than the sample its warning's message needs while warnings are kept, and no further
// than its undecodable head once they are not.
[[nodiscard]] UndecodableTest default_undecodable_test(const FileRunTally& tally);

}  // namespace quillmark
