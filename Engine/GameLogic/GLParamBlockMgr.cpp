// Parameter-block loading, sharing by identifier, copies and releases.
#include "Engine/GameLogic/GLParamBlockMgr.h"

#include <new>

#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZParamBlock.h"
#include "Platform/Os/Log.h"

using Lock = BUScopedLock<BUCriticalSection>;

// Keeps shared blocks in a chained hash table keyed by identifier and hands out counted references
// to them. Load finds a block in its bucket or links a new one, then reads the blob; Copy and
// Create make private blocks outside the table. References gained this way go back through
// Release. One lock guards the chains and the shared count, and the last release of a shared block
// happens under it, so a lookup cannot pick up a block that is about to be deleted.
alignas(16) unsigned char guiParamBlockMgrBuf[sizeof(GLParamBlockMgr)];
GLParamBlockMgr* gpParamBlockMgrPtr = nullptr;

namespace {

// Blobs this short carry no data.
constexpr uint32_t kMinBlobWithData = 13;

}  // namespace

GLParamBlockMgr::GLParamBlockMgr()
    : mapBuckets(new (std::nothrow) GLParamBlock*[kBucketCount]()), muiBucketCount(kBucketCount), muiSharedCount(0) {
    // A count of 0 stands for a missing table: Load then makes private blocks, FindShared returns
    // null, and no identifier is taken modulo 0.
    if (mapBuckets == nullptr) muiBucketCount = 0;
    GLParamBlock::StaticInit();
    RZParamBlock::StaticInit();
    VK_LOG("engine", "construct GLParamBlockMgr");
}

GLParamBlockMgr::~GLParamBlockMgr() {
    VK_LOG("engine", "destroy GLParamBlockMgr");
    delete[] mapBuckets;
    mapBuckets = nullptr;
}

bool GLParamBlockMgr::Load(LDChunk& chunk, BUStream& stream, bool, bool unshared, GLParamBlock*& out) {
    if (chunk.GetType() != kChunkParamBlock && chunk.GetType() != kChunkParamBlockOld) return false;
    if (chunk.GetSize() < sizeof(uint32_t)) {
        VK_LOG("logic", "parameter block chunk of %u bytes has no identifier", chunk.GetSize());
        return false;
    }
    // The identifier comes first and the blob fills the rest: a chunk of 40 bytes holds a blob of
    // 36.
    const uint32_t blobLength = chunk.GetSize() - sizeof(uint32_t);
    uint32_t id = stream.Read32();
    if (stream.Fail()) {
        VK_LOG("logic", "parameter block: identifier unreadable");
        return false;
    }
    if (unshared) id = GLParamBlock::kUnshared;

    GLParamBlock* block = nullptr;
    bool found = false;
    if (id != GLParamBlock::kUnshared && muiBucketCount != 0) {
        // Search and insertion share one lock, so two threads loading the same identifier cannot
        // both link a block for it.
        Lock lock(mLock);
        // A reference into the bucket array, so that assigning head below links the new block.
        // Identifier 1000 falls in bucket 1000 % 509 = 491.
        GLParamBlock*& head = mapBuckets[id % muiBucketCount];
        for (GLParamBlock* it = head; it != nullptr; it = it->mpNext) {
            if (it->muiId == id) {
                // Counted while the lock is held; otherwise a Release on another thread could
                // delete the block between finding and counting it.
                it->AddRef();
                block = it;
                found = true;
                break;
            }
        }
        if (!found) {
            block = new GLParamBlock;
            if (block != nullptr) {
                block->muiId = id;
                block->AddRef();
                block->mpNext = head;
                head = block;
                ++muiSharedCount;
            }
        }
    } else {
        // The block keeps the constructor's kUnshared identifier, even when the chunk named one
        // but there is no table, so Release never looks for it in a bucket.
        block = new GLParamBlock;
        if (block != nullptr) block->AddRef();
    }
    if (block == nullptr) {
        VK_LOG("logic", "parameter block %08X: no block left in the pool", id);
        return false;
    }
    // A chunk of 16 bytes leaves a blob of 12, which is not read; 17 bytes leave 13, which is. A
    // block found in the table keeps the blob it has, whatever this chunk holds.
    if (blobLength < kMinBlobWithData || found) {
        if (found) chunk.Skip(stream);
        out = block;
        return true;
    }

    auto* blob = new (std::nothrow) uint8_t[blobLength];
    bool ok = blob != nullptr && stream.Read(blob, blobLength) == blobLength && !stream.Fail();
    uint32_t size = 0;
    if (ok) {
        // Assembled with the lowest byte first: bytes 20 01 00 00 in hex give 0x120, or 288. At
        // least 13 bytes were read, so all four exist.
        size = uint32_t(blob[0]) | uint32_t(blob[1]) << 8 | uint32_t(blob[2]) << 16 | uint32_t(blob[3]) << 24;
        // The size word may be smaller than the blob; GetSize then reports the word, not the
        // allocated length.
        ok = size >= sizeof(uint32_t) && size <= blobLength;
    }
    if (!ok) {
        VK_LOG("logic", "parameter block %08X: blob of %u bytes unreadable or size word %u invalid, refused", id,
               blobLength, size);
        delete[] blob;
        // Gives back the reference taken above, which also unlinks a shared block unless another
        // holder has gained a reference meanwhile.
        Release(block);
        return false;
    }
    block->mpData = blob;
    out = block;
    return true;
}

