// Clip object lists: one kind of clippable object in a compact array of entries with their
// bounding volumes, clipped against every clip camera in one pass per frame. Each entry
// carries one occluder hint byte per camera index: the occluder that hid it last.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Graphics/GRClippableObj.h"

struct GRPrecalcClipCam;
struct GRClipOcclusionStats;

class GRClipObjList {
public:
    static constexpr uint32_t kNoHint = 255;
    // Refreshes the object's volume in its entry (lists whose owners write it pass null).
    using UpdateVolumeFn = void (*)(GRClippableObj*);

    explicit GRClipObjList(uint32_t fixedEntrySize);
    virtual ~GRClipObjList();
    GRClipObjList(const GRClipObjList&) = delete;
    GRClipObjList& operator=(const GRClipObjList&) = delete;

    // False when the object is registered already or memory runs out.
    bool Register(GRClippableObj* obj);
    void Unregister(GRClippableObj* obj);
    uint32_t GetFreeSlot();
    GRClipObjEntry* AddObj(uint32_t slot, GRClippableObj* obj);
    void RemoveObj(uint32_t slot);
    bool Reallocate(uint32_t capacity);
    // Widens the hint bytes to cover that many cameras (rounded up to 4); false when no wider.
    bool SetOccluderIdxCount(uint32_t cameras);
    void UpdateBoundingVolumes();
    // The per-frame clip of every entry against every camera.
    virtual void Clip(const GRPrecalcClipCam* cameras, uint32_t cameraCount, GRClipOcclusionStats* stats) = 0;

    // Results of the camera of index i in the last clip (terminated by {null, -1}); an index
    // without results gives a count of 0 and null.
    const GRObjClipResult* GetResults(uint32_t index, uint32_t* count) const;

    void SetUpdater(UpdateVolumeFn fn) { mpfnUpdate = fn; }
    void SetUpdateFlag(bool on) { mbUpdate = on; }
    uint32_t GetCapacity() const { return muiCapacity; }
    uint32_t GetCount() const { return muiCount; }
    uint32_t GetHighWater() const { return muiHighWater; }
    uint32_t GetHintWidth() const { return muiHintWidth; }
    GRClipObjEntry* GetEntry(uint32_t slot) const {
        return reinterpret_cast<GRClipObjEntry*>(mpEntries + size_t(slot) * muiStride);
    }
    uint8_t* GetHints(uint32_t slot) const { return mpEntries + size_t(slot) * muiStride + muiFixedSize; }

protected:
    struct CamResults {
        GRObjClipResult* pResults;
        uint32_t uiCount;
    };
    // Steps shared by both volume kinds: per-camera result array, temporary area, storage.
    bool BeginClip(uint32_t cameraCount);
    void EndClip(uint32_t cameraCount);
    // Lock, volume update, the loops over entries and cameras, result storage.
    void ClipImpl(const GRPrecalcClipCam* cameras, uint32_t cameraCount, GRClipOcclusionStats* stats, bool box);

    BUCriticalSection mLock;
    uint8_t* mpEntries = nullptr;
    uint32_t muiCapacity = 0;
    uint32_t muiCount = 0;
    uint32_t muiHighWater = 0;
    uint32_t muiHintWidth = 4;
    uint32_t muiFixedSize;
    uint32_t muiStride;
    GRObjClipResult* mpStorage = nullptr;
    uint32_t muiStorageCapacity = 0;
    CamResults* mpCamResults = nullptr;
    uint32_t muiCamCapacity = 0;
    GRObjClipResult* mpTemp = nullptr;  // count x cameras results while clipping
    uint32_t muiTempCapacity = 0;
    uint32_t muiClipCounter = 0;
    bool mbUpdate = true;
    UpdateVolumeFn mpfnUpdate = nullptr;
};

// Entries with a bounding sphere.
class GRClipObjSphereList : public GRClipObjList {
public:
    GRClipObjSphereList() : GRClipObjList(sizeof(GRClipObjEntry)) {}
    void Clip(const GRPrecalcClipCam* cameras, uint32_t cameraCount, GRClipOcclusionStats* stats) override {
        ClipImpl(cameras, cameraCount, stats, false);
    }
};

// Entries with a box (centre and half extents).
class GRClipObjBoxList : public GRClipObjList {
public:
    GRClipObjBoxList() : GRClipObjList(sizeof(GRClipObjBoxEntry)) {}
    void Clip(const GRPrecalcClipCam* cameras, uint32_t cameraCount, GRClipOcclusionStats* stats) override {
        ClipImpl(cameras, cameraCount, stats, true);
    }
};
