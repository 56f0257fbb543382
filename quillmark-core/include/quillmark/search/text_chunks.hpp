// A text read as an ordered sequence of chunks: the view the chunked literal search, the
// word-range scan and chunk-wise equality read a document through, so that none of them
// needs the whole text in one string. Offsets are bytes from the start of the whole text;
// chunk seams may fall anywhere, even inside a character.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

class TextChunks {
public:
    virtual ~TextChunks() = default;
    [[nodiscard]] virtual std::size_t size() const = 0;
    // Calls visit with each chunk in order until it returns false.
    virtual void for_each_chunk(const std::function<bool(std::string_view)>& visit) const = 0;
    // The bytes of [start, end) (callers keep the range small: at most a few characters).
    [[nodiscard]] virtual std::string bytes_between(std::size_t start, std::size_t end) const = 0;

    // The character that begins at pos, none at the end; the character that ends at pos, none at 0.
    [[nodiscard]] std::optional<char32_t> char_at(std::size_t pos) const;
    [[nodiscard]] std::optional<char32_t> char_before(std::size_t pos) const;
    // Whether pos lies within the text and not inside a character.
    [[nodiscard]] bool is_char_boundary(std::size_t pos) const;
};

// Views over chunks kept elsewhere (strings or a rope's leaves); the chunks must outlive it.
class ChunkListView final : public TextChunks {
public:
    explicit ChunkListView(std::vector<std::string_view> chunks);
    [[nodiscard]] std::size_t size() const override { return size_; }
    void for_each_chunk(const std::function<bool(std::string_view)>& visit) const override;
    [[nodiscard]] std::string bytes_between(std::size_t start, std::size_t end) const override;

private:
    std::vector<std::string_view> chunks_;
    std::vector<std::size_t> starts_;  // offset of each chunk
    std::size_t size_ = 0;
};

// Whether two chunked texts hold the same bytes, compared chunk against chunk without joining.
[[nodiscard]] bool chunks_equal(const TextChunks& left, const TextChunks& right);

// The whole text as one string.
[[nodiscard]] std::string chunks_to_string(const TextChunks& text);

}  // namespace quillmark
