// The runtime's ts_node_first_child_for_byte for goals that never decrease. The runtime lists a
// node's children from the first on every call, so seeking the token after each of many places
// from the root costs the width of every level each time: on a broken text, whose error nodes hold
// long flat lists, that is quadratic. This seeker remembers, for each node it listed, the first
// child that ended after the goal; the children before it end before any later goal too, so a
// later call starts there. The answers are those of the runtime's function, its quirks included
// (the one level it goes back to after a hidden child that holds nothing past the goal). The
// public interface cannot resume a listing, so this file reads the runtime's own types.
#include <stdlib.h>
#include <tree_sitter/api.h>

#include "alloc.h"
#include "array.h"
#include "language.h"
#include "subtree.h"
#include "tree.h"

// As the runtime's own child iterator (node.c).
typedef struct {
    Subtree parent;
    const TSTree* tree;
    Length position;
    uint32_t child_index;
    uint32_t structural_child_index;
    const TSSymbol* alias_sequence;
} ChildIterator;

// A node listed before, and where its listing stands: at the first child that ended after the
// goal then.
typedef struct {
    const void* id;
    uint32_t end;
    ChildIterator at;
} Resume;

typedef struct QuillmarkTsSeeker {
    Array(Resume) resumes;
} QuillmarkTsSeeker;

static inline Subtree node_subtree(TSNode node) { return *(const Subtree*)node.id; }

static inline TSNode node_new(const TSTree* tree, const Subtree* subtree, Length position, TSSymbol alias) {
    return (TSNode){{position.bytes, position.extent.row, position.extent.column, alias}, subtree, tree};
}

static inline ChildIterator iterate_children(TSNode node) {
    const Subtree subtree = node_subtree(node);
    if (ts_subtree_child_count(subtree) == 0)
        return (ChildIterator){NULL_SUBTREE, node.tree, length_zero(), 0, 0, NULL};
    return (ChildIterator){
        .parent = subtree,
        .tree = node.tree,
        .position = {ts_node_start_byte(node), ts_node_start_point(node)},
        .child_index = 0,
        .structural_child_index = 0,
        .alias_sequence = ts_language_alias_sequence(node.tree->language, subtree.ptr->production_id),
    };
}

static inline bool next_child(ChildIterator* self, TSNode* result) {
    if (!self->parent.ptr || self->child_index == self->parent.ptr->child_count) return false;
    const Subtree* child = &ts_subtree_children(self->parent)[self->child_index];
    TSSymbol alias = 0;
    if (!ts_subtree_extra(*child)) {
        if (self->alias_sequence) alias = self->alias_sequence[self->structural_child_index];
        self->structural_child_index++;
    }
    if (self->child_index > 0) self->position = length_add(self->position, ts_subtree_padding(*child));
    *result = node_new(self->tree, child, self->position, alias);
    self->position = length_add(self->position, ts_subtree_size(*child));
    self->child_index++;
    return true;
}

static inline bool is_relevant(TSNode node) { return ts_subtree_visible(node_subtree(node)) || node.context[3]; }

// The listing of `node` for `goal`: where an earlier goal left it, else from its first child.
// Nodes that end at or before the goal are never listed again, so they are dropped.
static Resume* resume_for(QuillmarkTsSeeker* self, TSNode node, uint32_t goal) {
    uint32_t kept = 0;
    Resume* found = NULL;
    for (uint32_t i = 0; i < self->resumes.size; i++) {
        const Resume entry = self->resumes.contents[i];
        if (entry.end <= goal) continue;
        self->resumes.contents[kept] = entry;
        if (entry.id == node.id) found = &self->resumes.contents[kept];
        kept++;
    }
    self->resumes.size = kept;
    if (found) return found;
    const Resume fresh = {node.id, ts_node_end_byte(node), iterate_children(node)};
    array_push(&self->resumes, fresh);
    return array_back(&self->resumes);
}

QuillmarkTsSeeker* quillmark_ts_seeker_new(void) {
    QuillmarkTsSeeker* self = ts_malloc(sizeof(QuillmarkTsSeeker));
    array_init(&self->resumes);
    return self;
}

void quillmark_ts_seeker_delete(QuillmarkTsSeeker* self) {
    if (!self) return;
    array_delete(&self->resumes);
    ts_free(self);
}

// ts_node_first_child_for_byte(node, goal), where no call before it with this seeker had a
// greater goal.
TSNode quillmark_ts_seek_first_child_for_byte(QuillmarkTsSeeker* self, TSNode node, uint32_t goal) {
    bool did_descend = true;
    ChildIterator last_iterator;
    bool has_last_iterator = false;
    while (did_descend) {
        did_descend = false;
        Resume* resume = resume_for(self, node, goal);
        ChildIterator iterator = resume->at;
        bool placed = false;
        TSNode child;
    loop:
        for (ChildIterator before = iterator; next_child(&iterator, &child); before = iterator) {
            if (ts_node_end_byte(child) <= goal) continue;
            if (!placed) {
                // A later goal skips the children before this one alike.
                resume->at = before;
                placed = true;
            }
            if (is_relevant(child)) return child;
            if (ts_node_child_count(child) > 0) {
                if (iterator.child_index < ts_subtree_child_count(node_subtree(child))) {
                    last_iterator = iterator;
                    has_last_iterator = true;
                }
                did_descend = true;
                node = child;
                break;
            }
        }
        if (!did_descend && has_last_iterator) {
            // That listing is of a node higher up, whose place is kept already.
            iterator = last_iterator;
            has_last_iterator = false;
            placed = true;
            goto loop;
        }
    }
    return (TSNode){{0, 0, 0, 0}, NULL, NULL};
}
