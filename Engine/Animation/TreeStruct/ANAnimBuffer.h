// Pose buffers: one transform per skeleton bone, the morph weights, and a mark per bone
// written in the current update. One block: a 40-byte header, then marks, transforms and
// morph weights, each at a 4-byte boundary (the header keeps their offsets).
#pragma once

#include <cstdint>

#include "Engine/Resources/RZHierarchy.h"  // CMTransforms

class ANAnimationHandler;

// The layout of a pose buffer for one skeleton and geometry.
struct ANBufferSizes {
    uint32_t uiHeaderBytes = 40;
    uint32_t uiMarkBytes = 0;
    uint32_t uiReserveBytes = 16;
    uint32_t uiTransformBytes = 0;
    uint32_t uiMorphBytes = 0;
    uint32_t uiTotalBytes = 56;
    uint32_t uiBoneCount = 0;
    uint32_t uiMorphCount = 0;
    static ANBufferSizes For(uint32_t bones, uint32_t morphs);
};

constexpr float kANMorphUnset = -1000.0f;

class ANAnimBuffer {
public:
    enum : uint16_t { kFlag_Additive = 0x1, kFlag_HasData = 0x2 };
    enum : uint16_t { kStore_Work = 0x1, kStore_Heap = 0x2, kStore_InUse = 0x4, kStore_Owned = 0x8 };

    uint32_t uiFirstBone;
    uint32_t uiBoneCount;
    uint32_t uiMorphCount;
    uint32_t uiFirstWritten;
    uint32_t uiLastWritten;
    uint16_t uiFlags;
    uint16_t uiStorage;
    float fWeight;
    uint32_t uiMarksAt;
    uint32_t uiTransformsAt;
    uint32_t uiMorphsAt;

    uint8_t* Marks() { return reinterpret_cast<uint8_t*>(this) + uiMarksAt; }
    const uint8_t* Marks() const { return reinterpret_cast<const uint8_t*>(this) + uiMarksAt; }
    CMTransforms* Transforms() { return reinterpret_cast<CMTransforms*>(reinterpret_cast<uint8_t*>(this) + uiTransformsAt); }
    const CMTransforms* Transforms() const {
        return reinterpret_cast<const CMTransforms*>(reinterpret_cast<const uint8_t*>(this) + uiTransformsAt);
    }
    float* Morphs() { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + uiMorphsAt); }
    const float* Morphs() const { return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(this) + uiMorphsAt); }
    bool HasData() const { return (uiFlags & kFlag_HasData) != 0; }
    bool IsAdditive() const { return (uiFlags & kFlag_Additive) != 0; }
    bool IsWritten(uint32_t bone) const { return bone < uiBoneCount && (Marks()[bone] & 1); }
    uint32_t TotalBytes() const { return ANBufferSizes::For(uiBoneCount, uiMorphCount).uiTotalBytes; }
};
static_assert(sizeof(ANAnimBuffer) == 40, "the pose buffer header is 40 bytes");

// Creating, filling and releasing pose buffers.
class Buffer {
public:
    static void GetBufferSizes(const ANAnimationHandler& handler, ANBufferSizes& out);
    // Lays the header and arrays out in block (TotalBytes, 4-byte aligned) and resets it.
    static ANAnimBuffer* InitFromData(const ANBufferSizes& sizes, uint8_t* block);
    // A temporary buffer: from the scratch work buffer when it fits, else the heap.
    static ANAnimBuffer* GetBuffer(ANAnimationHandler& handler);
    // A heap buffer (storage 0x2, and 0x4 with keep).
    static ANAnimBuffer* GetBufferFromMemory(const ANBufferSizes& sizes, bool keep);
    static ANAnimBuffer* GetBufferFromMemory(ANAnimationHandler& handler, bool keep);
    static ANAnimBuffer* GetBufferRoot(ANAnimationHandler& handler) { return GetBufferFromMemory(handler, false); }
    static void ReleaseBuffer(ANAnimationHandler& handler, ANAnimBuffer* buffer);
    // Frees a buffer of GetBufferFromMemory (null does nothing).
    static void ReleaseFromMemory(ANAnimBuffer* buffer);
    // n buffers back to back in one scratch block (storage 0x1); false, with the pointers
    // cleared, when the block does not fit.
    static bool GetBuffersFromWork(ANAnimationHandler& handler, const ANBufferSizes& sizes, ANAnimBuffer** out, uint32_t n);
    // Gives such a block back and clears the n pointers.
    static void ReleaseBuffersFromWork(ANAnimationHandler& handler, const ANBufferSizes& sizes, ANAnimBuffer** buffers,
                                       uint32_t n);
    // The skeleton's rest transforms, all bones marked, not additive.
    static void ResetToModel(const ANAnimationHandler& handler, ANAnimBuffer* buffer);
    static void Copy(ANAnimBuffer& dest, const ANAnimBuffer& src);
};
