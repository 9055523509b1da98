/*
 * Keeps named nodes in doubly linked child lists ordered by order key, and resolves "/"-separated
 * Shift-JIS paths against them. A lookup or creation splits the path into components. Every
 * component but the last must name an existing folder, and the last is matched by masked hash,
 * kind and exact name. normalise_path turns a path relative to a base into the absolute form those
 * calls take. Nodes are heap-allocated and owned through their parent's list. Detaching, inserting
 * and the destructor keep first_child, last_child, the sibling links and child_count in step.
 */
#include "engine/object_tree.h"

#include <vector>

#include "engine/error_report.h"
#include "host/encoding.h"

namespace nv {

namespace {

// Splits an absolute path into its components; a trail byte equal to "/" is not a separator.
std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < path.size()) {
        auto byte = static_cast<std::uint8_t>(path[i]);
        // A lead byte with a following byte is skipped as a pair, so its trail byte is never
        // tested for "/"; a lead byte at the very end is handled as a single byte.
        if (host::is_sjis_lead(byte) && i + 1 < path.size()) {
            i += 2;
        } else if (byte == '/') {
            parts.push_back(path.substr(start, i - start));
            start = ++i;
        } else {
            ++i;
        }
    }
    // The text after the last separator is always pushed, so the result has at least one element:
    // "a/b/" gives "a", "b" and "".
    parts.push_back(path.substr(start));
    return parts;
}

TreeNode* find_child(TreeNode& folder, std::string_view name, NodeKind kind) {
    const std::uint32_t hash = node_name_hash(name, false);
    for (TreeNode* c = folder.first_child; c != nullptr; c = c->next) {
        // Folder hashes carry bit 31 while the search hash is built in leaf form, so the bit is
        // masked off before comparing; NodeKind::any passes both kind checks.
        if ((c->name_hash & 0x7FFFFFFFu) != hash) continue;
        if (kind == NodeKind::leaf && c->is_folder) continue;
        if (kind == NodeKind::folder && !c->is_folder) continue;
        // Different names can share a hash, so the exact name decides; with repeated names the
        // first in key order wins.
        if (c->name == name) return c;
    }
    return nullptr;
}

// Walks every component but the last; reports the first missing folder.
TreeNode* find_parent_folder(TreeNode& root, const std::vector<std::string_view>& parts) {
    TreeNode* folder = &root;
    // The condition stops before the last component; a one-component path skips the loop and the
    // root is the parent.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        TreeNode* next = find_child(*folder, parts[i], NodeKind::folder);
        if (next == nullptr) {
            report_error_at(100230, true, parts[i]);
            return nullptr;
        }
        folder = next;
    }
    return folder;
}

// Moves first_child or last_child when the node sat at an end of the list; a node without a parent
// is left as it is, so a second detach does nothing.
void detach(TreeNode& node) {
    TreeNode* parent = node.parent;
    if (parent == nullptr) return;
    (node.prev ? node.prev->next : parent->first_child) = node.next;
    (node.next ? node.next->prev : parent->last_child) = node.prev;
    node.prev = node.next = nullptr;
    node.parent = nullptr;
    --parent->child_count;
}

}  // namespace

// Each deleted child runs this destructor in turn, so the whole subtree is freed; next is read
// before the delete because the child's memory is gone after it.
TreeNode::~TreeNode() {
    TreeNode* c = first_child;
    while (c != nullptr) {
        TreeNode* next = c->next;
        delete c;
        c = next;
    }
}

std::uint32_t node_name_hash(std::string_view name, bool is_folder) {
    // Adler-32 sums, but both started from 0.
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    for (unsigned char c : name) {
        a = (a + c) % 65521u;
        b = (b + a) % 65521u;
    }
    // b is below 65521, so b << 16 can reach bit 31; the mask clears it so that bit only ever
    // marks a folder. Example: "a" gives a = b = 97, hash 0x00610061, or 0x80610061 as a folder.
    std::uint32_t hash = ((b << 16) | a) & 0x7FFFFFFFu;
    return is_folder ? (hash | 0x80000000u) : hash;
}

