// The one pool that every node of every bounding-volume tree comes from.
#pragma once

#include <cstddef>

#include "BaseUtils/Containers/BUPool.h"

class BUDbvtNodePool {
public:
    // Makes the first chunk (64 nodes) and sets a growth of 16 nodes. Run once by the engine
    // manager's Init, before any tree takes a node; later calls do nothing. Main thread. The
    // chunks follow the calling thread's current heap (no heap is pushed).
    static void StaticInit();

    // A slot for one node, or null when the pool cannot grow (or before StaticInit). Any thread.
    static void* New(size_t size) { return sPool.New(size); }
    // Returns a node's slot (null ignored). Any thread.
    static void Delete(void* p) { sPool.Delete(p); }

    static BUPool<BUDbvtNodePool, 16u, false> sPool;

    // The layout of a node (parent, two children, box, user object) sizes the slots; nothing
    // reads these fields.
    struct NodeLayout {
        void* apLinks[3];
        float afBox[6];
        void* pUser;
    };
    NodeLayout mLayout;
};
