// Animation graph resources: records hashed by key.
#include "Engine/Resources/RZAnimGraph.h"

#include <cstring>

#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZAnimRead.h"
#include "Engine/Resources/RZLE.h"
#include "Platform/Os/Log.h"

// Keeps 16-byte records in a chained hash and finds them by key. Load checks the body, sizes
// mBuckets through BucketCountFor and threads the records together by index through mNext; Find
// takes the key modulo the same bucket count and follows that chain. Load fills the three vectors
// together and Unload empties them together, since the indices in one refer to the others. For 8
// records the bucket count is 11; for 600 it is 509, and chains grow longer.
uint32_t RZAnimGraph::BucketCountFor(uint32_t n) {
    static const uint32_t kPrimes[] = {7,   11,  13,  17,  19,  23,  31,  47,  67,  97,  127, 151,
                                       181, 211, 241, 281, 317, 359, 389, 419, 449, 479, 509};
    for (uint32_t p : kPrimes) {
        if (p >= n) return p;
    }
    return 509;
}

bool RZAnimGraph::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    std::vector<uint8_t> b;
    LDChunk whole = chunk;
    if (chunk.IsClosed() || !RZAnimReadPayload(whole, stream, b) || b.size() < 4) {
        VK_LOG("anim", "animation graph %08X refused: no record count", GetCRC());
        return false;
    }
    const uint32_t n = RZReadLE32(b.data());
    if (n > kMaxRecords || b.size() != 4 + size_t(n) * 16) {
        VK_LOG("anim", "animation graph %08X refused: %u records in %zu bytes", GetCRC(), n, b.size());
        return false;
    }
    mRecords.resize(n);
    mNext.assign(n, -1);
    mBuckets.assign(BucketCountFor(n), -1);
    for (uint32_t i = 0; i < n; ++i) {
        mRecords[i].uiKey = RZReadLE32(b.data() + 4 + 16 * i);
        std::memcpy(mRecords[i].auiRest, b.data() + 8 + 16 * i, 12);
        const uint32_t bucket = mRecords[i].uiKey % uint32_t(mBuckets.size());
        // The new record goes in front of its chain. With 7 buckets, keys 3 and 10 share bucket 3:
        // record 1 becomes the head and mNext[1] is 0.
        mNext[i] = mBuckets[bucket];
        mBuckets[bucket] = int32_t(i);
    }
    VK_LOG("anim", "animation graph %08X loaded: %u records in %zu buckets", GetCRC(), n, mBuckets.size());
    return true;
}

void RZAnimGraph::Unload() {
    mRecords.clear();
    mNext.clear();
    mBuckets.clear();
}

const RZAnimGraph::Record* RZAnimGraph::Find(uint32_t key) const {
    // Without a loaded graph the modulo below would divide by zero.
    if (mBuckets.empty()) return nullptr;
    for (int32_t i = mBuckets[key % mBuckets.size()]; i >= 0; i = mNext[size_t(i)]) {
        if (mRecords[size_t(i)].uiKey == key) return &mRecords[size_t(i)];
    }
    return nullptr;
}
