/*
 * Exercises the named object tree. Each folder node keeps a doubly linked child list sorted by a
 * signed 64-bit key, with its child count and last child kept in step. normalise_path turns a
 * relative, dotted or colon-rooted path into a clean one and says whether it names a leaf or a
 * folder. find_node and create_node walk such paths one component at a time. Error texts are put
 * in the table so that failed lookups can be checked in last_message and quit_request.
 */
#include "engine/object_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_engine.h"

namespace nv {
namespace {

// Walks the next links from first_child, so the result shows the list's real order rather than
// child_count.
std::vector<std::string> child_names(TreeNode& folder) {
    std::vector<std::string> names;
    for (TreeNode* c = folder.first_child; c != nullptr; c = c->next) names.push_back(c->name);
    return names;
}

class ObjectTreeTest : public ::testing::Test {
protected:
    ObjectTreeTest() {
        engine.engine().errors.shown = true;  // reports stay off the terminal
        // Gives the two error numbers readable texts that include the path, so the tests can
        // search last_message for the failing component.
        engine.engine().errors.table = {{100230, "no folder [%s]"}, {100242, "space in [%s]"}};
        root.is_folder = true;
    }
    test::TestEngine engine;
    TreeNode root;
};

TEST_F(ObjectTreeTest, EqualKeysKeepInsertionOrderAndNegativeKeysComeFirst) {
    const std::pair<const char*, std::int64_t> inserts[] = {
        {"five-a", 5}, {"three", 3}, {"five-b", 5}, {"one", 1}, {"minus", -7}, {"zero", 0}};
    for (auto [name, key] : inserts) ASSERT_NE(create_node(root, name, key, false), nullptr);
    // Children are ordered by key, with -7 first. The two key-5 nodes stay in the order they were
    // inserted.
    EXPECT_EQ(child_names(root),
              (std::vector<std::string>{"minus", "zero", "one", "three", "five-a", "five-b"}));
    EXPECT_EQ(root.child_count, 6);
    EXPECT_EQ(root.last_child->name, "five-b");
    // Positions count from 1. Both 0 and one past the last child give null.
    EXPECT_EQ(child_by_position(root, 1)->name, "minus");
    EXPECT_EQ(child_by_position(root, 6)->name, "five-b");
    EXPECT_EQ(child_by_position(root, 7), nullptr);
    EXPECT_EQ(child_by_position(root, 0), nullptr);
}

TEST_F(ObjectTreeTest, ReorderMovesBehindEqualKeysAndUnlinkKeepsTheListWhole) {
    TreeNode* a = create_node(root, "a", 1, false);
    create_node(root, "b", 2, false);
    create_node(root, "c", 2, false);
    // Moving a to key 2 places it after b and c, which already hold that key. A moved node is
    // treated as the newest of its key.
    reorder_node(*a, 2);
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"b", "c", "a"}));
    unlink_node(*find_node(root, "c", NodeKind::any));
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(root.child_count, 2);
    // The prev link of the new last child must also be repaired once c is unlinked.
    EXPECT_EQ(root.last_child->prev->name, "b");
}

TEST_F(ObjectTreeTest, NameHashIsAdlerFromZeroWithTheFolderBit) {
    // a = sum of bytes, b = sum of running a, both from 0: "ab" gives a = 195, b = 97 + 195.
    EXPECT_EQ(node_name_hash("ab", false), (292u << 16) | 195u);
    EXPECT_EQ(node_name_hash("ab", true), 0x80000000u | (292u << 16) | 195u);
    // Both sums start from zero, so the empty name hashes to 0.
    EXPECT_EQ(node_name_hash("", false), 0u);
}

