// Foliage of packages: the foliage chunk (type 24) read per package into up to 16 slots, its
// objects and placed instances registered with clipping while the package is active, the two
// sway phases of each object advanced every frame, and a package's foliage deleted some
// frames after the package goes, once nothing used it in the last two frames. Nothing here
// draws foliage.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Math/BUSphere.h"
#include "Engine/Graphics/GRClippableObj.h"

class BUStream;
class LDChunk;
class RZResource;

// The 96-byte instance record of the chunk, read field by field.
struct CMFoliageInstance {
    static constexpr uint32_t kSize = 96;
    float afMatrix[16];
    uint32_t uiFoliageIndex;
    uint32_t uiParam;
    float fParam;
    float fDistanceLimit;
    float afCenter[3];
    float fRadius;
};

class GRFoliageBC : public GRClippableObj {
public:
    ~GRFoliageBC();
    RZResource* mpResource = nullptr;  // released with the foliage
    uint32_t muiLastUsedFrame = 0;
    float mfPhase1 = 0.0f;
    float mfPhase2 = 0.0f;
    float mfSpeed = 0.5f;
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 1.0f};
    uint32_t muiPackage = 0xFFFFFFFFu;  // the package whose pause stops the sway
};
class GRFoliageImp : public GRFoliageBC {};
class GRFoliage : public GRFoliageImp {};

class GRFoliageInstance : public GRClippableObj {
public:
    // Copies the record (a distance limit of 0 becomes the largest float) and links foliage.
    void SetInstanceInfo(const CMFoliageInstance& record, GRFoliage* foliage);

    float mafMatrix[16] = {};
    GRFoliage* mpFoliage = nullptr;
    uint32_t muiParam = 0;
    float mfParam = 0.0f;
    float mfDistanceLimit = 0.0f;
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
    uint32_t muiLastUsedFrame = 0;
};

// Load runs on package loading threads and publishes its slot under the lock; Update and the
// deletion take the same lock on the main thread. Registration and mask changes: main thread.
class GRFoliageMgrBC {
public:
    static constexpr uint32_t kSlots = 16;
    static constexpr uint32_t kQueue = 16;
    static constexpr uint32_t kChunkType = 24;
    static constexpr uint32_t kNoPackage = 0xFFFFFFFFu;

    GRFoliageMgrBC();
    ~GRFoliageMgrBC();
    GRFoliageMgrBC(const GRFoliageMgrBC&) = delete;
    GRFoliageMgrBC& operator=(const GRFoliageMgrBC&) = delete;

    // Reads a foliage chunk of the package. False (nothing kept, the chunk reported corrupt
    // where it is) for a malformed chunk: missing or short count records, counts the chunk
    // cannot hold, short instance records, an instance naming no foliage object of the second
    // array. With all 16 slots holding foliage the package's foliage is dropped (logged; true).
    // The chunk is closed in every case. Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream, uint32_t packageIndex);
    void RegisterFoliage(uint32_t packageIndex);
    void UnregisterFoliage(uint32_t packageIndex);
    void SetPackageFoliageRenderCamMask(uint32_t packageIndex, uint32_t mask);
    // Queues the package's foliage for deletion: false when it has none or the queue is full.
    bool DeleteFoliage(uint32_t packageIndex);
    // Deletes what is queued and unused since the frame counter minus 2 (plus 2 when forced).
    void CheckFoliageToDelete(bool force);
    void CheckFoliageToDelete(bool force, uint32_t renderFrame);
    // False (nothing deleted) while an item was used at or after frame.
    bool DeletePackageFoliage(uint32_t packageIndex, uint32_t frame);
    // Sway phases of every loaded foliage object, unless its package is paused.
    void Update(float dt);

    // Slot contents (tests, tools).
    int FindSlot(uint32_t packageIndex) const;
    uint32_t GetFirstCount(unsigned slot) const { return slot < kSlots ? mSlots[slot].uiFirstCount : 0; }
    uint32_t GetSecondCount(unsigned slot) const { return slot < kSlots ? mSlots[slot].uiSecondCount : 0; }
    uint32_t GetInstanceCount(unsigned slot) const { return slot < kSlots ? mSlots[slot].uiInstanceCount : 0; }
    GRFoliage* GetFirstArray(unsigned slot) const { return slot < kSlots ? mSlots[slot].pFirst : nullptr; }
    GRFoliage* GetSecondArray(unsigned slot) const { return slot < kSlots ? mSlots[slot].pSecond : nullptr; }
    GRFoliageInstance* GetInstances(unsigned slot) const { return slot < kSlots ? mSlots[slot].pInstances : nullptr; }
    uint32_t GetQueuedCount() const { return muiQueued; }
    uint32_t GetUsedSlotCount() const;

private:
    struct Slot {
        uint32_t uiPackage = 0;
        uint32_t uiFirstCount = 0, uiSecondCount = 0, uiInstanceCount = 0;
        GRFoliage* pFirst = nullptr;
        GRFoliage* pSecond = nullptr;
        GRFoliageInstance* pInstances = nullptr;
        bool IsFree() const { return uiFirstCount == 0 && uiSecondCount == 0; }
    };
    void FreeSlot(Slot& s);

    Slot mSlots[kSlots];
    uint32_t mauiQueue[kQueue];
    uint32_t muiQueued = 0;
    BUCriticalSection mLock;
};

class GRFoliageMgrImp : public GRFoliageMgrBC {};

// The foliage manager of the process (null until made).
extern GRFoliageMgrImp* gpFoliageMgrPtr;
