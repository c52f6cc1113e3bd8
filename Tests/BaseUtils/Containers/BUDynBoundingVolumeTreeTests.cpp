// The dynamic bounding-volume tree: insertion and removal shapes, query rules, a degenerate
// deep tree, and a randomized comparison with a brute-force scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "BaseUtils/Containers/BUDynBoundingVolumeTree.h"

namespace {

// Drives the tree as the owner of pooled nodes: a test keeps Item objects, Insert stores the
// returned leaf in the item, and Remove takes that pointer back. Queries go through Collide, which
// hands the leaves it reaches to a Recorder, and the gathered ids are compared with expected ones.
// A leaf points back at its Item, so an item must stay at the same address while it is in the
// tree. The fixture compares the pool's use count before and after, so a test has to give back its
// nodes before TearDown runs.
struct Item {
    int id;
    BUAABB box;
    BUDbvtNode<Item>* leaf = nullptr;
};

using Tree = BUDynBoundingVolumeTree<Item>;

// Records the ids of the leaves it is shown; stops after `limit` of them.
class Recorder : public BUDynCollideCallback<Item> {
public:
    // The default limit is too large to be reached, so such a query runs to its end.
    explicit Recorder(size_t limit = SIZE_MAX) : mLimit(limit) {}
    // Returning 1 continues the query and 0 ends it. The count is tested after the push: with a
    // limit of 3 the third leaf is still recorded, then 3 < 3 fails and the query stops.
    int Process(const BUDbvtNode<Item>* leaf) override {
        ids.push_back(leaf->mpUserObject->id);
        return ids.size() < mLimit ? 1 : 0;
    }
    std::vector<int> ids;

private:
    size_t mLimit;
};

BUAABB Box(float x, float y, float z, float half = 0.5f) {
    return BUAABB(BUVector3(x - half, y - half, z - half), BUVector3(x + half, y + half, z + half));
}

class BUDynBoundingVolumeTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        BUDbvtNodePool::StaticInit();
        // The pool is static and shared by the tests, so the count is compared with this baseline
        // and not with zero.
        mNodesBefore = BUDbvtNodePool::sPool.GetObjectsInUse();
    }
    void TearDown() override {
        EXPECT_EQ(BUDbvtNodePool::sPool.GetObjectsInUse(), mNodesBefore);
        EXPECT_TRUE(BUDbvtNodePool::sPool.Validate());
    }
    // The ASSERT_ macros return from the enclosing function, which therefore has to be void.
    void Insert(Tree& tree, Item& item) {
        item.leaf = tree.Insert(&item, item.box);
        ASSERT_NE(item.leaf, nullptr);
    }
    unsigned mNodesBefore = 0;
};

