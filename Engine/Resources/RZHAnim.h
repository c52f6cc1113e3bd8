// RZHAnim: the key-frame animation resource (type 5). Its header loads with the package; its
// key data, events and bone and morph tables are streamed data, loaded when a user acquires
// them and freed when the last one releases them.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/Resources/RZAnimMap.h"
#include "Engine/Resources/RZResourceDiscardable.h"

class GLParamBlock;
class RZHierarchy;
class RZGeometry;

// One key buffer: a run of key blocks ordered by time.
struct RZAnimBuffer {
    uint32_t uiSize = 0;
    uint8_t* pData = nullptr;
};

// Sizes buffer to the open sub-chunk's payload (the stream at its start), allocates it and reads
// it. False, with nothing kept, when the payload is over the read limit or the read fails.
bool AllocBuffer(RZAnimBuffer* buffer, LDChunk& sub, BUStream& stream);

// One animation event.
struct RZAnimEvent {
    float fTime = 0.0f;
    uint32_t uiId = 0;
    uint32_t uiFlags = 0;          // bit 0: not sent while the playing cutscene is skipped
    uint32_t uiFirstWord = 0;      // first parameter of its block (after the 12-byte header), 0 without
    GLParamBlock* pBlock = nullptr;
};

// One 8-byte name table entry (bones or morphs).
struct RZAnimTableEntry {
    uint32_t uiCRC = 0;
    uint32_t uiWord = 0;
};

class RZHAnim : public RZResourceDiscardable {
    BU_POOLED_CLASS(RZHAnim, 16)

public:
    static constexpr uint32_t kHeaderBytes = 84;
    static constexpr uint32_t kNoMoveBone = 255;
    static constexpr uint32_t kKFInfoBytes = 24;
    // Limits that keep a damaged header from asking for absurd work.
    static constexpr uint32_t kMaxKeyBuffers = 1024;
    static constexpr uint32_t kMaxFrames = 1u << 20;
    static constexpr uint32_t kMaxEvents = 4096;
    // The byte of an event's parameter block where its parameters begin.
    static constexpr uint32_t kEventParamsAt = 12;
    enum : uint16_t {
        kFlag_Additive = 0x1,
        kFlag_RootMotion = 0x2,
        kFlag_RootRotation = 0x4,
        kFlag_CameraMask = 0x38,
        kFlag_ClearedAtLoad = 0x1C0
    };

    explicit RZHAnim(uint32_t crc) : RZResourceDiscardable(kRes_HAnim, crc) {}
    ~RZHAnim() override;
    // The class pool (1,024 objects, then 64 at a time). Once, before the first is made.
    static void StaticInit();

    // Reads the header sub-chunk (84 bytes) and walks the rest of the body (1207 and unknown
    // sub-chunks are passed over). Refuses (false, "anim" line) a short header, a frame period
    // that is not a positive finite number, a duration that is negative or not finite, more
    // frames than kMaxFrames or more key buffers than kMaxKeyBuffers. Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override;
    // Events, morph table, bone table, key buffers and the key-frame info table (the stream
    // stands after the data chunk's first sub-chunk). Every count is checked against its
    // sub-chunk; what does not hold together is refused with an "anim" line and nothing kept.
    bool LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t offset) override;
    void UnloadDiscardableData() override;

    // 0 when there is no move bone; else copies the final position and rotation to the
    // non-null arguments and answers 1.
    int GetMoveBoneFinalPosition(BUVector3* position, BUVector4* rotation) const;
    // Skeleton bone index of bone table entry i (255 when absent or out of range).
    uint32_t BoneGetHierarchyIndex(const RZHierarchy* skeleton, uint32_t i) const;
    // Geometry morph index of morph table entry i (255 when absent or out of range).
    uint32_t MorphGetGeoIndex(const RZGeometry* geometry, uint32_t i) const;
    const RZAnimMap* GetBonesMap(const RZHierarchy* skeleton) { return mMaps.GetMap(this, skeleton); }
    const RZAnimMap* GetMorphsMap(const RZGeometry* geometry) { return mMaps.GetMap(this, geometry); }
    RZAnimMapHandler& GetMapHandler() { return mMaps; }

    float GetDuration() const { return mfDuration; }
    float GetFramePeriod() const { return mfFramePeriod; }
    uint32_t GetMoveBone() const { return muiMoveBone; }
    uint16_t GetAnimFlags() const { return muiAnimFlags; }
    bool IsAdditive() const { return (muiAnimFlags & kFlag_Additive) != 0; }
    uint32_t GetKeyBufferCount() const { return muiKeyBufferCount; }
    uint32_t GetBoneTableCount() const { return muiBoneCount; }
    uint32_t GetMorphTableCount() const { return muiMorphCount; }
    const std::vector<RZAnimTableEntry>& GetBoneTable() const { return mBones; }
    const std::vector<RZAnimTableEntry>& GetMorphTable() const { return mMorphs; }
    const std::vector<RZAnimEvent>& GetEvents() const { return mEvents; }
    uint32_t GetEventCount() const { return uint32_t(mEvents.size()); }
    // Key buffers present while the streamed data is loaded.
    uint32_t GetLoadedBufferCount() const { return uint32_t(mBuffers.size()); }
    const RZAnimBuffer* GetKeyBuffer(uint32_t i) const { return i < mBuffers.size() ? &mBuffers[i] : nullptr; }
    uint32_t GetKeyBytes() const;
    uint32_t GetKFInfoBones() const { return muiInfoBones; }
    uint32_t GetFrameCount() const { return muiFrames; }

    // Reads a header from 84 bytes (used by Load, the tests and the dump tool). False when the
    // values are refused as Load refuses them.
    bool ReadHeader(const uint8_t* bytes, uint32_t size);

private:
    void FreeEvents();
    void FreeBuffers();
    bool LoadEvents(LDChunk& sub, BUStream& stream);
    bool LoadTable(LDChunk& sub, BUStream& stream, uint32_t count, std::vector<RZAnimTableEntry>& out, const char* what);

    float mfDuration = 0.0f;
    float mfFramePeriod = 0.0f;
    uint32_t muiMoveBone = kNoMoveBone;
    float mafFinalPos[3] = {0, 0, 0};
    float mafFinalRot[4] = {0, 0, 0, 1};
    uint32_t mauiMoveWords[3] = {0, 0, 0};
    uint16_t muiAnimFlags = 0;
    uint16_t muiKeyBufferCount = 0;
    uint16_t muiBoneCount = 0;
    uint16_t muiMorphCount = 0;
    uint32_t muiFrames = 0;
    std::vector<RZAnimTableEntry> mBones;
    std::vector<RZAnimTableEntry> mMorphs;
    std::vector<RZAnimBuffer> mBuffers;
    std::vector<uint8_t> mKFInfo;  // bones x (frames + 1) records of 24 bytes
    uint32_t muiInfoBones = 0;
    std::vector<RZAnimEvent> mEvents;
    RZAnimMapHandler mMaps;
};
