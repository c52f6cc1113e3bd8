// Pose buffers: layout, creation from the scratch stack or the heap, release.
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"

#include <cstring>
#include <new>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Memory/MMWorkBuffer.h"

// Works out the size of a pose buffer, lays its header and arrays out in one block, and takes or
// gives back the memory. Sizes come first, then a block from the handler's work buffer or the
// heap, then InitFromData, after which the caller records the storage bit. That bit decides how
// ReleaseBuffer returns the memory. Buffers taken as a group share one block and go back together
// through ReleaseBuffersFromWork.
ANBufferSizes ANBufferSizes::For(uint32_t bones, uint32_t morphs) {
    ANBufferSizes s;
    s.uiMarkBytes = bones;
    s.uiTransformBytes = bones * 40;
    s.uiMorphBytes = morphs * 4;
    s.uiTotalBytes = s.uiHeaderBytes + s.uiMarkBytes + s.uiReserveBytes + s.uiTransformBytes + s.uiMorphBytes;
    s.uiBoneCount = bones;
    s.uiMorphCount = morphs;
    return s;
}

void Buffer::GetBufferSizes(const ANAnimationHandler& handler, ANBufferSizes& out) {
    out = ANBufferSizes::For(handler.GetBoneCount(), handler.GetMorphCount());
}

ANAnimBuffer* Buffer::InitFromData(const ANBufferSizes& s, uint8_t* block) {
    auto up4 = [](uint32_t v) { return (v + 3u) & ~3u; };
    ANAnimBuffer* b = new (block) ANAnimBuffer;
    b->uiFirstBone = 0;
    b->uiBoneCount = s.uiBoneCount;
    b->uiMorphCount = s.uiMorphCount;
    b->uiFlags = 0;
    b->uiStorage = 0;
    b->fWeight = 1.0f;
    b->uiMarksAt = 40;
    // Rounding can add up to 3 bytes that uiTotalBytes does not count separately; the 16 reserve
    // bytes absorb them. With 5 bones and 2 morphs the total is 269, transforms start at 48,
    // morphs at 248, and the data ends at 256.
    b->uiTransformsAt = up4(b->uiMarksAt + s.uiMarkBytes);
    b->uiMorphsAt = up4(b->uiTransformsAt + s.uiTransformBytes);
    std::memset(block + 40, 0, b->uiMorphsAt - 40);
    ANJobsBlend::ResetUpdate(b);
    return b;
}

ANAnimBuffer* Buffer::GetBufferFromMemory(const ANBufferSizes& s, bool keep) {
    uint8_t* block = static_cast<uint8_t*>(::operator new(s.uiTotalBytes, std::align_val_t(16), std::nothrow));
    if (!block) return nullptr;
    ANAnimBuffer* b = InitFromData(s, block);
    b->uiStorage = uint16_t(ANAnimBuffer::kStore_Heap | (keep ? ANAnimBuffer::kStore_InUse : 0));
    return b;
}

ANAnimBuffer* Buffer::GetBufferFromMemory(ANAnimationHandler& handler, bool keep) {
    ANBufferSizes s;
    GetBufferSizes(handler, s);
    return GetBufferFromMemory(s, keep);
}

ANAnimBuffer* Buffer::GetBuffer(ANAnimationHandler& handler) {
    ANBufferSizes s;
    GetBufferSizes(handler, s);
    MMWorkBuffer* work = handler.GetWorkBuffer();
    // The test is strict, so a buffer that would exactly fill the work buffer goes to the heap.
    if (work && s.uiTotalBytes < work->GetSize() - work->GetTop()) {
        if (void* p = work->Get(s.uiTotalBytes)) {
            ANAnimBuffer* b = InitFromData(s, static_cast<uint8_t*>(p));
            b->uiStorage = ANAnimBuffer::kStore_Work;
            return b;
        }
    }
    return GetBufferFromMemory(s, false);
}

void Buffer::ReleaseBuffer(ANAnimationHandler& handler, ANAnimBuffer* b) {
    if (!b) return;
    if (b->uiStorage & ANAnimBuffer::kStore_Work) {
        // The size is recomputed from the header's bone and morph counts, so these must not change
        // while the buffer is in use.
        if (MMWorkBuffer* work = handler.GetWorkBuffer()) work->Free(b->TotalBytes(), b);
    } else if (b->uiStorage & ANAnimBuffer::kStore_Heap) {
        ReleaseFromMemory(b);
    }
}

void Buffer::ReleaseFromMemory(ANAnimBuffer* b) {
    if (b) ::operator delete(static_cast<void*>(b), std::align_val_t(16));
}

namespace {
// Buffers taken together start on 16-byte boundaries, as each header's words need.
uint32_t WorkStride(const ANBufferSizes& s) { return (s.uiTotalBytes + 15u) & ~15u; }
}  // namespace

bool Buffer::GetBuffersFromWork(ANAnimationHandler& handler, const ANBufferSizes& s, ANAnimBuffer** out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = nullptr;
    MMWorkBuffer* work = handler.GetWorkBuffer();
    const uint32_t stride = WorkStride(s);
    // The 64-bit product keeps a large n from wrapping before it is compared with the free space.
    const uint64_t bytes = uint64_t(stride) * n;
    if (!work || n == 0 || bytes >= work->GetSize() - work->GetTop()) return false;
    uint8_t* p = static_cast<uint8_t*>(work->Get(uint32_t(bytes)));
    if (!p) return false;
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = InitFromData(s, p + size_t(i) * stride);
        out[i]->uiStorage = ANAnimBuffer::kStore_Work;
    }
    return true;
}

void Buffer::ReleaseBuffersFromWork(ANAnimationHandler& handler, const ANBufferSizes& s, ANAnimBuffer** buffers, uint32_t n) {
    if (n == 0 || !buffers[0]) return;
    // The whole group is freed as one block from its first buffer, so sizes and n must match those
    // of the request.
    if (MMWorkBuffer* work = handler.GetWorkBuffer()) work->Free(WorkStride(s) * n, buffers[0]);
    for (uint32_t i = 0; i < n; ++i) buffers[i] = nullptr;
}

void Buffer::ResetToModel(const ANAnimationHandler& handler, ANAnimBuffer* b) {
    const RZHierarchy* h = handler.pSkeleton;
    if (!b || !h || !h->GetBindTransforms()) return;
    // The smaller bone count bounds the copy when buffer and skeleton differ; bones beyond it keep
    // their transforms and marks, and morph weights are not touched.
    const uint32_t n = b->uiBoneCount < h->GetBoneCount() ? b->uiBoneCount : h->GetBoneCount();
    for (uint32_t i = 0; i < n; ++i) {
        b->Transforms()[i] = h->GetBindTransforms()[i];
        b->Marks()[i] |= 1;
    }
    b->uiFirstWritten = 0;
    b->uiLastWritten = n ? n - 1 : 0;
    b->uiFlags = uint16_t((b->uiFlags & ~ANAnimBuffer::kFlag_Additive) | ANAnimBuffer::kFlag_HasData);
}

void Buffer::Copy(ANAnimBuffer& dest, const ANAnimBuffer& src) { ANJobsBlend::Replace(dest, src); }
