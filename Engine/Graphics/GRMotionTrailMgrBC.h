// GRMotionTrailMgrBC: owns every motion trail: per 3D object a slot with its trails (built
// from level data or copies sharing a source object's trails), and up to 256 game-made
// trails. Updates them once per frame.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Graphics/GRMotionTrail.h"

class GO3dObj;

struct GRMotionTrailData {
    GRMotionTrailData() = default;
    ~GRMotionTrailData() { Reset(); }
    GRMotionTrailData(const GRMotionTrailData&) = delete;
    GRMotionTrailData& operator=(const GRMotionTrailData&) = delete;
    // Destroys the trails; count 0, time scale 1, no owner.
    void Reset();

    GRMotionTrail* pTrails = nullptr;
    uint32_t uiCount = 0;
    float fTimeScale = 1.0f;
    GO3dObj* pOwner = nullptr;
};

// Setters, getters and game-made trails: main thread. Update, slot taking and freeing,
// AddMotionTrails, CopyMotionTrails and InitMotionTrails hold the manager's lock (objects
// are built and definitions loaded on loading threads). Whatever reads or resizes trails
// after their definitions (Update, InitMotionTrails, the setters, SuperSample, game-made trail
// creation) holds the definitions' lock (RZMotionTrail::DefinitionsLock), taken before the
// manager's lock; operations under the manager's lock alone never take it.
class GRMotionTrailMgrBC {
public:
    static constexpr uint32_t kObjSlots = 2048;
    static constexpr uint32_t kGLSlots = 256;
    static constexpr uint32_t kAllTrails = 0xFFFFFFFFu;

    GRMotionTrailMgrBC() = default;
    // Destroys the object slots' trails and the game-made trails.
    ~GRMotionTrailMgrBC();
    GRMotionTrailMgrBC(const GRMotionTrailMgrBC&) = delete;
    GRMotionTrailMgrBC& operator=(const GRMotionTrailMgrBC&) = delete;

    // The first free slot for the object, or -1 when all 2,048 are taken.
    int Add3dObjHandle(GO3dObj* object);
    // Destroys the slot's trails (copies of them elsewhere are detached) and frees the slot.
    void Remove3dObjHandle(int slot);
    // Trails from level data; records naming a bone the owner lacks give a trail that never
    // samples. Nothing when the owner has no bone hierarchy.
    void AddMotionTrails(int slot, unsigned count, const GRMotionTrailLoadInfo* records);
    // Copies sharing the source slot's trails.
    void CopyMotionTrails(int destination, int source);
    // After a definition (re)loaded: resizes every object trail using it.
    void InitMotionTrails(ResourceHandle definition, unsigned capacity, bool reset);
    void SetMotionTrailPause(int slot, bool on, unsigned index);
    void SetMotionTrailEnable(int slot, bool on, unsigned index);
    void SetMotionTrailFollowAnim(int slot, bool on, unsigned index);
    // Ignored unless the scale is positive and finite.
    void SetMotionTrailsTimeScale(int slot, float scale);
    GRMotionTrail* GetMotionTrails(int slot) const;
    uint32_t GetMotionTrailCount(int slot) const;
    float GetMotionTrailsTimeScale(int slot) const;
    GRMotionTrail* GetMotionTrail(int slot, unsigned index) const;
    void SuperSample(int slot, float frameStep, unsigned subStepIndex, float subStepTime);

    // Game-made trails: -1 when the handle does not resolve or all 256 are used.
    int CreateNewGLTrail(ResourceHandle definition, float width);
    // Slots of 256 or more and empty slots do nothing / give null.
    void DestroyGLTrail(unsigned slot);
    GRMotionTrailBC* GetGLTrail(unsigned slot) const;

    // Once per frame: object trails in slot and index order, then the game-made trails.
    void Update(float step);

    uint32_t GetObjHighMark() const { return muiObjHighMark; }
    uint32_t GetGLHighMark() const { return muiGLHighMark; }

private:
    static bool ValidSlot(int slot) { return slot >= 0 && uint32_t(slot) < kObjSlots; }
    // Copies anywhere whose source lies in [trails, trails + count) lose their source.
    void DetachCopiesOf(const GRMotionTrail* trails, uint32_t count);
    template <class Fn>
    void ForTrails(int slot, unsigned index, Fn fn);

    BUCriticalSection mLock;
    GRMotionTrailData maObjSlots[kObjSlots];
    uint32_t muiObjHighMark = 0;
    GRMotionTrail* mapGLTrails[kGLSlots] = {};
    uint32_t muiGLHighMark = 0;
};

// The manager of the process (null until made).
extern GRMotionTrailMgrBC* gpMotionTrailMgrPtr;
