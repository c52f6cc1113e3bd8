// Placed sound objects that play one cue each or move sound sources:
// - Simple3DSound: a positional cue started at start-up, by a zone, a trigger action or a
//   master sound, optionally repeated after random pauses, driving up to five linked sounds.
// - SimpleRPCSpeed: a cue attached to a moving object; its audio variable follows the speed.
// - SimpleRPCDistance: a cue whose audio variable follows the distance to the hero.
// - FXListenerDistance: sets CommonFXUtil::msfDistanceListener while the listener is in a zone.
// - SoundPlacementObj: a carrier that animation events attach to a bone and detach again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Audio/ADCue.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class Simple3DSound : public BaseLogic {
public:
    static constexpr size_t kOffCue = 12;
    static constexpr size_t kOffAutoplay = 16;
    static constexpr size_t kOffRepeat = 20;
    static constexpr size_t kOffRepeatMax = 24;
    static constexpr size_t kOffRepeatMin = 28;
    static constexpr size_t kOffMaster = 32;
    static constexpr size_t kOffZone = 36;
    static constexpr size_t kOffKeepZone = 40;
    static constexpr size_t kOffWatched = 44;
    static constexpr size_t kOffStopOnExit = 48;
    static constexpr size_t kOffPlayOnRespawn = 52;
    static constexpr size_t kBlockSize = 56;
    static constexpr uint32_t kMaxLinks = 5;
    static constexpr uint32_t kFlagSelfStopped = 2;
    static constexpr uint32_t kFlagNoRepeat = 4;
    // The repeat found the listener beyond the cue's silent distance (logged once).
    static constexpr uint32_t kFlagSilent = 8;
    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;

    explicit Simple3DSound(void* paramData);
    ~Simple3DSound() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void PlayCue();
    void StopCue();

    AudioHandle Cue() const { return mhCue; }
    uint32_t Timer() const { return muiTimer; }
    uint32_t LinkCount() const { return muiLinks; }
    uint32_t Flags() const { return muiFlags; }

private:
    void Restart();
    void ArmRepeat();
    bool BeyondSilentDistance() const;
    void RegisterZone();
    void StopAll(uint32_t flags);
    void SendToLinks(uint32_t message, void* data);

    AudioHandle mhCue;
    ResourceHandle mhCueRes;
    uint32_t muiTimer;
    GameObjHandle mahLinks[kMaxLinks];
    uint32_t muiLinks;
    GameObjHandle mhZone;
    GameObjHandle mhWatched;
    uint32_t muiFlags;
};

class SimpleRPCSpeed : public BaseLogic {
public:
    static constexpr size_t kOffCurve = 16;
    static constexpr size_t kOffCue = 20;
    static constexpr size_t kOffVariable = 24;
    static constexpr size_t kOffFullScale = 28;
    static constexpr size_t kOffTracked = 32;
    static constexpr size_t kOffBone = 36;
    static constexpr size_t kOffRate = 40;

    explicit SimpleRPCSpeed(void* paramData);
    ~SimpleRPCSpeed() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    float Ratio() const { return mfRatio; }

private:
    void UpdateActive(float dt);
    void EnterActive(uint32_t from);
    void ExitActive(uint32_t to);
    BXVector3 TrackedPos() const;

    AudioHandle mhCue;
    ResourceHandle mhCueRes;
    ResourceHandle mhCurve;
    GameObjHandle mhTracked;
    BXVector3 mvLastPos;
    float mfRatio;
};

class SimpleRPCDistance : public BaseLogic {
public:
    static constexpr size_t kOffCue = 12;
    static constexpr size_t kOffCurve = 16;
    static constexpr size_t kOffVariable = 20;
    static constexpr size_t kOffFullScale = 24;

    explicit SimpleRPCDistance(void* paramData);
    ~SimpleRPCDistance() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void UpdateActive(float dt);
    void EnterActive(uint32_t from);
    void ExitActive(uint32_t to);

    float mfTimer;
    float mfFullScale2;
    AudioHandle mhCue;
};

class FXListenerDistance : public BaseLogic {
public:
    static constexpr size_t kOffDistance = 12;
    static constexpr size_t kOffZone = 16;

    explicit FXListenerDistance(void* paramData);
    ~FXListenerDistance() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Register();
    void Unregister();

    float mfDistance;
    uint32_t muiZoneCRC;
    GameObjHandle mhZone;
    float mfSaved;
};

class SoundPlacementObj : public BaseObject {
public:
    static constexpr uint32_t kEventAttach = 0xF9F2473Du;
    static constexpr uint32_t kOriginBone = 255;
    // kMsg_SoundPlacementAttach's payload.
    struct AttachData {
        GameObjHandle hObject;
        uint32_t uiBone;
    };
    static_assert(sizeof(AttachData) == 8);

    explicit SoundPlacementObj(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    // Handles an animation event (its id, p0 an object name CRC, p1 a bone CRC, -1: the
    // object's origin); true when it was the attach event.
    bool HandleAnimEvent(uint32_t eventId, uint32_t objectCRC, uint32_t boneCRC);
    void DetachSoundPlacementObject(bool resetHierarchy);
};
