// Reading an open file, whole or with a bound: the one reader every whole-file read goes through
// (documents, search, settings, sessions, plugin manifests), so that a file that is too large, or
// that grew since its size was read, is refused without holding more than one byte past a limit.
// The buffer is sized from the size the caller read with fstat, is never zero-filled before the
// read writes it, and is handed back by move.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace quillmark {

// Told the count of bytes held after every block that a read adds; false ends the read with
// ECANCELED. Blocks are at most `read_block_bytes` long, so it is called often enough to stop a
// large read promptly and to show that the read is moving.
using ReadProgress = std::function<bool(std::size_t bytes_held)>;
inline constexpr std::size_t read_block_bytes = std::size_t{4} << 20;

// Makes `bytes` `size` long without writing the bytes past those it held (the caller writes them),
// asking for huge pages when the buffer is large: a fresh buffer of hundreds of MiB then costs a
// few hundred page faults instead of one per 4 KiB. The reader and the decoders grow through it.
void resize_unwritten(std::string& bytes, std::size_t size);

// Gives the whole pages of `bytes`' unused room (past its size) back to the system; the room stays
// and reads as zeros when written again. After a large text shrank in place, its old tail then no
// longer counts as memory in use.
void release_unused_room(std::string& bytes);

// Appends to `bytes` until the file ends or `bytes` holds `cap` bytes; an errno on failure, with
// `bytes` holding what was read. `size_hint` (the size fstat gave, counting what `bytes` holds
// already) sizes the buffer; it is never trusted as the length: a file that grew is read on, one
// that shrank ends where it ends.
[[nodiscard]] std::expected<void, int> read_more(int fd, std::string& bytes, std::size_t cap, std::size_t size_hint,
                                                 const ReadProgress& progress = {});

// Reads an open file to its end or to `cap` bytes, whichever comes first; an errno on failure.
[[nodiscard]] std::expected<std::string, int> read_at_most(int fd, std::size_t cap, std::size_t size_hint,
                                                           const ReadProgress& progress = {});

}  // namespace quillmark
