// Turning document text (UTF-8, normally LF only) into the bytes of a save: the byte-order mark,
// the document's line ending and encoding. The text arrives in chunks (the rope's own pieces) and
// leaves in slices of about 64 KiB, so memory use never grows with the document. A CR LF pair, a
// lone CR and an LF each count as one line break, also when a chunk seam splits the pair.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_codecs.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

class AtomicFileWriter;

// Slices of converted text are about this large (in UTF-8 bytes before conversion).
inline constexpr std::size_t save_staging_bytes = 65'536;

// Receives the encoded bytes in order; a failure stops the encoding and is returned by it.
using SaveByteSink = std::function<std::expected<void, DocumentError>(std::string_view bytes)>;

class SaveEncoder {
public:
    SaveEncoder(TextEncoding encoding, LineEnding line_ending, SaveByteSink sink);

    // The next chunk of the text; chunks may split characters and CR LF pairs anywhere.
    [[nodiscard]] std::expected<void, DocumentError> feed(std::string_view chunk);
    // Writes what is left. Call once after the last chunk (also for an empty text: it writes the
    // byte-order mark).
    [[nodiscard]] std::expected<void, DocumentError> finish();

private:
    [[nodiscard]] std::expected<void, DocumentError> start();
    [[nodiscard]] std::expected<void, DocumentError> feed_fast(std::string_view chunk);
    [[nodiscard]] std::expected<void, DocumentError> feed_staged(std::string_view chunk);
    [[nodiscard]] std::expected<void, DocumentError> flush_staging();

    TextEncoding encoding_;
    LineEnding line_ending_;
    SaveByteSink sink_;
    bool fast_ = false;
    bool started_ = false;
    bool pending_cr_ = false;
    std::string staging_;
    EncodingStream stream_;
    std::string converted_;
};

// Writes the text to `destination` as a save does, replacing the file atomically (through a
// symbolic link to the file it names). On any error the destination keeps its contents.
[[nodiscard]] std::expected<void, DocumentError> encode_for_save(const std::filesystem::path& destination,
                                                                 const Rope& text, TextEncoding encoding,
                                                                 LineEnding line_ending);
// The same for a contiguous text.
[[nodiscard]] std::expected<void, DocumentError> encode_text_for_save(const std::filesystem::path& destination,
                                                                      std::string_view text, TextEncoding encoding,
                                                                      LineEnding line_ending);

// Writes the text as a save does into a writer the caller created and commits itself; on an
// encoding or write failure the writer is abandoned.
[[nodiscard]] std::expected<void, DocumentError> encode_into_writer(AtomicFileWriter& writer, const Rope& text,
                                                                    TextEncoding encoding, LineEnding line_ending);

// The whole text converted in one piece, as a save would write it (byte-order mark included).
[[nodiscard]] std::expected<std::string, DocumentError> encode_text_as_saved(std::string_view text,
                                                                             TextEncoding encoding,
                                                                             LineEnding line_ending);

}  // namespace quillmark
