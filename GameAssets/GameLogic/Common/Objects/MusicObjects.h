// Level objects that feed the audio manager's music and ambiance stacks:
// - SimpleMusicManager: one track at a priority, pushed when the hero enters its zone, on
//   activation, a play action or at start-up (autoplay), removed when the hero leaves, on
//   deactivation or a stop action; music objects of equal priority exclude each other (claims),
//   and a track of priority 1 or less that played to its end restarts after a random pause if it
//   is still the top.
// - SimpleAmbianceManager: one ambiance track of a zone, registered with the ambiance zone
//   manager, which starts and stops it.
// - AmbianceZonesManager: ten times a second, the registered zone of the highest priority that
//   holds the ambiance listener (an object under the controlled universe's camera holder) is
//   the one whose ambiance plays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class SimpleMusicManager : public BaseLogic {
public:
    // The block's fields, byte offsets from its start.
    static constexpr size_t kOffMusic = 12;
    static constexpr size_t kOffZone = 16;
    static constexpr size_t kOffPriority = 24;
    static constexpr size_t kOffAutoplay = 28;
    static constexpr size_t kOffRestartMin = 32;
    static constexpr size_t kOffRestartMax = 36;
    static constexpr size_t kBlockSize = 40;
    static constexpr uint32_t kGroupMask = 0x105D000;
    static constexpr uint32_t kClaimGroup = 0x1000;

    explicit SimpleMusicManager(void* paramData);
    ~SimpleMusicManager() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void PlayMusic();
    void Activate();

private:
    void RemoveStatus();
    void Register(bool resetEntry);
    void StartRestartTimer();
    void SendRestartIfTop();

    uint32_t muiMusicCRC;
    uint32_t muiZoneCRC;
    uint32_t muiPriority;
    uint32_t muiAutoplay;
    float mfRestartMin;
    float mfRestartMax;
    GameObjHandle mhZone;
    GameObjHandle mhRegisteredZone;
    uint32_t muiStatus;
};

class SimpleAmbianceManager : public BaseLogic {
public:
    static constexpr size_t kOffCue = 12;
    static constexpr size_t kOffFadeIn = 16;
    static constexpr size_t kOffFadeOut = 24;
    static constexpr size_t kOffZone = 28;
    static constexpr size_t kOffPriority = 32;
    static constexpr size_t kBlockSize = 36;

    explicit SimpleAmbianceManager(void* paramData);
    ~SimpleAmbianceManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void StartAmbiance();

private:
    void RemoveStatus();
    void PostRegistration();
    void PostUnregistration();

    uint32_t muiCueCRC;
    float mfFadeIn;
    float mfFadeOut;
    uint32_t muiPriority;
    GameObjHandle mhZone;
    uint32_t muiStatus;
};

class AmbianceZonesManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxZones = 30;
    static constexpr uint32_t kNameCRC = 0xB4ED256Au;
    static constexpr uint32_t kListenerCRC = 0x5F0C5149u;
    static constexpr uint32_t kGroupMask = 0x1018000;
    static constexpr float kInterval = 0.1f;

    struct AmbianceZoneData {
        GameObjHandle hObject;
        GameObjHandle hZone;  // -1: free entry
        uint32_t uiPriority;
    };
    // kMsg_AmbianceZoneRegister's payload.
    struct Registration {
        GameObjHandle hObject;
        GameObjHandle hZone;
        uint32_t uiPriority;
    };

    explicit AmbianceZonesManager(void* paramData);
    ~AmbianceZonesManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateListener(uint32_t universe);
    const AmbianceZoneData& Entry(uint32_t i) const { return maZones[i]; }
    uint32_t Current() const { return muiCurrent; }

    static GameObjHandle smhAmbianceZonesManager;

private:
    void UpdateActive(float dt);

    AmbianceZoneData maZones[kMaxZones];
    uint32_t muiCurrent;
    float mfTimer;
    GameObjHandle mhListener;
    bool mbRetryPending;    // a kMsg_AmbianceListenerRetry waits for the next frame
    bool mbNoHolderLogged;  // the missing holder was reported
};
