// An entry of a BUMTHash: list links, key and value, allocated from a pool per entry type.
#pragma once

#include "BaseUtils/Containers/BUPool.h"

// Links of a bucket's circular list; a bucket's sentinel is a bare link.
struct BUMTHashLink {
    BUMTHashLink* mpPrev;
    BUMTHashLink* mpNext;
};

template <class K, class V, unsigned N>
class BUMTHashEntry : public BUMTHashLink {
public:
    K mKey;
    V mValue;

    // Entries of one type share one pool that grows by N entries per chunk (slot alignment 4,
    // raised to the pointer alignment of the host).
    static inline BUPool<BUMTHashEntry, 4> sPool{N};
    static void* operator new(size_t size) { return sPool.New(size); }
    static void operator delete(void* p) { sPool.Delete(p); }
};
