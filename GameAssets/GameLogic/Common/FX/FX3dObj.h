// A 3D object used as an effect: started, it fades its opacity in, stays fully visible for a
// set time (or until stopped), fades out from the opacity it has and then is killed (a run-time
// copy) or deactivated (a level object). On start it plays one animation on its main cue and
// starts the particle effects its block lists, parented at its bones.
// Log (`fx`): "F<frame> fx3d <name> FadeIn|FullVisibility|FadeOut|Dead".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FXResultSlot;
using ResourceHandle = uint32_t;

class FX3dObj : public BaseLogic {
public:
    enum State_e : uint32_t { kState_FadeIn = 0, kState_FullVisibility = 1, kState_FadeOut = 2, kState_Dead = 3 };
    static constexpr size_t kOffFadeIn = 12;
    static constexpr size_t kOffFull = 16;
    static constexpr size_t kOffFadeOut = 20;
    static constexpr size_t kOffAnimation = 24;
    static constexpr size_t kOffEffects = 28;
    static constexpr size_t kOffLeaveOnReset = 32;
    static constexpr size_t kBlockSize = 36;
    // An attached effect: the handle word (not written: the handles stay in the object) at 12,
    // the u16 offset of its FXPlayArgs block at 16.
    static constexpr uint32_t kEffectBytes = 20;
    static constexpr uint32_t kAnimationType = 23;
    static constexpr uint32_t kTreeType = 24;
    static constexpr uint32_t kTreeCRC = 0xAC0AE35Eu;
    static constexpr uint32_t kCueCRC = 0x8A289DE7u;
    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;
    static constexpr uint32_t kNoState = 0xFFFF;

    explicit FX3dObj(void* paramData);
    ~FX3dObj() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    float Clock() const { return mfClock; }
    uint32_t State() const { return muiState; }
    uint32_t EffectCount() const { return muiEffectCount; }
    // The handle of attached effect i (-1 when none was started or it was stopped).
    GameObjHandle EffectHandle(uint32_t i) const;

private:
    void Activate();
    void Deactivate();
    void Pause(bool pause);
    void StartEffects();
    void StopEffects();
    void EnterFadeIn(uint32_t from);
    void UpdateFadeIn(float dt);
    void EnterFullVisibility(uint32_t from);
    void ExitFullVisibility(uint32_t to);
    void EnterFadeOut(uint32_t from);
    void UpdateFadeOut(float dt);
    void EnterDead(uint32_t from);
    void SetOpacity(float opacity);
    float FloatField(size_t offset) const;
    void GoTo(uint32_t state);
    void Log(const char* state) const;

    void* mpBlock;
    uint32_t muiTimer;
    float mfClock;
    ResourceHandle mhAnimation;
    uint32_t muiEffectCount;
    // The state last asked for (states change at the next logic pass); 0xFFFF none.
    uint32_t muiState;
    // One reply slot per attached effect: the copies' handles live here, never in the block
    // that every run-time copy shares.
    std::unique_ptr<FXResultSlot[]> mpEffects;
};
