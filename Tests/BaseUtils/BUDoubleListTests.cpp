// Intrusive doubly linked lists.
#include <gtest/gtest.h>

#include "BaseUtils/Containers/BUDoubleList.h"

namespace {
struct Node {
    Node* mpNext = nullptr;
    Node* mpPrev = nullptr;
    int v;
};
}  // namespace

TEST(BUDoubleList, AppendAndUnlinkKeepLinksAndCount) {
    Node n[4];
    BUDoubleList<Node> list;
    for (Node& e : n) list.Append(&e);
    EXPECT_EQ(list.GetCount(), 4u);
    struct Case {
        const char* name;
        int index;
        Node* first;
        Node* last;
    };
    const Case cases[] = {
        {"middle", 1, &n[0], &n[3]},
        {"first", 0, &n[2], &n[3]},
        {"last", 3, &n[2], &n[2]},
        {"only", 2, nullptr, nullptr},
    };
    // All cases run on one list, so each starts from what the last one left. Taking out 1 leaves
    // 0, 2, 3; taking out 0 makes 2 the first; taking out 3 leaves 2 as both ends; taking out 2
    // empties the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.Remove(&n[c.index]);
        EXPECT_EQ(list.GetFirst(), c.first);
        EXPECT_EQ(list.GetLast(), c.last);
        EXPECT_TRUE(list.Validate());
    }
    EXPECT_EQ(list.GetCount(), 0u);
}
