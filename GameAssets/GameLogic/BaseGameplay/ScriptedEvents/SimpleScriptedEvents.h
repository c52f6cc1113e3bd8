// A chain of up to 20 animations ("events") played on the object's own animation cue, for set
// pieces of a level. An event starts when asked, when the previous one ends, or when the
// controlled hero enters the event's zone (which may cut an interruptible one short). Camera
// events inside the animations register and release gameplay cameras; up to 5 listeners are
// told when each event starts and ends. A respawn stops the chain and puts the object back at
// its origin. Log channel scripted.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct AnimCueEnd_MsgData;
struct AnimEvent_MsgData;

class SimpleScriptedEvents : public BaseLogic {
public:
    static constexpr uint32_t kMaxEvents = 20;
    static constexpr uint32_t kMaxListeners = 5;
    static constexpr uint32_t kCueCRC = 0x8A289DE7u;
    static constexpr uint32_t kNoPriority = 24;
    static constexpr uint32_t kAnimEvent_CameraRegister = 0x39BD3B6Bu;
    static constexpr uint32_t kAnimEvent_CameraRelease = 0xD04375D1u;
    static constexpr uint32_t kAnimEvent_CameraUnregister = 0x6DA5C085u;
    enum Progress : uint8_t { kProgress_ZoneReached = 0, kProgress_Playing = 1, kProgress_Idle = 2 };
    enum StartMode : uint32_t { kStart_Zone = 0, kStart_OnRequest = 1, kStart_AfterPrevious = 2 };

    struct ScriptedEventInfo {
        uint32_t hAnim;        // resource handle, -1 none
        GameObjHandle hZone;   // -1 none
        uint32_t uiStartMode;
        uint8_t bInterruptible;
        uint8_t bHeroFlag;
    };

    explicit SimpleScriptedEvents(void* paramData);
    ~SimpleScriptedEvents() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void StartEvent(uint32_t index, AnimCueEnd_MsgData* record);
    virtual void HandleAnimEnd(AnimCueEnd_MsgData* record);
    virtual void HandleAnimEvent(const AnimEvent_MsgData& event);
    virtual void HandlePostAnimEvent(const AnimEvent_MsgData& event);
    // One camera event with its parameter block (the animation's event block, words from byte
    // 12); a block too short for the event's words is ignored.
    void HandleCameraEvent(uint32_t eventId, const uint8_t* block, uint32_t size);

    // Read access for tests.
    int32_t GetCurrent() const { return miCurrent; }
    uint8_t GetProgress() const { return mucProgress; }
    uint32_t GetEventCount() const { return muiEventCount; }
    uint32_t GetListenerCount() const { return muiListenerCount; }
    GameObjHandle GetCamera() const { return mhCamera; }
    uint32_t GetCameraPriority() const { return muiCameraPriority; }
    GameObjHandle GetRegisteredZone() const { return mhRegisteredZone; }

private:
    void ReadArgs();
    void NextEvent(AnimCueEnd_MsgData* record);
    void StartAt(uint32_t index);
    void RegisterZone(GameObjHandle zone);
    void RemoveZoneRegistration();
    void HandleZoneEntered(GameObjHandle zone);
    void Reset();
    void PlaceAtOrigin();
    void ReleaseCamera();
    void TellListeners(uint32_t message, uint32_t index);
    void TellHero(uint32_t flag);

    uint32_t muiEventCount;
    uint32_t muiListenerCount;
    int32_t miCurrent;
    ScriptedEventInfo maEvents[kMaxEvents];
    GameObjHandle mahListeners[kMaxListeners];
    GameObjHandle mhZoneRegistration;
    GameObjHandle mhRegisteredZone;
    uint8_t mucProgress;
    GameObjHandle mhCamera;
    uint32_t muiCameraPriority;
    GameObjHandle mhSelf;
};
