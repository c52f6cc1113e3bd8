// The bubble of the hero's flux attack: the time-paradox manager copies the template and sends
// the copy the attack's time; the sphere jumps to the controlled hero, starts its emitter there,
// sends one expanding area hit around him, plays its closing material animation in its last
// 2 seconds and removes itself when that animation ends. Slowed enemies ask it for the time
// left. Log channel `paradox`. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

class TimeParadoxSphere : public BaseLogic {
public:
    static constexpr uint32_t kOffRadius = 0x0C;
    static constexpr uint32_t kOffEmitter = 0x10;
    static constexpr uint32_t kOffStartActions = 0x14;
    static constexpr uint32_t kOffEndActions = 0x18;
    static constexpr uint32_t kOffMaterial = 0x1C;
    static constexpr uint32_t kOffCloseAnim = 0x20;
    static constexpr uint32_t kBlockSize = 0x24;

    enum State_e : uint32_t { kState_Idle = 0, kState_Active = 1, kStateCount = 2 };
    static constexpr uint32_t kCopyGroupMask = 0x4002;
    static constexpr uint32_t kEmitterType = 259;
    static constexpr float kClosingTime = 2.0f;
    // The area hit: collision mask, hit type and subtype, the group it spares (the hero's).
    static constexpr uint32_t kHitMask = 64;
    static constexpr uint32_t kHitType = 16;
    static constexpr uint32_t kHitSubtype = 1;
    static constexpr uint32_t kIgnoredGroup = 13;
    static constexpr float kStartRadiusInset = 0.1f;

    explicit TimeParadoxSphere(void* paramData);
    ~TimeParadoxSphere() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    float RemainingTime() const { return mfRemaining; }
    bool ClosingPlayed() const { return mbClosingPlayed != 0; }

private:
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ExitActive(uint32_t next);
    void PlayClosing();
    void SendActions(uint32_t offset);
    // The end actions and the emitter switched off, once per start.
    void Finish();
    void End();

    float mfRemaining;
    FXResultSlot mEffect;
    int32_t miMaterial;
    uint32_t mhCloseAnim;
    uint8_t mbClosingPlayed;
    uint8_t mbClosingAnimated;  // the closing animation really plays: its end ends the sphere
    uint8_t mbRunning;  // started and not yet finished: the end actions are still owed
    uint8_t mbEnded;    // removed: a later exit or message ends nothing more
};
