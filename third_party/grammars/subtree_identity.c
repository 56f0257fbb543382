// Where a reparsed tree differs from the edited tree it was parsed from, found through the subtrees
// the two share. A reparse keeps the subtrees of the old tree that it reused, so nodes of the two
// trees that hold one subtree at one place hold the same text alike and are passed over whole;
// the walk costs what the reparse built anew. (Tree-sitter's own changed ranges compare the trees
// node by node, which visits every child of a long list whatever the edit.) The public interface
// has no test of whether two nodes hold one subtree, so this file reads the runtime's own types.
#include <string.h>
#include <tree_sitter/api.h>

#include "alloc.h"
#include "array.h"
#include "language.h"
#include "subtree.h"
#include "tree.h"

// A subtree whose visible children are being listed: the hidden ones are listed through.
typedef struct {
    Subtree parent;
    uint32_t position;  // where the padding of the next child starts
    uint32_t child_index;
    uint32_t structural_child_index;
    const TSSymbol* alias_sequence;
} Frame;

typedef Array(Frame) Frames;

// A visible node: its subtree, its alias (0 for none), where its text starts and ends.
typedef struct {
    Subtree tree;
    TSSymbol alias;
    uint32_t start;
    uint32_t end;
} Visible;

// Two visible nodes being compared child by child, and the children each tree is at.
typedef struct {
    uint32_t old_base;
    uint32_t new_base;
    Visible old_child;
    Visible new_child;
    bool old_left;
    bool new_left;
} Level;

typedef Array(Level) Levels;
typedef Array(uint32_t) Spans;

static bool same_subtree(Subtree a, Subtree b) {
    if (a.data.is_inline != b.data.is_inline) return false;
    if (!a.data.is_inline) return a.ptr == b.ptr;
    // Bytes that differ only where no field lies count as different, which is never wrong here.
    return memcmp(&a.data, &b.data, sizeof a.data) == 0;
}

static void push_children(Frames* frames, const TSLanguage* language, Subtree tree, uint32_t position) {
    // The walk is bound by fetching nodes from memory: those of the children are asked for at once.
    const Subtree* children = ts_subtree_children(tree);
    for (uint32_t i = 0; i < tree.ptr->child_count; i++) {
        if (!children[i].data.is_inline) __builtin_prefetch(children[i].ptr);
    }
    Frame frame = {tree, position, 0, 0, ts_language_alias_sequence(language, tree.ptr->production_id)};
    array_push(frames, frame);
}

// The next visible child of the subtree pushed at `base`, listing hidden children through.
static bool next_visible(Frames* frames, uint32_t base, const TSLanguage* language, Visible* out) {
    while (frames->size > base) {
        Frame* frame = array_back(frames);
        if (frame->child_index == frame->parent.ptr->child_count) {
            frames->size--;
            continue;
        }
        const Subtree child = ts_subtree_children(frame->parent)[frame->child_index++];
        const uint32_t position = frame->position;
        frame->position += ts_subtree_total_bytes(child);
        TSSymbol alias = 0;
        if (!ts_subtree_extra(child)) {
            if (frame->alias_sequence) alias = frame->alias_sequence[frame->structural_child_index];
            frame->structural_child_index++;
        }
        const uint32_t start = position + ts_subtree_padding(child).bytes;
        if (ts_subtree_visible(child) || alias) {
            *out = (Visible){child, alias, start, start + ts_subtree_size(child).bytes};
            return true;
        }
        if (ts_subtree_child_count(child) > 0) push_children(frames, language, child, position);
    }
    return false;
}

// What a walk finds: the spans where the trees differ, or, asked only whether the trees have one
// shape, the first node that says they do not.
typedef struct {
    Spans spans;
    bool shape_only;
    bool shape_differs;
} Findings;

static void report(Findings* found, uint32_t start, uint32_t end) {
    if (found->shape_only) {
        found->shape_differs = true;
        return;
    }
    Spans* spans = &found->spans;
    if (spans->size > 0) {
        uint32_t* last_end = array_back(spans);
        uint32_t last_start = *(last_end - 1);
        if (start >= last_start && start <= *last_end) {
            if (end > *last_end) *last_end = end;
            return;
        }
    }
    array_push(spans, start);
    array_push(spans, end);
}

