// A time effect on a few objects: after a start delay their time scale eases from its current
// value down to 0, holds there, then ramps to a target value (negative plays emitters
// backwards). The objects are run-time copies of the listed ones, made at Init and killed with
// the rewinder. Every value goes to every slot through a message posted to itself.
// Log (`fx`): "F<frame> rewind <name> slow|stop|accel <value>" each frame, "… end".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FXTimeRewinder : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kState_SlowingDown = 1, kState_Stop = 2, kState_Acceleration = 3 };
    static constexpr size_t kOffStartDelay = 12;
    static constexpr size_t kOffTarget = 16;
    static constexpr size_t kOffObjects = 20;
    static constexpr size_t kOffSlowDown = 24;
    static constexpr size_t kOffStopTime = 28;
    static constexpr size_t kOffAcceleration = 32;
    static constexpr size_t kBlockSize = 36;
    static constexpr uint32_t kMaxSlots = 5;

    explicit FXTimeRewinder(void* paramData);
    ~FXTimeRewinder() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    GameObjHandle Slot(uint32_t i) const { return i < kMaxSlots ? mahSlots[i] : kInvalidGameObjHandle; }
    uint32_t Count() const { return muiCount; }
    float Value() const { return mfValue; }

private:
    void ReadBlock();
    // The listed objects' CRCs (at most five), in *crcs; their number.
    uint32_t ListedObjects(uint32_t* crcs) const;
    void KillCopies();
    void EnterActive(uint32_t from);
    void EnterSlowingDown(uint32_t from);
    void UpdateSlowingDown(float dt);
    void EnterStop(uint32_t from);
    void UpdateStop(float dt);
    void EnterAcceleration(uint32_t from);
    void UpdateAcceleration(float dt);
    void Apply();
    void End();
    void Log(const char* phase) const;

    void* mpBlock;
    GameObjHandle mahSlots[kMaxSlots];
    uint32_t muiTimer;
    float mfK;
    float mfValue;
    float mfStart;
    float mfClock;
    uint32_t muiCount;
    // The block's times and target, refused (0) when not finite.
    float mfDelay, mfTarget, mfSlowDown, mfStopTime, mfAcceleration;
    // The slots hold the copies made at Init (killed with the rewinder), not the objects.
    bool mbCopies;
};
