// Persistent rope: the text of a document as a height-balanced binary tree of immutable byte chunks.
// Nodes are shared between versions and never change once built, so a copy is one pointer copy and
// an edit copies only the path it touches. Positions and lengths are byte offsets; every node knows
// its byte and LF counts, so line lookups are O(log n). A Rope may be read from several threads at
// once; edits change only the Rope object they are made on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

namespace rope_detail {

// A leaf (height 0) holds one non-empty chunk; a branch (height >= 1) holds two non-null children
// whose heights differ by at most one.
struct Node {
    std::size_t bytes = 0;
    std::size_t newlines = 0;
    std::uint8_t height = 0;
    [[nodiscard]] bool is_leaf() const { return height == 0; }
};

struct Leaf;
struct Branch;
using NodePtr = std::shared_ptr<const Node>;

struct Leaf : Node {
    explicit Leaf(std::string text);
    ~Leaf();
    Leaf(const Leaf&) = delete;
    Leaf& operator=(const Leaf&) = delete;
    std::string text;
};

struct Branch : Node {
    Branch(NodePtr left, NodePtr right);
    ~Branch();
    Branch(const Branch&) = delete;
    Branch& operator=(const Branch&) = delete;
    NodePtr left;
    NodePtr right;
};

inline const Leaf& as_leaf(const Node& node) { return static_cast<const Leaf&>(node); }
inline const Branch& as_branch(const Node& node) { return static_cast<const Branch&>(node); }

}  // namespace rope_detail

// Live rope nodes and the bytes they hold (node records plus chunk buffers), over all ropes of the
// process; tests use it to see how much a set of versions really shares.
struct RopeMemoryStats {
    std::size_t nodes = 0;
    std::size_t bytes = 0;
};

// One chunk of a rope and the byte offset of its first byte.
struct RopeChunk {
    std::string_view text;
    std::size_t offset = 0;
};

class Rope {
public:
    // Largest chunk the rope builds; edits merge small neighbours so chunks stay above a quarter of it.
    static constexpr std::size_t default_max_chunk_bytes = 1024;

    // Walks the chunks in text order. It borrows the tree of the rope it came from: that Rope
    // must outlive it and stay unedited while it is used (copy the Rope first to keep a snapshot).
    class ChunkIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        ChunkIterator() = default;
        std::string_view operator*() const { return current_ ? std::string_view(current_->text) : std::string_view(); }
        // Byte offset of the current chunk's first byte.
        [[nodiscard]] std::size_t offset() const { return offset_; }
        ChunkIterator& operator++();
        ChunkIterator operator++(int) {
            ChunkIterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const ChunkIterator& a, const ChunkIterator& b) {
            return a.current_ == b.current_ && a.offset_ == b.offset_;
        }

    private:
        friend class Rope;
        // Descends to the leaf holding pos (or stops at the end), keeping the right siblings to visit.
        ChunkIterator(const rope_detail::Node* root, std::size_t pos);
        void descend(const rope_detail::Node* node);

        std::vector<const rope_detail::Node*> pending_;
        const rope_detail::Leaf* current_ = nullptr;
        std::size_t offset_ = 0;
    };

    struct Chunks {
        ChunkIterator first;
        ChunkIterator last;
        [[nodiscard]] ChunkIterator begin() const { return first; }
        [[nodiscard]] ChunkIterator end() const { return last; }
    };

    Rope() = default;
    explicit Rope(std::string_view text) : Rope(text, default_max_chunk_bytes) {}
    // A smaller chunk size makes every seam and rebalancing case appear in small test texts.
    Rope(std::string_view text, std::size_t max_chunk_bytes);

    [[nodiscard]] std::size_t size() const { return root_ ? root_->bytes : 0; }
    [[nodiscard]] bool empty() const { return !root_; }
    // Number of LF plus one: an empty text has one line.
    [[nodiscard]] std::size_t line_count() const { return (root_ ? root_->newlines : 0) + 1; }
    [[nodiscard]] std::size_t max_chunk_bytes() const { return max_chunk_; }

    // Edits take positions clamped to the text: pos to size(), len to what follows pos.
    void insert(std::size_t pos, std::string_view text) { replace(pos, 0, text); }
    void erase(std::size_t pos, std::size_t len) { replace(pos, len, {}); }
    void replace(std::size_t pos, std::size_t len, std::string_view text);

    [[nodiscard]] std::string to_string() const;
    // The bytes [pos, pos + len), clamped to the text.
    [[nodiscard]] std::string substr(std::size_t pos, std::size_t len) const;
    // The byte at pos; pos must be below size().
    [[nodiscard]] char byte_at(std::size_t pos) const;
    // The chunk holding the byte at pos; pos must be below size().
    [[nodiscard]] RopeChunk chunk_at(std::size_t pos) const;

    // Byte offset where the zero-based line starts; size() for a line past the last.
    [[nodiscard]] std::size_t line_start(std::size_t line) const;
    // Zero-based line holding the byte offset (the number of LF before it); pos is clamped to size().
    [[nodiscard]] std::size_t line_of(std::size_t pos) const;

    template <class F>
    void for_each_chunk(F&& f) const {
        for (ChunkIterator it = chunks().begin(), end = chunks().end(); it != end; ++it) f(*it);
    }
    [[nodiscard]] Chunks chunks() const { return Chunks{ChunkIterator(root_.get(), 0), ChunkIterator()}; }
    // From the chunk holding pos to the end (empty when pos >= size()).
    [[nodiscard]] Chunks chunks_from(std::size_t pos) const {
        return Chunks{ChunkIterator(root_.get(), pos), ChunkIterator()};
    }

    // Equal texts; chunk boundaries may differ. Subtrees the two versions share are skipped unread.
    friend bool operator==(const Rope& a, const Rope& b);

    // Empty when the tree keeps its invariants (balance, counts, chunk sizes); else what is broken.
    [[nodiscard]] std::string check_invariants() const;
    [[nodiscard]] std::size_t chunk_count() const;
    [[nodiscard]] std::size_t height() const { return root_ ? root_->height : 0; }
    [[nodiscard]] static RopeMemoryStats memory_stats();

private:
    friend class RopeBuilder;
    rope_detail::NodePtr root_;
    std::size_t max_chunk_ = default_max_chunk_bytes;
};

// Builds a rope from text that arrives in pieces (a file read and decoded block by block), so that
// only the rope and a few chunks are held, never the whole text beside it. Pieces may end inside
// a UTF-8 sequence; the rope's chunks are cut as `Rope(text)` cuts them and the tree is balanced.
class RopeBuilder {
public:
    explicit RopeBuilder(std::size_t max_chunk_bytes = Rope::default_max_chunk_bytes)
        : max_chunk_(std::max<std::size_t>(max_chunk_bytes, 1)) {}

    void append(std::string_view text);
    [[nodiscard]] std::size_t size() const { return size_; }
    // The rope of everything appended; the builder starts over empty.
    [[nodiscard]] Rope take();

private:
    void add_leaf(std::string text);

    std::size_t max_chunk_;
    std::size_t size_ = 0;
    // Up to two chunks' worth, so that the last chunks can be cut evenly at the end.
    std::string pending_;
    // Complete subtrees, left to right, of strictly falling heights: adding a leaf merges equal
    // heights as a binary counter carries.
    std::vector<rope_detail::NodePtr> spine_;
};

}  // namespace quillmark