TEST_F(ObjectTreeTest, NormalisationTable) {
    struct Case {
        std::string path;
        std::string base;
        PathStatus status;
        std::string result;
    };
    // A leading ":" drops the base, while a leading "/" still stays under it. ".." removes one
    // base level, as with W0/menu and ../up giving W0/up. A trailing "/" marks a folder and is
    // removed from the result.
    const Case cases[] = {
        {"title", "W0", PathStatus::leaf, "W0/title"},
        {"title", "", PathStatus::leaf, "title"},
        {"a/./b", "W0", PathStatus::leaf, "W0/a/b"},
        {"a/b/../c", "", PathStatus::leaf, "a/c"},
        {"x/", "", PathStatus::folder, "x"},
        {"x/", "W0", PathStatus::folder, "W0/x"},
        {":bg/title", "W0/menu", PathStatus::leaf, "bg/title"},
        {":/bg/", "W0/menu", PathStatus::folder, "bg"},
        {"/abs", "W0", PathStatus::leaf, "W0/abs"},
        {"../up", "W0/menu", PathStatus::leaf, "W0/up"},
        {"a/..", "", PathStatus::leaf, "a/.."},  // ".." only counts before a "/"
        // A Shift-JIS character whose trail byte is "/" (0x2F is not a valid trail byte, but a
        // lead byte always takes the next byte with it).
        {std::string("\x83\x2F") + "x/y", "", PathStatus::leaf, std::string("\x83\x2F") + "x/y"},
        {std::string("p/\x83\x2F/"), "", PathStatus::folder, std::string("p/\x83\x2F")},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(normalise_path(c.path, c.base, false, out), c.status) << c.path;
        EXPECT_EQ(out, c.result) << c.path;
    }
}

TEST_F(ObjectTreeTest, TrailByteSlashIsOneComponentInLookup) {
    const std::string name = std::string("\x83\x2F") + "x";
    // The 0x2F inside the two-byte character is not treated as a separator, so exactly one child
    // is made.
    ASSERT_NE(create_node(root, name, 0, false), nullptr);
    EXPECT_EQ(root.child_count, 1);
    EXPECT_NE(find_node(root, name, NodeKind::leaf), nullptr);
}

TEST_F(ObjectTreeTest, SpacesAreRefusedUnlessAllowed) {
    std::string out;
    // A refused space reports the whole path and sets the quit request. Passing true for the flag
    // lets the same path through unchanged.
    EXPECT_EQ(normalise_path("a b/c", "", false, out), PathStatus::error);
    EXPECT_NE(engine.engine().errors.last_message.find("a b/c"), std::string::npos);
    EXPECT_TRUE(engine.engine().quit_request);
    EXPECT_EQ(normalise_path("a b/c", "", true, out), PathStatus::leaf);
    EXPECT_EQ(out, "a b/c");
}

TEST_F(ObjectTreeTest, LookupByKindAndMissingMiddleFolderNamesIt) {
    create_node(root, "W0", 1, true);
    create_node(root, "W0/bg", 1, true);
    create_node(root, "W0/bg/title", 1, false);
    create_node(root, "W0/bg/same", 1, false);
    create_node(root, "W0/bg/same", 2, true);
    // A leaf and a folder may share one name. The kind argument picks between them.
    EXPECT_FALSE(find_node(root, "W0/bg/same", NodeKind::leaf)->is_folder);
    EXPECT_TRUE(find_node(root, "W0/bg/same", NodeKind::folder)->is_folder);
    EXPECT_EQ(find_node(root, "W0/bg/title", NodeKind::folder), nullptr);
    EXPECT_FALSE(engine.engine().quit_request) << "a missing last component is not an error";

    // A missing folder in the middle of the path is reported by name and sets the quit request,
    // unlike a missing final component.
    EXPECT_EQ(find_node(root, "W0/nothere/title", NodeKind::any), nullptr);
    EXPECT_TRUE(engine.engine().quit_request);
    EXPECT_NE(engine.engine().errors.last_message.find("nothere"), std::string::npos);

    // The flag is cleared so the next check proves create_node sets it on its own.
    engine.engine().quit_request = false;
    EXPECT_EQ(create_node(root, "W0/missing/x", 0, false), nullptr);
    EXPECT_TRUE(engine.engine().quit_request);
    EXPECT_NE(engine.engine().errors.last_message.find("missing"), std::string::npos);
    // node_path rebuilds the full path by climbing from the node to the root.
    EXPECT_EQ(node_path(*find_node(root, "W0/bg/title", NodeKind::any)), "W0/bg/title");
}

}  // namespace
}  // namespace nv
