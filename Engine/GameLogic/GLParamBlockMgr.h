// The parameter-block manager: loads blocks from chunks, shares blocks with one identifier
// through a locked hash table, copies and releases them.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"

class BUStream;
class GLParamBlock;
class LDChunk;
struct ParamDescName;

class GLParamBlockMgr {
public:
    static constexpr uint32_t kBucketCount = 509;
    static constexpr uint32_t kNameBucketCount = 109;
    // Chunk types of a parameter block.
    static constexpr uint32_t kChunkParamBlock = 5009;
    static constexpr uint32_t kChunkParamBlockOld = 3201;

    // 509 empty buckets and the name table. Main thread (engine manager).
    GLParamBlockMgr();
    // Frees the bucket array; blocks still referenced belong to their holders.
    ~GLParamBlockMgr();

    // Reads a parameter-block chunk (5009 or 3201; false and `out` untouched for others). A
    // block whose identifier is already loaded is shared (one more reference) and its blob
    // skipped; `unshared` forces a private block. A blob of 12 bytes or less gives a block
    // without data (those bytes stay for the caller's chunk handling). A blob whose size word
    // is below 4 or beyond the blob, a short read or an exhausted pool fail with a report,
    // leaving `out` untouched. Loading threads and the main thread.
    bool Load(LDChunk& chunk, BUStream& stream, bool unused, bool unshared, GLParamBlock*& out);
    // Null for null. Shallow: one more reference on the same block. Deep: a new unshared
    // block with a copy of the blob (null data without one); null when out of memory.
    GLParamBlock* Copy(GLParamBlock* block, bool deep);
    // A new unshared block with one reference holding a copy of `data` (null data for null);
    // `out` is null when out of memory.
    void Create(const void* data, GLParamBlock*& out);
    // Drops one reference; the last frees the blob and the block (and unlinks a shared one
    // from the table). Nothing for null. Any thread.
    void Release(GLParamBlock* block);

    // The name record of a parameter name CRC; null when absent (no table is loaded on this
    // system, so always null).
    ParamDescName* GetParamDescName(uint32_t crc);
    // Closes the parameter-name chunk without reading it.
    void LoadNameTable(LDChunk& chunk, BUStream& stream);

    uint32_t GetSharedCount() const { return muiSharedCount; }
    // The shared block of an identifier (no reference taken); null when none. For tests.
    GLParamBlock* FindShared(uint32_t id) const;
    // Walks every bucket and checks the identifiers, the chain links and the shared count.
    bool Validate() const;

private:
    GLParamBlock** mapBuckets;
    uint32_t muiBucketCount;
    uint32_t muiSharedCount;
    mutable BUCriticalSection mLock;
};

// Static storage of the manager and its published pointer; constructed and destroyed by the
// engine manager.
extern unsigned char guiParamBlockMgrBuf[];
extern GLParamBlockMgr* gpParamBlockMgrPtr;
