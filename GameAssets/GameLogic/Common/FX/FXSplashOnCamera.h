// Effects on the camera lens itself (drops or dust on the screen): when the player's hero comes
// near the object or one of its trigger objects, up to two emitters are started at bone 0 of a
// universe's lens, a set distance in front of it, once per activation or again at an interval.
// The trigger objects' and effects' handles are kept in the object, never in the shared block.
// Log (`fx`): "F<frame> splash <name> <emitters started>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

class FXSplashOnCamera : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0 };
    static constexpr size_t kOffDistance = 12;
    static constexpr size_t kOffInterval = 16;
    static constexpr size_t kOffLensDistance = 20;
    static constexpr size_t kOffRepeat = 24;
    static constexpr size_t kOffTriggers = 28;
    static constexpr size_t kOffEmitters = 32;
    static constexpr size_t kOffUniverse = 36;
    static constexpr size_t kOffUseUniverse = 40;
    static constexpr size_t kBlockSize = 44;
    // A trigger entry: its name CRC at 16 (the handle word at 12 is not written). An emitter
    // entry: its name CRC at 12.
    static constexpr uint32_t kTriggerBytes = 20;
    static constexpr uint32_t kEmitterBytes = 16;
    static constexpr uint32_t kMaxEmitters = 2;
    static constexpr uint32_t kMaxTriggers = 32;
    static constexpr float kAlways = 5000.0f;
    static constexpr uint8_t kFlag_Splashed = 0x02;

    explicit FXSplashOnCamera(void* paramData);
    ~FXSplashOnCamera() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    float Interval() const { return mfInterval; }
    uint32_t EmitterCount() const { return muiEmitterCount; }
    uint32_t TriggerCount() const { return uint32_t(mTriggers.size()); }
    GameObjHandle EffectHandle(uint32_t i) const { return i < kMaxEmitters ? maEffects[i].Get() : kInvalidGameObjHandle; }
    uint8_t Flags() const { return mucFlags; }

private:
    void FindObjects();
    void UpdateActive(float dt);
    void ExitActive(uint32_t to);
    bool CheckTriggerObjDistance() const;
    void Splash();
    void StopEffects();
    void Reset();
    void Deactivate();
    void ReadInterval();

    void* mpBlock;
    float mfTime;
    float mfInterval;
    GameObjHandle mahEmitters[kMaxEmitters];
    FXResultSlot maEffects[kMaxEmitters];
    uint32_t muiEmitterCount;
    uint8_t mucFlags;
    std::vector<GameObjHandle> mTriggers;
};
