#include "quillmark/text/rope.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace rope_detail {

namespace {

std::atomic<std::size_t> live_nodes{0};
std::atomic<std::size_t> live_bytes{0};

}  // namespace

Leaf::Leaf(std::string chunk) : text(std::move(chunk)) {
    bytes = text.size();
    newlines = count_byte(text, '\n');
    height = 0;
    live_nodes.fetch_add(1, std::memory_order_relaxed);
    live_bytes.fetch_add(sizeof(Leaf) + text.size(), std::memory_order_relaxed);
}

Leaf::~Leaf() {
    live_nodes.fetch_sub(1, std::memory_order_relaxed);
    live_bytes.fetch_sub(sizeof(Leaf) + text.size(), std::memory_order_relaxed);
}

Branch::Branch(NodePtr l, NodePtr r) : left(std::move(l)), right(std::move(r)) {
    bytes = left->bytes + right->bytes;
    newlines = left->newlines + right->newlines;
    height = static_cast<std::uint8_t>(1 + std::max(left->height, right->height));
    live_nodes.fetch_add(1, std::memory_order_relaxed);
    live_bytes.fetch_add(sizeof(Branch), std::memory_order_relaxed);
}

Branch::~Branch() {
    live_nodes.fetch_sub(1, std::memory_order_relaxed);
    live_bytes.fetch_sub(sizeof(Branch), std::memory_order_relaxed);
}

}  // namespace rope_detail

namespace {

using rope_detail::as_branch;
using rope_detail::as_leaf;
using rope_detail::Branch;
using rope_detail::Leaf;
using rope_detail::Node;
using rope_detail::NodePtr;

NodePtr make_leaf(std::string text) { return std::make_shared<Leaf>(std::move(text)); }
NodePtr make_branch(NodePtr left, NodePtr right) { return std::make_shared<Branch>(std::move(left), std::move(right)); }

int height_of(const NodePtr& node) { return node ? node->height : -1; }

// Joins two balanced trees whose heights differ by at most two, rotating once or twice when needed.
NodePtr balanced(NodePtr left, NodePtr right) {
    const int hl = height_of(left);
    const int hr = height_of(right);
    if (hl > hr + 1) {
        const Branch& l = as_branch(*left);
        if (height_of(l.left) >= height_of(l.right)) return make_branch(l.left, make_branch(l.right, std::move(right)));
        const Branch& lr = as_branch(*l.right);
        return make_branch(make_branch(l.left, lr.left), make_branch(lr.right, std::move(right)));
    }
    if (hr > hl + 1) {
        const Branch& r = as_branch(*right);
        if (height_of(r.right) >= height_of(r.left)) return make_branch(make_branch(std::move(left), r.left), r.right);
        const Branch& rl = as_branch(*r.left);
        return make_branch(make_branch(std::move(left), rl.left), make_branch(rl.right, r.right));
    }
    return make_branch(std::move(left), std::move(right));
}

// Concatenation of two balanced trees in O(height difference): the shorter tree is hung on the
// taller one's spine at a matching height and the spine is rebalanced on the way back up.
NodePtr join(NodePtr left, NodePtr right) {
    if (!left) return right;
    if (!right) return left;
    if (left->height > right->height + 1) {
        const Branch& l = as_branch(*left);
        return balanced(l.left, join(l.right, std::move(right)));
    }
    if (right->height > left->height + 1) {
        const Branch& r = as_branch(*right);
        return balanced(join(std::move(left), r.left), r.right);
    }
    return make_branch(std::move(left), std::move(right));
}

// The bytes before pos and from pos on, as two balanced trees; O(log n) as the joins telescope.
std::pair<NodePtr, NodePtr> split(const NodePtr& node, std::size_t pos) {
    if (!node || pos == 0) return {nullptr, node};
    if (pos >= node->bytes) return {node, nullptr};
    if (node->is_leaf()) {
        const std::string& text = as_leaf(*node).text;
        return {make_leaf(text.substr(0, pos)), make_leaf(text.substr(pos))};
    }
    const Branch& b = as_branch(*node);
    const std::size_t left_bytes = b.left->bytes;
    if (pos < left_bytes) {
        auto [before, after] = split(b.left, pos);
        return {std::move(before), join(std::move(after), b.right)};
    }
    if (pos > left_bytes) {
        auto [before, after] = split(b.right, pos - left_bytes);
        return {join(b.left, std::move(before)), std::move(after)};
    }
    return {b.left, b.right};
}

// The tree without its last leaf, and that leaf.
std::pair<NodePtr, NodePtr> take_last(const NodePtr& node) {
    if (node->is_leaf()) return {nullptr, node};
    const Branch& b = as_branch(*node);
    auto [rest, leaf] = take_last(b.right);
    return {join(b.left, std::move(rest)), std::move(leaf)};
}

// The first leaf, and the tree without it.
std::pair<NodePtr, NodePtr> take_first(const NodePtr& node) {
    if (node->is_leaf()) return {node, nullptr};
    const Branch& b = as_branch(*node);
    auto [leaf, rest] = take_first(b.left);
    return {std::move(leaf), join(std::move(rest), b.right)};
}

// Cuts text into pieces of at most max bytes, as equal as the count allows, so that a text longer
// than max gives pieces of more than about max / 2 bytes. A cut moves back to the start of a UTF-8
// sequence unless that would leave an empty piece (only possible with a chunk size below eight).
// The pieces come one at a time, so that no list of them is held beside the text.
class ChunkCutter {
public:
    ChunkCutter(std::string_view text, std::size_t max) : text_(text), max_(max) {}