PathStatus normalise_path(std::string_view path, std::string_view base, bool allow_spaces,
                          std::string& out) {
    out.clear();
    // A path with no "/", ":" or "." is joined to the base as it stands and returned as a leaf,
    // with no component or space checks.
    if (path.find_first_of("/:.") == std::string_view::npos) {
        if (!base.empty()) {
            out.append(base);
            out.push_back('/');
        }
        out.append(path);
        return PathStatus::leaf;
    }

    std::string work;
    // A leading ":" ignores the base; otherwise one "/" joins base and path, e.g. base "ui" and
    // path "../x" give work "ui/../x" and out "x".
    if (path.front() == ':') {
        path.remove_prefix(1);
        if (!path.empty() && path.front() == '/') path.remove_prefix(1);
        work.assign(path);
    } else {
        work.assign(base);
        if (!base.empty()) work.push_back('/');
        if (!path.empty() && path.front() == '/') path.remove_prefix(1);
        work.append(path);
    }

    // Offsets in `out` where each written component starts, for "..".
    std::vector<std::size_t> starts;
    std::size_t i = 0;
    while (i < work.size()) {
        std::size_t j = i;
        bool has_space = false;
        while (j < work.size() && work[j] != '/') {
            auto byte = static_cast<std::uint8_t>(work[j]);
            if (byte == ' ') has_space = true;
            j += (host::is_sjis_lead(byte) && j + 1 < work.size()) ? 2 : 1;
        }
        const std::string_view component(work.data() + i, std::min(j, work.size()) - i);
        const bool has_slash = j < work.size();
        // "." and ".." are special only when a "/" follows them; as the final component they are
        // kept as names.
        if (has_slash && component == ".") {
            // dropped
        } else if (has_slash && component == "..") {
            // A ".." with nothing written yet is dropped, so the result never climbs above the
            // root.
            if (!starts.empty()) {
                out.resize(starts.back());
                starts.pop_back();
            }
        } else {
            if (has_space && !allow_spaces) {
                report_error_at(100242, true, std::string_view(work));
                out.clear();
                return PathStatus::error;
            }
            // The offset where this component starts lets a later ".." cut out back to it.
            starts.push_back(out.size());
            out.append(component);
            if (has_slash) out.push_back('/');
        }
        i = has_slash ? j + 1 : j;
    }
    // Example: ":a/b/" gives work "a/b/" and out "a/b/", returned as "a/b" with
    // PathStatus::folder.
    if (!out.empty() && out.back() == '/') {
        out.pop_back();
        return PathStatus::folder;
    }
    return PathStatus::leaf;
}

// A missing folder is reported by the parent walk; a missing last component only returns nullptr.
TreeNode* find_node(TreeNode& root, std::string_view path, NodeKind kind) {
    const auto parts = split_components(path);
    TreeNode* folder = find_parent_folder(root, parts);
    if (folder == nullptr) return nullptr;
    return find_child(*folder, parts.back(), kind);
}

TreeNode* create_node(TreeNode& root, std::string_view path, std::int64_t order_key,
                      bool is_folder) {
    if (path.data() == nullptr) {
        report_error_at_plain(900020, true);
        return nullptr;
    }
    const auto parts = split_components(path);
    TreeNode* folder = find_parent_folder(root, parts);
    if (folder == nullptr) return nullptr;
    // Existing siblings are not checked, so a repeated name becomes another node beside the first.
    auto* node = new TreeNode;
    node->name.assign(parts.back());
    node->is_folder = is_folder;
    node->name_hash = node_name_hash(node->name, is_folder);
    node->order_key = order_key;
    insert_child(*folder, *node);
    return node;
}

// Walks past every sibling whose key is not greater, so equal keys keep insertion order: with keys
// 1, 2, 2, 5 a new 2 lands between the second 2 and the 5. The node must be unlinked.
void insert_child(TreeNode& parent, TreeNode& node) {
    TreeNode* after = parent.first_child;
    while (after != nullptr && after->order_key <= node.order_key) after = after->next;
    node.parent = &parent;
    node.next = after;
    // With no greater key the node goes after last_child; in an empty list this makes it both
    // first and last.
    node.prev = after ? after->prev : parent.last_child;
    (node.prev ? node.prev->next : parent.first_child) = &node;
    (after ? after->prev : parent.last_child) = &node;
    ++parent.child_count;
}

// The key is stored even on a parentless node; a linked node is detached and reinserted after any
// siblings with the same key.
void reorder_node(TreeNode& node, std::int64_t order_key) {
    TreeNode* parent = node.parent;
    node.order_key = order_key;
    if (parent == nullptr) return;
    detach(node);
    insert_child(*parent, node);
}

// Counts along the key-ordered list; n below 1 or past the last child gives nullptr.
TreeNode* child_by_position(TreeNode& folder, int n) {
    if (n < 1) return nullptr;
    TreeNode* c = folder.first_child;
    for (int i = 1; c != nullptr && i < n; ++i) c = c->next;
    return c;
}

// The reference must not be used after this, since the destructor frees the record and subtree.
void unlink_node(TreeNode& node) {
    detach(node);
    delete &node;
}

std::unique_ptr<TreeNode> detach_node(TreeNode& node) {
    detach(node);
    return std::unique_ptr<TreeNode>(&node);
}

// Collects nodes up to the parentless root, which is left out, and joins them from the top: the
// result has no leading "/", and the root itself gives "".
std::string node_path(const TreeNode& node) {
    std::vector<const TreeNode*> chain;
    for (const TreeNode* n = &node; n != nullptr && n->parent != nullptr; n = n->parent) {
        chain.push_back(n);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) path.push_back('/');
        path.append((*it)->name);
    }
    return path;
}

}  // namespace nv
