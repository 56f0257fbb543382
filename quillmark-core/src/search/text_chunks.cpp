/*
 * Lets text held as a run of byte chunks be read as if it were one string. Character lookups copy
 * a window of at most four bytes through bytes_between and decode that copy, so a character split
 * across chunks needs no special case. ChunkListView serves such windows from start offsets that
 * its constructor computes once. Comparing and joining whole texts go through size and
 * for_each_chunk alone, whatever the chunking.
 */
#include "quillmark/search/text_chunks.hpp"

#include <algorithm>

#include "search/text_scan.hpp"

namespace quillmark {

std::optional<char32_t> TextChunks::char_at(std::size_t pos) const {
    if (pos >= size()) return std::nullopt;
    // Four bytes hold the longest UTF-8 sequence; near the end of the text the window is shorter.
    const std::string bytes = bytes_between(pos, std::min(size(), pos + 4));
    return search_detail::decode_char_at(bytes, 0).code;
}

std::optional<char32_t> TextChunks::char_before(std::size_t pos) const {
    if (pos == 0 || pos > size()) return std::nullopt;
    const std::size_t start = pos >= 4 ? pos - 4 : 0;
    const std::string bytes = bytes_between(start, pos);
    return search_detail::decode_char_before(bytes, bytes.size()).code;
}

bool TextChunks::is_char_boundary(std::size_t pos) const {
    if (pos == 0 || pos == size()) return true;
    if (pos > size()) return false;
    return !search_detail::is_continuation_byte(bytes_between(pos, pos + 1)[0]);
}

// Only views are kept, so the bytes behind them must outlive this object.
ChunkListView::ChunkListView(std::vector<std::string_view> chunks) : chunks_(std::move(chunks)) {
    starts_.reserve(chunks_.size());
    for (const auto chunk : chunks_) {
        starts_.push_back(size_);
        size_ += chunk.size();
    }
}

void ChunkListView::for_each_chunk(const std::function<bool(std::string_view)>& visit) const {
    for (const auto chunk : chunks_) {
        if (!chunk.empty() && !visit(chunk)) return;
    }
}

std::string ChunkListView::bytes_between(std::size_t start, std::size_t end) const {
    std::string out;
    end = std::min(end, size_);
    if (start >= end) return out;
    // The last chunk starting at or before `start`. For chunks "ab", "", "cd" the starts are 0, 2,
    // 2, so start 2 gives index 2 and passes over the empty chunk.
    auto index =
        static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), start) - starts_.begin()) - 1;
    std::size_t pos = start;
    while (pos < end && index < chunks_.size()) {
        const std::size_t local = pos - starts_[index];
        const std::size_t take = std::min(chunks_[index].size() - local, end - pos);
        out.append(chunks_[index].substr(local, take));
        pos += take;
        ++index;
    }
    return out;
}

bool chunks_equal(const TextChunks& left, const TextChunks& right) {
    if (left.size() != right.size()) return false;
    // Walk the right text's chunks against a cursor over the left text's chunks.
    std::vector<std::string_view> left_chunks;
    left.for_each_chunk([&](std::string_view chunk) {
        left_chunks.push_back(chunk);
        return true;
    });
    std::size_t index = 0, offset = 0;
    bool equal = true;
    right.for_each_chunk([&](std::string_view chunk) {
        while (!chunk.empty()) {
            // Steps past used-up and empty left chunks. With left "ab", "cd" and right "abc", "d",
            // the pieces compared are "ab", "c" and "d".
            while (index < left_chunks.size() && offset == left_chunks[index].size()) {
                ++index;
                offset = 0;
            }
            if (index == left_chunks.size()) {
                equal = false;
                return false;
            }
            const std::size_t take = std::min(chunk.size(), left_chunks[index].size() - offset);
            if (chunk.substr(0, take) != left_chunks[index].substr(offset, take)) {
                equal = false;
                return false;
            }
            chunk.remove_prefix(take);
            offset += take;
        }
        return true;
    });
    return equal;
}

std::string chunks_to_string(const TextChunks& text) {
    std::string out;
    out.reserve(text.size());
    text.for_each_chunk([&](std::string_view chunk) {
        out.append(chunk);
        return true;
    });
    return out;
}

}  // namespace quillmark
