// The rotating stand.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/RotatingStand.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretMath.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns the whole object about its own up axis while the stand moves. The constructor reads speed,
// cue and direction flag from the params and keeps the facing the object has at that moment; Reset
// puts that facing back and picks the starting sign. StartMovement and EndMovement bracket the
// looping sound through its handle, and UpdateMovement turns the current pose by speed times sign.
// HandleAction changes just the sign, so a turn can reverse without touching the speed.
RotatingStand::RotatingStand(void* paramData) : BaseStand(kStateCount, paramData) {
    mStandData = trigger::Block(tentacle::FindBlock(mParams.U32(kOffStandData, tentacle::kNone)));
    mucFlags |= kFlag_OwnerMode;
    mfRotationSpeed = mParams.F32(kOffRotationSpeed);
    // A NaN or infinite speed becomes 0; otherwise one bad angle would spoil the facing that the
    // next update reads back and turns further.
    if (!std::isfinite(mfRotationSpeed)) mfRotationSpeed = 0.0f;
    muiRotationCueCRC = mParams.U32(kOffRotationCue, tentacle::kNone);
    mbReverse = mParams.Flag(kOffReverse);
    mhRotationSound = tentacle::kNone;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &mvInitialFacing, nullptr);
}

void RotatingStand::Reset() {
    BaseStand::Reset();
    // The actions overwrite mfDirection, so a reset derives it from the params flag again.
    mfDirection = mbReverse ? -1.0f : 1.0f;
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPosAt(kGameObjHandle_Self, nullptr, &up, &mvInitialFacing, nullptr);
}

void RotatingStand::StartMovement() {
    mfHeadingClock = 0.0f;
    mhRotationSound = tentacle::kNone;
    // Both 0 and all ones count as no cue, and the handle then stays kNone.
    if (muiRotationCueCRC == tentacle::kNone || muiRotationCueCRC == 0 || gpAPIResource == nullptr) return;
    const uint32_t cue = gpAPIResource->FindResourceFromCRC(12, muiRotationCueCRC);
    mhRotationSound = FXUtil::StartSoundEvent(mhSelf, nullptr, cue, 1, tentacle::kNone, false, 0xFFFFFFFFu, false,
                                              BUVector3(0.0f, 0.0f, 0.0f));
}

void RotatingStand::UpdateMovement(float dt) {
    if (gpAPIGameObj == nullptr) return;
    BUVector3 up(0.0f, 1.0f, 0.0f), facing(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &facing, nullptr);
    // Degrees to radians: 90 degrees a second over 0.5 s is 45 degrees, about 0.785.
    const float angle = mfRotationSpeed * mfDirection * dt * 0.017453292f;
    // A turn about the up axis (the facing stays perpendicular to it).
    const BUVector3 turned = facing * std::cos(angle) + (up ^ facing) * std::sin(angle);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &turned, nullptr);
    mfHeadingClock += dt;
    if (mfHeadingClock >= 1.0f) {
        // Subtracting keeps the remainder (1.02 becomes 0.02), so the log does not drift by a
        // fraction of a frame each time.
        mfHeadingClock -= 1.0f;
        VK_LOG("turret", "F%u %s heading %.1f", camlog::Frame(), mszName, double(turret::HeadingDegrees(turned)));
    }
}

void RotatingStand::EndMovement() { FXUtil::StopSoundEvent(&mhRotationSound, 3); }

int32_t RotatingStand::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseStand::HandleAction(data);
    switch (a.uiAction) {
    case kAction_StandSetRotation: {
        // Zero selects +1 and other values select -1, whatever the params flag says.
        uint32_t word = 0;
        a.Word(0, word);
        mfDirection = word == 0 ? 1.0f : -1.0f;
        return 1;
    }
    case kAction_StandReverseRotation:
        mfDirection = -mfDirection;
        return 1;
    default:
        return BaseStand::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(RotatingStand)
