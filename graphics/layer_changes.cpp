// Change marking, which tells composition what to redraw, and its reset after each frame.
#include "graphics/layer_record.h"
#include "graphics/layer_tree.h"

namespace nv {

namespace {

void add_mark(LayerRecord& r, const LayerRect& area) {
    r.changed = 1;
    if (r.mark_count == 0 || r.dirty == 0) r.dirty_rect = area;
    else r.dirty_rect.grow_to_include(area);
    r.dirty = 1;
    ++r.mark_count;
}

}  // namespace

namespace {

void mark_ancestors(TreeNode& node) {
    for (TreeNode* child = &node; child->parent != nullptr; child = child->parent) {
        const LayerRecord* c = layer_of(*child);
        LayerRecord* p = layer_of(*child->parent);
        if (c == nullptr || p == nullptr) continue;
        const LayerRect area = c->rect_in_parent();
        const bool outside = area.x0 >= p->width || area.y0 >= p->height || area.x1 < 0 || area.y1 < 0;
        if (!outside) add_mark(*p, area);
    }
}

void mark_sharers(TreeNode& folder, const LayerRecord& record, const TreeNode& except) {
    for (TreeNode* c = folder.first_child; c != nullptr; c = c->next) {
        if (c != &except && layer_of(*c) == &record) mark_ancestors(*c);
        if (c->is_folder) mark_sharers(*c, record, except);
    }
}

}  // namespace

void mark_changed(TreeNode& node) {
    mark_ancestors(node);
    // Nodes sharing the record show the same change wherever they are; marking them here keeps
    // an alias in another folder from leaving its old image behind when its source moves.
    const LayerRecord* r = layer_of(node);
    if (r == nullptr || r->ref_count < 2) return;
    TreeNode* root = &node;
    while (root->parent != nullptr) root = root->parent;
    mark_sharers(*root, *r, node);
}

void mark_folder_changed(TreeNode& node) {
    for (TreeNode* n = &node; n != nullptr; n = n->parent) {
        LayerRecord* r = layer_of(*n);
        if (r == nullptr) continue;
        // The layer's rectangle in its parent, as marked so far, only covers the whole buffer
        // while the layer sits at a non-negative position and was not marked before; the whole
        // buffer is added so that a folder placed at a negative position, or marked earlier by
        // a child, is still recomposed everywhere its content may have moved.
        LayerRect area = r->mark_count == 0 ? LayerRect{0, 0, r->x + r->width - 1, r->y + r->height - 1}
                                            : r->dirty_rect;
        if (r->mark_count != 0) area.grow_to_include(r->rect_in_parent());
        area.grow_to_include(r->whole_buffer());
        r->changed = 1;
        r->dirty_rect = area;
        r->dirty = 1;
        ++r->mark_count;
    }
}

void reset_layer_changes(TreeNode& root) {
    if (LayerRecord* r = layer_of(root)) {
        r->mark_count = 0;
        r->changed = 0;
        r->dirty = 0;
        r->update_rect = empty_update_rect;
    }
    for (TreeNode* c = root.first_child; c != nullptr; c = c->next) reset_layer_changes(*c);
}

}  // namespace nv
