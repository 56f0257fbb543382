/*
 * Turns UTF-8 text that arrives in chunks into the bytes of a saved file, with the chosen
 * encoding, byte order mark and line ending. SaveEncoder passes its output to a sink; a caller
 * feeds the chunks in order and then calls finish, which releases what was held back. UTF-8 with
 * LF takes a fast road that forwards slices of the input, while other combinations are collected
 * in staging_ and flushed in whole characters. The functions that take a destination path wrap
 * this in an AtomicFileWriter and commit after a successful encode; the others leave the commit to
 * their caller or collect the bytes in a string.
 */
#include "quillmark/files/save_encoding.hpp"

#include <algorithm>
#include <utility>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace quillmark {

namespace {

DocumentError document_error(const AtomicWriteError& error) { return DocumentError::io(error.message); }

// Feeds the chunks through a save encoder into the writer; on failure the writer is abandoned.
template <class ForEachChunk>
std::expected<void, DocumentError> encode_chunks(AtomicFileWriter& writer, TextEncoding encoding,
                                                 LineEnding line_ending, ForEachChunk&& for_each_chunk) {
    SaveEncoder encoder(encoding, line_ending, [&writer](std::string_view bytes) -> std::expected<void, DocumentError> {
        if (auto written = writer.write(bytes); !written) return std::unexpected(document_error(written.error()));
        return {};
    });
    std::expected<void, DocumentError> status;
    for_each_chunk([&](std::string_view chunk) {
        // The visitor returns nothing and so cannot stop the walk; after the first failure later
        // chunks are skipped and that first error is kept.
        if (status) status = encoder.feed(chunk);
    });
    if (status) status = encoder.finish();
    if (!status) writer.abandon();
    return status;
}

// Commits only when all went well, so the destination is either replaced whole or left alone.
template <class ForEachChunk>
std::expected<void, DocumentError> save_chunks(const std::filesystem::path& destination, TextEncoding encoding,
                                               LineEnding line_ending, ForEachChunk&& for_each_chunk) {
    // The file name is empty when the path ends in a separator, as in "docs/", and the parent is
    // empty for a bare name such as "a.txt". Both are refused before a writer is created.
    if (destination.filename().empty() || destination.parent_path().empty()) {
        return std::unexpected(DocumentError::io("path is a directory"));
    }
    auto writer = AtomicFileWriter::create(destination, SymlinkPolicy::follow);
    if (!writer) return std::unexpected(document_error(writer.error()));
    if (auto encoded = encode_chunks(*writer, encoding, line_ending, for_each_chunk); !encoded) return encoded;
    if (auto committed = writer->commit(); !committed) return std::unexpected(document_error(committed.error()));
    return {};
}

}  // namespace

SaveEncoder::SaveEncoder(TextEncoding encoding, LineEnding line_ending, SaveByteSink sink)
    : encoding_(encoding),
      line_ending_(line_ending),
      sink_(std::move(sink)),
      fast_((encoding == TextEncoding::utf8 || encoding == TextEncoding::utf8_bom) && line_ending == LineEnding::lf),
      stream_(encoding) {
    // The fast road does not use staging_. The spare 8 bytes leave room for the last append before
    // a flush, which may pass the limit by a line ending or by the rest of a character.
    if (!fast_) staging_.reserve(save_staging_bytes + 8);
}

std::expected<void, DocumentError> SaveEncoder::start() {
    if (started_) return {};
    // Set before the sink runs, so the mark is sent at most once although feed and finish both
    // call here.
    started_ = true;
    const std::string_view bom = byte_order_mark(encoding_);
    if (bom.empty()) return {};
    return sink_(bom);
}

std::expected<void, DocumentError> SaveEncoder::feed(std::string_view chunk) {
    if (auto started = start(); !started) return started;
    return fast_ ? feed_fast(chunk) : feed_staged(chunk);
}

// UTF-8 with LF: the chunk's own bytes go out, cut only where a CR has to become an LF.
std::expected<void, DocumentError> SaveEncoder::feed_fast(std::string_view chunk) {
    // Must come before the pending CR is looked at: front() needs a character, and an empty chunk
    // does not tell whether an LF follows.
    if (chunk.empty()) return {};
    // A CR that ended the previous chunk was held back, because the LF of a CRLF may open this
    // one. The chunks "a\r" and "\nb" give "a", "\n" and "b", so one line break rather than two.
    if (pending_cr_) {
        pending_cr_ = false;
        if (auto written = sink_("\n"); !written) return written;
        if (chunk.front() == '\n') chunk.remove_prefix(1);
    }
    while (!chunk.empty()) {
        const std::size_t cr = chunk.find('\r');
        if (cr == std::string_view::npos) return sink_(chunk);
        if (cr > 0) {
            if (auto written = sink_(chunk.substr(0, cr)); !written) return written;
        }
        chunk.remove_prefix(cr + 1);
        if (chunk.empty()) {
            pending_cr_ = true;
            return {};
        }
        if (auto written = sink_("\n"); !written) return written;
        if (chunk.front() == '\n') chunk.remove_prefix(1);
    }
    return {};
}