static uint32_t max_u32(uint32_t a, uint32_t b) { return a > b ? a : b; }
static uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Starts comparing the children of two nodes that start together, unless the nodes are alike or
// of different kinds, which is reported. Asked for the shape, two leaves of one kind over the same
// bytes are alike whatever their text, and two nodes whose children take different fields differ.
static void compare(Frames* old_frames, Frames* new_frames, Levels* levels, Findings* found, const TSLanguage* language,
                    const Visible* a, const Visible* b) {
    if (a->alias == b->alias && same_subtree(a->tree, b->tree)) return;
    if (a->alias == b->alias && ts_subtree_symbol(a->tree) == ts_subtree_symbol(b->tree) &&
        ts_subtree_child_count(a->tree) > 0 && ts_subtree_child_count(b->tree) > 0) {
        if (found->shape_only && (a->tree.ptr->production_id != b->tree.ptr->production_id ||
                                  ts_subtree_extra(a->tree) != ts_subtree_extra(b->tree))) {
            found->shape_differs = true;
            return;
        }
        // A node that grew or shrank changed at its end, whatever its children say.
        if (a->end != b->end) report(found, min_u32(a->end, b->end), max_u32(a->end, b->end));
        Level level = {old_frames->size, new_frames->size, {0}, {0}, false, false};
        push_children(old_frames, language, a->tree, a->start - ts_subtree_padding(a->tree).bytes);
        push_children(new_frames, language, b->tree, b->start - ts_subtree_padding(b->tree).bytes);
        level.old_left = next_visible(old_frames, level.old_base, language, &level.old_child);
        level.new_left = next_visible(new_frames, level.new_base, language, &level.new_child);
        array_push(levels, level);
        return;
    }
    if (found->shape_only && a->alias == b->alias && ts_subtree_symbol(a->tree) == ts_subtree_symbol(b->tree) &&
        ts_subtree_child_count(a->tree) == 0 && ts_subtree_child_count(b->tree) == 0 && a->end == b->end &&
        ts_subtree_extra(a->tree) == ts_subtree_extra(b->tree))
        return;
    report(found, a->start, max_u32(a->end, b->end));
}

static void walk(const TSTree* old_tree, const TSTree* new_tree, Findings* found) {
    const TSLanguage* language = new_tree->language;
    Frames old_frames = array_new();
    Frames new_frames = array_new();
    Levels levels = array_new();
    const uint32_t old_start = ts_subtree_padding(old_tree->root).bytes;
    const uint32_t new_start = ts_subtree_padding(new_tree->root).bytes;
    const Visible old_root = {old_tree->root, 0, old_start, old_start + ts_subtree_size(old_tree->root).bytes};
    const Visible new_root = {new_tree->root, 0, new_start, new_start + ts_subtree_size(new_tree->root).bytes};
    if (old_start != new_start) {
        report(found, min_u32(old_start, new_start), max_u32(old_start, new_start));
        report(found, min_u32(old_start, new_start), max_u32(old_root.end, new_root.end));
    } else {
        compare(&old_frames, &new_frames, &levels, found, language, &old_root, &new_root);
    }
    while (levels.size > 0 && !found->shape_differs) {
        Level* level = array_back(&levels);
        if (!level->old_left && !level->new_left) {
            levels.size--;
            if (levels.size == 0) break;
            // The nodes of that level were a pair: both are passed.
            level = array_back(&levels);
            level->old_left = next_visible(&old_frames, level->old_base, language, &level->old_child);
            level->new_left = next_visible(&new_frames, level->new_base, language, &level->new_child);
            continue;
        }
        if (level->old_left && level->new_left && level->old_child.start == level->new_child.start) {
            const Visible a = level->old_child;
            const Visible b = level->new_child;
            const uint32_t depth = levels.size;
            compare(&old_frames, &new_frames, &levels, found, language, &a, &b);
            if (levels.size > depth) continue;
            level = array_back(&levels);
            level->old_left = next_visible(&old_frames, level->old_base, language, &level->old_child);
            level->new_left = next_visible(&new_frames, level->new_base, language, &level->new_child);
        } else if (level->old_left && (!level->new_left || level->old_child.start < level->new_child.start)) {
            // A node of the old tree that the new one does not hold where it was.
            report(found, level->old_child.start, level->old_child.end);
            level->old_left = next_visible(&old_frames, level->old_base, language, &level->old_child);
        } else {
            report(found, level->new_child.start, level->new_child.end);
            level->new_left = next_visible(&new_frames, level->new_base, language, &level->new_child);
        }
    }
    // A change of the whole text's length, as tree-sitter's changed ranges also give it.
    const uint32_t old_total = ts_subtree_total_bytes(old_tree->root);
    const uint32_t new_total = ts_subtree_total_bytes(new_tree->root);
    if (old_total != new_total) report(found, min_u32(old_total, new_total), max_u32(old_total, new_total));
    array_delete(&old_frames);
    array_delete(&new_frames);
    array_delete(&levels);
}

uint32_t* quillmark_ts_changed_spans(const TSTree* old_tree, const TSTree* new_tree, uint32_t* count) {
    Findings found = {array_new(), false, false};
    walk(old_tree, new_tree, &found);
    Spans* spans = &found.spans;
    *count = spans->size / 2;
    // Freed by the caller with free(), as tree-sitter's own changed ranges are.
    uint32_t* result = ts_malloc(sizeof(uint32_t) * (spans->size > 0 ? spans->size : 1));
    if (spans->size > 0) memcpy(result, spans->contents, sizeof(uint32_t) * spans->size);
    array_delete(spans);
    return result;
}

// Whether the reparsed tree holds the nodes of the edited tree it came from, each of the same kind,
// alias and fields over the same bytes, in the same nesting, the leaves' text aside.
bool quillmark_ts_same_shape(const TSTree* old_tree, const TSTree* new_tree) {
    Findings found = {array_new(), true, false};
    walk(old_tree, new_tree, &found);
    array_delete(&found.spans);
    return !found.shape_differs;
}