    [[nodiscard]] bool done() const { return start_ >= text_.size(); }

    std::string_view next() {
        const std::size_t remaining = text_.size() - start_;
        const std::size_t count = (remaining + max_ - 1) / max_;
        std::size_t end = start_ + (remaining + count - 1) / count;
        if (end < text_.size()) {
            // A well-formed sequence has at most three continuation bytes; a longer run is ill-formed
            // text, where any cut is as good as another.
            std::size_t cut = end;
            while (cut > start_ && end - cut < 3 && is_utf8_continuation(text_[cut])) --cut;
            if (cut > start_ && !is_utf8_continuation(text_[cut])) end = cut;
        }
        const std::string_view piece = text_.substr(start_, end - start_);
        start_ = end;
        return piece;
    }

private:
    std::string_view text_;
    std::size_t max_;
    std::size_t start_ = 0;
};

// The balanced tree over the next `count` pieces, left half first.
NodePtr build_balanced(ChunkCutter& pieces, std::size_t count) {
    if (count == 1) return make_leaf(std::string(pieces.next()));
    const std::size_t mid = count / 2;
    NodePtr left = build_balanced(pieces, mid);
    NodePtr right = build_balanced(pieces, count - mid);
    return make_branch(std::move(left), std::move(right));
}

NodePtr build(std::string_view text, std::size_t max) {
    if (text.empty()) return nullptr;
    // The pieces are counted first (a cheap walk over the cuts), then made as the tree is built:
    // nothing but the tree is held beside the text, which matters when the text is a large file.
    std::size_t count = 0;
    for (ChunkCutter counting(text, max); !counting.done(); counting.next()) ++count;
    ChunkCutter pieces(text, max);
    return build_balanced(pieces, count);
}

// The edit made inside one leaf, copying only the path to it; null when the leaf would fall below
// the smallest chunk size, which needs its neighbours and so the general path. A leaf that grows
// past the largest size becomes a small balanced tree and the path is rejoined above it.
NodePtr replace_in_leaf(const NodePtr& node, std::size_t pos, std::size_t len, std::string_view text,
                        std::size_t min_chunk, std::size_t max_chunk, bool is_root) {
    if (node->is_leaf()) {
        const std::string& old = as_leaf(*node).text;
        const std::size_t new_size = old.size() - len + text.size();
        if (new_size == 0 || (new_size < min_chunk && !is_root)) return nullptr;
        std::string updated;
        updated.reserve(new_size);
        updated.append(old, 0, pos);
        updated.append(text);
        updated.append(old, pos + len);
        return new_size <= max_chunk ? make_leaf(std::move(updated)) : build(updated, max_chunk);
    }
    const Branch& b = as_branch(*node);
    const std::size_t left_bytes = b.left->bytes;
    if (pos + len <= left_bytes) {
        NodePtr left = replace_in_leaf(b.left, pos, len, text, min_chunk, max_chunk, false);
        return left ? join(std::move(left), b.right) : nullptr;
    }
    if (pos >= left_bytes) {
        NodePtr right = replace_in_leaf(b.right, pos - left_bytes, len, text, min_chunk, max_chunk, false);
        return right ? join(b.left, std::move(right)) : nullptr;
    }
    return nullptr;
}

std::string invariant_fault(const Node& node, std::size_t max_chunk, bool is_root) {
    if (node.is_leaf()) {
        const std::string& text = as_leaf(node).text;
        if (text.empty()) return "empty chunk";
        if (text.size() > max_chunk) return fmt::format("chunk of {} bytes above {}", text.size(), max_chunk);
        if (!is_root && text.size() < max_chunk / 4)
            return fmt::format("chunk of {} bytes below {}", text.size(), max_chunk / 4);
        if (node.bytes != text.size()) return "leaf byte count";
        if (node.newlines != static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')))
            return "leaf LF count";
        return {};
    }
    const Branch& b = as_branch(node);
    if (!b.left || !b.right) return "branch with a missing child";
    const int hl = b.left->height;
    const int hr = b.right->height;
    if (hl - hr > 1 || hr - hl > 1) return fmt::format("unbalanced branch: heights {} and {}", hl, hr);
    if (node.height != 1 + std::max(hl, hr)) return "branch height";
    if (node.bytes != b.left->bytes + b.right->bytes) return "branch byte count";
    if (node.newlines != b.left->newlines + b.right->newlines) return "branch LF count";
    std::string fault = invariant_fault(*b.left, max_chunk, false);
    if (fault.empty()) fault = invariant_fault(*b.right, max_chunk, false);
    return fault;
}

std::size_t count_leaves(const Node& node) {
    if (node.is_leaf()) return 1;
    const Branch& b = as_branch(node);
    return count_leaves(*b.left) + count_leaves(*b.right);
}

}  // namespace

Rope::ChunkIterator::ChunkIterator(const Node* root, std::size_t pos) {
    if (!root || pos >= root->bytes) return;
    pending_.reserve(root->height + 1u);
    const Node* node = root;
    std::size_t offset = 0;
    while (!node->is_leaf()) {
        const Branch& b = as_branch(*node);
        if (pos < b.left->bytes) {
            pending_.push_back(b.right.get());
            node = b.left.get();
        } else {
            offset += b.left->bytes;
            pos -= b.left->bytes;
            node = b.right.get();
        }
    }
    current_ = &as_leaf(*node);
    offset_ = offset;
}

void Rope::ChunkIterator::descend(const Node* node) {
    while (!node->is_leaf()) {
        const Branch& b = as_branch(*node);
        pending_.push_back(b.right.get());
        node = b.left.get();
    }
    current_ = &as_leaf(*node);
}

Rope::ChunkIterator& Rope::ChunkIterator::operator++() {
    if (!current_) return *this;
    const std::size_t next = offset_ + current_->bytes;
    if (pending_.empty()) {
        current_ = nullptr;
        offset_ = 0;
        return *this;
    }
    const Node* node = pending_.back();
    pending_.pop_back();
    descend(node);
    offset_ = next;
    return *this;
}

Rope::Rope(std::string_view text, std::size_t max_chunk_bytes) : max_chunk_(std::max<std::size_t>(max_chunk_bytes, 1)) {
    root_ = build(text, max_chunk_);
}

void RopeBuilder::add_leaf(std::string text) {
    rope_detail::NodePtr node = make_leaf(std::move(text));
    while (!spine_.empty() && spine_.back()->height == node->height) {
        node = make_branch(std::move(spine_.back()), std::move(node));
        spine_.pop_back();
    }
    spine_.push_back(std::move(node));
}

void RopeBuilder::append(std::string_view text) {
    size_ += text.size();
    // A full chunk goes once more than two are held, so that the last ones can be cut evenly; the
    // cut moves back to a sequence's start as the whole-text cut does.
    const auto cut_of = [this](std::string_view held) {
        std::size_t cut = max_chunk_;
        while (cut > 0 && max_chunk_ - cut < 3 && is_utf8_continuation(held[cut])) --cut;
        return cut == 0 || is_utf8_continuation(held[cut]) ? max_chunk_ : cut;
    };
    while (!pending_.empty() && !text.empty()) {
        const std::size_t taken = std::min(3 * max_chunk_ - pending_.size(), text.size());
        pending_.append(text.substr(0, taken));
        text.remove_prefix(taken);
        if (pending_.size() <= 2 * max_chunk_) return;
        const std::size_t cut = cut_of(pending_);
        add_leaf(pending_.substr(0, cut));
        pending_.erase(0, cut);
    }
    // Chunks are cut from the text itself while more than two chunks' worth remain.
    while (text.size() > 2 * max_chunk_) {
        const std::size_t cut = cut_of(text);
        add_leaf(std::string(text.substr(0, cut)));
        text.remove_prefix(cut);
    }
    pending_.append(text);
}

Rope RopeBuilder::take() {
    for (ChunkCutter pieces(pending_, max_chunk_); !pieces.done();) add_leaf(std::string(pieces.next()));
    NodePtr root;
    for (auto it = spine_.rbegin(); it != spine_.rend(); ++it) root = join(std::move(*it), std::move(root));
    Rope rope;
    rope.root_ = std::move(root);
    rope.max_chunk_ = max_chunk_;
    *this = RopeBuilder(max_chunk_);
    return rope;
}

void Rope::replace(std::size_t pos, std::size_t len, std::string_view text) {
    pos = std::min(pos, size());
    len = std::min(len, size() - pos);
    if (len == 0 && text.empty()) return;
    const std::size_t min_chunk = max_chunk_ / 4;

    if (root_) {
        if (NodePtr updated = replace_in_leaf(root_, pos, len, text, min_chunk, max_chunk_, true)) {
            root_ = std::move(updated);
            return;
        }
    }

    // General path: cut out [pos, pos + len), then rebuild the seam from the chunks on either side
    // and the new text, so no chunk is left small and no new chunk boundary lands inside the edit.
    auto [left, rest] = split(root_, pos);
    NodePtr right = split(rest, len).second;
    rest.reset();
    std::string seam;
    if (left) {
        auto [remaining, leaf] = take_last(left);
        left = std::move(remaining);
        seam = as_leaf(*leaf).text;
    }
    seam.append(text);
    if (right) {
        auto [leaf, remaining] = take_first(right);
        right = std::move(remaining);
        seam.append(as_leaf(*leaf).text);
    }
    while (seam.size() < min_chunk && (left || right)) {
        if (left) {
            auto [remaining, leaf] = take_last(left);
            left = std::move(remaining);
            seam.insert(0, as_leaf(*leaf).text);
        } else {
            auto [leaf, remaining] = take_first(right);
            right = std::move(remaining);
            seam.append(as_leaf(*leaf).text);
        }
    }
    root_ = join(join(std::move(left), build(seam, max_chunk_)), std::move(right));
}

std::string Rope::to_string() const {
    std::string out;
    out.reserve(size());
    for_each_chunk([&](std::string_view chunk) { out.append(chunk); });
    return out;
}

std::string Rope::substr(std::size_t pos, std::size_t len) const {
    pos = std::min(pos, size());
    len = std::min(len, size() - pos);
    std::string out;
    out.reserve(len);
    const std::size_t end = pos + len;
    for (auto it = chunks_from(pos).begin(); it != ChunkIterator() && it.offset() < end; ++it) {
        const std::string_view chunk = *it;
        const std::size_t from = pos > it.offset() ? pos - it.offset() : 0;
        const std::size_t to = std::min(chunk.size(), end - it.offset());
        out.append(chunk.substr(from, to - from));
    }
    return out;
}

RopeChunk Rope::chunk_at(std::size_t pos) const {
    assert(pos < size());
    if (pos >= size()) return {};
    const Node* node = root_.get();
    std::size_t offset = 0;
    while (!node->is_leaf()) {
        const Branch& b = as_branch(*node);
        if (pos < b.left->bytes) {
            node = b.left.get();
        } else {
            offset += b.left->bytes;
            pos -= b.left->bytes;
            node = b.right.get();
        }
    }
    return RopeChunk{as_leaf(*node).text, offset};
}

char Rope::byte_at(std::size_t pos) const {
    assert(pos < size());
    if (pos >= size()) return '\0';
    const RopeChunk chunk = chunk_at(pos);
    return chunk.text[pos - chunk.offset];
}

std::size_t Rope::line_start(std::size_t line) const {
    if (line == 0) return 0;
    if (line > line_count() - 1) return size();
    std::size_t wanted = line;  // the wanted-th LF ends the line before
    std::size_t offset = 0;
    const Node* node = root_.get();
    while (!node->is_leaf()) {
        const Branch& b = as_branch(*node);
        if (wanted <= b.left->newlines) {
            node = b.left.get();
        } else {
            wanted -= b.left->newlines;
            offset += b.left->bytes;
            node = b.right.get();
        }
    }
    const std::string& text = as_leaf(*node).text;
    std::size_t at = 0;
    for (;; ++at) {
        at = text.find('\n', at);
        if (--wanted == 0) break;
    }
    return offset + at + 1;
}

std::size_t Rope::line_of(std::size_t pos) const {
    if (!root_) return 0;
    pos = std::min(pos, size());
    std::size_t line = 0;
    const Node* node = root_.get();
    while (!node->is_leaf()) {
        const Branch& b = as_branch(*node);
        if (pos < b.left->bytes) {
            node = b.left.get();
        } else {
            line += b.left->newlines;
            pos -= b.left->bytes;
            node = b.right.get();
        }
    }
    const std::string& text = as_leaf(*node).text;
    return line +
           static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

bool operator==(const Rope& a, const Rope& b) {
    if (a.root_ == b.root_) return true;
    if (a.size() != b.size() || a.line_count() != b.line_count()) return false;
    // Each side is a stack of subtrees still to compare, the next on top, and how much of the
    // leaf on top is already compared. Both sides have always consumed the same number of bytes,
    // so two identical subtrees on top at a leaf start hold the same text at the same place.
    std::vector<const Node*> left{a.root_.get()};
    std::vector<const Node*> right{b.root_.get()};
    std::size_t left_used = 0;
    std::size_t right_used = 0;
    const auto expand = [](std::vector<const Node*>& stack) {
        const Branch& branch = as_branch(*stack.back());
        stack.back() = branch.right.get();
        stack.push_back(branch.left.get());
    };
    while (!left.empty() && !right.empty()) {
        const Node* x = left.back();
        const Node* y = right.back();
        if (x == y && left_used == 0 && right_used == 0) {
            left.pop_back();
            right.pop_back();
            continue;
        }
        if (!x->is_leaf() && (y->is_leaf() || x->bytes >= y->bytes)) {
            expand(left);
            continue;
        }
        if (!y->is_leaf()) {
            expand(right);
            continue;
        }
        const std::string& xs = as_leaf(*x).text;
        const std::string& ys = as_leaf(*y).text;
        const std::size_t n = std::min(xs.size() - left_used, ys.size() - right_used);
        if (std::memcmp(xs.data() + left_used, ys.data() + right_used, n) != 0) return false;
        left_used += n;
        right_used += n;
        if (left_used == xs.size()) {
            left.pop_back();
            left_used = 0;
        }
        if (right_used == ys.size()) {
            right.pop_back();
            right_used = 0;
        }
    }
    return left.empty() && right.empty();
}

std::string Rope::check_invariants() const {
    if (!root_) return {};
    return invariant_fault(*root_, max_chunk_, true);
}

std::size_t Rope::chunk_count() const { return root_ ? count_leaves(*root_) : 0; }

RopeMemoryStats Rope::memory_stats() {
    return RopeMemoryStats{rope_detail::live_nodes.load(std::memory_order_relaxed),
                           rope_detail::live_bytes.load(std::memory_order_relaxed)};
}

}  // namespace quillmark
