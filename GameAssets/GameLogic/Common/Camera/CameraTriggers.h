// Level objects that drive cameras from level events:
// - CameraTriggerHandler relays the camera manager's trigger actions (forward to the current
//   camera, set or clear the minimum combat distance) to the controlled universe's manager.
// - SimpleCamMoment, a scripted camera moment: when its trigger zone is entered (or a message
//   fires it) it registers a named camera for a fixed duration, optionally making the hero walk
//   or react, then unregisters it and resets the manager. Idle -> Active -> Inactive; a game
//   reset re-arms it.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"

class CameraTriggerHandler : public BaseLogic {
public:
    explicit CameraTriggerHandler(void* paramData);
    ~CameraTriggerHandler() override;
    int32_t HandleAction(DoActionData* data) override;
};

class SimpleCamMoment : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Inactive = 0, kState_Idle = 1, kState_Active = 2 };
    static constexpr uint32_t kGroupMask = 0x4000;
    static constexpr uint32_t kMaxExclusionZones = 5;
    static constexpr float kZoneListenInterval = 0.05f;
    // Whether a moment holds the hero in a smooth pause (reaction kind 1).
    static bool smbHeroIsSmoothPaused;

    explicit SimpleCamMoment(void* paramData);
    ~SimpleCamMoment() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void TriggerCamMoment();
    void EnableHeroReaction(bool on);
    void EnterInactive(uint32_t previous);
    void EnterIdle(uint32_t previous);
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);

    float GetDuration() const { return mfDuration; }
    uint32_t GetExclusionCount() const { return muiExclusionCount; }
    GameObjHandle GetRegisteredZone() const { return mhRegisteredZone; }

private:
    void Log(const char* what) const;

    GameObjHandle mhTriggerZone;
    GameObjHandle mhRegisteredZone;
    GameObjHandle mahExclusion[kMaxExclusionZones];
    uint32_t muiExclusionCount;
    RegisterCamData mRegistration;
    GameObjHandle mhSelfObj;
    float mfDuration;
    float mfElapsed;
};
