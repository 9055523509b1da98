// Object trees: named nodes addressed by "/"-separated paths, ordered among their siblings by
// a signed order key. The layer, script-thread, sound and menu trees all use them; each tree
// hangs records of its own kind on the nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nv {

struct TreeNode;

// What a tree's own subsystem hangs on a node. The node owns it and destroys it with itself.
struct NodeRecord {
    virtual ~NodeRecord() = default;
};

struct TreeNode {
    TreeNode* first_child = nullptr;
    TreeNode* last_child = nullptr;
    TreeNode* prev = nullptr;
    TreeNode* next = nullptr;
    TreeNode* parent = nullptr;
    std::string name;  // last path component, Shift-JIS
    std::uint32_t name_hash = 0;
    std::int32_t child_count = 0;
    std::int64_t order_key = 0;
    bool is_folder = false;
    std::unique_ptr<NodeRecord> record;

    TreeNode() = default;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    ~TreeNode();  // frees the children too
};

enum class NodeKind { leaf = 0, folder = 1, any = 2 };

// Adler-32 with both sums started at 0, masked to 31 bits; bit 31 marks folders.
std::uint32_t node_name_hash(std::string_view name, bool is_folder);

enum class PathStatus { error = -1, leaf = 0, folder = 1 };

// Makes `path` absolute against `base` (see the rules in object_tree.cpp). Writes the result
// without a trailing "/". Reports 100242 (fatal) for a space unless spaces are allowed.
PathStatus normalise_path(std::string_view path, std::string_view base, bool allow_spaces,
                          std::string& out);

// Finds a node by absolute path. A missing folder on the way reports 100230 (fatal) naming it.
TreeNode* find_node(TreeNode& root, std::string_view path, NodeKind kind);

// Creates a node under its existing parent folder, placed after the siblings whose key is not
// greater. Reports 100230 for a missing folder; returns nullptr then.
TreeNode* create_node(TreeNode& root, std::string_view path, std::int64_t order_key,
                      bool is_folder);

// Inserts an unlinked node among the children of `parent` by its order key.
void insert_child(TreeNode& parent, TreeNode& node);

void reorder_node(TreeNode& node, std::int64_t order_key);

// The n-th child counting from 1 (lowest key first), or nullptr.
TreeNode* child_by_position(TreeNode& folder, int n);

// Removes the node from its parent and destroys it with its record and children.
void unlink_node(TreeNode& node);

// Removes the node from its parent and hands it over, for callers that must keep it alive a
// little longer (a script thread removing itself while its command runs).
std::unique_ptr<TreeNode> detach_node(TreeNode& node);

// The full path of a node, components joined by "/".
std::string node_path(const TreeNode& node);

// The four trees of the engine and their roots.
struct ObjectTrees {
    std::unique_ptr<TreeNode> layers;
    std::unique_ptr<TreeNode> threads;
    std::unique_ptr<TreeNode> sounds;
    std::unique_ptr<TreeNode> menus;
};

}  // namespace nv
