// The forced walk a level trigger hands the hero: two states (Idle, Walk) that play the block's
// hero animations on the hero's state node, walk at the block's speed, register the trigger's
// camera while the module runs, and carry an optional held object (a child of the hero with its
// own idle, walk and additive animations).
//
// Block (the trigger's parameters, offsets from the block's start; names are CRCs, -1 none):
//   12 held object (3D object)       16 its idle animation   20 its walk animation
//   24 hero idle animation           28 hero walk animation  32 walk speed (float)
//   36 .. 48 four angles in degrees (kept in radians; nothing reads them)
//   52 stop the hero's state animation on deactivation (bool)
//   56 held object's additive animation
//   60 the hero must land before the module starts (bool)
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKExternalControlModule.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

namespace ParamDescBlocks {
// The forced walk's block as read (names -1 when missing; a short block keeps the defaults).
struct VKForceWalkArgs {
    uint32_t uiHeldObject = 0xFFFFFFFFu;
    uint32_t uiHeldIdleAnim = 0xFFFFFFFFu;
    uint32_t uiHeldWalkAnim = 0xFFFFFFFFu;
    uint32_t uiHeroIdleAnim = 0xFFFFFFFFu;
    uint32_t uiHeroWalkAnim = 0xFFFFFFFFu;
    float fWalkSpeed = 0.0f;
    float afAnglesDeg[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t bStopAnimOnDeactivate = 0;
    uint32_t uiHeldAdditiveAnim = 0xFFFFFFFFu;
    uint32_t bNeedLanding = 0;
    // False without a block.
    static bool Read(const void* block, VKForceWalkArgs& out);
};
}  // namespace ParamDescBlocks

class VKForceWalkModule : public VKExternalControlModule {
public:
    enum State : uint32_t { kState_Idle = 0, kState_Walk = 1, kStateCount = 2 };
    // Flag bits.
    static constexpr uint32_t kFlag_NeedLanding = 0x1;
    static constexpr uint32_t kFlag_StopAnimOnDeactivate = 0x2;
    static constexpr uint32_t kCameraCRC = 0x5F58D003u;
    static constexpr uint32_t kCameraPriority = 7;
    static constexpr float kStickThreshold = 0.1f;

    VKForceWalkModule();
    // Reads the block (bounded; a missing or short block leaves everything unset).
    void InitData(const void* paramData);
    // The trigger's post-initialisation: copies the camera, deactivates the trigger's object and
    // the held object, points the held object's tree helper at it.
    void PostInitData(GameObjHandle trigger);

    void Activate() override;
    const char* ModuleName() const override { return "VKForceWalkModule"; }
    void Deactivate() override;
    bool NeedToLandBeforeStart() override { return (muiFlags & kFlag_NeedLanding) != 0; }
    void StartHoldedObjectAdditiveAnim();
    void StopHoldedObjectAdditiveAnim();

    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void ExitIdle(uint32_t next);
    void EnterWalk(uint32_t previous);
    void UpdateWalk(float dt);
    void ExitWalk(uint32_t next);

    GameObjHandle GetHeldObject() const { return mhHeld; }
    GameObjHandle GetCamera() const { return mhCamera; }
    float GetWalkSpeed() const { return mfWalkSpeed; }
    float GetAngle(uint32_t i) const { return i < 4 ? mafAngles[i] : 0.0f; }
    uint32_t GetModuleFlagBits() const { return muiFlags; }
    uint32_t GetHeroAnim(uint32_t i) const { return i == 0 ? muiHeroIdle : muiHeroWalk; }

private:
    // The contextual action of type 4 on logic input 80.
    void TryContextualAction();

    GameObjHandle mhHeld = kInvalidGameObjHandle;
    uint32_t muiHeldIdle = 0xFFFFFFFFu;
    uint32_t muiHeldWalk = 0xFFFFFFFFu;
    uint32_t muiHeldAdditive = 0xFFFFFFFFu;
    uint32_t muiHeroIdle = 0xFFFFFFFFu;
    uint32_t muiHeroWalk = 0xFFFFFFFFu;
    float mfWalkSpeed = 0.0f;
    float mafAngles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t muiFlags = 0;
    GameObjHandle mhCamera = kInvalidGameObjHandle;
    AnimTreeHelper mHeldTree;
};
