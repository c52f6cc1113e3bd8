// A node of a bounding-volume tree: a leaf holds one object's box, an internal node the
// union of (at least) its two children's boxes.
#pragma once

#include <cstddef>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Math/BUAABB.h"

template <class T>
class BUDbvtNode {
public:
    // Nodes live in BUDbvtNodePool; null when it is not started or cannot grow (noexcept: the
    // caller tests for null, and no constructor runs on it).
    static void* operator new(size_t size) noexcept { return BUDbvtNodePool::New(size); }
    static void operator delete(void* p) { BUDbvtNodePool::Delete(p); }

    bool IsLeaf() const { return mpChildren[1] == nullptr; }

    BUDbvtNode* mpParent;        // null for the root
    BUDbvtNode* mpChildren[2];   // both null in a leaf
    BUAABB mBox;
    T* mpUserObject;             // the object of a leaf; null in internal nodes
};

static_assert(sizeof(BUDbvtNode<int>) <= sizeof(BUDbvtNodePool), "node pool slots too small");