GLParamBlock* GLParamBlockMgr::Copy(GLParamBlock* block, bool deep) {
    if (block == nullptr) return nullptr;
    if (!deep) {
        block->AddRef();
        return block;
    }
    GLParamBlock* copy = nullptr;
    Create(block->GetData(), copy);
    return copy;
}

void GLParamBlockMgr::Create(const void* data, GLParamBlock*& out) {
    out = nullptr;
    GLParamBlock* block = new GLParamBlock;
    if (block == nullptr) {
        VK_LOG("logic", "parameter block: no block left in the pool");
        return;
    }
    block->AddRef();
    // A failed copy, or a size word of 0, still hands out a counted block, so the caller must
    // expect null data as well as a null block.
    if (data != nullptr && !block->SetParamBlock(data)) {
        VK_LOG("logic", "parameter block: copy of the data failed, block without data");
    }
    out = block;
}

void GLParamBlockMgr::Release(GLParamBlock* block) {
    if (block == nullptr) return;
    if (block->muiId == GLParamBlock::kUnshared) {
        // ReleaseRef returns the count before the release, so 1 means this was the last reference.
        // Private blocks are in no bucket and need no lock.
        if (block->ReleaseRef() == 1) delete block;
        return;
    }
    Lock lock(mLock);
    if (block->ReleaseRef() != 1) return;
    // Walks the links rather than the blocks, so the bucket head and a link inside the chain are
    // rewritten the same way.
    GLParamBlock** link = &mapBuckets[block->muiId % muiBucketCount];
    while (*link != nullptr && *link != block) link = &(*link)->mpNext;
    if (*link == block) {
        *link = block->mpNext;
        --muiSharedCount;
    }
    delete block;
}

ParamDescName* GLParamBlockMgr::GetParamDescName(uint32_t) { return nullptr; }

void GLParamBlockMgr::LoadNameTable(LDChunk& chunk, BUStream& stream) { chunk.Skip(stream); }

GLParamBlock* GLParamBlockMgr::FindShared(uint32_t id) const {
    if (muiBucketCount == 0) return nullptr;
    Lock lock(mLock);
    for (GLParamBlock* it = mapBuckets[id % muiBucketCount]; it != nullptr; it = it->mpNext) {
        // The pointer stays valid only while some holder keeps its reference, since the lock ends
        // here.
        if (it->muiId == id) return it;
    }
    return nullptr;
}

bool GLParamBlockMgr::Validate() const {
    Lock lock(mLock);
    uint32_t count = 0;
    for (uint32_t b = 0; b < muiBucketCount; ++b) {
        for (GLParamBlock* it = mapBuckets[b]; it != nullptr; it = it->mpNext) {
            if (it->muiId == GLParamBlock::kUnshared || it->muiId % muiBucketCount != b) return false;
            if (it->GetRefCount() == 0) return false;
            // Checked at each step so that a chain looping back on itself ends the walk: with a
            // shared count of 3, the fourth block visited returns false.
            if (++count > muiSharedCount) return false;
        }
    }
    return count == muiSharedCount;
}
