// Searching a file from disk a block at a time through one reused buffer, for the files whose
// text is their own bytes (UTF-8 without a byte-order mark, NUL or ESC) and the queries whose
// matches reach a bounded number of lines (MatchLineReach): each block keeps the last lines a
// match still open at its end could start on. The matches, lines, columns and line texts are
// those of reading the whole file and decoding it, without holding the whole file or paying for
// fresh pages for it.
// Anything else is left to the whole-file read, which then gives its own result or error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "quillmark/search/matching.hpp"
#include "quillmark/search/search_query.hpp"

namespace quillmark {

// Small enough to stay in the processor's caches between the read and the search of a block.
inline constexpr std::size_t file_search_block_bytes = std::size_t{256} << 10;

enum class FileBlockSearchEnd : std::uint8_t {
    searched,          // every match was visited
    stopped,           // the visitor returned false
    whole_file_needed  // nothing decided: the file or the query needs the whole-file read
};

// Past this much text kept for matches still open at a block's end (a long run of lines a match
// may cross), the file is left to the whole-file read.
inline constexpr std::size_t file_search_max_kept_bytes = std::size_t{4} << 20;

struct FileBlockSearchOptions {
    std::size_t block_bytes = file_search_block_bytes;
    std::size_t max_kept_bytes = file_search_max_kept_bytes;
    // Told the count of bytes read so far after every read (tests change the file there).
    std::function<void(std::uint64_t bytes_read)> after_read;
};

// Visits each match's place in order, as visit_match_places does over the file's whole decoded
// text (positions in that text; the views point into the block searched). Matches are visited
// before the end of the file is seen: when the outcome is whole_file_needed, what was visited does
// not count and the caller searches the whole file instead. A file over `max_file_bytes`, or one
// that grows past it while it is read, an open or read failure, and text that needs decoding all
// end as whole_file_needed.
[[nodiscard]] FileBlockSearchEnd visit_file_matches_in_blocks(const std::filesystem::path& path,
                                                              const CompiledSearchQuery& query,
                                                              std::uint64_t max_file_bytes,
                                                              const std::function<bool(const MatchPlace&)>& visit,
                                                              const FileBlockSearchOptions& options = {});
// The same for a file named relative to an open folder (or AT_FDCWD and a path).
[[nodiscard]] FileBlockSearchEnd visit_file_matches_in_blocks_at(int folder_fd, const char* name,
                                                                 const CompiledSearchQuery& query,
                                                                 std::uint64_t max_file_bytes,
                                                                 const std::function<bool(const MatchPlace&)>& visit,
                                                                 const FileBlockSearchOptions& options = {});

}  // namespace quillmark
