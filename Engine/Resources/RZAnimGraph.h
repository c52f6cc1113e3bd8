// RZAnimGraph: the animation graph resource (type 26): keyed 16-byte records in a hash.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Resources/RZResource.h"

class RZAnimGraph : public RZResource {
public:
    static constexpr uint32_t kMaxRecords = 1u << 16;
    struct Record {
        uint32_t uiKey = 0;
        uint8_t auiRest[12] = {};
    };

    explicit RZAnimGraph(uint32_t crc) : RZResource(kRes_AnimGraph, crc) {}
    ~RZAnimGraph() override { Unload(); }

    // u32 record count, then 16 bytes per record: the body must hold exactly that.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override;

    // The first of the listed primes not below n; 509 above.
    static uint32_t BucketCountFor(uint32_t n);
    // The record with that key (the last inserted first), or null.
    const Record* Find(uint32_t key) const;
    uint32_t GetRecordCount() const { return uint32_t(mRecords.size()); }
    uint32_t GetBucketCount() const { return uint32_t(mBuckets.size()); }

private:
    std::vector<Record> mRecords;
    std::vector<int32_t> mNext;     // per record: next record in its bucket, -1 end
    std::vector<int32_t> mBuckets;  // first record of each bucket, -1 empty
};
