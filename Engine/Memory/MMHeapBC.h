// The abstract base of the memory manager's heaps.
#pragma once

#include <cstdint>

class MMHeapBC {
public:
    virtual ~MMHeapBC() = default;

protected:
    MMHeapBC() = default;
};