TEST_F(BUDynBoundingVolumeTreeTest, InsertShapes) {
    Tree tree;
    // In x, a spans -0.5 to 0.5, b 1.5 to 2.5 and c 0.5 to 1.5, so c touches both of the others.
    Item a{1, Box(0, 0, 0)}, b{2, Box(2, 0, 0)}, c{3, Box(1, 0, 0)};
    Insert(tree, a);
    EXPECT_EQ(tree.GetRoot(), a.leaf);
    EXPECT_EQ(a.leaf->mpParent, nullptr);

    Insert(tree, b);
    BUDbvtNode<Item>* root = tree.GetRoot();
    ASSERT_FALSE(root->IsLeaf());
    // The leaf that was there becomes child 0 and the new one child 1, under an inner node that
    // carries no user object.
    EXPECT_EQ(root->mpChildren[0], a.leaf);
    EXPECT_EQ(root->mpChildren[1], b.leaf);
    EXPECT_EQ(root->mpUserObject, nullptr);
    EXPECT_EQ(root->mBox.min, BUVector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(root->mBox.max, BUVector3(2.5f, 0.5f, 0.5f));

    // c is as near to a as to b: it goes down child 1 and pairs with b.
    Insert(tree, c);
    // The old root node stays; a new inner node takes the place of b and holds b and c.
    EXPECT_EQ(tree.GetRoot(), root);
    EXPECT_EQ(root->mpChildren[0], a.leaf);
    BUDbvtNode<Item>* p = root->mpChildren[1];
    EXPECT_EQ(p->mpChildren[0], b.leaf);
    EXPECT_EQ(p->mpChildren[1], c.leaf);
    EXPECT_EQ(p->mpParent, root);
    EXPECT_TRUE(tree.Validate());

    // Depth first, child 1 before child 0.
    Recorder all;
    tree.Collide(Box(1, 0, 0, 10), all);
    EXPECT_EQ(all.ids, (std::vector<int>{3, 2, 1}));

    // This also clears the tree's root. The leaf pointers kept in a, b and c dangle afterwards and
    // must not be used.
    Tree::RecursiveDeleteNode(&tree, tree.GetRoot());
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

TEST_F(BUDynBoundingVolumeTreeTest, InsertRefitsAncestors) {
    Tree tree;
    Item a{1, Box(0, 0, 0)}, b{2, Box(10, 0, 0)}, c{3, Box(12, 5, 0)};
    Insert(tree, a);
    Insert(tree, b);
    Insert(tree, c);  // pairs with b under the root; the root must grow to reach y = 5.5
    EXPECT_EQ(tree.GetRoot()->mBox.max, BUVector3(12.5f, 5.5f, 0.5f));
    EXPECT_TRUE(tree.Validate());
    tree.Remove(a.leaf);
    tree.Remove(b.leaf);
    tree.Remove(c.leaf);
}

TEST_F(BUDynBoundingVolumeTreeTest, RemoveShapes) {
    Tree tree;
    Item a{1, Box(0, 0, 0)}, b{2, Box(2, 0, 0)}, c{3, Box(20, 0, 0)};
    Insert(tree, a);
    Insert(tree, b);
    tree.Remove(a.leaf);
    // Remove takes the pointer by reference and nulls it. The inner node goes too, and the sibling
    // b moves up to be a root without a parent.
    EXPECT_EQ(a.leaf, nullptr);
    EXPECT_EQ(tree.GetRoot(), b.leaf);
    EXPECT_EQ(b.leaf->mpParent, nullptr);

    Insert(tree, a);
    Insert(tree, c);  // root(?, ?) with c far away
    unsigned leaves = 0;
    ASSERT_TRUE(tree.Validate(&leaves));
    EXPECT_EQ(leaves, 3u);
    // Removing the far leaf shrinks every ancestor box back to its children.
    tree.Remove(c.leaf);
    // With c in the tree the box reached x = 20.5; now it ends at the right face of b, 2 + 0.5.
    EXPECT_EQ(tree.GetRoot()->mBox.max.x, 2.5f);
    ASSERT_TRUE(tree.Validate(&leaves));
    EXPECT_EQ(leaves, 2u);
    tree.Remove(a.leaf);
    tree.Remove(b.leaf);
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

TEST_F(BUDynBoundingVolumeTreeTest, QueryRules) {
    Tree tree;
    std::vector<Item> items;
    // Item i spans 3i - 0.5 to 3i + 0.5 in x. The vector is filled before the first insertion
    // because a later push_back could move items the tree points to.
    for (int i = 0; i < 8; ++i) items.push_back(Item{i, Box(float(i) * 3, 0, 0)});
    for (Item& it : items) Insert(tree, it);
    struct Case {
        const char* name;
        BUAABB query;
        size_t limit;
        std::vector<int> expected;  // sorted ids (only the count is checked with a limit)
    };
    // Box limits are inclusive. The first query starts at x = 6.5, exactly where item 2 ends; the
    // second meets item 1 at the single point (3.5, 0.5, -0.5). The third fits in the gap between
    // 0.5 and 2.5.
    const Case cases[] = {
        {"touching a face reports the leaf", BUAABB(BUVector3(6.5f, 0, 0), BUVector3(7, 1, 1)), SIZE_MAX, {2}},
        {"touching only an edge", BUAABB(BUVector3(3.5f, 0.5f, -2), BUVector3(4, 2, -0.5f)), SIZE_MAX, {1}},
        {"between two leaves", BUAABB(BUVector3(0.6f, -1, -1), BUVector3(2.4f, 1, 1)), SIZE_MAX, {}},
        {"covering three", BUAABB(BUVector3(2, -1, -1), BUVector3(9, 1, 1)), SIZE_MAX, {1, 2, 3}},
        {"above everything", BUAABB(BUVector3(-10, 0.6f, -10), BUVector3(30, 5, 10)), SIZE_MAX, {}},
        {"stop at the first leaf", BUAABB(BUVector3(-10, -10, -10), BUVector3(30, 10, 10)), 1, {0}},
        {"stop at the third leaf", BUAABB(BUVector3(-10, -10, -10), BUVector3(30, 10, 10)), 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r(c.limit);
        tree.Collide(c.query, r);
        // Which leaf comes first depends on the tree's shape, so a limited query is checked by
        // count alone.
        if (c.limit != SIZE_MAX) {
            EXPECT_EQ(r.ids.size(), c.limit);
            continue;
        }
        std::sort(r.ids.begin(), r.ids.end());
        EXPECT_EQ(r.ids, c.expected);
    }
    // The vector is declared after the tree and dies first, so the leaves are removed while their
    // items still exist.
    for (Item& it : items) tree.Remove(it.leaf);
}

TEST_F(BUDynBoundingVolumeTreeTest, DegenerateDeepTreeLosesNoHit) {
    // Boxes inserted in order along a line chain into a tree about as deep as it is wide.
    Tree tree;
    std::vector<Item> items;
    const int n = 600;
    items.reserve(n);
    for (int i = 0; i < n; ++i) items.push_back(Item{i, Box(float(i), 0, 0, 0.25f)});
    for (Item& it : items) Insert(tree, it);
    int depth = 0;
    // Counts the parent links from the last inserted leaf up to the root. The assertion stops the
    // test if the tree is not deep enough for the rest to mean anything.
    for (BUDbvtNode<Item>* node = items.back().leaf; node->mpParent; node = node->mpParent) ++depth;
    ASSERT_GT(depth, 200);
    EXPECT_TRUE(tree.Validate());

    Recorder r;
    tree.Collide(BUAABB(BUVector3(-1, -1, -1), BUVector3(float(n), 1, 1)), r);
    std::sort(r.ids.begin(), r.ids.end());
    ASSERT_EQ(r.ids.size(), size_t(n));
    // With the size already checked, sorted ids equal to their indices show that no leaf was
    // missed or reported twice.
    for (int i = 0; i < n; ++i) EXPECT_EQ(r.ids[i], i);

    // Freeing the whole deep tree works without deep recursion.
    Tree::RecursiveDeleteNode(&tree, tree.GetRoot());
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

TEST_F(BUDynBoundingVolumeTreeTest, RandomizedAgainstBruteForce) {
    // A fixed seed makes a failure repeatable with the same C library.
    std::srand(12345);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / float(RAND_MAX); };
    // The half sizes are never negative, so min <= max holds on every axis.
    auto randomBox = [&](float world, float maxHalf) {
        const BUVector3 c(rnd(-world, world), rnd(-world, world), rnd(-world, world));
        const BUVector3 h(rnd(0, maxHalf), rnd(0, maxHalf), rnd(0, maxHalf));
        return BUAABB(c - h, c + h);
    };
    Tree tree;
    const int kItems = 3000;
    // Sized once and never resized, since the tree keeps the addresses of its elements.
    std::vector<Item> items(kItems);
    // Ids of the items now in the tree; an id is listed here exactly while its leaf pointer is not
    // null.
    std::vector<int> live;
    for (int i = 0; i < kItems; ++i) items[i].id = i;
    int queries = 0;
    for (int step = 0; step < 12000; ++step) {
        const int action = std::rand() % 10;
        // Actions 0 to 4 insert, 5 to 7 remove and 8 to 9 query. An empty tree forces an
        // insertion, which also keeps the modulo by live.size() below from dividing by zero. A
        // full tree falls through to removal.
        if (action < 5 || live.empty()) {
            // Insert a free item (or remove when all are in).
            if (int(live.size()) < kItems) {
                int id;
                // Ends because at least one item is free here and Remove nulls the leaf of each
                // item it takes out.
                do id = std::rand() % kItems; while (items[id].leaf);
                items[id].box = randomBox(100, std::rand() % 4 == 0 ? 30.0f : 3.0f);
                Insert(tree, items[id]);
                live.push_back(id);
                continue;
            }
        }
        if (action < 8) {
            const size_t k = size_t(std::rand()) % live.size();
            tree.Remove(items[live[k]].leaf);
            // Fills the gap with the last id; the order of the list does not matter.
            live[k] = live.back();
            live.pop_back();
            continue;
        }
        const BUAABB q = randomBox(110, 25);
        Recorder r;
        tree.Collide(q, r);
        std::vector<int> expected;
        for (int id : live) {
            const BUAABB& b = items[id].box;
            // Strict comparisons make touching boxes overlap, the same rule as in QueryRules.
            const bool overlap = !(b.min.x > q.max.x || b.max.x < q.min.x || b.min.y > q.max.y || b.max.y < q.min.y ||
                                   b.min.z > q.max.z || b.max.z < q.min.z);
            if (overlap) expected.push_back(id);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(r.ids.begin(), r.ids.end());
        ASSERT_EQ(r.ids, expected) << "query " << queries;
        ++queries;
        if (queries % 50 == 0) {
            unsigned leaves = 0;
            ASSERT_TRUE(tree.Validate(&leaves));
            ASSERT_EQ(leaves, live.size());
        }
    }
    // About a fifth of the 12000 steps are queries, so a count this low would mean the comparison
    // hardly ran.
    EXPECT_GT(queries, 1000);
    for (int id : live) tree.Remove(items[id].leaf);
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

TEST_F(BUDynBoundingVolumeTreeTest, DestructorFreesTheNodes) {
    std::vector<Item> items;
    for (int i = 0; i < 100; ++i) items.push_back(Item{i, Box(float(i % 10), float(i / 10), 0)});
    {
        Tree tree;
        for (Item& it : items) Insert(tree, it);
        // A binary tree with 100 leaves has 99 inner nodes, 199 in all. Leaving this block
        // destroys the tree before TearDown counts again.
        EXPECT_EQ(BUDbvtNodePool::sPool.GetObjectsInUse(), mNodesBefore + 199);
    }
}

}  // namespace