// Copies the chunk into staging_ while turning CR, LF and CRLF alike into the chosen ending. A CR
// only sets pending_cr_; its ending is appended on the next turn, in the next chunk or in finish,
// when it is known whether an LF belongs to it.
std::expected<void, DocumentError> SaveEncoder::feed_staged(std::string_view chunk) {
    const std::string_view eol = line_ending_text(line_ending_);
    std::size_t i = 0;
    while (i < chunk.size()) {
        if (pending_cr_) {
            pending_cr_ = false;
            staging_.append(eol);
            // Only an LF is swallowed with the CR. Another character, even a second CR, stays in
            // place and is handled on the next turn.
            if (chunk[i] == '\n') ++i;
        } else if (chunk[i] == '\r') {
            pending_cr_ = true;
            ++i;
        } else if (chunk[i] == '\n') {
            staging_.append(eol);
            ++i;
        } else {
            // A run without line breaks, cut where the staging buffer fills up.
            std::size_t end = chunk.find_first_of("\r\n", i);
            if (end == std::string_view::npos) end = chunk.size();
            const std::size_t room = staging_.size() < save_staging_bytes ? save_staging_bytes - staging_.size() : 0;
            // At least one byte is taken, so the loop moves forward even without room. The run is
            // then stretched over continuation bytes so that the cut does not split a character.
            std::size_t take = std::min(end - i, std::max<std::size_t>(room, 1));
            while (i + take < end && is_utf8_continuation(chunk[i + take])) ++take;
            staging_.append(chunk.substr(i, take));
            i += take;
        }
        if (staging_.size() >= save_staging_bytes) {
            if (auto flushed = flush_staging(); !flushed) return flushed;
        }
    }
    return {};
}

// Sends the complete characters in staging_ to the sink, through stream_ when the encoding is not
// UTF-8, and leaves a cut-off character at the front of the buffer for the next append to
// complete.
std::expected<void, DocumentError> SaveEncoder::flush_staging() {
    // Keep an incomplete trailing character for the next chunk.
    const std::size_t cut = staging_.size() - utf8_incomplete_tail(staging_);
    const std::string_view slice(staging_.data(), cut);
    if (!slice.empty()) {
        if (encoding_ == TextEncoding::utf8 || encoding_ == TextEncoding::utf8_bom) {
            if (auto written = sink_(slice); !written) return written;
        } else {
            converted_.clear();
            if (auto encoded = stream_.encode(slice, converted_); !encoded) return encoded;
            if (auto written = sink_(converted_); !written) return written;
        }
    }
    staging_.erase(0, cut);
    return {};
}

std::expected<void, DocumentError> SaveEncoder::finish() {
    // Starting here as well gives a text without any chunks its byte order mark.
    if (auto started = start(); !started) return started;
    if (pending_cr_) {
        pending_cr_ = false;
        // No further chunk can bring an LF, so a held CR now counts as a line break of its own.
        if (fast_) return sink_("\n");
        staging_.append(line_ending_text(line_ending_));
    }
    if (fast_) return {};
    if (auto flushed = flush_staging(); !flushed) return flushed;
    // A character cut off at the very end of the text cannot be written.
    if (!staging_.empty()) return std::unexpected(DocumentError::unrepresentable(encoding_));
    // Closing bytes that the stream encoder produces at the end go out after the last flushed
    // text.
    converted_.clear();
    stream_.finish(converted_);
    if (converted_.empty()) return {};
    return sink_(converted_);
}

std::expected<void, DocumentError> encode_for_save(const std::filesystem::path& destination, const Rope& text,
                                                   TextEncoding encoding, LineEnding line_ending) {
    return save_chunks(destination, encoding, line_ending, [&text](auto&& visit) { text.for_each_chunk(visit); });
}

// Leaves the commit to the caller. On failure the writer has already been abandoned, so the caller
// must not go on to commit it.
std::expected<void, DocumentError> encode_into_writer(AtomicFileWriter& writer, const Rope& text, TextEncoding encoding,
                                                      LineEnding line_ending) {
    return encode_chunks(writer, encoding, line_ending, [&text](auto&& visit) { text.for_each_chunk(visit); });
}

std::expected<void, DocumentError> encode_text_for_save(const std::filesystem::path& destination, std::string_view text,
                                                        TextEncoding encoding, LineEnding line_ending) {
    return save_chunks(destination, encoding, line_ending, [text](auto&& visit) { visit(text); });
}

// Runs the same SaveEncoder into memory, so the result matches the bytes that the saving functions
// pass to their writer for the same arguments.
std::expected<std::string, DocumentError> encode_text_as_saved(std::string_view text, TextEncoding encoding,
                                                               LineEnding line_ending) {
    std::string out;
    SaveEncoder encoder(encoding, line_ending, [&out](std::string_view bytes) -> std::expected<void, DocumentError> {
        out.append(bytes);
        return {};
    });
    if (auto fed = encoder.feed(text); !fed) return std::unexpected(fed.error());
    if (auto finished = encoder.finish(); !finished) return std::unexpected(finished.error());
    return out;
}

}  // namespace quillmark
