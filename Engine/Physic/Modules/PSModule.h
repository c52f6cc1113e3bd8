// PSModule: a small behaviour attached to one rigid body. It takes part in the body's step at up
// to four stages (pre-update, per-manifold update, post-update, final update) while its context
// mask shares a bit with the body's context, is reached by game logic through a module handle,
// takes its settings as a tagged parameter record and answers numbered actions.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUHandle.h"

class PSManifold;
class PSRigidBody;

enum PSModuleTypes_e : uint32_t {
    kPSModule_Wave = 0,
    kPSModule_Camera = 1,
    kPSModule_AirGrip = 2,
    kPSModule_MoveByAnimation = 3,
    kPSModule_BSplineMove = 4,
    kPSModule_GroundGrip = 5,
    kPSModule_Redirector = 6,
    kPSModule_CollisionDamper = 7,
    kPSModule_FollowPosition = 8,
    kPSModule_VehicleSuspension = 9,
    kPSModule_RagdollToBasePosition = 10,
    kPSModule_Count = 11,
};

// Every parameter record starts with these two words.
struct PSModuleParamsHeader {
    uint32_t uiTag;
    uint32_t uiSize;
};

class PSModule {
public:
    // Bits of GetActiveFlags: the stages the module runs in.
    static constexpr uint32_t kActive_Pre = 0x1;
    static constexpr uint32_t kActive_Update = 0x2;
    static constexpr uint32_t kActive_Post = 0x4;
    static constexpr uint32_t kActive_Final = 0x8;
    static constexpr uint32_t kHandleSlots = 2048;

    // Takes a handle (0 when the table is full). Priority 256, no context.
    explicit PSModule(uint32_t type = 0, uint32_t constructionValue = 0x10000000);
    // Releases the handle when it is still the slot's.
    virtual ~PSModule();
    PSModule(const PSModule&) = delete;
    PSModule& operator=(const PSModule&) = delete;

    // Per manifold during the solver's preparation: nonzero skips the manifold's contacts;
    // word bit 0 / bit 1 make the first / second body immovable for them.
    virtual uint32_t Update(PSManifold* manifold, float dt, uint32_t& word) {
        (void)manifold;
        (void)dt;
        (void)word;
        return 0;
    }
    virtual void PreUpdate(float dt) { (void)dt; }
    virtual void PostUpdate(float dt) { (void)dt; }
    virtual void FinalUpdate(float dt) { (void)dt; }
    // Takes a parameter record (null: the type's defaults). False when the record is refused
    // (wrong tag or a size below the fixed part), with a line in the physics channel.
    virtual bool SetParams(const void* record) {
        (void)record;
        return true;
    }
    // Fills a caller's record (whose size word says how much it holds).
    virtual void GetParams(void* record) const { (void)record; }
    virtual uint32_t GetActiveFlags() const { return 0; }
    // A numbered action; the answer is the module's own (0: not handled).
    virtual uint32_t DoAction(uint32_t action, void* data) {
        (void)action;
        (void)data;
        return 0;
    }
    // Bit 0: the body moves by animation (move-by-animation modules only).
    virtual uint32_t GetMoveByAnimParams() const { return 0; }

    uint32_t GetType() const { return muiType; }
    uint32_t GetConstructionValue() const { return muiConstructionValue; }
    uint32_t GetHandle() const { return muiHandle; }
    uint32_t GetPriority() const { return muiPriority; }
    void SetPriority(uint32_t p) { muiPriority = p; }
    uint32_t GetContextMask() const { return muiContextMask; }
    // Stores the mask only (see SetContext for the owner's lists).
    void SetContextMask(uint32_t m) { muiContextMask = m; }
    // Stores the mask and has the owner rebuild its stage lists.
    void SetContext(uint32_t m);
    PSRigidBody* GetOwner() const { return mpOwner; }
    void SetOwner(PSRigidBody* owner) { mpOwner = owner; }

    // Links of the body's four stage lists (pre, update, post, final).
    PSModule* mapNext[4] = {nullptr, nullptr, nullptr, nullptr};

    // By handle (each does nothing for a handle that names no module).
    static PSModule* FromHandle(uint32_t handle);
    // Removes the module from its owner and destroys it. True when the handle named one.
    static bool Kill(uint32_t handle);
    static bool SetParams(uint32_t handle, const void* record);
    static void GetParams(uint32_t handle, void* record);
    static uint32_t DoAction(uint32_t handle, uint32_t action, void* data);
    static void SetContext(uint32_t handle, uint32_t mask);
    static void SetPriority(uint32_t handle, uint32_t priority);
    static uint32_t GetFreeHandleCount() { return sHandles.GetFreeCount(); }

    // The owner woken by the modules' rule (nothing in states 3 and 4).
    void WakeOwner();

protected:
    // The record's header when its tag matches and its size reaches minSize; otherwise a line
    // in the physics channel and null.
    static const PSModuleParamsHeader* CheckRecord(const void* record, uint32_t tag, uint32_t minSize,
                                                   const char* what);

private:
    uint32_t muiType;
    PSRigidBody* mpOwner = nullptr;
    uint32_t muiConstructionValue;
    uint32_t muiContextMask = 0;
    uint32_t muiHandle = 0;
    uint32_t muiPriority = 256;

    static BUHandle<PSModule, kHandleSlots> sHandles;
};
