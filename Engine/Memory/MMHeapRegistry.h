// The process-wide table that maps the owner word of a heap node to its heap.
#pragma once

#include <cstdint>

template <class NodeT>
class MMHeap;
struct MMNode;

class MMHeapRegistry {
public:
    static constexpr uint32_t kCapacity = 0x10000;

    // Gives the heap a nonzero index; 0 when the table is full. Any thread.
    static uint32_t Register(MMHeap<MMNode>* heap);
    // Frees an index (the heap is being destroyed). Any thread.
    static void Unregister(uint32_t index);
    // The heap with this index, or null. Lock-free; any thread.
    static MMHeap<MMNode>* Find(uint32_t index);
};
